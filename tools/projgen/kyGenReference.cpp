/*
 * Computes a reference contact solution for net 0 as a quadratic program: plate displacements
 * minimise elastic energy plus the load term while the gaps between neighbouring plates stay
 * non-negative. The set-up numbers the unknowns of the plates that can move and collects stiffness
 * blocks, loads and gap constraints, which the solver turns into displacements, contact forces and
 * gaps. The residuals and the objective are then recomputed from those vectors, independently of
 * the solver's own bookkeeping. Writing comes last, because it reports the stored solution and
 * relies on the constraint order chosen during set-up.
 */
#include "kyGenReference.h"

#include "kyGenContactQp.h"
#include "kyGenDense.h"
#include "kyGenOutput.h"
#include "kyGenProject.h"

#include <algorithm>
#include <cmath>

kyGenReference::kyGenReference(const kyGenProject& project) : proj(project) {}

// The global matrix is block diagonal, since plates interact only through the contact constraints,
// so each block multiplies just its own slice of v.
void kyGenReference::stiffnessTimes(const std::vector<double>& v, std::vector<double>& out) const
{
    out.assign(size_t(n), 0.0);
    for (size_t blk = 0; blk < kBlocks.size(); ++blk) {
        const int s = blockStart[blk];
        // The block order is recovered from the entry count, and adding 0.5 before truncation
        // guards against a root just below the integer: 144 entries give 12.
        const int64_t bn = int64_t(std::sqrt(double(kBlocks[blk].size())) + 0.5);
        kyGenDense::multiply(kBlocks[blk], bn, &v[size_t(s)], &out[size_t(s)]);
    }
}

bool kyGenReference::setUp(QString* error)
{
    const std::vector<int> grid = proj.netGrid(0);
    const int per = int(grid.size());
    const int parts = proj.plates();
    const int nodes = proj.nodesPerPart();
    // An entry stays -1 for a fixed part and for a node outside net 0, and later code reads that
    // as zero displacement with no equation.
    unknownOf.assign(size_t(parts * nodes), -1);
    n = 0;
    for (int p = 0; p < parts; ++p) {
        if (proj.isFixed(p))
            continue;
        blockStart.push_back(n);
        blockPart.push_back(p);
        // Unknowns run part by part in net order, matching the rows of each block. With 4 nodes
        // per net and part 0 fixed, part 1 gets 0 to 3 and part 2 gets 4 to 7.
        for (int i = 0; i < per; ++i)
            unknownOf[size_t(p * nodes + grid[size_t(i)])] = n++;
        std::vector<double> k, c;
        // A free part's block is singular: its flexibility is the one on
        // loads in equilibrium that the generator builds with the block.
        if (!proj.blockMatrices(0, p, false, &k, proj.isFreePart(p) ? &c : nullptr)) {
            *error = "reference: stiffness block failed";
            return false;
        }
        if (!proj.isFreePart(p) && !kyGenDense::invertSpd(k, per, c)) {
            *error = "reference: stiffness block is not positive definite";
            return false;
        }
        kBlocks.push_back(std::move(k));
        cBlocks.push_back(std::move(c));
    }
    auto unk = [&](int part, int gridIndex) { return unknownOf[size_t(part * nodes + gridIndex)]; };

    // Loads: a fastener pushes its first part along the normal by 10 x its force (daN
    // to N) shared over the nodes around the hole, and the last part the opposite way.
    f.assign(size_t(n), 0.0);
    // A force of 50 daN with a share of 0.25 adds 125 to the first part's entry and subtracts 125
    // from the last part's. Shares that fall on a fixed part or outside the net have no unknown
    // and are dropped.
    for (const kyGenFastener& fs : proj.fasteners())
        for (const auto& share : proj.holeShares(fs.hole)) {
            const int a = unk(0, share.first), z = unk(parts - 1, share.first);
            if (a >= 0)
                f[size_t(a)] += 10.0 * fs.force * share.second;
            if (z >= 0)
                f[size_t(z)] -= 10.0 * fs.force * share.second;
        }
    // Scaling happens after all fasteners are summed and affects the loads only; the initial gaps
    // keep their values.
    for (double& load : f)
        load *= loadScale;

    // Constraints in sub-area order (part-0 node order), layer pairs within.
    first.clear();
    second.clear();
    b.clear();
    for (int gi : grid)
        for (int q = 0; q + 1 < parts; ++q) {
            const int a = unk(q, gi), c = unk(q + 1, gi);
            if (a < 0 && c < 0)
                continue;
            // One side may be -1 here, when that plate is fixed; the constraint then acts on the
            // other plate alone.
            first.push_back(a);
            second.push_back(c);
            // The sign turns the gap condition into x[first] - x[second] >= b. An initial gap of
            // 0.2 gives b = -0.2, so the plates may approach each other by 0.2 before they touch.
            b.push_back(-double(proj.initialGap(q, gi)));
        }
    m = int(first.size());
    return true;
}

bool kyGenReference::solve(QString* error)
{
    if (!setUp(error))
        return false;
    // The general path is skipped for a free plate, because its block is singular and its
    // flexibility holds only for loads in equilibrium.
    if (proj.options().freePart)
        return solveFree(error);
    const int per = int(proj.netGrid(0).size());
    kyGenContactQp qp;
    qp.blocks = kBlocks;
    // One size fits every block because all parts share the same net grid.
    qp.blockSizes.assign(kBlocks.size(), per);
    qp.flexibility = cBlocks;
    qp.first = first;
    qp.second = second;
    qp.b = b;
    qp.f = f;
    const bool ok = qp.solve(error);
    // The counters are copied before the result is checked, so they are available after a failed
    // solve too.
    sweeps = qp.sweeps;
    polishes = qp.polishes;
    if (!ok)
        return false;
    x = std::move(qp.x);
    lambda = std::move(qp.lambda);
    g = std::move(qp.g);
    return true;
}

int kyGenReference::activeCount() const
{
    return int(std::count_if(lambda.begin(), lambda.end(), [](double l) { return l > 0.0; }));
}

// Checks the optimality conditions from the stored vectors; every value starts at zero and keeps
// the worst violation. The contact forces are gathered with plus on the first part and minus on
// the second, the transpose of the gap constraint, and must balance K x + f.
kyGenReference::Residuals kyGenReference::residuals() const
{
    Residuals res{0, 0, 0, 0};
    std::vector<double> kx;
    stiffnessTimes(x, kx);
    std::vector<double> at(size_t(n), 0.0);
    for (int k = 0; k < m; ++k) {
        if (first[size_t(k)] >= 0)
            at[size_t(first[size_t(k)])] += lambda[size_t(k)];
        if (second[size_t(k)] >= 0)
            at[size_t(second[size_t(k)])] -= lambda[size_t(k)];
    }
    // The floor of 1 avoids dividing by almost nothing when loads are tiny, so small problems are
    // judged in absolute terms.
    double forceScale = 1.0;
    for (int i = 0; i < n; ++i)
        forceScale = std::max({forceScale, std::fabs(f[size_t(i)]), std::fabs(at[size_t(i)])});
    for (int i = 0; i < n; ++i)
        res.stationarity = std::max(res.stationarity,
                                    std::fabs(kx[size_t(i)] + f[size_t(i)] - at[size_t(i)]) / forceScale);
    double lambdaScale = 1.0;
    for (double l : lambda)
        lambdaScale = std::max(lambdaScale, l);
    // Infeasibility stays in gap units, while the other two are relative to the largest contact
    // force. A gap of -0.001 counts as 0.001 and a positive gap counts as nothing.
    for (int k = 0; k < m; ++k) {
        res.infeasibility = std::max(res.infeasibility, -g[size_t(k)]);
        res.negativeForce = std::max(res.negativeForce, -lambda[size_t(k)] / lambdaScale);
        res.complementarity =
            std::max(res.complementarity, std::fabs(lambda[size_t(k)] * g[size_t(k)]) / lambdaScale);
    }
    return res;
}

// The load term is added, so a positive load entry drives its displacement negative. With K = 3, f
// = -6 and x = 2 the value is 6 - 12 = -6.
double kyGenReference::objective() const
{
    std::vector<double> kx;
    stiffnessTimes(x, kx);
    double v = 0.0;
    for (int i = 0; i < n; ++i)
        v += 0.5 * x[size_t(i)] * kx[size_t(i)] + f[size_t(i)] * x[size_t(i)];
    return v;
}

// Needs a successful solve first. It stops at the first file that cannot be saved, and the list of
// written files then names only those finished before it.
bool kyGenReference::write(const QString& dir, QString* error)
{
    using G = kyGenOutput;
    const std::vector<int> grid = proj.netGrid(0);
    const int nodes = proj.nodesPerPart();
    written.clear();
    auto save = [&](const QString& name, const G& o) {
        if (!o.save(dir + "/" + name, error))
            return false;
        written << name;
        return true;
    };
    const Residuals res = residuals();
    G sum;
    sum.line("# reference solution of net 0, all installed fasteners, no gravity");
    sum.line("Unknowns = " + G::integer(n));
    sum.line("Constraints = " + G::integer(m));
    sum.line("ActiveConstraints = " + G::integer(activeCount()));
    sum.line("GaussSeidelSweeps = " + G::integer(sweeps));
    sum.line("ActiveSetSolves = " + G::integer(polishes));
    sum.line("Objective = " + G::exact(objective()));
    sum.line("Stationarity = " + G::exact(res.stationarity));
    sum.line("Infeasibility = " + G::exact(res.infeasibility));
    sum.line("NegativeForce = " + G::exact(res.negativeForce));
    sum.line("Complementarity = " + G::exact(res.complementarity));
    if (!save("reference/ref_summary.txt", sum))
        return false;

    G disp;
    disp.line("NodeId PartId Unknown Load Displacement");
    for (int p = 0; p < proj.plates(); ++p)
        for (int gi : grid) {
            // Fixed plates are listed as well, with unknown -1 and zero load and displacement.
            const int u = unknownOf[size_t(p * nodes + gi)];
            disp.line(G::integer(proj.nodeId(p, gi)) + " " + G::integer(p) + " " + G::integer(u) + " " +
                      G::exact(u >= 0 ? f[size_t(u)] : 0.0) + " " + G::exact(u >= 0 ? x[size_t(u)] : 0.0));
        }
    if (!save("reference/ref_displacements.txt", disp))
        return false;

    G gp;
    gp.line("SubArea Layer NodeId1 NodeId2 InitialGap Gap ContactForce");
    // The running index k has no lookup behind it: these loops must visit nodes and layer pairs in
    // the same order as the set-up did, or gaps and forces land on the wrong rows.
    int k = 0;
    for (size_t s = 0; s < grid.size(); ++s)
        for (int q = 0; q + 1 < proj.plates(); ++q, ++k)
            gp.line(G::integer(int64_t(s)) + " " + G::integer(q) + " " + G::integer(proj.nodeId(q, grid[s])) + " " +
                    G::integer(proj.nodeId(q + 1, grid[s])) + " " + G::exact(-b[size_t(k)]) + " " +
                    G::exact(g[size_t(k)]) + " " + G::exact(lambda[size_t(k)]));
    if (!save("reference/ref_gaps.txt", gp))
        return false;

    // The same vectors as binary matrix files (rows, cols, doubles).
    G xb;
    xb.i32(n).i32(1).f64s(x.data(), n);
    G lb;
    lb.i32(m).i32(1).f64s(lambda.data(), m);
    return save("reference/ref_x.bin", xb) && save("reference/ref_lambda.bin", lb);
}
