/*
 * Turns pattern, measurement and gap texts into the tables of one object, and turns such tables
 * back into a gap text. Each parser first empties the object, cuts the text into lines with a
 * Walk, and takes the key lines and rows in file order. The first broken rule stops the walk,
 * which remembers the line and what it should have held; the parser's refuse step then empties the
 * object again and hands both on. The writer works the other way round: it checks its tables
 * completely before the first byte, so that a refused table gives no partial text. The parsers do
 * not build on each other, since each one discards what an earlier parse left in the object.
 */
#include "kyBestFitFile.h"

#include "common/kyInputFile.h"
#include "common/kyLocal8Bit.h"
#include "common/kyTextLines.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

using Line = kyTextLine;

// The value is overwritten even when the token is no integer: Qt then gives 0. Callers must test
// the result, as "12.5" and "abc" both come back false.
bool toInt(const QByteArray& token, int& value)
{
    bool ok = false;
    value = token.toInt(&ok);
    return ok;
}

// Qt also accepts words such as "nan" and "inf" as numbers, so the finite test keeps them out of
// coordinates and gaps. On false the value may still have been changed.
bool toReal(const QByteArray& token, float& value)
{
    bool ok = false;
    value = token.toFloat(&ok);
    return ok && std::isfinite(value);
}

// " " + each token from `from` on, byte for byte (a NUL too).
QString nameFrom(const QList<QByteArray>& tokens, int from)
{
    // The tokens 1, 0, 0, 0, A, 12 with from = 4 give " A 12". When no token is left the name is
    // empty, without the leading blank.
    QByteArray name;
    for (int i = from; i < tokens.size(); ++i)
        name += ' ' + tokens.at(i);
    // The size is passed along so that a NUL inside the name does not end it.
    return kyFromLocal8Bit(name.constData(), name.size());
}

// Why a point name written in a row would not read back as itself; empty
// when it would. A row's name is read as " " + each of its words.
QString nameFault(const QString& name)
{
    // This runs on the QString, before the conversion to 8 bits, so the message can still give the
    // code of the character, such as U+0416.
    for (const QChar c : name)
        if (c.unicode() > 0xff)
            return QStringLiteral("holds a character that a gap file cannot hold (U+%1)")
                .arg(c.unicode(), 4, 16, QLatin1Char('0'));
    const QByteArray bytes = kyToLocal8Bit(name);
    if (bytes.contains('\r') || bytes.contains('\n'))
        return QStringLiteral("holds a line break");
    if (bytes.contains('\t'))
        return QStringLiteral("holds a tab");
    // The name is rebuilt the way nameFrom builds it and compared. " A 12" comes out equal; "A 12"
    // lacks the leading blank and " A  12" would lose one of its two blanks, so both are refused.
    // An empty name equals its empty rebuild and passes.
    QByteArray words;
    for (const QByteArray& word : kySplitValues(bytes))
        words += ' ' + word;
    if (words != bytes)
        return QStringLiteral("is not words each after one blank");
    return QString();
}

// The walk over the non-empty lines of one text.
struct Walk {
    QVector<Line> lines;
    // Counts the lines of the file, not the entries of lines: empty lines are dropped there, so
    // lines.size() can be smaller.
    int lineCount = 0;
    // Index into lines, not a line number of the file; the number to report comes from the
    // fileLine of the entry.
    int pos = 0;
    int failLine = 0;
    QString expected; // what the line where the walk stopped should hold

    explicit Walk(const QByteArray& text) { lines = kySplitTextLines(text, &lineCount); }
    bool atEnd() const { return pos >= lines.size(); }
    // Must not be called at the end of the walk; has() and skipBlank() test atEnd() first for this
    // reason.
    const Line& line() const { return lines.at(pos); }
    bool has(const char* key) const { return !atEnd() && line().text.contains(key); }
    void skipBlank()
    {
        // Passes one line of blanks at most. A second one stays current and fails the key test
        // that follows.
        if (!atEnd() && line().blank())
            ++pos;
    }
    // Lines still ahead of the walk.
    int left() const { return lines.size() - pos; }
    // Stops the walk at the current line, which should have held what
    // `what` says.
    bool fail(const QString& what = QString())
    {
        failLine = atEnd() ? lineCount + 1 : line().fileLine;
        expected = what;
        // The constant result lets a reader record the stop and leave in one statement, "return
        // fail(...)".
        return false;
    }
    // What a count line holds: "the line "KEY = N", N <meaning>, at least M".
    static QString countLine(const char* key, const char* meaning, int minimum)
    {
        QString text = QStringLiteral("the line \"%1 = N\", N %2").arg(QLatin1String(key), QLatin1String(meaning));
        // INT_MIN stands for "no minimum", so the message then leaves out the lower bound.
        if (minimum > INT_MIN)
            text += QStringLiteral(", at least %1").arg(minimum);
        return text;
    }
    // A key line of exactly three values whose third, an integer count (0
    // when it is none), is at least minimum.
    bool count(const char* key, const char* meaning, int& value, int minimum = INT_MIN)
    {
        // Three values means that blanks must surround the "=": "numBestFitNodes = 8" passes,
        // while "numBestFitNodes=8" is a single value and is refused.
        if (!has(key) || line().tokens.size() != 3)
            return fail(countLine(key, meaning, minimum));
        // With a minimum of 1 an unreadable count is therefore refused by the next test; without a
        // minimum it is accepted as 0.
        if (!toInt(line().tokens.at(2), value))
            value = 0;
        if (value < minimum)
            return fail(countLine(key, meaning, minimum));
        // The walk moves on only after success, so a failure above reports the key line itself.
        // parseMeasurements relies on this single step when it goes back to the line.
        ++pos;
        return true;
    }
    // The same with the count read as a real and truncated.
    bool truncatedCount(const char* key, const char* meaning, int& value, int minimum = INT_MIN)
    {
        if (!has(key) || line().tokens.size() != 3)
            return fail(countLine(key, meaning, minimum));
        bool ok = false;
        const double v = line().tokens.at(2).toDouble(&ok);
        // The bound keeps the conversion to int within range; anything larger, infinite or
        // unreadable counts as 0. "3.9" gives 3, and "0.9" gives 0, which a minimum of 1 then
        // refuses.
        value = ok && std::isfinite(v) && std::fabs(v) < 2e9 ? int(v) : 0;
        if (value < minimum)
            return fail(countLine(key, meaning, minimum));
        ++pos;
        return true;
    }
    // Passes over `count` lines (described by `what`); the text must hold
    // them.
    bool skip(qint64 count, const QString& what)
    {
        // The count comes from the file, so it is compared with the lines left before the position
        // moves. If they do not suffice, the walk goes to the end first, which makes fail() report
        // the line after the last one instead of the current line.
        if (count < 0 || count > left()) {
            pos = lines.size();
            return fail(what);
        }
        pos += count;
        return true;
    }
    // count rows of exactly four corner numbers between 1 and pointCount.
    bool quadrangles(int count, int pointCount, QVector<kyBestFitFile::Quadrangle>& out)
    {
        // The position advances together with k, so a failure inside the loop reports the very row
        // that broke the rule. Rows are appended one by one, and a huge count ends at the last
        // line of the text instead of reserving memory up front.
        for (int k = 0; k < count; ++k, ++pos) {
            const QString what = QStringLiteral("quadrangle row %1 of %2: four corner numbers from 1 to %3")
                                     .arg(k + 1)
                                     .arg(count)
                                     .arg(pointCount);
            if (atEnd())
                return fail(what);
            const QList<QByteArray>& t = line().tokens;
            if (t.size() != 4)
                return fail(what);
            kyBestFitFile::Quadrangle q;
            // Corners stay 1-based as in the file: with 12 points, 1 and 12 pass while 0 and 13 do
            // not. A reader of the table has to subtract 1 to index points.
            for (int c = 0; c < 4; ++c)
                if (!toInt(t.at(c), q[c]) || q[c] < 1 || q[c] > pointCount)
                    return fail(what);
            out.append(q);
        }
        return true;
    }
};

const char* const kBestFitPoints = "the number of best-fit points";
const char* const kAddPoints = "the number of additional points";
const char* const kBestFitQuadrangles = "the number of best-fit quadrangles";
const char* const kAddQuadrangles = "the number of additional quadrangles";
const QString kColumnHeader = QStringLiteral("a column header line");
const QString kPartLine = QStringLiteral("the line \"part_ID = P\", P a part index of 0 or more");

} // namespace

kyBestFitFile::Result kyBestFitFile::parsePattern(const QByteArray& text, int* failedLine)
{
    *this = kyBestFitFile();
    Walk w(text);
    // The expectation must be set after the reset, which would wipe it. The walk is a separate
    // local, so its stop survives the reset.
    auto refuse = [&]() {
        *this = kyBestFitFile();
        expected = w.expected;
        if (failedLine)
            *failedLine = w.failLine;
        return FormatError;
    };
    w.skipBlank();
    if (w.has("part_ID")) {
        int part = 0;
        if (w.line().tokens.size() != 3 || !toInt(w.line().tokens.at(2), part) || part < 0)
            return (w.fail(kPartLine), refuse());
        // Without a part line partsIndex stays empty here, whereas parseMeasurements fills in
        // defaults.
        partsIndex.append(part);
        ++w.pos;
    }
    // Point rows numbered from first + 1 on, each a point of the table.
    auto rows = [&](int count, int first) {
        // Numbers run on across both blocks. With 8 best-fit points the second call has first = 8,
        // so its first row must carry number 9. Gaps, repeats and a restart at 1 are refused,
        // which keeps the row number equal to the 1-based table position that the quadrangles use.
        for (int k = 0; k < count; ++k, ++w.pos) {
            const QString what =
                QStringLiteral("point row %1: the row number %1, then x, y and z, then the point's name")
                    .arg(first + k + 1);
            if (w.atEnd())
                return w.fail(what);
            const QList<QByteArray>& t = w.line().tokens;
            int number = 0;
            kyBestFitPoint p;
            // The size test comes first because the calls after it index the list up to 3. The
            // name is not required: a row of four values gets an empty one.
            if (t.size() < 4 || !toInt(t.at(0), number) || number != first + k + 1 || !toReal(t.at(1), p.position.x)
                || !toReal(t.at(2), p.position.y) || !toReal(t.at(3), p.position.z))
                return w.fail(what);
            // The node ID is not read from the row but derived from its place, zero-based: row
            // number 9 gets ID 8.
            p.nodeID = first + k;
            p.name = nameFrom(t, 4);
            points.append(p);
        }
        return true;
    };
    w.skipBlank();
    if (!w.count("numBestFitNodes", kBestFitPoints, numBestFitNodes, 1))
        return refuse();
    // The header line is passed over whatever it contains, but it must be there: without it the
    // first point row would be taken for the header.
    if (!w.skip(1, kColumnHeader) || !rows(numBestFitNodes, 0))
        return refuse();
    w.skipBlank();
    if (!w.count("numAddNodes", kAddPoints, numAddNodes, 1))
        return refuse();
    if (!w.skip(1, kColumnHeader) || !rows(numAddNodes, numBestFitNodes))
        return refuse();
    // Taken after both blocks, so best-fit quadrangles may also use additional points as corners.
    const int pointCount = points.size();
    w.skipBlank();
    if (!w.count("QuadranglesBF", kBestFitQuadrangles, numQuadranglesBF, 1))
        return refuse();
    if (!w.quadrangles(numQuadranglesBF, pointCount, quadrangles))
        return refuse();
    w.skipBlank();
    if (!w.truncatedCount("QuadranglesAdd", kAddQuadrangles, numQuadranglesAdd, 1))
        return refuse();
    // Appends to the same table, so the additional quadrangles start at index numQuadranglesBF.
    if (!w.quadrangles(numQuadranglesAdd, pointCount, quadrangles))
        return refuse();
    return Ok;
}

kyBestFitFile::Result kyBestFitFile::parseMeasurements(const QByteArray& text, int bestFitNodes, int* failedLine)
{
    *this = kyBestFitFile();
    Walk w(text);
    auto refuse = [&]() {
        *this = kyBestFitFile();
        expected = w.expected;
        if (failedLine)
            *failedLine = w.failLine;
        return FormatError;
    };
    // An optional part line; the part stays at its default without one.
    auto partLine = [&](int& part) {
        w.skipBlank();
        if (!w.has("part_ID"))
            return true;
        if (w.line().tokens.size() != 3 || !toInt(w.line().tokens.at(2), part) || part < 0)
            return w.fail(kPartLine);
        ++w.pos;
        return true;
    };
    // A block key line, its header and bestFitNodes rows of at least
    // minValues values.
    auto block = [&](int minValues, bool pivot) {
        // minValues is 7 for pivot rows (number, position, normal) and 4 for joined rows (number,
        // position); it is also the index where the name begins.
        int n = 0;
        const char* key = pivot ? "pivotPartNodes" : "joinedPartNodes";
        if (!w.count(key, "the number of measured points", n, 1))
            return false;
        if (n != bestFitNodes) {
            // count() has already stepped past the key line. Going back makes the report point at
            // the line with the wrong count rather than at the header after it.
            --w.pos;
            return w.fail(QStringLiteral("the line \"%1 = %2\": the pattern has %2 best-fit points")
                              .arg(QLatin1String(key))
                              .arg(bestFitNodes));
        }
        if (!w.skip(1, kColumnHeader))
            return false;
        for (int k = 0; k < n; ++k, ++w.pos) {
            const QString what =
                QStringLiteral("measurement row %1 of %2: the point's number, x, y and z%3, then its name")
                    .arg(k + 1)
                    .arg(n)
                    .arg(pivot ? QStringLiteral(", then the normal's x, y and z") : QString());
            if (w.atEnd())
                return w.fail(what);
            const QList<QByteArray>& t = w.line().tokens;
            kyBestFit r;
            // The first value, the point's number, is not checked: records are taken in row order.
            // The size test also covers the indices 4 to 6 that a pivot row reads below.
            if (t.size() < minValues || !toReal(t.at(1), r.position.x) || !toReal(t.at(2), r.position.y)
                || !toReal(t.at(3), r.position.z))
                return w.fail(what);
            if (pivot
                && (!toReal(t.at(4), r.normal.x) || !toReal(t.at(5), r.normal.y) || !toReal(t.at(6), r.normal.z)))
                return w.fail(what);
            // A row without a name keeps the default name of the record. Unlike nameFrom, the
            // words are joined without a leading blank: the pivot row "1 0 0 0 0 0 1 A 12" gives
            // "A 12".
            if (t.size() > minValues) {
                QByteArray name = t.at(minValues);
                for (int i = minValues + 1; i < t.size(); ++i)
                    name += ' ' + t.at(i);
                r.name = kyFromLocal8Bit(name);
            }
            measurements.append(r);
        }
        return true;
    };

    // These remain in force when a part line is absent, so an empty text is accepted with parts 0
    // and 1 and no measurements.
    int p1 = 0, p2 = 1;
    if (!partLine(p1))
        return refuse();
    w.skipBlank();
    if (w.has("pivotPartNodes")) {
        if (!block(7, true))
            return refuse();
    } else if (!w.atEnd()) {
        ++w.pos; // a line without the key stands for the missing pivot block
    }
    if (!partLine(p2))
        return refuse();
    w.skipBlank();
    if (w.has("joinedPartNodes") && !block(4, false))
        return refuse();
    // Set at the very end, pivot part first, once both blocks have been read.
    partsIndex = {p1, p2};
    return Ok;
}

kyBestFitFile::Result kyBestFitFile::parseGap(const QByteArray& text, int* failedLine)
{
    *this = kyBestFitFile();
    Walk w(text);
    auto refuse = [&]() {
        *this = kyBestFitFile();
        expected = w.expected;
        if (failedLine)
            *failedLine = w.failLine;
        return FormatError;
    };
    // A header and count point rows, or, without the header, that line and
    // the rows passed over.
    auto rows = [&](int count) {
        const QString header = QStringLiteral("the column header \"n nodeID x y z GAP point_name\"");
        w.skipBlank();
        if (w.atEnd())
            return w.fail(header);
        // One line for the missing header plus the rows; the sum is made in 64 bits because count
        // may be the largest int. These rows are skipped unread, so they add nothing to points.
        if (!w.has("nodeID"))
            return w.skip(1 + qint64(std::max(count, 0)),
                          QStringLiteral("%1 point rows after the column header line").arg(std::max(count, 0)));
        // The count is still 0 if its key line was absent, so a header without a usable count
        // before it is refused.
        if (count < 1)
            return w.fail(QStringLiteral("a point count of at least 1 before this column header"));
        ++w.pos;
        for (int k = 0; k < count; ++k, ++w.pos) {
            const QString what =
                QStringLiteral("point row %1 of %2: the row number, the node ID, x, y, z and the gap, then the name")
                    .arg(k + 1)
                    .arg(count);
            if (w.atEnd())
                return w.fail(what);
            const QList<QByteArray>& t = w.line().tokens;
            kyBestFitPoint p;
            // The row number in the first value is not checked here, unlike in a pattern.
            if (t.size() < 6 || !toReal(t.at(2), p.position.x) || !toReal(t.at(3), p.position.y)
                || !toReal(t.at(4), p.position.z) || !toReal(t.at(5), p.gap))
                return w.fail(what);
            // An unreadable node ID does not refuse the row; it becomes 0, while an unreadable
            // coordinate or gap does refuse it.
            if (!toInt(t.at(1), p.nodeID))
                p.nodeID = 0;
            p.name = nameFrom(t, 6);
            points.append(p);
        }
        return true;
    };

    w.skipBlank();
    // An absent key is no error and leaves the count at 0; a key that is present but malformed is
    // refused. The line of numAddNodes is treated the same way.
    if (w.has("numBestFitNodes") && !w.count("numBestFitNodes", kBestFitPoints, numBestFitNodes))
        return refuse();
    if (w.has("partsIndex")) {
        const QList<QByteArray>& t = w.line().tokens;
        const QString what = QStringLiteral("the line \"partsIndex = P1 P2\", part indices of 0 or more");
        // Key, "=" and at least two parts. More than two are accepted, and the loop below keeps
        // them all.
        if (t.size() < 4)
            return (w.fail(what), refuse());
        for (int i = 2; i < t.size(); ++i) {
            int part = 0;
            if (!toInt(t.at(i), part) || part < 0)
                return (w.fail(what), refuse());
            partsIndex.append(part);
        }
        ++w.pos;
    }
    if (!rows(numBestFitNodes))
        return refuse();
    if (w.has("numAddNodes") && !w.count("numAddNodes", kAddPoints, numAddNodes))
        return refuse();
    if (numAddNodes > 0 && !rows(numAddNodes))
        return refuse();
    if (numAddNodes <= 0) {
        // The writer puts the column header after a count of 0 too.
        w.skipBlank();
        if (w.has("nodeID"))
            ++w.pos;
    }
    // Counts the points actually stored. Blocks passed over for lack of a header add none, so
    // corners are held to the rows that were read.
    const int pointCount = points.size();
    w.skipBlank();
    if (!w.count("QuadranglesBF", kBestFitQuadrangles, numQuadranglesBF, 1))
        return refuse();
    if (!w.quadrangles(numQuadranglesBF, pointCount, quadrangles))
        return refuse();
    w.skipBlank();
    if (!w.truncatedCount("QuadranglesAdd", kAddQuadrangles, numQuadranglesAdd))
        return refuse();
    if (numQuadranglesAdd <= 0) {
        // A negative count is stored as 0 so that the count agrees with the table, which gets no
        // additional quadrangles.
        numQuadranglesAdd = 0;
        return Ok;
    }
    if (!w.quadrangles(numQuadranglesAdd, pointCount, quadrangles))
        return refuse();
    return Ok;
}

kyBestFitFile::Result kyBestFitFile::parseGapValues(const QByteArray& text, int pointCount, int* failedLine)
{
    *this = kyBestFitFile();
    Walk w(text);
    // No order of blocks is required here: each line is judged by itself, and lines that are
    // neither a parts line nor a point row are passed over. Quadrangle rows have four values and
    // so fall below the six of a point row.
    for (; !w.atEnd(); ++w.pos) {
        const Line& l = w.line();
        bool ok = true;
        if (l.text.contains("partsIndex")) {
            int a = 0, b = 0;
            ok = l.tokens.size() == 4 && toInt(l.tokens.at(2), a) && toInt(l.tokens.at(3), b) && a >= 0 && b >= 0;
            if (ok)
                partsIndex = {a, b};
        } else if (!l.text.contains("nodeID") && l.tokens.size() >= 6) {
            float gap = 0.0f;
            // The size is tested before the append, so gapValues never grows beyond pointCount;
            // the first row too many makes ok false.
            ok = gapValues.size() < pointCount && toReal(l.tokens.at(5), gap);
            if (ok)
                gapValues.append(gap);
        }
        if (!ok) {
            // The line number and message are worked out before the reset, because the choice of
            // message depends on gapValues.size(), which the reset makes 0.
            const int line = l.fileLine;
            const QString what =
                l.text.contains("partsIndex")
                    ? QStringLiteral("the line \"partsIndex = P1 P2\", part indices of 0 or more")
                : gapValues.size() >= pointCount
                    ? QStringLiteral("no further point row: the loaded pattern has %1 points").arg(pointCount)
                    : QStringLiteral("a point row whose sixth value, the gap, is a number");
            *this = kyBestFitFile();
            expected = what;
            if (failedLine)
                *failedLine = line;
            return FormatError;
        }
    }
    // Fewer rows than pointCount, even none, are accepted; a caller that needs them all must
    // compare the size of gapValues.
    return Ok;
}

QByteArray kyBestFitFile::gapText(const QVector<kyBestFitPoint>& points, const QVector<int>& partsIndex,
                                  const QVector<Quadrangle>& quadrangles, int numBestFitNodes, int numAddNodes,
                                  int numQuadranglesBF, int numQuadranglesAdd, QString* error)
{
    QByteArray out;
    // This case leaves error untouched, so an empty result with no message means that there was
    // nothing to write.
    if (numBestFitNodes <= 0)
        return out;
    // Tables that would read back as others, or not at all, are refused.
    auto refuse = [&](const QString& why) {
        if (error)
            *error = why;
        return QByteArray();
    };
    // The sums are made in 64 bits so that two large counts cannot overflow, and a negative
    // additional count is taken as 0.
    const qint64 pointCount = qint64(numBestFitNodes) + std::max(numAddNodes, 0);
    const qint64 quadrangleCount = qint64(numQuadranglesBF) + std::max(numQuadranglesAdd, 0);
    if (points.size() < pointCount)
        return refuse(QStringLiteral("The best-fit tables hold %1 points where their counts give %2")
                          .arg(points.size())
                          .arg(pointCount));
    if (numQuadranglesBF < 1 || quadrangles.size() < quadrangleCount)
        return refuse(QStringLiteral("The best-fit tables hold %1 quadrangles where their counts give %2 (at least "
                                     "one best-fit quadrangle)")
                          .arg(quadrangles.size())
                          .arg(quadrangleCount));
    // The same defaults as in the parts line below: a missing first part is 0, a missing second
    // part is 1.
    if (partsIndex.value(0, 0) < 0 || partsIndex.value(1, 1) < 0)
        return refuse(QStringLiteral("A part index of the best-fit tables is negative"));
    // Corners are compared with the number of points written, not with points.size(): if 12 of 15
    // points are written, corner 13 is refused because it would name nothing in the file.
    for (int k = 0; k < quadrangleCount; ++k)
        for (int c = 0; c < 4; ++c)
            if (quadrangles.at(k)[c] < 1 || quadrangles.at(k)[c] > pointCount)
                return refuse(QStringLiteral("Best-fit quadrangle %1 names point %2, which the tables do not hold")
                                  .arg(k + 1)
                                  .arg(quadrangles.at(k)[c]));
    for (int j = 0; j < pointCount; ++j) {
        const QString why = nameFault(points.at(j).name);
        if (!why.isEmpty())
            return refuse(QStringLiteral("The name of best-fit point %1 %2: it cannot be written in a gap file")
                              .arg(j + 1)
                              .arg(why));
    }
    const QByteArray crlf("\r\n");
    const QByteArray s("  ");
    const QByteArray header(" n \tnodeID \tx \ty \tz \tGAP \tpoint_name");
    // Six significant digits: 1234.5678 is written as 1234.57, so a value read back can differ
    // from the table beyond the sixth digit.
    auto real = [](float v) { return QByteArray::number(double(v), 'g', 6); };
    // The index runs through the whole table, so additional points continue the row numbers: after
    // 8 best-fit points the next row is 9. A count of 0 or less writes no row.
    auto pointRows = [&](int from, int count) {
        for (int j = from; j < from + count && j < points.size(); ++j) {
            const kyBestFitPoint& p = points.at(j);
            out += s + QByteArray::number(j + 1) + s + QByteArray::number(p.nodeID) + s + real(p.position.x) + s
                   + real(p.position.y) + s + real(p.position.z) + s + real(p.gap) + s + kyToLocal8Bit(p.name)
                   + crlf;
        }
    };
    auto quadRows = [&](int from, int count) {
        for (int k = from; k < from + count && k < quadrangles.size(); ++k) {
            for (int c = 0; c < 4; ++c)
                out += s + QByteArray::number(quadrangles.at(k)[c]);
            out += crlf;
        }
    };
    // From here the key lines and blocks must keep the order in which parseGap expects them.
    out += " numBestFitNodes = " + QByteArray::number(numBestFitNodes) + crlf;
    out += " partsIndex = " + QByteArray::number(partsIndex.value(0, 0)) + s
           + QByteArray::number(partsIndex.value(1, 1)) + crlf;
    out += header + crlf;
    pointRows(0, numBestFitNodes);
    out += " numAddNodes = " + QByteArray::number(numAddNodes) + crlf;
    // Written even when no rows follow; parseGap passes over it for a count of 0.
    out += header + crlf;
    pointRows(numBestFitNodes, numAddNodes);
    out += " QuadranglesBF = " + QByteArray::number(numQuadranglesBF) + crlf;
    quadRows(0, numQuadranglesBF);
    out += " QuadranglesAdd = " + QByteArray::number(numQuadranglesAdd) + crlf;
    quadRows(numQuadranglesBF, numQuadranglesAdd);
    return out;
}

// Only the last dot of the name is cut: "run/part.v2.bfm" becomes "run/part.v2.bfg". Without a
// slash lastIndexOf gives -1, so the folder part is empty and the whole text is the name.
QString kyBestFitFile::gapFileName(const QString& measurementFile)
{
    const int slash = measurementFile.lastIndexOf(QLatin1Char('/'));
    const QString name = measurementFile.mid(slash + 1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot in first place does not start an extension, as otherwise the base would be empty:
    // ".bfm" becomes ".bfm.bfg".
    const QString base = dot > 0 ? name.left(dot) : name;
    QString out = measurementFile.left(slash + 1) + base + QStringLiteral(".bfg");
    // A measurement file already called "part.bfg" would be overwritten by its own gap file, so
    // the result becomes "part.bfg.bfg".
    if (out == measurementFile)
        out += QStringLiteral(".bfg");
    return out;
}

bool kyBestFitFile::readWhole(const QString& path, QByteArray& text, QString* error, qint64 maxBytes)
{
    QByteArray bytes;
    if (kyInputFile::readAll(path, maxBytes, bytes, error) != kyInputFile::Ok)
        return false;
    // Assigned only after a complete read, so on failure the caller's text keeps its former
    // content.
    text = bytes;
    return true;
}
