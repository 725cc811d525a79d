#pragma once
// One initial-gap stencil: the measurement points (stg points) laid out on the
// joint between two parts, which of them are masters (measured) and slaves
// (derived), and the quadrangles of points that tile the stencil's area. The
// scene owns the stencils of its list.
//
// Binary record (little-endian, int32 and float32): part1, part2, the point
// count and the points (id, x, y, z, name as int32 length + Latin-1 bytes +
// NUL, value), the master count and numbers, the slave count and numbers, the
// quadrangle count and the quadrangles (number, four corners, known count and
// known corners). Point numbers are 1-based.

#include "gaps/kyStgPoint.h"
#include "gaps/kyStgQuadrangle.h"

#include <QString>
#include <QVector>

class QIODevice;
class kyRecordReader;
class kyRecordWriter;

class kyStencil
{
public:
    kyStencil() = default;
    ~kyStencil() = default;
    kyStencil(const kyStencil&) = delete;
    kyStencil& operator=(const kyStencil&) = delete;

    // Drops the points, both index lists and the quadrangles.
    void clear();
    // n default points in place of the present ones.
    void allocatePoints(int n);
    int pointCount() const { return int(m_points.size()); }

    // Point i (0-based); a default point outside the array.
    kyStgPoint pointAt(int i) const;
    // The point numbered masterIndices[i].
    kyStgPoint masterPoint(int i) const;
    // Stores the record at element i; false (nothing stored) outside the array.
    bool setPoint(int i, const kyStgPoint& point);
    // Store the whole record at the point numbered masterIndices[i] or
    // slaveIndices[i]; false when i or that number is out of range.
    bool setMasterPoint(int i, const kyStgPoint& point);
    bool setSlavePoint(int i, const kyStgPoint& point);
    void addMasterIndex(int k) { masterIndices.append(k); }
    void addSlaveIndex(int k) { slaveIndices.append(k); }
    bool isMasterIndex(int k) const { return masterIndices.contains(k); }

    int quadrangleCount() const { return int(m_quadrangles.size()); }
    kyStgQuadrangle quadrangle(int i) const { return m_quadrangles.value(i); }
    void addQuadrangle(const kyStgQuadrangle& quadrangle) { m_quadrangles.append(quadrangle); }
    // The first quadrangle with two corners closer than 1e-6; -1 when none.
    int findDegenerateQuadrangle() const;

    // Appends the stencil's record.
    void write(kyRecordWriter& out) const;
    // Reads one record in place of the stencil's part indices, points, index
    // lists and quadrangles. False when the record is cut short, a count or a
    // name does not fit in the bytes left, or a point number lies outside
    // 1..point count; the stencil is then left as it was.
    bool read(kyRecordReader& in);

    // The stencil file: int32 count, then the records. loadFile appends every
    // record to `out` and returns 0; 1 when the file cannot be opened or any
    // record fails (then nothing is appended). saveFile writes the file whole;
    // false (the previous file kept, *error naming the file) when it cannot.
    static int loadFile(const QString& path, QVector<kyStencil*>& out);
    static bool saveFile(const QString& path, const QVector<kyStencil*>& stencils,
                         QString* error = nullptr);

    int part1 = -1;
    int part2 = -1;
    QVector<int> masterIndices; // 1-based, in the order gap data files give values
    QVector<int> slaveIndices;  // 1-based

private:
    QVector<kyStgPoint> m_points;
    QVector<kyStgQuadrangle> m_quadrangles;
};

