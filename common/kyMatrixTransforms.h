#pragma once
// Products, inverses, rotations, view and frame matrices and the viewport
// transforms between normalised device coordinates and window pixels (y
// downwards). The viewport functions come in two forms: one takes the
// viewport (x, y, width, height) explicitly, the other reads the current
// OpenGL viewport and needs a current context (without one it uses a zero
// viewport).

class kyMatrix4x4;
class kyMatrix4x4Double;
class kyV3d;

void copyMatrix4x4(kyMatrix4x4& out, const kyMatrix4x4& a);
// out = a b; out may be a or b.
void multiplyMatrix4x4(kyMatrix4x4& out, const kyMatrix4x4& a, const kyMatrix4x4& b);
// out = adjugate / determinant; false (out untouched) when the determinant is 0.
bool invertMatrix4x4(kyMatrix4x4& out, const kyMatrix4x4& a);
// The OpenGL rotation by angle (radians) about the axis; false (out untouched)
// when the axis is shorter than 1e-4.
bool rotationMatrix4x4(kyMatrix4x4& out, float angle, float x, float y, float z);
// The view matrix of an eye looking at target with the given up vector.
void lookAtMatrix4x4(kyMatrix4x4& out, const kyV3d& eye, const kyV3d& target, const kyV3d& up);
// Local-to-world matrix of a frame at p whose local z axis points along -d;
// the result of the inversion of the look-at matrix.
bool frameMatrixFromDirection(kyMatrix4x4& out, const kyV3d& p, const kyV3d& d);

void multiplyMatrix4x4Double(kyMatrix4x4Double& out, const kyMatrix4x4Double& a,
                             const kyMatrix4x4Double& b);
// False when |determinant| < 1e-40 (out untouched).
bool invertMatrix4x4Double(kyMatrix4x4Double& out, const kyMatrix4x4Double& a);
// False when the axis is shorter than 1e-10 (out untouched).
bool rotationMatrix4x4Double(kyMatrix4x4Double& out, double angle, double x, double y, double z);

// Normalised device coordinates to window pixels for a window of height h.
void viewportMatrix(kyMatrix4x4Double& out, const int viewport[4], int h);
void viewportMatrix(kyMatrix4x4Double& out, int h);
// Window pixels (y downwards) to normalised device coordinates.
void inverseViewportMatrix(kyMatrix4x4Double& out, const int viewport[4], int h);
void inverseViewportMatrix(kyMatrix4x4Double& out, int h);
void ndcToWindow(double x, double y, double& X, double& Y, const int viewport[4], int h);
void ndcToWindow(double x, double y, double& X, double& Y, int h);
