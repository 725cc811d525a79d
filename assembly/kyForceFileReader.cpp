/*
 * Splits a text of forces into fields per line and reads it in one of several layouts: two lines
 * of values in hole order, a table with a line per hole, or diameters above their forces. The text
 * must be loaded by read or setText before the other methods give anything. Empty lines are
 * dropped, so a second list keeps the line numbers that messages show. The layout is chosen from
 * the number of lines and, for two lines, from the first field. Results are built in local lists
 * and handed over only on success, while a failure sets the error text.
 */
#include "kyForceFileReader.h"

#include "common/kyCounted.h"
#include "common/kyInputFile.h"
#include "common/kyMainServices.h"
#include "common/kyPassedOver.h"
#include "common/kyTextLines.h"

#include <QByteArray>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// A force: finite and within what a fixture's integer force can hold.
bool number(const QString& field, float& value)
{
    bool ok = false;
    value = field.toFloat(&ok);
    // The limit lies below 2^31, so an accepted value still fits an int after rounding. The value
    // is overwritten even on failure and is usable only after true.
    return ok && std::isfinite(value) && std::fabs(value) < 1e9f;
}

bool integer(const QString& field, int& value)
{
    bool ok = false;
    // A whole decimal number is required, so "12.5" passes as a force but not as a hole index.
    value = field.toInt(&ok, 10);
    return ok;
}

} // namespace

bool kyForceFileReader::read(const QString& fileName)
{
    // Clearing comes before the file is opened, so after a failed read no lines of an earlier file
    // remain to be taken for this one's.
    m_lines.clear();
    m_lineNumbers.clear();
    error.clear();
    badLine = -1;
    m_fileName = fileName;
    QByteArray bytes;
    if (kyInputFile::readAll(fileName, maxBytes, bytes, &error) != kyInputFile::Ok)
        return false;
    setText(bytes);
    return true;
}

void kyForceFileReader::setText(const QByteArray& bytes)
{
    m_lines.clear();
    m_lineNumbers.clear();
    // The text ends at the first zero byte, if there is one; what follows it is ignored.
    const int nul = bytes.indexOf('\0');
    const QString text = QString::fromLatin1(nul < 0 ? bytes : bytes.left(nul));
    static const QRegularExpression blanks(QStringLiteral("[ \t]"));
    // Empty lines are dropped but counted for the line numbers.
    kyTextLines lines(text);
    QStringRef line;
    while (lines.next(line))
        if (!line.isEmpty()) {
            m_lines.append(line.toString().split(blanks, Qt::SkipEmptyParts));
            m_lineNumbers.append(lines.number());
        }
}

QString kyForceFileReader::where(int line) const
{
    // Takes an index into the kept lines, not a file line number; an index without an entry falls
    // back to counting from 1.
    const QString n = QStringLiteral("line %1").arg(m_lineNumbers.value(line, line + 1));
    return m_fileName.isEmpty() ? n : shownPath(m_fileName) + QStringLiteral(", ") + n;
}

bool kyForceFileReader::tableLine(int j, int& index, float& mean, float& max)
{
    const QStringList& f = m_lines.at(j);
    // The forces are the last two fields, so columns between them and the index are ignored: "5 A
    // 12.5 20" gives hole 5, mean 12.5 and maximum 20.
    if (f.size() >= 3 && integer(f.first(), index) && number(f.at(f.size() - 2), mean)
        && number(f.at(f.size() - 1), max))
        return true;
    badLine = j;
    error = where(j) + QStringLiteral(": wrong format: a line holds the hole index, then the mean and the maximum "
                                      "force");
    return false;
}

bool kyForceFileReader::isHeader(int j) const
{
    int index = 0;
    // Only the first line can be a header, and it is one when its first field is not a whole
    // number. The same text further down fails as a table line.
    return j == 0 && !integer(m_lines.at(0).value(0), index);
}

bool kyForceFileReader::looksLikeTableLine(int j, int& index) const
{
    const QStringList& f = m_lines.at(j);
    float a = 0.0f, b = 0.0f;
    // Applies the same test as tableLine but leaves error and badLine alone, so that a const
    // method can try a line without reporting it.
    return f.size() >= 3 && integer(f.first(), index) && number(f.at(f.size() - 2), a)
           && number(f.at(f.size() - 1), b);
}

kyForceFileReader::Layout kyForceFileReader::layout() const
{
    switch (m_lines.size()) {
    case 0:
        return NoLines;
    case 1:
        return OneLine;
    case 2: {
        // A line of means starts with a force; a header above a hole's line
        // does not.
        float first = 0.0f;
        // "Hole Mean Max" above "0 12 20" is a table, while "0 12 20" above "1 14 22" counts as
        // two lines, although it could be a table of two holes. twoReadings tells the user about
        // that second case.
        return number(m_lines.at(0).value(0), first) ? TwoLines : Table;
    }
    default:
        return Table;
    }
}

QString kyForceFileReader::twoReadings(int holeCount) const
{
    if (layout() != TwoLines)
        return QString();
    int a = -1, b = -1;
    if (!looksLikeTableLine(0, a) || !looksLikeTableLine(1, b))
        return QString();
    // One index within the project is enough for the table reading to be plausible; only when both
    // lie outside is there nothing to warn about.
    if ((a < 0 || a >= holeCount) && (b < 0 || b >= holeCount))
        return QString();
    // The holes the two-line reading gave forces.
    const int holes = std::min(std::min(m_lines.at(0).size(), m_lines.at(1).size()), std::max(holeCount, 0));
    return (m_fileName.isEmpty() ? QStringLiteral("The file") : shownPath(m_fileName))
           + QStringLiteral(" reads as two lines, the mean and then the maximum force of %1, and as a table of "
                            "two holes, %2 and %3 (a line per hole: its index, its mean and its maximum force). "
                            "It was read as two lines. To have it read as a table, put a header line such as "
                            "\"Hole Mean Max\" above its rows.")
                 .arg(counted(holes, QStringLiteral("hole")))
                 .arg(a)
                 .arg(b);
}

QString kyForceFileReader::forceResultsLayouts()
{
    return QStringLiteral("A force results file is either two lines, the mean and then the maximum force of each "
                          "hole in hole order, or a table of a line per hole, its index and then its mean and its "
                          "maximum force (the last two values), under a header line when the first line does not "
                          "start with a number.");
}

bool kyForceFileReader::readHoleForceColumn(int column, QVector<int>& holes, QVector<float>& values)
{
    badLine = -1;
    QVector<int> h;
    QVector<float> v;
    for (int j = 0; j < m_lines.size(); ++j) {
        if (isHeader(j))
            continue;
        int index = 0;
        float mean = 0.0f, max = 0.0f;
        if (!tableLine(j, index, mean, max))
            return false;
        h.append(index);
        // Column 0 picks the mean and any other column the maximum.
        v.append(column == 0 ? mean : max);
    }
    holes = h;
    values = v;
    return true;
}

bool kyForceFileReader::holeValues(int column, QVector<int>& holes, QVector<float>& values)
{
    if (m_lines.isEmpty()) {
        error = (m_fileName.isEmpty() ? QString() : shownPath(m_fileName) + QStringLiteral(": "))
                + QStringLiteral("the file holds no forces");
        return false;
    }
    if (layout() == Table)
        return readHoleForceColumn(column, holes, values);
    // A single line serves both columns. With two lines, column 0 takes the first and any other
    // the second, and the position of a field is its hole index.
    const int line = m_lines.size() == 1 ? 0 : (column == 0 ? 0 : 1);
    const QStringList& f = m_lines.at(line);
    QVector<int> h;
    QVector<float> v;
    for (int k = 0; k < f.size(); ++k) {
        float value = 0.0f;
        if (!number(f.at(k), value)) {
            error = where(line) + QStringLiteral(": field %1 is not a number: %2").arg(k + 1).arg(f.at(k));
            return false;
        }
        h.append(k);
        v.append(value);
    }
    holes = h;
    values = v;
    return true;
}

bool kyForceFileReader::forceResults(int holeCount, QVector<float>& mean, QVector<float>& max, kyPassedOver* skipped)
{
    badLine = -1;
    resultRows = 0;
    resultHoles = 0;
    const QString file = m_fileName.isEmpty() ? QString() : shownPath(m_fileName) + QStringLiteral(": ");
    auto skip = [&](int j) {
        if (skipped)
            skipped->add(QStringLiteral("line %1 \"%2\"")
                             .arg(m_lineNumbers.value(j, j + 1))
                             .arg(m_lines.at(j).join(QLatin1Char(' ')).left(80)));
    };
    if (m_lines.size() < 2) {
        error = file + QStringLiteral("a force results file has two lines (the mean and the maximum force of "
                                      "each hole) or a line per hole (its index, mean and maximum force)");
        return false;
    }
    if (layout() == TwoLines) {
        const QStringList& a = m_lines.at(0);
        const QStringList& b = m_lines.at(1);
        // Lines of unequal length pass when the second has a value for each hole: 5 and 4 values
        // for 4 holes are accepted, and the loop below pairs the first 4.
        if (a.size() != b.size() && b.size() != holeCount) {
            // Neither layout: not the two lines of one hole list, and a
            // first line that starts with a number is no table's header.
            error = file + QStringLiteral("the two lines hold %1 and %2 values, for %3 holes. ")
                               .arg(a.size())
                               .arg(b.size())
                               .arg(holeCount)
                    + forceResultsLayouts();
            return false;
        }
        QVector<float> me, mx;
        for (int k = 0; k < std::min(a.size(), b.size()); ++k) {
            float x = 0.0f, y = 0.0f;
            // The second line's field is tested only when the first line's is good, so okA also
            // tells which of the two lines to report.
            const bool okA = number(a.at(k), x);
            if (!okA || !number(b.at(k), y)) {
                badLine = okA ? 1 : 0;
                error = where(badLine) + QStringLiteral(": field %1 is not a number: %2")
                                             .arg(k + 1)
                                             .arg(okA ? b.at(k) : a.at(k));
                return false;
            }
            me.append(x);
            mx.append(y);
        }
        mean = me;
        max = mx;
        resultRows = 2;
        // The returned lists can be longer than the project's hole list, so the count is capped: 5
        // values per line for 3 holes count as 3 holes.
        resultHoles = std::min(int(me.size()), std::max(holeCount, 0));
        return true;
    }
    // Holes that no line names keep a force of 0, so in this layout both results have an entry for
    // each hole.
    QVector<float> me(holeCount, 0.0f), mx(holeCount, 0.0f);
    QVector<bool> matched(std::max(holeCount, 0), false);
    int given = 0, rows = 0;
    for (int j = 0; j < m_lines.size(); ++j) {
        if (isHeader(j))
            continue;
        int index = 0;
        float a = 0.0f, b = 0.0f;
        if (!tableLine(j, index, a, b))
            return false;
        ++rows;
        if (index >= 0 && index < holeCount) {
            me[index] = a;
            mx[index] = b;
            // A hole named again takes the later line's forces but counts once: lines for holes 0,
            // 1 and 1 make 3 rows and 2 holes.
            given += matched[index] ? 0 : 1;
            matched[index] = true;
        } else {
            // An index outside the project is noted for the caller and does not fail the read,
            // though the line still counts as a row. A malformed line, in contrast, ends the read
            // above.
            skip(j);
        }
    }
    // A file of another kind can pass every line over: it is no force
    // results file of this project.
    if (given == 0) {
        error = file + QStringLiteral("no line gives a hole of the project (0 to %1) its mean and maximum force")
                           .arg(holeCount - 1);
        return false;
    }
    mean = me;
    max = mx;
    resultRows = rows;
    resultHoles = given;
    return true;
}

int kyForceFileReader::diameterForces(QVector<float>& diameters, QVector<float>& forces)
{
    const QString file = m_fileName.isEmpty() ? QString() : shownPath(m_fileName) + QStringLiteral(": ");
    // The result tells the failures apart: 1 for fewer than two lines, 2 for unequal lengths, 3
    // for a field that is no number, 4 for no pairs, and 0 for success. The output lists change
    // only with 0, and lines after the second are not looked at.
    if (m_lines.size() < 2) {
        error = file + QStringLiteral("the file needs two lines, the hole diameters and then the force for each");
        return 1;
    }
    const QStringList& d = m_lines.at(0);
    const QStringList& f = m_lines.at(1);
    if (d.size() != f.size()) {
        error = where(1) + QStringLiteral(": %1 forces for the %2 diameters of line %3")
                               .arg(f.size())
                               .arg(d.size())
                               .arg(m_lineNumbers.value(0, 1));
        return 2;
    }
    QVector<float> dd, ff;
    for (int k = 0; k < d.size(); ++k) {
        float a = 0.0f, b = 0.0f;
        const bool okA = number(d.at(k), a);
        if (!okA || !number(f.at(k), b)) {
            error = where(okA ? 1 : 0) + QStringLiteral(": field %1 is not a number: %2")
                                             .arg(k + 1)
                                             .arg(okA ? f.at(k) : d.at(k));
            return 3;
        }
        dd.append(a);
        ff.append(b);
    }
    if (dd.isEmpty()) {
        error = file + QStringLiteral("no diameter and force");
        return 4;
    }
    diameters = dd;
    forces = ff;
    return 0;
}

int kyForceFileReader::roundedForce(float value)
{
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. Forces that passed the limit in
    // number fit the int.
    return int(std::lround(double(value)));
}
