/*
 * Holds a stencil's points, master and slave numbers and quadrangles, and moves them to and from
 * the binary stencil file. Point numbers are 1-based while the point array is 0-based, so lookups
 * by number subtract one. Reading fills local copies and commits them only when the whole record
 * has passed its checks, and write must keep the same field order as read. The polynomials and
 * side curves are derived from the point values: clear and read drop them, and
 * rebuildInterpolation has to run before they exist again.
 */
#include "kyStencil.h"

#include "common/kyMainServices.h"

#include "kyStgSideCurvePair.h"
#include "kyTrigPolynom.h"

#include "common/kyRecordReader.h"
#include "common/kyRecordWriter.h"
#include "common/kyInputFile.h"
#include "common/kySafeFileWriter.h"

#include <QFile>

#include <cmath>
#include <memory>

namespace {

// The smallest records the file can hold, for bounding the counts it gives:
// a point with an empty name (id, x, y, z, length, NUL, value), a quadrangle
// without known corners, and a stencil without points, indices or quadrangles.
constexpr int minPointBytes = 4 + 12 + 4 + 1 + 4;
// Number, four corners and the count of known corners: 4 + 16 + 4 = 24 bytes.
constexpr int minQuadrangleBytes = 4 + 16 + 4;
// Six int32 fields: the two parts and the counts of points, masters, slaves and quadrangles.
constexpr int minStencilBytes = 6 * 4;

} // namespace

kyStencil::kyStencil() = default;

kyStencil::kyStencil(int partA, int partB) : part1(partA), part2(partB) {}

// Defined here because the unique_ptr members need the complete types of the polynomial and the
// side curves, which the header only declares.
kyStencil::~kyStencil() = default;

void kyStencil::clear()
{
    masterIndices.clear();
    slaveIndices.clear();
    m_quadrangles.clear();
    m_points.clear();
    m_polynomA.reset();
    m_polynomB.reset();
    m_sideCurves.reset();
}

void kyStencil::allocatePoints(int n)
{
    // A negative n gives an empty array. Index lists and quadrangles are kept, so their numbers
    // refer to the new points from here on.
    m_points = QVector<kyStgPoint>(std::max(0, n));
}

kyStgPoint kyStencil::pointAt(int i) const
{
    return m_points.value(i);
}

kyStgPoint kyStencil::masterPoint(int i) const
{
    // An i outside the list yields number 0, hence element -1, and value() answers that with a
    // default point.
    return m_points.value(masterIndices.value(i) - 1);
}

bool kyStencil::setPoint(int i, const kyStgPoint& point)
{
    if (i < 0 || i >= m_points.size())
        return false;
    m_points[i] = point;
    return true;
}

bool kyStencil::setMasterPoint(int i, const kyStgPoint& point)
{
    // The range of i is tested before at(), which must not be called outside the list; a number of
    // 0 becomes element -1 and setPoint refuses it.
    return i >= 0 && i < masterIndices.size() && setPoint(masterIndices.at(i) - 1, point);
}

bool kyStencil::setSlavePoint(int i, const kyStgPoint& point)
{
    return i >= 0 && i < slaveIndices.size() && setPoint(slaveIndices.at(i) - 1, point);
}

// Tests the six corner pairs of each quadrangle and returns its position in the list, not its
// stored number. A point number used for two corners counts as a distance of zero.
int kyStencil::findDegenerateQuadrangle() const
{
    for (int q = 0; q < m_quadrangles.size(); ++q) {
        const kyStgQuadrangle& quad = m_quadrangles.at(q);
        for (int a = 0; a < 4; ++a)
            for (int b = a + 1; b < 4; ++b) {
                const kyStgPoint p = pointAt(quad.corners[a] - 1);
                const kyStgPoint r = pointAt(quad.corners[b] - 1);
                const double dx = double(p.x) - r.x, dy = double(p.y) - r.y, dz = double(p.z) - r.z;
                if (std::sqrt(dx * dx + dy * dy + dz * dz) < 1e-6)
                    return q;
            }
    }
    return -1;
}

void kyStencil::write(kyRecordWriter& out) const
{
    out.writeInt32(part1);
    out.writeInt32(part2);
    out.writeInt32(int32_t(m_points.size()));
    for (const kyStgPoint& p : m_points) {
        out.writeInt32(p.id);
        out.writeFloat(p.x);
        out.writeFloat(p.y);
        out.writeFloat(p.z);
        out.writeString(p.name);
        out.writeFloat(p.value);
    }
    for (const QVector<int>* list : {&masterIndices, &slaveIndices}) {
        out.writeInt32(int32_t(list->size()));
        for (int k : *list)
            out.writeInt32(k);
    }
    out.writeInt32(int32_t(m_quadrangles.size()));
    for (const kyStgQuadrangle& q : m_quadrangles) {
        out.writeInt32(q.number);
        for (int c : q.corners)
            out.writeInt32(c);
        out.writeInt32(int32_t(q.knownCorners.size()));
        for (int k : q.knownCorners)
            out.writeInt32(k);
    }
}

bool kyStencil::read(kyRecordReader& in)
{
    const int first = in.readInt32();
    const int second = in.readInt32();
    // The count is checked against the bytes left before the array is allocated: with 100 bytes
    // left, no more than 4 points of 25 bytes can follow.
    const int count = in.readCount(minPointBytes);
    if (!in.ok())
        return false;
    QVector<kyStgPoint> points(count);
    for (kyStgPoint& p : points) {
        p.id = in.readInt32();
        p.x = in.readFiniteFloat();
        p.y = in.readFiniteFloat();
        p.z = in.readFiniteFloat();
        p.name = in.readString();
        p.value = in.readFloat();
        if (!in.ok())
            return false;
    }
    // Every point number must name a point of this stencil: the
    // interpolation indexes the point array with them.
    auto numbers = [&in, count](QVector<int>& list) {
        // Shared by the masters, the slaves and the known corners. A bad number is still appended,
        // but the failed reader ends the loop and the caller discards the list.
        const int n = in.readCount(4);
        for (int k = 0; k < n && in.ok(); ++k) {
            const int number = in.readInt32();
            if (number < 1 || number > count)
                in.fail();
            list.append(number);
        }
        return in.ok();
    };
    QVector<int> masters, slaves;
    if (!numbers(masters) || !numbers(slaves))
        return false;
    const int quadCount = in.readCount(minQuadrangleBytes);
    if (!in.ok())
        return false;
    QVector<kyStgQuadrangle> quads(quadCount);
    for (kyStgQuadrangle& q : quads) {
        q.number = in.readInt32();
        for (int& c : q.corners) {
            c = in.readInt32();
            if (c < 1 || c > count)
                in.fail();
        }
        if (!in.ok() || !numbers(q.knownCorners))
            return false;
    }
    // Nothing below can fail, so the stencil changes as a whole or not at all.
    part1 = first;
    part2 = second;
    m_points = points;
    masterIndices = masters;
    slaveIndices = slaves;
    m_quadrangles = quads;
    // These were built from the points just replaced.
    m_polynomA.reset();
    m_polynomB.reset();
    m_sideCurves.reset();
    return true;
}

int kyStencil::loadFile(const QString& path, QVector<kyStencil*>& out, QString* error)
{
    QFile file;
    if (kyInputFile::open(file, path, kyInputFile::stencilFileBytes, error) != kyInputFile::Ok)
        return 1;
    auto failed = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(shownPath(path), why);
        return 1;
    };
    kyRecordReader in(&file);
    const int count = in.readCount(minStencilBytes);
    if (!in.ok())
        return failed(QStringLiteral("the stencil count does not fit the file's length"));
    // Stencils collect here first, so that a bad record leaves the caller's list untouched.
    QVector<kyStencil*> read;
    for (int i = 0; i < count; ++i) {
        auto stencil = std::make_unique<kyStencil>();
        if (!stencil->read(in)) {
            // Frees the records read before; the failing one is freed by its unique_ptr.
            qDeleteAll(read);
            return failed(QStringLiteral("stencil record %1 of %2 is short or not valid").arg(i + 1).arg(count));
        }
        read.append(stencil.release());
    }
    // The caller's list now holds the only pointers to the new stencils, so deleting them falls to
    // its owner.
    out += read;
    return 0;
}

QByteArray kyStencil::fileContent(const QVector<kyStencil*>& stencils)
{
    kyRecordWriter out;
    out.writeInt32(int32_t(stencils.size()));
    for (const kyStencil* s : stencils)
        s->write(out);
    return out.bytes();
}

bool kyStencil::saveFile(const QString& path, const QVector<kyStencil*>& stencils, QString* error)
{
    return kySafeFileWriter::writeFile(path, fileContent(stencils), error);
}
