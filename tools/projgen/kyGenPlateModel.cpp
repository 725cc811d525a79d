/*
 * Models a simply supported rectangular plate of unit rigidity by finite differences and reduces
 * it to chosen contact nodes, as a flexibility, a stiffness or both. The constructor fixes the
 * fine grid and its numbering, operator rows are built from the five-point Laplacian, and banded
 * factorisations of them give the reduced matrices. A uniform load solution uses the same
 * Laplacian, while the Navier series gives a point-load deflection independent of the grid.
 */
#include "kyGenPlateModel.h"

#include "kyGenBandMatrix.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

// Only points inside the plate are numbered; those on the edge are held at zero and left out,
// hence the -1 in the counts. With 9x7 contacts, refine 1 and margin 2 there are 12 and 10
// intervals, so 11x9 points. A margin of at least 1 keeps the contact nodes off the edge.
kyGenPlateModel::kyGenPlateModel(int contactNx, int contactNy, double spacing, int refineCount,
                                 int marginCount)
    : nx(contactNx), ny(contactNy), h(spacing), refine(std::max(1, refineCount)),
      margin(std::max(1, marginCount))
{
    fdNx = refine * (nx - 1 + 2 * margin) - 1;
    fdNy = refine * (ny - 1 + 2 * margin) - 1;
    hf = h / refine;
    // The direction with fewer points runs fastest, because its count is the bandwidth of the
    // Laplacian: 9 rather than 11 for 11x9 points.
    xFast = fdNx <= fdNy;
}

// operatorRow() undoes this numbering by hand, so the two must change together.
int kyGenPlateModel::fdIndex(int kx, int ky) const
{
    return xFast ? ky * fdNx + kx : kx * fdNy + ky;
}

// Contact indices run along x first whatever xFast says. With 9x7 contacts, refine 1 and margin 2,
// index 10 is i = 1, j = 1, so point (2, 2) and fine index 2 * 9 + 2 = 20.
int kyGenPlateModel::contactFdIndex(int gridIndex) const
{
    const int i = gridIndex % nx, j = gridIndex / nx;
    return fdIndex(refine * (margin + i) - 1, refine * (margin + j) - 1);
}

// Gives the negative Laplacian times hf^2, which is positive definite. A neighbour beyond the
// numbered points lies on the edge, where the value is zero, so its term drops out.
void kyGenPlateModel::applyLaplacian(int kx, int ky, std::vector<std::pair<int, double>>& row) const
{
    row.clear();
    row.emplace_back(fdIndex(kx, ky), 4.0);
    if (kx > 0)
        row.emplace_back(fdIndex(kx - 1, ky), -1.0);
    if (kx + 1 < fdNx)
        row.emplace_back(fdIndex(kx + 1, ky), -1.0);
    if (ky > 0)
        row.emplace_back(fdIndex(kx, ky - 1), -1.0);
    if (ky + 1 < fdNy)
        row.emplace_back(fdIndex(kx, ky + 1), -1.0);
}

// One row of the operator (Lap for the membrane, Lap^2 / hf^2 for bending), sorted by column.
void kyGenPlateModel::operatorRow(int node, bool membrane, std::vector<std::pair<int, double>>& row) const
{
    const int kx = xFast ? node % fdNx : node / fdNy;
    const int ky = xFast ? node / fdNx : node % fdNy;
    std::vector<std::pair<int, double>> first, second;
    applyLaplacian(kx, ky, first);
    if (membrane) {
        row = first;
        std::sort(row.begin(), row.end());
        return;
    }
    // Squares the Laplacian by adding up the rows of the neighbours; the map merges repeated
    // columns and keeps them sorted. Away from the edge this gives 20 at the centre, -8 beside it,
    // 2 on the diagonals and 1 two steps away. Beside one edge the centre becomes 19, which is the
    // simply supported condition.
    std::map<int, double> acc;
    for (const auto& c : first) {
        const int cx = xFast ? c.first % fdNx : c.first / fdNy;
        const int cy = xFast ? c.first / fdNx : c.first % fdNy;
        applyLaplacian(cx, cy, second);
        for (const auto& b : second)
            acc[b.first] += c.second * b.second;
    }
    row.clear();
    // Lap^2 / hf^4 would be a pressure; times the area hf^2 of a node it becomes a nodal force.
    const double scale = 1.0 / (hf * hf);
    for (const auto& e : acc)
        if (e.second != 0.0)
            row.emplace_back(e.first, e.second * scale);
}

// The order of contacts sets the rows and columns of both matrices, which are row-major and
// inverse to each other up to rounding. A null output is skipped. Contacts must be distinct, as a
// repeated one makes two equal flexibility rows. False means a factorisation failed.
bool kyGenPlateModel::condense(const std::vector<int>& contacts, bool membrane,
                               std::vector<double>* stiffness, std::vector<double>* flexibility) const
{
    const int n = fdNx * fdNy;
    const int s = int(contacts.size());
    const int fast = xFast ? fdNx : fdNy;
    // The squared operator reaches two lines of points away instead of one, which doubles the
    // band.
    const int bw = membrane ? fast : 2 * fast;
    std::vector<int> contactNode(static_cast<size_t>(s));
    std::vector<int> contactPos(size_t(n), -1);
    for (int c = 0; c < s; ++c) {
        contactNode[size_t(c)] = contactFdIndex(contacts[size_t(c)]);
        contactPos[size_t(contactNode[size_t(c)])] = c;
    }
    std::vector<std::vector<std::pair<int, double>>> rows(static_cast<size_t>(n));
    for (int a = 0; a < n; ++a)
        operatorRow(a, membrane, rows[size_t(a)]);

    if (flexibility) {
        // Flexibility = operator inverse restricted to the contact nodes: Lap^-1 for the
        // membrane, hf^2 Lap^-1 Lap^-1 for bending.
        kyGenBandMatrix lap(n, fast);
        std::vector<std::pair<int, double>> row;
        for (int a = 0; a < n; ++a) {
            operatorRow(a, true, row);
            for (const auto& e : row)
                if (e.first <= a)
                    lap.at(a, e.first) = e.second;
        }
        if (!lap.factorize())
            return false;
        flexibility->assign(size_t(s) * size_t(s), 0.0);
#pragma omp parallel if (int64_t(s) * n > 2000000)
        {
            // Threads share the factor but each has its own right-hand side, and each column of
            // the result is written by one thread.
            std::vector<double> work(static_cast<size_t>(n));
#pragma omp for schedule(dynamic, 4)
            for (int c = 0; c < s; ++c) {
                std::fill(work.begin(), work.end(), 0.0);
                work[size_t(contactNode[size_t(c)])] = 1.0;
                lap.solve(work.data());
                if (!membrane) {
                    // Solving twice applies Lap^-1 Lap^-1; the factor hf^2 then cancels the 1 /
                    // hf^2 in the bending operator.
                    lap.solve(work.data());
                    for (double& w : work)
                        w *= hf * hf;
                }
                for (int r = 0; r < s; ++r)
                    (*flexibility)[size_t(r) * size_t(s) + size_t(c)] = work[size_t(contactNode[size_t(r)])];
            }
        }
        // Rounding can leave the two halves slightly different; the mean makes the matrix exactly
        // symmetric.
        for (int i = 0; i < s; ++i)
            for (int j = 0; j < i; ++j) {
                double& a = (*flexibility)[size_t(i) * size_t(s) + size_t(j)];
                double& b = (*flexibility)[size_t(j) * size_t(s) + size_t(i)];
                a = b = 0.5 * (a + b);
            }
    }

    if (stiffness) {
        // Schur complement K_ss - K_so K_oo^-1 K_os; K_oo keeps the band in the
        // reduced numbering of the other nodes.
        std::vector<int> otherPos(size_t(n), -1);
        int o = 0;
        // The remaining nodes keep their relative order, so index differences can only shrink and
        // the band bw still holds.
        for (int a = 0; a < n; ++a)
            if (contactPos[size_t(a)] < 0)
                otherPos[size_t(a)] = o++;
        kyGenBandMatrix koo(std::max(o, 1), bw);
        // With refine 1 and margin 1 every point can be a contact. A 1x1 identity then keeps the
        // factorisation valid, and the stiffness below is the operator itself.
        if (o == 0)
            koo.at(0, 0) = 1.0;
        for (int a = 0; a < n; ++a) {
            const int ra = otherPos[size_t(a)];
            if (ra < 0)
                continue;
            for (const auto& e : rows[size_t(a)]) {
                const int rb = otherPos[size_t(e.first)];
                if (rb >= 0 && rb <= ra)
                    koo.at(ra, rb) = e.second;
            }
        }
        if (!koo.factorize())
            return false;
        stiffness->assign(size_t(s) * size_t(s), 0.0);
#pragma omp parallel if (int64_t(s) * n > 2000000)
        {
            std::vector<double> work(static_cast<size_t>(std::max(o, 1)));
#pragma omp for schedule(dynamic, 4)
            for (int c = 0; c < s; ++c) {
                const int node = contactNode[size_t(c)];
                std::fill(work.begin(), work.end(), 0.0);
                bool any = false;
                // The operator is symmetric, so the row of this contact serves as its column of
                // K_os.
                for (const auto& e : rows[size_t(node)]) {
                    const int r = otherPos[size_t(e.first)];
                    if (r >= 0) {
                        work[size_t(r)] = e.second;
                        any = true;
                    }
                }
                if (any)
                    koo.solve(work.data());
                for (int r = 0; r < s; ++r) {
                    const int rnode = contactNode[size_t(r)];
                    double v = 0.0;
                    // Entry (r, c) is K_rc less row r of K_so times the solved column in work.
                    for (const auto& e : rows[size_t(rnode)]) {
                        if (e.first == node)
                            v += e.second;
                        const int q = otherPos[size_t(e.first)];
                        if (any && q >= 0)
                            v -= e.second * work[size_t(q)];
                    }
                    (*stiffness)[size_t(r) * size_t(s) + size_t(c)] = v;
                }
            }
        }
        for (int i = 0; i < s; ++i)
            for (int j = 0; j < i; ++j) {
                double& a = (*stiffness)[size_t(i) * size_t(s) + size_t(j)];
                double& b = (*stiffness)[size_t(j) * size_t(s) + size_t(i)];
                a = b = 0.5 * (a + b);
            }
    }
    return true;
}

// Deflection under unit pressure in the order of contacts; an empty result for non-empty contacts
// means the factorisation failed.
std::vector<double> kyGenPlateModel::uniformPressureDeflection(const std::vector<int>& contacts) const
{
    const int n = fdNx * fdNy;
    const int fast = xFast ? fdNx : fdNy;
    kyGenBandMatrix lap(n, fast);
    std::vector<std::pair<int, double>> row;
    for (int a = 0; a < n; ++a) {
        operatorRow(a, true, row);
        for (const auto& e : row)
            if (e.first <= a)
                lap.at(a, e.first) = e.second;
    }
    std::vector<double> out;
    if (!lap.factorize())
        return out;
    // Nodal force hf^2 per node; w = hf^2 Lap^-2 f.
    std::vector<double> w(size_t(n), hf * hf);
    lap.solve(w.data());
    lap.solve(w.data());
    for (double& v : w)
        v *= hf * hf;
    for (int c : contacts)
        out.push_back(w[size_t(contactFdIndex(c))]);
    return out;
}

// Deflection at (x, y) of an a by b plate under a unit point load at (x0, y0), which the bending
// flexibility entries approach as the grid is refined. For a unit square loaded and read at its
// centre, the first term has q = 2 and gives 4 / (pi^4 * 4), about 0.01027; the full series tends
// to about 0.0116. The cost grows with the square of terms.
double kyGenPlateModel::navierDeflection(double a, double b, double x0, double y0, double x, double y,
                                         int terms)
{
    const double pi = 3.14159265358979323846;
    double sum = 0.0;
    for (int m = 1; m <= terms; ++m)
        for (int k = 1; k <= terms; ++k) {
            const double q = double(m * m) / (a * a) + double(k * k) / (b * b);
            sum += std::sin(m * pi * x0 / a) * std::sin(k * pi * y0 / b) * std::sin(m * pi * x / a) *
                   std::sin(k * pi * y / b) / (q * q);
        }
    return 4.0 / (std::pow(pi, 4) * a * b) * sum;
}
