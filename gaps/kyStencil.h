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
//
// Interpolation (kyStencilInterpolation.cpp): the slave values are recovered
// from the masters quadrangle by quadrangle; then the gap at a point comes
// from the bilinear value in the quadrangle that holds it (type 0), from two
// trigonometric polynomials of the sides A and B blended across the
// quadrangle (type 1), or from the side curves of sides A/C and B/D (type 2).
// The polynomials and the side curves are caches of the point values, built
// by rebuildInterpolation and never written to the file.

#include "gaps/kyStgPoint.h"
#include "gaps/kyStgQuadrangle.h"

#include "common/kyV3d.h"

#include <QString>
#include <QVector>

#include <memory>

class QIODevice;
class kyRecordReader;
class kyRecordWriter;
class kyStgSideCurvePair;
class kyTrigPolynom;
struct kyInterpolationSettings;

class kyStencil
{
public:
    // The gap of a point the stencil cannot reach.
    static constexpr float missingGap = -5000.0f;

    kyStencil();
    kyStencil(int partA, int partB);
    ~kyStencil();
    kyStencil(const kyStencil&) = delete;
    kyStencil& operator=(const kyStencil&) = delete;

    // Drops the points, both index lists, the quadrangles and the
    // interpolation; the part pair stays.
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

    // ---- Interpolation.
    // Recomputes the values of the corners not known in each quadrangle from
    // its known corners (3 known: inverse distances in their plane; 2: along
    // their line; 1: a copy), starting every time from the known corners
    // stored in the quadrangles; a quadrangle without a known corner is
    // logged and left. Changes point values only.
    void recoverSlaveValues();
    // Copies of the master points whose name contains the text
    // (case-sensitive), by ascending x (master order among equal x).
    QVector<kyStgPoint> sidePoints(const QString& text) const;
    // The least-squares trigonometric polynomial of degree n in x through the
    // side's points; null with fewer than 2n + 1 points or no fit.
    std::unique_ptr<kyTrigPolynom> fitTrigPolynom(const QString& side, int degree) const;
    // Replaces both polynomials (sides "A" and "B"); false, and neither kept,
    // when either cannot be fitted.
    bool buildTrigPolynoms(int degree);
    // Replaces the side curves: masters named with "B" or "D" form one side,
    // those with "A" or "C" the other, in master order. False, and no curves
    // kept, when either side cannot give a curve.
    bool buildSideInterpolators(const kyInterpolationSettings& settings);
    // Recovers the slave values, then builds the polynomials (type 1) or the
    // side curves (type 2) of the settings; without settings only the
    // recovery. The structures of another type stay as they are.
    void rebuildInterpolation(const kyInterpolationSettings* settings);
    // The gap at the point by the interpolation type, the quadrangles'
    // boxes widened by the tolerance; missingGap when the point lies in no
    // quadrangle and above none.
    float gapAt(const kyV3d& point, int type, const kyV3d& tolerance) const;
    const kyTrigPolynom* polynomA() const { return m_polynomA.get(); }
    const kyTrigPolynom* polynomB() const { return m_polynomB.get(); }
    const kyStgSideCurvePair* sideCurves() const { return m_sideCurves.get(); }

    // Appends the stencil's record.
    void write(kyRecordWriter& out) const;
    // Reads one record in place of the stencil's part indices, points, index
    // lists and quadrangles. False when the record is cut short, a count or a
    // name does not fit in the bytes left, or a point number lies outside
    // 1..point count; the stencil is then left as it was.
    bool read(kyRecordReader& in);

    // The stencil file: int32 count, then the records. loadFile appends every
    // record to `out` and returns 0; 1 when the file cannot be opened or any
    // record fails (then nothing is appended, and error, when given, says
    // why, naming the file). saveFile writes the file whole;
    // false (the previous file kept, *error naming the file) when it cannot.
    static int loadFile(const QString& path, QVector<kyStencil*>& out, QString* error = nullptr);
    static bool saveFile(const QString& path, const QVector<kyStencil*>& stencils,
                         QString* error = nullptr);
    // The bytes saveFile writes.
    static QByteArray fileContent(const QVector<kyStencil*>& stencils);

    int part1 = -1;
    int part2 = -1;
    QVector<int> masterIndices; // 1-based, in the order gap data files give values
    QVector<int> slaveIndices;  // 1-based

private:
    // The bilinear or polynomial value at local coordinates (s, t) of the
    // quadrangle, the polynomials taken at x.
    float valueInQuadrangle(const kyStgQuadrangle& quad, float s, float t, float x, int type) const;
    // The positions of the quadrangle's corners; false when a corner number
    // names no point.
    bool cornerPositions(const kyStgQuadrangle& quad, kyV3d corners[4]) const;

    QVector<kyStgPoint> m_points;
    QVector<kyStgQuadrangle> m_quadrangles;
    std::unique_ptr<kyTrigPolynom> m_polynomA;
    std::unique_ptr<kyTrigPolynom> m_polynomB;
    std::unique_ptr<kyStgSideCurvePair> m_sideCurves;
};

