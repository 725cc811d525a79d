#pragma once
// The runs of the forces log that the forces-over-a-cloud test appends to
// ("gaps_TEST/_forces_INFO.txt"), as the result plot reads them: a run
// begins at a line holding "NEW TEST"; the next line is its name, to which
// the following line is added (after ", ") when it holds "Delta", and the
// line after that when it holds "NumFast" (both lines are taken either way);
// then a header whose tokens after the first are the hole diameters of the
// columns, and data rows (first token ignored, then one force per column)
// until a line with fewer tokens.

#include <QString>
#include <QVector>

class kyForceCases
{
public:
    struct Case {
        QString name;
        QVector<float> diameters;
        QVector<QVector<float>> forces; // per column, one value per row
    };

    // Reads the runs in file order. The file is opened as a user's file (a
    // regular file of a report's size at most): false, with the reason
    // naming the file, when it cannot be read; a file without runs gives an
    // empty list. A token that is no number counts as 0.
    static bool read(const QString& path, QVector<Case>& cases, QString* error = nullptr);
    // The same for the first run of that name alone (an empty name too: a
    // run whose name line is empty or missing), reading no further; cases is
    // empty when no run has that name.
    static bool readRun(const QString& path, const QString& name, QVector<Case>& cases, QString* error = nullptr);

private:
    static bool readRuns(const QString& path, QVector<Case>& cases, QString* error, const QString* only);
};
