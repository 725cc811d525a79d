#pragma once
// The line and value split shared by the system's small text formats: a
// whole file split into lines at CR and LF with empty lines dropped, each
// line split into values at blanks and tabs with empty values dropped.

#include <QByteArray>
#include <QList>
#include <QVector>

struct kyTextLine
{
    QByteArray text;
    QList<QByteArray> tokens;
    int fileLine = 0; // 1-based line of the file, empty lines counted
    bool blank() const { return tokens.isEmpty(); }
};

// The values of one line, split at blanks and tabs.
QList<QByteArray> kySplitValues(const QByteArray& line);

// The non-empty lines with their line numbers (a CR LF pair ends one line);
// *lineCount the number of lines of the file.
QVector<kyTextLine> kySplitTextLines(const QByteArray& text, int* lineCount);

// The lines of a text, one after the other, without a list of all of them
// (a list of a large file's lines takes many times the file): a line ends at
// CR LF, CR or LF. Empty lines are given too; number() is the number of the
// line last given, from 1.

#include <QString>
#include <QStringRef>
#include <QVector>

class kyTextLines
{
public:
    explicit kyTextLines(const QString& text) : m_text(text) {}

    // The next line; false after the last one.
    bool next(QStringRef& line);
    int number() const { return m_number; }

    // The tokens of a line, split at blanks and tabs.
    static QVector<QStringRef> tokens(const QStringRef& line);

private:
    const QString& m_text;
    int m_at = 0;
    int m_number = 0;
};
