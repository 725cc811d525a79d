#pragma once
// 4 x 4 double-precision matrix, the layout of kyMatrix4x4 (column-major,
// element (r, c) at index 4 c + r). A new matrix is the identity.

class kyV3dDouble;

class kyMatrix4x4Double
{
public:
    double m[16];

    kyMatrix4x4Double() { setIdentity(); }
    void setIdentity();

    double& at(int row, int col) { return m[4 * col + row]; }
    double at(int row, int col) const { return m[4 * col + row]; }

    // this = this * b
    void multiply(const kyMatrix4x4Double& b);
    double determinant() const;

    // The point becomes (M p)_xyz / w; returns w (no guard against w = 0).
    double transformPoint(kyV3dDouble& p) const;
};
