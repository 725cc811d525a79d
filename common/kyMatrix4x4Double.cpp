/*
 * Identity, in-place product and homogeneous point transform in double precision; the product goes
 * through multiplyMatrix4x4Double.
 */
#include "common/kyMatrix4x4Double.h"

#include "common/kyMatrixTransforms.h"
#include "common/kyV3dDouble.h"

void kyMatrix4x4Double::setIdentity()
{
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

void kyMatrix4x4Double::multiply(const kyMatrix4x4Double& b)
{
    multiplyMatrix4x4Double(*this, *this, b);
}

double kyMatrix4x4Double::transformPoint(kyV3dDouble& p) const
{
    // The old coordinates are copied because p is overwritten while later rows still need them.
    const double x = p.x, y = p.y, z = p.z;
    const double w = m[3] * x + m[7] * y + m[11] * z + m[15];
    p.x = (m[0] * x + m[4] * y + m[8] * z + m[12]) / w;
    p.y = (m[1] * x + m[5] * y + m[9] * z + m[13]) / w;
    p.z = (m[2] * x + m[6] * y + m[10] * z + m[14]) / w;
    return w;
}
