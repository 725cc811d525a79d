#pragma once
// The text files of hole forces: force results (mean and maximum force per
// hole), forces for the installed fixtures per hole, and forces per hole
// diameter. The file is read whole (bounded by its size), taken as 8-bit
// text up to the first NUL byte and split into lines at every CR and LF;
// empty lines are dropped, so line numbers count non-empty lines from 0.
// A line is split into fields at blanks and tabs.
//
// Layouts by number of lines:
//   force results      2: line 0 the mean force of each hole, line 1 the
//                         maximum; 3 or more: "hole ... mean max" per line,
//                         a first line that does not start with a number a
//                         header; 2 lines of which the first does not start
//                         with a number: a header and one hole's line
//   per hole           1: field k is the force of hole k; 2: mean and
//                         maximum lines; 3 or more: as the force results
//   per diameter       line 0 the diameters, line 1 the force of each
//
// Every reader checks the whole file before it gives anything back: a
// refused file yields nothing, and error names the file and the line
// (counted from 1 over every line of the file, empty ones too).

#include <QString>
#include <QStringList>
#include <QVector>

class kyPassedOver;

class kyForceFileReader
{
public:
    // Reads the lines of the file; false with error set when it cannot be
    // read or is larger than a force file can be.
    bool read(const QString& fileName);
    // The lines of text (for tests and callers that have the text already).
    void setText(const QByteArray& bytes);

    int lineCount() const { return m_lines.size(); }

    // The layout of the hole forces (force results and forces per hole):
    // one line, two lines (means, then maxima, in hole order) or a table (a
    // line per hole). Two lines are a table when the first one does not
    // start with a number: a header above one hole's line.
    enum Layout { NoLines, OneLine, TwoLines, Table };
    Layout layout() const;
    // For two lines read as two lines that read as a table of two holes of
    // the project too (each a hole index in 0 .. holeCount - 1, then at
    // least two numbers): the text that says how the file was taken and how
    // to have it read as a table; empty otherwise.
    QString twoReadings(int holeCount) const;
    // What the layouts of a force results file are, in words.
    static QString forceResultsLayouts();
    const QStringList& fields(int line) const { return m_lines.at(line); }

    // Force results into one entry per hole (holes without a line 0). False
    // when the file has fewer than two lines, the two-line form has lines of
    // unequal length (unless line 1 has one field per hole) or a field that
    // is not a number, a line of the table form (but a first line that does
    // not start with a number, a header) is not a hole's line of three or
    // more fields (badLine then says which), or no line gives a hole of the
    // list its forces. Lines whose hole lies outside the list go to skipped
    // when given.
    // After a read, resultRows and resultHoles say what it took: the rows
    // of the file read (the two lines of the two-line form, the holes'
    // lines of the table form) and the holes of the list they gave forces.
    bool forceResults(int holeCount, QVector<float>& mean, QVector<float>& max, kyPassedOver* skipped = nullptr);
    int resultRows = 0;
    int resultHoles = 0;
    // Hole indices and values: the one-line form (field k for hole k), the
    // two-line form (column 0 line 0, column 1 line 1) or the table form
    // (column 0 the second-to-last field, 1 the last). False when a value is
    // not a number or a table line (but a header) is not a hole's line.
    bool holeValues(int column, QVector<int>& holes, QVector<float>& values);
    // The table form alone.
    bool readHoleForceColumn(int column, QVector<int>& holes, QVector<float>& values);
    // Diameters and forces. 0, or 1 fewer than two lines, 2 different
    // counts, 3 a field that is not a number, 4 no pair; error says which
    // line.
    int diameterForces(QVector<float>& diameters, QVector<float>& forces);

    // "file, line n" of line j of the lines (the file as read; without a
    // file, "line n").
    QString where(int line) const;
    const QString& fileName() const { return m_fileName; }

    // The force written into a fixture: rounded to the nearest integer,
    // halves away from zero.
    static int roundedForce(float value);

    // Largest file read (a line per hole: far above any assembly).
    static constexpr qint64 maxBytes = qint64(16) << 20;

    QString error;
    int badLine = -1;

private:
    // Line j of the table form: the hole index and the last two fields;
    // false with error and badLine set when it is not such a line.
    bool tableLine(int j, int& index, float& mean, float& max);
    // Line 0 when it does not start with a number.
    bool isHeader(int j) const;
    // Line j reads as a table line: a whole number, then at least two more
    // numbers (nothing is set).
    bool looksLikeTableLine(int j, int& index) const;

    QString m_fileName;
    QVector<QStringList> m_lines;
    QVector<int> m_lineNumbers; // per line, its number in the file from 1
};
