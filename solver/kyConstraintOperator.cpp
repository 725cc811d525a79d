/*
 * Treats each constraint as a row of a matrix B, with +1 at its first side, -1 at its second and
 * nothing for a side of -1, the ground. The Gram matrix B B' is solved by conjugate gradients in
 * pseudoInverseColumns, and the sparse vectors from there let transformedOperator carry a
 * block-diagonal operator over to the constraints. The rank functions instead see the pairs as
 * edges between unknowns and ground: the rows of B are independent exactly when the edges form no
 * cycle.
 */
#include "kyConstraintOperator.h"

#include "kyDenseMatrix.h"
#include "kySolveStop.h"

#include <algorithm>
#include <cmath>

namespace {

void appendEntry(kySparseRow& row, int col, double value)
{
    if (row.empty())
        row.reserve(3);
    row.push_back({col, value});
}

// Dot product of two rows of B. The sides of a are tested against -1 first, or two grounded pairs
// would seem to share an unknown. (3, 5) gives -1 with (5, 7) and 2 with itself.
double gramValue(const kyConstraintPair& a, const kyConstraintPair& b)
{
    double x = 0.0;
    if (a.second != -1) {
        if (a.second == b.first)
            x -= 1.0;
        if (a.second == b.second)
            x += 1.0;
    }
    if (a.first != -1) {
        if (a.first == b.first)
            x += 1.0;
        if (a.first == b.second)
            x -= 1.0;
    }
    return x;
}

} // namespace

void constraintGramMatrix(const kyPairList& pairs, int m, kySparseRows& G)
{
    G.assign(static_cast<size_t>(m), kySparseRow());
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j) {
            const double x = gramValue(pairs[i], pairs[j]);
            if (x != 0.0)
                appendEntry(G[i], j, x);
        }
}

void activeConstraintGramMatrix(const kyPairList& pairs, const std::vector<int>& list, int q,
                                kySparseRows& G)
{
    G.assign(static_cast<size_t>(q), kySparseRow());
    for (int i = 0; i < q; ++i)
        for (int j = 0; j < q; ++j) {
            const double x = gramValue(pairs[list[i]], pairs[list[j]]);
            if (x != 0.0)
                appendEntry(G[i], j, x);
        }
}

// Starts from x = 0 and needs a symmetric positive semidefinite G; r, Ap and p are scratch of its
// order. False means that the iterations ran out, a Stop was requested or the numbers broke down,
// and x is then unfinished.
bool sparseConjugateGradient(const kySparseRows& G, const double* b, double* r, double* Ap,
                             double* p, double* x, int maxIterations, double relative)
{
    const int N = static_cast<int>(G.size());
    if (maxIterations < 0)
        maxIterations = 10 * N + 100;
    double rho = 0.0;
    for (int i = 0; i < N; ++i) {
        x[i] = 0.0;
        r[i] = b[i];
        p[i] = b[i];
        rho += r[i] * r[i];
    }
    // rho is a squared norm, so the relative limit is squared too, and 1e-12 stands for a residual
    // norm of 1e-6.
    const double stop = relative > 0.0 ? relative * relative * rho : 1e-12;
    int it = 0;
    while (rho > stop) {
        if (it++ >= maxIterations || kySolveStop::requested())
            return false;
        double pAp = 0.0;
        for (int i = 0; i < N; ++i) {
            double s = 0.0;
            for (const kySparseEntry& e : G[i])
                s += e.value * p[e.col];
            Ap[i] = s;
            pAp += s * p[i];
        }
        const double alpha = rho / pAp;
        if (!std::isfinite(alpha))
            return false;
        double rhoNew = 0.0;
        for (int i = 0; i < N; ++i) {
            x[i] += alpha * p[i];
            r[i] -= alpha * Ap[i];
            rhoNew += r[i] * r[i];
        }
        const double beta = rhoNew / rho;
        for (int i = 0; i < N; ++i)
            p[i] = beta * p[i] + r[i];
        rho = rhoNew;
        // NaN compares false with stop and would end the loop as if it had converged.
        if (std::isnan(rho))
            return false;
    }
    return true;
}

// Solves G x = e_i for each constraint i and stores B'x as row i of P, which is column i of the
// pseudo-inverse B'(B B')^-1 when G is regular. After a failed solve the remaining rows are still
// formed, but the result is false. Entries are not sorted by unknown.
bool pseudoInverseColumns(const kyPairList& pairs, const kySparseRows& G, kySparseRows& P)
{
    const int N = static_cast<int>(G.size());
    P.assign(static_cast<size_t>(N), kySparseRow());
    std::vector<double> e(N, 0.0), r(N), Ap(N), p(N), x(N);
    bool ok = true;
    for (int i = 0; i < N; ++i) {
        kySparseRow& row = P[i];
        row.clear();
        e[i] = 1.0;
        if (!sparseConjugateGradient(G, e.data(), r.data(), Ap.data(), p.data(), x.data()))
            ok = false;
        e[i] = 0.0;
        for (int k = 0; k < N; ++k) {
            if (x[k] == 0.0)
                continue;
            const int sides[2] = {pairs[k].first, pairs[k].second};
            const double signs[2] = {1.0, -1.0};
            for (int s = 0; s < 2; ++s) {
                if (sides[s] == -1)
                    continue;
                // For the pair (2, 5), x[k] = 0.5 adds 0.5 at unknown 2 and -0.5 at 5. Sums that
                // cancel to below 1e-15 are removed to keep the row sparse.
                const double add = signs[s] * x[k];
                bool found = false;
                for (size_t t = 0; t < row.size(); ++t) {
                    if (row[t].col == sides[s]) {
                        row[t].value += add;
                        if (std::fabs(row[t].value) < 1e-15)
                            row.erase(row.begin() + static_cast<long>(t));
                        found = true;
                        break;
                    }
                }
                if (!found)
                    appendEntry(row, sides[s], add);
            }
        }
    }
    return ok;
}

// Entry (k, i) is p_k' K p_i, with p_i row i of P: t takes K p_i once per i, then each k <= i
// costs one sparse dot product. Whole block columns are read, so both triangles must be filled.
// The caller owns the result and must drop it after a Stop, which leaves entries unwritten.
kyDenseMatrix* transformedOperator(const std::vector<kyDenseMatrix*>& blocks,
                                   const std::vector<int>& sizes, const kySparseRows& P)
{
    const int N = static_cast<int>(P.size());
    int64_t n = 0;
    std::vector<int64_t> off(sizes.size() + 1, 0);
    for (size_t b = 0; b < sizes.size(); ++b)
        off[b + 1] = off[b] + sizes[b];
    n = off[sizes.size()];
    // Every entry is written below, row by row.
    kyDenseMatrix* D = kyDenseMatrix::createForOverwrite(N, N);
    std::vector<double> t(static_cast<size_t>(n), 0.0);
    double* dd = D->data.data();
    for (int i = 0; i < N; ++i) {
        // The operator takes a pass over the blocks per row: the solve's
        // window is kept current between rows, and a Stop ends the forming.
        kySolveStop::pulse();
        if (kySolveStop::seen())
            break;
        std::fill(t.begin(), t.end(), 0.0);
        for (const kySparseEntry& en : P[i]) {
            const int a = en.col;
            size_t b = 0;
            while (b < sizes.size() && !(a >= off[b] && a < off[b + 1]))
                ++b;
            if (b == sizes.size())
                continue;
            const kyDenseMatrix* K = blocks[b];
            const int64_t col = a - off[b];
            for (int64_t l = 0; l < sizes[b]; ++l)
                t[off[b] + l] += en.value * K->data[l * K->cols + col];
        }
        for (int k = 0; k <= i; ++k) {
            double s = 0.0;
            for (const kySparseEntry& en : P[k])
                s += en.value * t[en.col];
            dd[static_cast<int64_t>(k) * N + i] = 0.0 + s;
            dd[static_cast<int64_t>(i) * N + k] = dd[static_cast<int64_t>(k) * N + i];
        }
    }
    return D;
}

// Unknowns that are no pair's first side get a pair to ground until there are n pairs: n = 4 with
// (1, 3), (1, 2) adds (0, -1) and (2, -1). Independence is not checked here, unlike in
// augmentToFullRank.
void augmentConstraintPairs(int n, int m, const kyPairList& pairs, kyPairList& out)
{
    std::vector<int> count(static_cast<size_t>(n > 0 ? n : 0), 0);
    for (int k = 0; k < m; ++k)
        if (pairs[k].first >= 0 && pairs[k].first < n)
            ++count[pairs[k].first];
    out.assign(pairs.begin(), pairs.begin() + m);
    for (int t = 0; t < n && static_cast<int>(out.size()) < n; ++t)
        if (count[t] == 0)
            out.push_back({t, -1});
}

double euclideanNorm(const double* x, int64_t count)
{
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int64_t i = 0;
    for (; i + 4 <= count; i += 4) {
        s0 += x[i] * x[i];
        s1 += x[i + 1] * x[i + 1];
        s2 += x[i + 2] * x[i + 2];
        s3 += x[i + 3] * x[i + 3];
    }
    double s = (s0 + s1) + (s2 + s3);
    for (; i < count; ++i)
        s += x[i] * x[i];
    return std::sqrt(s);
}

namespace {

// Union-find over the unknowns 0 .. n-1 and the ground n.
struct UnknownForest {
    std::vector<int> parent;
    explicit UnknownForest(int n) : parent(static_cast<size_t>(n) + 1)
    {
        for (int i = 0; i <= n; ++i)
            parent[i] = i;
    }
    int root(int v)
    {
        while (parent[v] != v) {
            parent[v] = parent[parent[v]];
            v = parent[v];
        }
        return v;
    }
    // Joins the ends of a pair; false when they were joined already (the
    // pair depends on the pairs before it) or a side is out of range.
    bool join(const kyConstraintPair& pr, int n)
    {
        const int a = pr.first < 0 ? n : pr.first;
        const int b = pr.second < 0 ? n : pr.second;
        if (a > n || b > n)
            return false;
        const int ra = root(a), rb = root(b);
        if (ra == rb)
            return false;
        parent[ra] = rb;
        return true;
    }
};

} // namespace

// n edges without a cycle on the n + 1 nodes connect them all, so the count and the joins settle
// the rank.
bool pairsHaveFullRank(int n, const kyPairList& pairs)
{
    if (n < 0 || static_cast<int>(pairs.size()) != n)
        return false;
    UnknownForest forest(n);
    for (const kyConstraintPair& pr : pairs)
        if (!forest.join(pr, n))
            return false;
    return true;
}

bool augmentToFullRank(int n, int m, const kyPairList& pairs, kyPairList& out)
{
    if (n < 0 || m < 0 || m > n || static_cast<int>(pairs.size()) < m)
        return false;
    UnknownForest forest(n);
    out.assign(pairs.begin(), pairs.begin() + m);
    for (int k = 0; k < m; ++k)
        if (!forest.join(pairs[k], n))
            return false;
    // An unknown gets a pair to ground only if its group has no link to ground yet: n = 4 with (0,
    // 1), (2, 3) adds (0, -1) and (2, -1), which ground 1 and 3 too.
    for (int t = 0; t < n; ++t)
        if (forest.join(kyConstraintPair(t, -1), n))
            out.push_back(kyConstraintPair(t, -1));
    return static_cast<int>(out.size()) == n;
}

// Returns the index of the first pair that closes a cycle with earlier ones, or -1. Sides outside
// 0 .. n-1 count as ground, and pairs with two such sides are passed over. Without dependent the
// search ends at the first hit; with it, all hits are counted.
int firstDependentPair(int n, int m, const kyPairList& pairs, int* earlier, int* dependent)
{
    if (earlier)
        *earlier = -1;
    if (dependent)
        *dependent = 0;
    if (n < 0 || m <= 0)
        return -1;
    m = std::min(m, static_cast<int>(pairs.size()));
    UnknownForest forest(n);
    auto side = [n](int v) { return v >= 0 && v < n ? v : -1; };
    int first = -1;
    for (int k = 0; k < m; ++k) {
        const kyConstraintPair pr(side(pairs[k].first), side(pairs[k].second));
        if (pr.first < 0 && pr.second < 0)
            continue;
        if (forest.join(pr, n))
            continue;
        if (first < 0)
            first = k;
        if (dependent)
            ++*dependent;
        else
            break;
    }
    // Looks for an equal or reversed pair; earlier stays -1 when a longer cycle is the cause, as
    // with (0, 1), (1, 2), (0, 2).
    if (first >= 0 && earlier) {
        const kyConstraintPair pr(side(pairs[first].first), side(pairs[first].second));
        for (int k = 0; k < first; ++k) {
            const kyConstraintPair q(side(pairs[k].first), side(pairs[k].second));
            if (q == pr || (q.first == pr.second && q.second == pr.first)) {
                *earlier = k;
                break;
            }
        }
    }
    return first;
}
