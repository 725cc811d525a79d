/*
 * Grows a box point by point; minimum and maximum are tested independently, so the first point
 * sets both bounds of an empty box.
 */
#include "common/kyBox3d.h"

void kyBox3d::extend(const kyV3d& p)
{
    if (p.x < min.x) min.x = p.x;
    if (p.y < min.y) min.y = p.y;
    if (p.z < min.z) min.z = p.z;
    if (p.x > max.x) max.x = p.x;
    if (p.y > max.y) max.y = p.y;
    if (p.z > max.z) max.z = p.z;
}
