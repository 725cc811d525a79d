#pragma once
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
