#pragma once
// The measurement import: a measurement file (".bfm") made from a template
// and two comma-separated exports of the measuring system, one for the pivot
// part (position in fields 7 to 9, surface normal in fields 13 to 15, at least
// 17 fields) and one for the joined part (position in fields 2 to 4).
//
// The template looks like a measurement file: lines of fewer than four values
// and lines whose first value is no integer are copied; a row numbered up to
// the best-fit count is a pivot row whose eighth value names its point, a row
// numbered above it a joined row whose fifth value names its point. Each row
// is replaced by the measured values of the first export line that holds the
// name as a whole field. A mirrored template (the right-hand side) negates
// the pivot positions' second coordinate and takes the normal's fields in the
// order 15, 14, 13.
//
// Export lines are CSV: fields separated by commas, a field in double quotes
// may hold commas and doubled quotes; fields are trimmed and empty fields do
// not count when fields are numbered.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QVector>

class kyBestFitImport
{
public:
    // The output text of the template; false with *failedLine (1-based line
    // of the template file) at the first row that cannot be filled: a row
    // without its name value, a name that no export line holds, an export
    // line of too few fields or a field that is not a number.
    static bool fill(const QByteArray& templateText, int bestFitNodes, bool mirrored, const QByteArray& pivotText,
                     const QByteArray& joinedText, QByteArray& output, int* failedLine = nullptr);

    // The non-empty fields of one CSV line, unquoted and trimmed.
    static QList<QByteArray> csvFields(const QByteArray& line);

    // The export's lines as field lists, with the first line that holds each
    // field value.
    struct Export {
        QVector<QList<QByteArray>> records;
        QHash<QByteArray, int> firstRecordOf;
        explicit Export(const QByteArray& text);
        // The fields of the first line holding key as a whole field; null when none.
        const QList<QByteArray>* find(const QByteArray& key) const;
    };
};
