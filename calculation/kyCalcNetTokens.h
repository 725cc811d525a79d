#pragma once
// The tokens of a net file read whole (up to the first NUL byte), split at
// equals signs, commas, line ends, blanks and tabs, kept as spans of the
// bytes. Numbers are parsed in the C locale; a token that is no number reads
// as 0, and nonFinite() tells a number that is not finite.

#include <QByteArray>
#include <QString>

#include <vector>

class kyCalcNetTokens
{
public:
    // Reads the file; false when it cannot be read whole (error, when given,
    // then says why, naming the file).
    bool read(const QString& fileName, QString* error = nullptr);
    // Splits the given bytes (from the start up to the first NUL).
    void split(const QByteArray& bytes);

    int count() const { return static_cast<int>(m_start.size()); }
    const char* data(int i) const { return m_bytes.constData() + m_start[i]; }
    int length(int i) const { return m_length[i]; }
    bool equals(int i, const char* text) const;
    bool contains(int i, const char* text) const;
    int toInt(int i) const;
    float toFloat(int i) const;
    // True when the token is a number that is not finite ("nan", "inf", or
    // beyond the float range), which toFloat reads as it is: readers refuse it
    // where a finite number is needed.
    bool nonFinite(int i) const;
    // The line of the text (from 1) on which the token stands; for a
    // position past the last token (a value the text ends before), the line
    // of the last token, where the text ends; 1 for a text without tokens.
    int lineOf(int i) const;

private:
    QByteArray m_bytes;
    std::vector<int> m_start;
    std::vector<int> m_length;
};
