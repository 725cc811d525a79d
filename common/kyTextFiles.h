#pragma once
// Writers of the system's text files. Text is written in the local 8-bit
// encoding; a file that cannot be opened is skipped without a report.

#include <QString>
#include <QVector>

// Writes the text to the file, emptying it first when truncate is set and
// appending otherwise; a missing file is created. No line end is added.
void writeTextToFile(const QString& text, const QString& fileName, bool truncate);

// Appends two lines: the label padded to 16 characters with " N = " and the
// total (and " \t gMax=" with the maximum-gap text when it is longer than 3
// characters), then the cumulative percentages of the counts, two decimals.
void appendHistogramReport(const QVector<int>& counts, const QString& label,
                           const QString& fileName, const QString& maxGapText);
