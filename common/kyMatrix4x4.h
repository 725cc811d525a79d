#pragma once
// 4 x 4 single-precision matrix in the column-major layout of the OpenGL
// fixed-function pipeline: element (row r, column c) at index 4 c + r, the
// translation in elements 12, 13 and 14. A new matrix is the identity.

class kyMatrix4x4
{
public:
    float m[16];

    kyMatrix4x4() { setIdentity(); }
    void setIdentity();

    float& at(int row, int col) { return m[4 * col + row]; }
    float at(int row, int col) const { return m[4 * col + row]; }

    // this = this * b
    void multiply(const kyMatrix4x4& b);
    // Determinant by cofactor expansion.
    float determinant() const;
};
