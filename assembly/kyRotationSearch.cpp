/*
 * Finds the factor of a base angle at which a turned point reaches a plane. The step search runs
 * first and brackets the factor; the bisection then reads that bracket through the same two
 * pointers and narrows it. Both judge the side by the sign of the offset times the reference.
 */
#include "kyRotationSearch.h"

#include "common/kyMatrix4x4.h"
#include "common/kyMatrixTransforms.h"
#include "common/kyV3d.h"

namespace {
kyV3d transformPoint(const kyMatrix4x4& m, const kyV3d& p)
{
    // Column-major order: entries 12 to 14 hold the translation.
    const float* a = m.m;
    return kyV3d(a[0] * p.x + a[4] * p.y + a[8] * p.z + a[12],
                 a[1] * p.x + a[5] * p.y + a[9] * p.z + a[13],
                 a[2] * p.x + a[6] * p.y + a[10] * p.z + a[14]);
}

// Offset from the plane of the point turned by m about the axis through the
// pivot.
float planeOffset(const kyMatrix4x4& m, const kyV3d& pivot, const kyV3d& planeNormal,
                  const kyV3d& point, const kyV3d& planePoint)
{
    // Taking off the pivot's own shift holds the pivot in place: for the pivot itself the result
    // is the pivot at any angle.
    const kyV3d turned = transformPoint(m, point) - (transformPoint(m, pivot) - pivot);
    return planeNormal.dot(turned - planePoint);
}
} // namespace

bool rotationAngleByStepSearch(const kyV3d& axis, const kyV3d& pivot, const kyV3d& planeNormal,
                               const kyV3d& point, const kyV3d& planePoint, float* nearFactor,
                               float* farFactor, float baseAngle, float reference, bool ascending)
{
    const float step = ascending ? 0.1f : -0.1f;
    const float limit = reference < 0.0f ? -reference : reference;
    float nearValue = 1.0f;
    // A rotation that cannot be built keeps the matrix of the step before.
    kyMatrix4x4 m;
    for (int i = 1; i <= 19; ++i) {
        const float f = 1.0f + i * step;
        rotationMatrix4x4(m, f * baseAngle, axis.x, axis.y, axis.z);
        const float s = planeOffset(m, pivot, planeNormal, point, planePoint);
        const bool sameSide = s * reference > 0.0f;
        // Still on the starting side but farther off than the reference: the turn leads away from
        // the plane, so the search gives up with both factors at 1.
        if (sameSide && (s < 0.0f ? -s : s) > limit) {
            *nearFactor = 1.0f;
            *farFactor = 1.0f;
            return false;
        }
        if (sameSide) {
            // With the plane between factors 1.3 and 1.4 the bracket becomes 1.3 and 1.4. An
            // offset of exactly 0 counts as reached.
            nearValue = f;
            continue;
        }
        *nearFactor = nearValue;
        *farFactor = f;
        return true;
    }
    *nearFactor = 1.0f + 19 * step;
    *farFactor = 1.0f + 19 * step;
    return false;
}

float rotationAngleByBisection(const kyV3d& axis, const kyV3d& pivot, const kyV3d& planeNormal,
                               const kyV3d& point, const kyV3d& planePoint, float* nearFactor,
                               float* farFactor, float baseAngle, float reference)
{
    // Needs the bracket of a step search that returned true, near side first.
    float a = *nearFactor;
    float b = *farFactor;
    float angle = 0.0f;
    kyMatrix4x4 m;
    for (int i = 0; i < 24; ++i) {
        const float mid = 0.5f * (a + b);
        angle = mid * baseAngle;
        rotationMatrix4x4(m, angle, axis.x, axis.y, axis.z);
        const float s = planeOffset(m, pivot, planeNormal, point, planePoint);
        if (s * reference > 0.0f)
            a = mid;
        else
            b = mid;
    }
    *nearFactor = a;
    *farFactor = b;
    return angle;
}
