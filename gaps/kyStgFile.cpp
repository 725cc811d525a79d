/*
 * Turns stencil file text into checked records, fills a stencil from one slot block, and writes a
 * stencil back out as text. Parsing moves a single position forward through the split lines: three
 * header lines, the reset points, then slot blocks whose own counts tell how many lines follow.
 * The first broken rule clears the object and ends the walk, so a caller never sees half a file.
 * Point and corner numbers are 1-based in the text and the records, while the stencil's stored
 * points are addressed from 0.
 */
#include "kyStgFile.h"

#include "kyStencil.h"

#include "common/kyLocal8Bit.h"
#include "common/kyTextLines.h"

#include <cmath>

namespace {

struct Line : kyTextLine {
    QByteArray lower;
    // The key must be given in lower case, as it is sought in the lowered text. Any substring
    // counts, so "slotparts" matches slotParts1 and slotParts2 alike.
    bool has(const char* key) const { return lower.contains(key); }
};

// The non-empty lines with their lower-case text.
QVector<Line> splitLines(const QByteArray& text, int* lineCount)
{
    QVector<Line> lines;
    for (const kyTextLine& t : kySplitTextLines(text, lineCount)) {
        Line l;
        static_cast<kyTextLine&>(l) = t;
        l.lower = t.text.toLower();
        lines.append(l);
    }
    return lines;
}

bool toInt(const QByteArray& token, int& value)
{
    bool ok = false;
    // A token that is no integer leaves 0 in value; the node count in parse relies on this when it
    // ignores the result.
    value = token.toInt(&ok);
    return ok;
}

bool toReal(const QByteArray& token, float& value)
{
    bool ok = false;
    value = token.toFloat(&ok);
    // Qt reads "inf" and "nan" as numbers, so this test is what keeps them out of coordinates and
    // gaps.
    return ok && std::isfinite(value);
}

} // namespace

kyStgFile::Result kyStgFile::parse(const QByteArray& text, int partCount, int* failedLine)
{
    *this = kyStgFile();
    int lineCount = 0;
    const QVector<Line> lines = splitLines(text, &lineCount);
    int pos = 0;
    int failLine = 0;
    auto fail = [&](int at, Result why) {
        // An index past the last kept line means the text ended early: a text of 12 lines then
        // reports 13.
        failLine = at < lines.size() ? lines.at(at).fileLine : lineCount + 1;
        *this = kyStgFile();
        if (failedLine)
            *failedLine = failLine;
        return why;
    };
    // Tells whether count more lines remain from pos on. Reads of a line at pos need such a check
    // first, since pos may already stand behind the last line.
    auto available = [&](int count) { return count >= 0 && lines.size() - pos >= count; };
    auto validPart = [partCount](int p) { return p >= 0 && p < partCount; };

    if (pos < lines.size() && lines.at(pos).blank())
        ++pos;
    // The three header lines: a line without its key is passed over.
    int* const headers[3] = {&method, &slotCount, &pointCount};
    const char* keys[3] = {"method", "numslots", "numpoints"};
    for (int h = 0; h < 3; ++h) {
        if (!available(1))
            return fail(pos, FormatError);
        const Line& l = lines.at(pos);
        if (l.has(keys[h])) {
            if (l.tokens.size() < 3)
                return fail(pos, FormatError);
            // A value that is no integer becomes 0, while a line without its key leaves the member
            // at -1. For the two counts both mean that the loops below do not run.
            int v = 0;
            *headers[h] = toInt(l.tokens.at(2), v) ? v : 0;
        }
        ++pos;
    }

    // Reset points.
    if (pointCount >= 1 && !available(pointCount))
        return fail(lines.size(), FormatError);
    for (int i = 0; i < pointCount; ++i, ++pos) {
        const Line& l = lines.at(pos);
        ResetLine r;
        // The size test must stay first: the later terms index tokens up to 6 and run only when it
        // has passed.
        if (!l.has("point") || l.tokens.size() < 7 || !toInt(l.tokens.at(2), r.pivotPart)
            || !toInt(l.tokens.at(3), r.slotPart) || !validPart(r.pivotPart) || !validPart(r.slotPart)
            || r.pivotPart == r.slotPart || !toReal(l.tokens.at(4), r.position.x)
            || !toReal(l.tokens.at(5), r.position.y) || !toReal(l.tokens.at(6), r.position.z))
            return fail(pos, FormatError);
        // The normal is optional and does not make the line fail. If only some of its components
        // can be read, the else branch discards those already stored.
        if (l.tokens.size() >= 10 && toReal(l.tokens.at(7), r.normal.x) && toReal(l.tokens.at(8), r.normal.y)
            && toReal(l.tokens.at(9), r.normal.z))
            r.hasNormal = true;
        else
            r.normal = kyV3d();
        r.line = l.fileLine;
        resetLines.append(r);
    }

    // Slot blocks.
    for (int b = 0; b < slotCount; ++b) {
        SlotBlock block;
        if (!available(1))
            return fail(pos, FormatError);
        {
            const Line& l = lines.at(pos);
            if (!l.has("slotparts") || l.tokens.size() < 4 || !toInt(l.tokens.at(2), block.partA)
                || !toInt(l.tokens.at(3), block.partB) || !validPart(block.partA) || !validPart(block.partB)
                || block.partA == block.partB)
                return fail(pos, FormatError);
            // Tokens 2 and 3 are known to be integers here, so the list starts with partA and
            // partB. Other words are skipped: "slotParts1 = 3 5 x 7" gives 3, 5, 7.
            for (int t = 2; t < l.tokens.size(); ++t) {
                int v = 0;
                if (toInt(l.tokens.at(t), v))
                    block.partIndices.append(v);
            }
            block.line = l.fileLine;
            ++pos;
        }
        if (available(1) && lines.at(pos).blank())
            ++pos;
        if (!available(1))
            return fail(pos, FormatError);
        const int nodesLine = pos;
        {
            const Line& l = lines.at(pos);
            if (!l.has("numstencilnodes") || l.tokens.size() < 4)
                return fail(pos, FormatError);
            int n = 0;
            // An unreadable count stays 0 and is refused by the n < 1 test. That test comes after
            // the one for "nodeid", so a line failing both reports NoMasterPoint.
            toInt(l.tokens.at(2), n);
            // Without the node lines the block's stencil has no master point.
            if (!l.has("nodeid"))
                return fail(pos, NoMasterPoint);
            if (n < 1)
                return fail(pos, FormatError);
            block.pointCount = n;
            ++pos;
        }
        if (!available(block.pointCount))
            return fail(lines.size(), FormatError);
        // Sized only after the line check, so a huge count in the text cannot cause a huge
        // allocation. As n lines must carry n different numbers from 1 to n, each number occurs
        // exactly once, in whatever order the lines come.
        QVector<bool> seen(block.pointCount, false);
        bool anyMaster = false;
        for (int i = 0; i < block.pointCount; ++i, ++pos) {
            const Line& l = lines.at(pos);
            NodeLine node;
            int id = 0;
            if (l.tokens.size() < 6 || !toInt(l.tokens.at(0), node.number) || node.number < 1
                || node.number > block.pointCount || seen.at(node.number - 1)
                || !toReal(l.tokens.at(2), node.position.x) || !toReal(l.tokens.at(3), node.position.y)
                || !toReal(l.tokens.at(4), node.position.z) || !toReal(l.tokens.at(5), node.gap))
                return fail(pos, FormatError);
            seen[node.number - 1] = true;
            // The sign of the node id alone tells a slave; a token that is no
            // integer counts as a master.
            node.master = !toInt(l.tokens.at(1), id) || id >= 0;
            anyMaster = anyMaster || node.master;
            // The name is rebuilt from its words with single blanks, so wider spacing inside a
            // name is not kept.
            QList<QByteArray> words = l.tokens.mid(6);
            node.name = kyFromLocal8Bit(words.isEmpty() ? QByteArray() : words.join(' '));
            block.nodes.append(node);
        }
        // By now pos is behind the node lines; the saved index makes the report point to the
        // block's numStencilNodes line.
        if (!anyMaster)
            return fail(nodesLine, NoMasterPoint);
        if (available(1) && lines.at(pos).blank())
            ++pos;
        if (!available(1))
            return fail(pos, FormatError);
        int q = 0;
        {
            const Line& l = lines.at(pos);
            if (!l.has("numquadrangles") || l.tokens.size() != 3 || !toInt(l.tokens.at(2), q) || q < 1)
                return fail(pos, FormatError);
            ++pos;
        }
        if (!available(q))
            return fail(lines.size(), FormatError);
        for (int i = 0; i < q; ++i, ++pos) {
            const Line& l = lines.at(pos);
            std::array<int, 4> corners{};
            if (l.tokens.size() != 4)
                return fail(pos, FormatError);
            // Corners are point numbers from 1 to the block's point count; 0 is refused too.
            for (int c = 0; c < 4; ++c)
                if (!toInt(l.tokens.at(c), corners[size_t(c)]) || corners[size_t(c)] < 1
                    || corners[size_t(c)] > block.pointCount)
                    return fail(pos, FormatError);
            block.quadrangles.append(corners);
        }
        blocks.append(block);
    }
    return Ok;
}

void kyStgFile::fillStencil(const SlotBlock& block, kyStencil& stencil,
                            const std::function<int(const kyV3d&)>& nodeOf, const std::function<void(int)>& progress)
{
    stencil.allocatePoints(block.pointCount);
    for (int i = 0; i < block.nodes.size(); ++i) {
        const NodeLine& node = block.nodes.at(i);
        kyStgPoint p;
        // Without a node lookup the points keep the id -1.
        p.id = nodeOf ? nodeOf(node.position) : -1;
        p.x = node.position.x;
        p.y = node.position.y;
        p.z = node.position.z;
        p.name = node.name;
        p.value = node.gap;
        // Master and slave lists take the 1-based number, setPoint the 0-based index: node 3 is
        // listed as 3 and stored at 2.
        if (node.master)
            stencil.addMasterIndex(node.number);
        else
            stencil.addSlaveIndex(node.number);
        stencil.setPoint(node.number - 1, p);
        if (progress)
            progress(i + 1);
    }
    // Must follow the point loop, because isMasterIndex can answer only once the masters are
    // registered. Corners 1 2 5 4 with masters 1 and 5 give the known corners 1 and 5.
    for (int q = 0; q < block.quadrangles.size(); ++q) {
        kyStgQuadrangle quad;
        quad.number = q;
        for (int c = 0; c < 4; ++c) {
            quad.corners[c] = block.quadrangles.at(q)[size_t(c)];
            if (stencil.isMasterIndex(quad.corners[c]))
                quad.knownCorners.append(quad.corners[c]);
        }
        stencil.addQuadrangle(quad);
    }
}

QByteArray kyStgFile::write(const kyStencil& stencil, const QVector<int>& nodeIds)
{
    QByteArray out;
    const QByteArray crlf("\r\n");
    out += "method = 1" + crlf;
    out += "numSlots = 1" + crlf;
    out += "numPoints = 0 : pivotPart slotPart x y z Nx Ny Nz" + crlf;
    out += "slotParts1 = " + QByteArray::number(stencil.part1) + ' ' + QByteArray::number(stencil.part2) + crlf;
    const int n = stencil.pointCount();
    // parse needs the word nodeID in this line; without it the block would be refused with
    // NoMasterPoint.
    out += "numStencilNodes = " + QByteArray::number(n) + " : n nodeID x y z GAP point_name" + crlf;
    for (int i = 0; i < n; ++i) {
        const kyStgPoint p = stencil.pointAt(i);
        // A list shorter than the point count yields 1 for the points beyond its end.
        int id = nodeIds.value(i, 1);
        // The id must be positive before the sign is set: 0 has no negative form and would read
        // back as a master. Id 40 becomes -40 for a point that is no master, and -1 becomes 1 or
        // -1.
        if (id <= 0)
            id = 1;
        if (!stencil.isMasterIndex(i + 1))
            id = -id;
        out += ' ' + QByteArray::number(i + 1) + "  " + QByteArray::number(id) + "  ";
        out += QString::number(p.x, 'e', 6).toLatin1() + ' ' + QString::number(p.y, 'e', 6).toLatin1() + ' '
               + QString::number(p.z, 'e', 6).toLatin1();
        out += "  " + QString::number(p.value, 'g', 6).toLatin1() + "  \t " + kyToLocal8Bit(p.name) + crlf;
    }
    out += crlf;
    // parse accepts exactly three tokens here, so no explanatory text may follow the count as it
    // does in the lines above.
    out += "NumQuadrangles = " + QByteArray::number(stencil.quadrangleCount()) + crlf;
    for (int q = 0; q < stencil.quadrangleCount(); ++q) {
        const kyStgQuadrangle quad = stencil.quadrangle(q);
        for (int c : quad.corners)
            out += QByteArray::number(c) + "  ";
        out += crlf;
    }
    return out;
}

QString kyStgFile::derivedName(const QString& chosen, int a, int b, const QStringList& taken)
{
    // With "gap.STG" and parts 1 and 2 the base becomes "gap_1_2" and the name "gap_1_2.stg"; if
    // that is taken, "gap_1_2_2.stg" is tried next.
    QString base = chosen;
    if (base.endsWith(QStringLiteral(".stg"), Qt::CaseInsensitive))
        base.chop(4);
    base += QLatin1Char('_') + QString::number(a) + QLatin1Char('_') + QString::number(b);
    QString name = base + QStringLiteral(".stg");
    for (int k = 2; name == chosen || taken.contains(name); ++k)
        name = base + QLatin1Char('_') + QString::number(k) + QStringLiteral(".stg");
    return name;
}
