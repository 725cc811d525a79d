#pragma once
#include <vector>

// Simply supported rectangular plate discretised by finite differences on a grid
// finer than the contact grid (refine points per contact spacing) and larger than
// it (margin contact spacings beyond the outer contact nodes on every side).
// Bending: K = (D / hf^2) * Lap^2, membrane (per in-plane direction): K = E t * Lap,
// with Lap the 5-point integer Laplacian with a zero-displacement ring outside.
// The condensed matrices are for D = 1 (bending) or E t = 1 (membrane).
class kyGenPlateModel
{
public:
    kyGenPlateModel(int contactNx, int contactNy, double spacing, int refine, int margin);

    int fdCountX() const { return fdNx; }
    int fdCountY() const { return fdNy; }
    double fdSpacing() const { return hf; }
    double lengthX() const { return (nx - 1 + 2 * margin) * h; }
    double lengthY() const { return (ny - 1 + 2 * margin) * h; }
    // Offset of the first contact node from the plate's edge.
    double edgeOffset() const { return margin * h; }

    // Static condensation onto the contact nodes listed by contact-grid index
    // (j * nx + i): dense stiffness and flexibility (each s x s, row-major).
    // Either output may be null. False when a factorisation fails.
    bool condense(const std::vector<int>& contacts, bool membrane, std::vector<double>* stiffness,
                  std::vector<double>* flexibility) const;
    // Deflection for D = 1 under a unit uniform pressure, at the listed contact nodes.
    std::vector<double> uniformPressureDeflection(const std::vector<int>& contacts) const;

    // Reference deflection of the continuous plate (Navier series), D = 1, unit
    // point load at (x0, y0), measured at (x, y); plate-local coordinates.
    static double navierDeflection(double a, double b, double x0, double y0, double x, double y,
                                   int terms);

private:
    int fdIndex(int kx, int ky) const;
    int contactFdIndex(int gridIndex) const;
    void applyLaplacian(int kx, int ky, std::vector<std::pair<int, double>>& row) const;
    void operatorRow(int node, bool membrane, std::vector<std::pair<int, double>>& row) const;

    int nx, ny;
    double h;
    int refine, margin;
    int fdNx, fdNy;
    double hf;
    bool xFast;
};
