#pragma once
// Writers of the system's text files. Text is written in the local 8-bit
// encoding. A failed write leaves the file as it was and returns false with a
// message naming the file; callers that have nothing to say about a missing
// report may ignore the result. Only a regular file or a new name is
// written: a folder, a device, a named pipe or a socket at the name is
// refused, naming the file; a link leading out of the file's root is
// replaced by the file, and the session log says so (kyOwnFile).

#include <QString>
#include <QVector>

// Writes the text to the file, replacing its content when truncate is set and
// appending otherwise; a missing file is created. No line end is added.
// A replacing write goes through a temporary file and a rename; an appending
// write that fails is cut back to the file's previous length.
bool writeTextToFile(const QString& text, const QString& fileName, bool truncate,
                     QString* error = nullptr);

// Appends two lines: the label padded to 16 characters with " N = " and the
// total (and " \t gMax=" with the maximum-gap text when it is longer than 3
// characters), then the cumulative percentages of the counts, two decimals.
bool appendHistogramReport(const QVector<int>& counts, const QString& label,
                           const QString& fileName, const QString& maxGapText,
                           QString* error = nullptr);
