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
