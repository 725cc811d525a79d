#pragma once
// The searches of the three-point gap reset: a part is turned about an axis
// through a pivot by a factor of a base angle, and the factor is wanted at
// which a point of the part reaches a plane. The offset of a turned point is
// n . (M R - (M P - P) - D), not divided by |n|.

class kyV3d;

// Brackets the factor in steps of 0.1 (factors 1.1 .. 2.9 ascending, 0.9 ..
// -0.9 descending); true with *nearFactor on the starting side and *farFactor
// at or past the plane.
bool rotationAngleByStepSearch(const kyV3d& axis, const kyV3d& pivot, const kyV3d& planeNormal,
                               const kyV3d& point, const kyV3d& planePoint, float* nearFactor,
                               float* farFactor, float baseAngle, float reference, bool ascending);
// Narrows the bracket in 24 halvings; the angle of the last mid point.
float rotationAngleByBisection(const kyV3d& axis, const kyV3d& pivot, const kyV3d& planeNormal,
                               const kyV3d& point, const kyV3d& planePoint, float* nearFactor,
                               float* farFactor, float baseAngle, float reference);

