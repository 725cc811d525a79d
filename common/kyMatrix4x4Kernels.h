#pragma once
// Shared arithmetic of the float and double 4 x 4 matrices (column-major
// arrays of 16). Included by the matrix sources only.

namespace kymatrix {

// Element (r, c) of a column-major 4 x 4 array.
template <typename T>
inline T el(const T* m, int r, int c)
{
    return m[4 * c + r];
}

template <typename T>
inline void multiplyArrays(T* out, const T* a, const T* b)
{
    T tmp[16];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            T sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += el(a, r, k) * el(b, k, c);
            tmp[4 * c + r] = sum;
        }
    for (int i = 0; i < 16; ++i)
        out[i] = tmp[i];
}

// Determinant and adjugate through the 2 x 2 minors of the upper and lower
// row pairs (Laplace expansion along the first two rows).
template <typename T>
inline T determinantAndAdjugate(const T* m, T* adj)
{
    const T a00 = el(m, 0, 0), a01 = el(m, 0, 1), a02 = el(m, 0, 2), a03 = el(m, 0, 3);
    const T a10 = el(m, 1, 0), a11 = el(m, 1, 1), a12 = el(m, 1, 2), a13 = el(m, 1, 3);
    const T a20 = el(m, 2, 0), a21 = el(m, 2, 1), a22 = el(m, 2, 2), a23 = el(m, 2, 3);
    const T a30 = el(m, 3, 0), a31 = el(m, 3, 1), a32 = el(m, 3, 2), a33 = el(m, 3, 3);

    const T s0 = a00 * a11 - a10 * a01;
    const T s1 = a00 * a12 - a10 * a02;
    const T s2 = a00 * a13 - a10 * a03;
    const T s3 = a01 * a12 - a11 * a02;
    const T s4 = a01 * a13 - a11 * a03;
    const T s5 = a02 * a13 - a12 * a03;

    const T c5 = a22 * a33 - a32 * a23;
    const T c4 = a21 * a33 - a31 * a23;
    const T c3 = a21 * a32 - a31 * a22;
    const T c2 = a20 * a33 - a30 * a23;
    const T c1 = a20 * a32 - a30 * a22;
    const T c0 = a20 * a31 - a30 * a21;

    const T det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    if (!adj)
        return det;

    T inv[4][4];
    inv[0][0] = a11 * c5 - a12 * c4 + a13 * c3;
    inv[0][1] = -a01 * c5 + a02 * c4 - a03 * c3;
    inv[0][2] = a31 * s5 - a32 * s4 + a33 * s3;
    inv[0][3] = -a21 * s5 + a22 * s4 - a23 * s3;
    inv[1][0] = -a10 * c5 + a12 * c2 - a13 * c1;
    inv[1][1] = a00 * c5 - a02 * c2 + a03 * c1;
    inv[1][2] = -a30 * s5 + a32 * s2 - a33 * s1;
    inv[1][3] = a20 * s5 - a22 * s2 + a23 * s1;
    inv[2][0] = a10 * c4 - a11 * c2 + a13 * c0;
    inv[2][1] = -a00 * c4 + a01 * c2 - a03 * c0;
    inv[2][2] = a30 * s4 - a31 * s2 + a33 * s0;
    inv[2][3] = -a20 * s4 + a21 * s2 - a23 * s0;
    inv[3][0] = -a10 * c3 + a11 * c1 - a12 * c0;
    inv[3][1] = a00 * c3 - a01 * c1 + a02 * c0;
    inv[3][2] = -a30 * s3 + a31 * s1 - a32 * s0;
    inv[3][3] = a20 * s3 - a21 * s1 + a22 * s0;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            adj[4 * c + r] = inv[r][c];
    return det;
}

} // namespace kymatrix
