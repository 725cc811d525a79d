/*
 * Fills the identity and leaves the in-place product to multiplyMatrix4x4, which allows aliased
 * arguments.
 */
#include "common/kyMatrix4x4.h"

#include "common/kyMatrixTransforms.h"

void kyMatrix4x4::setIdentity()
{
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void kyMatrix4x4::multiply(const kyMatrix4x4& b)
{
    multiplyMatrix4x4(*this, *this, b);
}
