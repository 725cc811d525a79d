/*
 * Implements what the kinds of term share: the text block, the binary record, copying, comparison
 * and numbered names. The text writer and reader handle the same fields in the same order, as do
 * the record writer and reader, so a change to one side needs the same change on the other. Parts,
 * start positions and end positions are parallel lists joined by their index. A failed read leaves
 * the values set so far in the term.
 */
#include "kyThroughConnectionTerm.h"

#include "common/kyRecordReader.h"
#include "common/kyRecordWriter.h"
#include "kyKeptValues.h"
#include "kyTermFunctions.h"
#include "kyTextCursor.h"

#include "common/kyLocal8Bit.h"
#include "common/kyNumberText.h"
#include "common/kyScanners.h"

#include <QBuffer>
#include <QIODevice>

#include <algorithm>
#include <cmath>

void kyThroughConnectionTerm::writeLine(QIODevice* device, const QString& line)
{
    device->write(kyToLocal8Bit(line + QStringLiteral("\r\n")));
}

QString kyThroughConnectionTerm::realText(float value)
{
    // Six significant digits wherever they read back as the same float, more
    // where they do not: a library or installed-fixtures file keeps every
    // value as the project holds it (a force of 150.123456789 is no longer
    // cut to 150.123), and files of ordinary values keep their look.
    return kyShortestFloatText(value);
}

QString kyThroughConnectionTerm::vectorText(const kyV3d& v)
{
    return realText(v.x) + QStringLiteral(", ") + realText(v.y) + QStringLiteral(", ")
        + realText(v.z);
}

bool kyThroughConnectionTerm::readBaseText(kyTextCursor& c)
{
    c.token(); // "type"
    c.token(); // the kind name, chosen by the caller already
    if (!c.key("name"))
        return false;
    name = c.token();
    if (!c.key("normal"))
        return false;
    normal = c.vector();
    if (!c.key("pivotPosition"))
        return false;
    pivotPosition = c.vector();
    if (!c.key("numParts"))
        return false;
    // A count of zero or less gives a term without parts. One that is too large ends at the first
    // key that is not partIndex, which fails the block. The lists are cleared first, so reading
    // again replaces the parts instead of adding to them.
    const int n = c.integer();
    partIndices.clear();
    startPositions.clear();
    endPositions.clear();
    for (int i = 0; i < n; ++i) {
        if (!c.key("partIndex"))
            return false;
        const int part = c.integer();
        if (!c.key("posStart"))
            return false;
        const kyV3d start = c.vector();
        if (!c.key("posEnd"))
            return false;
        const kyV3d end = c.vector();
        // The three lists grow together and only once the whole entry has been read, so they keep
        // equal lengths even when a key fails midway.
        partIndices.append(part);
        startPositions.append(start);
        endPositions.append(end);
    }
    return true;
}

void kyThroughConnectionTerm::writeBaseText(QIODevice* device) const
{
    writeLine(device, QStringLiteral("type=") + termKindName(type));
    // The name as one token: a name that an older file gave and that a
    // token cannot hold is written so that the file still reads back.
    writeLine(device, QStringLiteral("name=") + kyKeptValues::fixtureNameToken(name));
    writeLine(device, QStringLiteral("normal=") + vectorText(normal));
    writeLine(device, QStringLiteral("pivotPosition=") + vectorText(pivotPosition));
    writeLine(device, QStringLiteral("numParts=") + QString::number(partIndices.size()));
    for (int i = 0; i < partIndices.size(); ++i) {
        writeLine(device, QStringLiteral("partIndex=") + QString::number(partIndices.at(i)));
        // value() gives a default vector where a position list is shorter than the part list, so
        // each part still gets the three lines the reader expects.
        writeLine(device, QStringLiteral("posStart=") + vectorText(startPositions.value(i)));
        writeLine(device, QStringLiteral("posEnd=") + vectorText(endPositions.value(i)));
    }
}

bool kyThroughConnectionTerm::readText(const char* text, const char** rest)
{
    kyTextCursor cursor(text);
    // readBaseText fails only on keys; a value that is no number passes through it and is caught
    // by numbersRead. On failure *rest tells where the block broke, so callers must not go on
    // reading from it as if it were the next block.
    const bool read = readBaseText(cursor) && cursor.numbersRead();
    if (rest)
        *rest = read ? cursor.position() : cursor.failure();
    return read;
}

QString kyThroughConnectionTerm::overlongName(const char* text, const char** at)
{
    kyTextCursor cursor(text);
    cursor.token(); // "type"
    cursor.token(); // the kind name
    if (!cursor.key("name"))
        return QString();
    // The raw characters are measured here because token() would already have cut the name to 30.
    const char* begin = cursor.position();
    while (isScanSeparator(*begin))
        ++begin;
    const char* end = begin;
    while (*end != '\0' && !isScanSeparator(*end))
        ++end;
    // tokenSize counts the closing NUL, so 30 characters still fit and 31 are too many. *at is set
    // only in the second case.
    if (end - begin < kyTextCursor::tokenSize)
        return QString();
    if (at)
        *at = begin;
    return kyKeptValues::fixtureNameProblem(kyFromLocal8Bit(begin, int(end - begin)));
}

QByteArray kyThroughConnectionTerm::setText(const QVector<kyThroughConnectionTerm*>& terms)
{
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    // The count line comes first and covers the whole list, so the list must hold no null
    // pointers. writeText is virtual, which lets each term write the block of its own kind.
    out.write("numFixtures=" + QByteArray::number(terms.size()) + "\r\n");
    for (const kyThroughConnectionTerm* t : terms)
        t->writeText(&out);
    return bytes;
}

bool kyThroughConnectionTerm::writeText(QIODevice* device) const
{
    writeBaseText(device);
    return true;
}

void kyThroughConnectionTerm::writeBaseRecord(kyRecordWriter& w) const
{
    // The type code leads the record so that readTermRecord can choose the class before the rest
    // is read. readBaseRecord therefore does not read it.
    w.writeInt32(type);
    w.writeString(name);
    w.writeV3d(normal);
    w.writeV3d(pivotPosition);
    w.writeInt32(subAreaIndex);
    w.writeInt32(partIndices.size());
    for (int i = 0; i < partIndices.size(); ++i) {
        w.writeInt32(partIndices.at(i));
        w.writeV3d(startPositions.value(i));
        w.writeV3d(endPositions.value(i));
    }
}

void kyThroughConnectionTerm::readBaseRecord(kyRecordReader& r)
{
    // The part lists are appended to without being cleared, unlike in readBaseText, so this
    // expects a new term such as readTermRecord creates.
    name = r.readString();
    normal = r.readFiniteV3d();
    pivotPosition = r.readFiniteV3d();
    subAreaIndex = r.readInt32();
    // One entry takes 28 bytes: 4 for the part index and 12 for each of the two vectors. Passing
    // that size lets the reader refuse a count that the remaining bytes cannot hold.
    const int m = r.readCount(28);
    for (int i = 0; i < m && r.ok(); ++i) {
        const int part = r.readInt32();
        const kyV3d start = r.readFiniteV3d();
        const kyV3d end = r.readFiniteV3d();
        // Checked before the entry is appended, so a record that ends inside an entry adds no
        // half-read part.
        if (!r.ok())
            break;
        partIndices.append(part);
        startPositions.append(start);
        endPositions.append(end);
    }
}

bool kyThroughConnectionTerm::writeBinary(QIODevice* device) const
{
    kyRecordWriter w;
    writeBaseRecord(w);
    device->write(w.bytes());
    return true;
}

bool kyThroughConnectionTerm::readBinary(QIODevice* device)
{
    kyRecordReader r(device);
    readBaseRecord(r);
    return r.ok();
}

void kyThroughConnectionTerm::copyCommon(const kyThroughConnectionTerm& o)
{
    // The kind code is copied as well, so both terms should be of the same kind; otherwise type
    // would no longer match the class of the object. treeCurrent is not copied and keeps the
    // target's value.
    type = o.type;
    name = o.name;
    index = o.index;
    subAreaIndex = o.subAreaIndex;
    pivotPartIndex = o.pivotPartIndex;
    pivotCellIndex = o.pivotCellIndex;
    pivotPosition = o.pivotPosition;
    uTexCoord = o.uTexCoord;
    vTexCoord = o.vTexCoord;
    normal = o.normal;
    geometryType = o.geometryType;
    highlighted = o.highlighted;
    selected = o.selected;
    drawPartSlot = o.drawPartSlot;
    fieldMask = o.fieldMask;
    partIndices = o.partIndices;
    startPositions = o.startPositions;
    endPositions = o.endPositions;
    netLocations = o.netLocations;
    // The shown value (copied by the kinds that have one) is taken anew.
    valueStamp = 0;
}

void kyThroughConnectionTerm::copyFrom(const kyThroughConnectionTerm& other)
{
    copyCommon(other);
}

float kyThroughConnectionTerm::forceAlongNormal(const kyV3d& force) const
{
    // Only the noise of a vector and a normal printed in six digits is taken
    // off (150 along a slanted normal read back as 150.0004): within 1e-5 of
    // the force itself, never an absolute step, so a light force keeps its
    // value at every scale and no force is made 0.
    const double f = double(normal.x) * force.x + double(normal.y) * force.y + double(normal.z) * force.z;
    const double rounded = std::round(f); // halves away from zero
    // For 150.0004 the distance to 150 is 0.0004 and the limit about 0.0015, so the result is 150.
    // 150.01 is 0.01 away and stays as it is. 0.4 rounds to 0 and is kept by the first test.
    if (rounded != 0.0 && std::fabs(rounded - f) <= 1e-5 * std::fabs(f))
        return float(rounded);
    return float(f);
}

kyThroughConnectionTerm* kyThroughConnectionTerm::clone() const
{
    // createTerm picks the class from the type code, and the virtual copyFrom then copies what
    // that class adds. A term whose type is still -1 gives null.
    kyThroughConnectionTerm* copy = createTerm(type);
    if (copy)
        copy->copyFrom(*this);
    return copy;
}

bool kyThroughConnectionTerm::isHoleFixture() const
{
    return type == kyTERM_RIVET || type == kyTERM_FASTENER || type == kyTERM_DRILL;
}

bool kyThroughConnectionTerm::sameValues(const kyThroughConnectionTerm& o) const
{
    // Numbers are compared exactly, without a tolerance. The net locations, the draw slot,
    // treeCurrent and the value stamp are left out, so terms that differ only in these count as
    // equal.
    return type == o.type && name == o.name && index == o.index && subAreaIndex == o.subAreaIndex
        && pivotPartIndex == o.pivotPartIndex && pivotCellIndex == o.pivotCellIndex
        && pivotPosition == o.pivotPosition && uTexCoord == o.uTexCoord
        && vTexCoord == o.vTexCoord && normal == o.normal && geometryType == o.geometryType
        && partIndices == o.partIndices && startPositions == o.startPositions
        && endPositions == o.endPositions && fieldMask == o.fieldMask;
}

bool kyThroughConnectionTerm::operator==(const kyThroughConnectionTerm& o) const
{
    // This operator is not virtual: through base references it compares the common part and the
    // two flags, not the values a kind adds.
    return sameValues(o) && highlighted == o.highlighted && selected == o.selected;
}

int kyThroughConnectionTerm::nameNumber() const
{
    auto digit = [this](int i) {
        // Compares with '0' to '9' directly, since QChar's own digit test also accepts digits of
        // other scripts.
        const ushort c = name.at(i).unicode();
        return c >= '0' && c <= '9' ? int(c - '0') : -1;
    };
    const int n = name.size();
    if (n == 0 || digit(n - 1) < 0)
        return 0;
    // At most two digits count: "Rivet07" gives 7 and "Clamp112" gives 12, while "Hole5" takes the
    // single-digit return below.
    if (n >= 2 && digit(n - 2) >= 0)
        return 10 * digit(n - 2) + digit(n - 1);
    return digit(n - 1);
}

void kyThroughConnectionTerm::setNumberedName(int n)
{
    QString prefix;
    switch (type) {
    case kyTERM_RIVET: prefix = QStringLiteral("Rivet"); break;
    case kyTERM_FASTENER: prefix = QStringLiteral("Fastener"); break;
    case kyTERM_CLAMP: prefix = QStringLiteral("Clamp"); break;
    case kyTERM_PROBE: prefix = QStringLiteral("Probe"); break;
    case kyTERM_DRILL: prefix = QStringLiteral("Drill"); break;
    case kyTERM_HOLE: prefix = QStringLiteral("Hole"); break;
    // Kinds without a case, the black-fix fastener among them, get an empty prefix and so a name
    // made of the number alone.
    default: break;
    }
    // 7 becomes "Rivet07" and 12 "Rivet12". From 100 on the name keeps all its digits, but
    // nameNumber gives back only the last two.
    name = prefix + (n < 10 ? QStringLiteral("0") : QString()) + QString::number(n);
}

void kyThroughConnectionTerm::sortPartsAscending()
{
    QVector<int> sorted = partIndices;
    std::sort(sorted.begin(), sorted.end());
    QVector<kyV3d> starts;
    QVector<kyV3d> ends;
    // Each sorted part is looked up in the old list to find its positions, so the members may be
    // replaced only after the loop. indexOf returns the first match, which means a part should
    // occur only once. Parts 5, 2 become 2, 5 with their positions swapped likewise.
    for (int value : sorted) {
        const int first = partIndices.indexOf(value);
        starts.append(startPositions.value(first));
        ends.append(endPositions.value(first));
    }
    partIndices = sorted;
    startPositions = starts;
    endPositions = ends;
}
