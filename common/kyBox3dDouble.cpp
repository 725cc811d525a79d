/*
 * Moves double-precision boxes through matrices by growing a box along one offset at a time.
 * transform starts from a single corner and calls extendByOffset once per edge.
 */
#include "common/kyBox3dDouble.h"

#include "common/kyMatrix4x4Double.h"

#include <cmath>

void kyBox3dDouble::extendByOffset(const kyV3dDouble& v)
{
    if (!isValid())
        return;
    // Both shifted corners are computed before the bounds change, since lower and raise write into
    // min and max.
    const kyV3dDouble a(min.x + v.x, min.y + v.y, min.z + v.z);
    const kyV3dDouble b(max.x + v.x, max.y + v.y, max.z + v.z);
    auto lower = [](double& lo, double p, double q) {
        if (p < lo) lo = p;
        if (q < lo) lo = q;
    };
    auto raise = [](double& hi, double p, double q) {
        if (p > hi) hi = p;
        if (q > hi) hi = q;
    };
    lower(min.x, a.x, b.x);
    lower(min.y, a.y, b.y);
    lower(min.z, a.z, b.z);
    raise(max.x, a.x, b.x);
    raise(max.y, a.y, b.y);
    raise(max.z, a.z, b.z);
}

void kyBox3dDouble::transform(const kyMatrix4x4Double& M)
{
    if (!isValid())
        return;
    // The edge lengths must be read before min and max collapse to the transformed corner.
    const double ex = max.x - min.x;
    const double ey = max.y - min.y;
    const double ez = max.z - min.z;
    kyV3dDouble corner = min;
    M.transformPoint(corner);
    min = corner;
    max = corner;
    const double* m = M.m;
    // A flat axis adds nothing and is skipped. If x runs from 0 to 2 and M maps x to -x, the
    // offset is -2 and the box spans -2 to 0.
    if (std::fabs(ex) > 1e-200)
        extendByOffset(kyV3dDouble(ex * m[0], ex * m[1], ex * m[2]));
    if (std::fabs(ey) > 1e-200)
        extendByOffset(kyV3dDouble(ey * m[4], ey * m[5], ey * m[6]));
    if (std::fabs(ez) > 1e-200)
        extendByOffset(kyV3dDouble(ez * m[8], ez * m[9], ez * m[10]));
}
