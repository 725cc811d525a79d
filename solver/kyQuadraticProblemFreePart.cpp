// The free-part problem: motion groups, constraint sides, the renumbering of
// the merged layout, the tie of the supports into the two block matrices, the
// reduced problem, its flexibility and the expansion of its solution.

#include "kyQuadraticProblemFreePart.h"

#include "kyBlockCholesky.h"
#include "kyDenseMatrix.h"
#include "kyThreadBudget.h"
#include "kyTriangleGram.h"

#include <algorithm>
#include <cmath>
#include <utility>

kyQuadraticProblemFreePart::kyQuadraticProblemFreePart() = default;

kyQuadraticProblemFreePart::~kyQuadraticProblemFreePart() = default;

void kyQuadraticProblemFreePart::resetBlockLists()
{
    const int B = static_cast<int>(blockSizes.size());
    m_blockOffsets.assign(size_t(B) + 1, 0);
    for (int b = 0; b < B; ++b)
        m_blockOffsets[size_t(b) + 1] = m_blockOffsets[size_t(b)] + blockSizes[size_t(b)];
    blockVariables.assign(size_t(B), std::vector<int>());
    m_blockOfVariable.assign(size_t(std::max(size, 0)), -1);
    m_position.assign(size_t(std::max(size, 0)), -1);
    for (int b = 0; b < B; ++b) {
        std::vector<int>& list = blockVariables[size_t(b)];
        list.resize(size_t(blockSizes[size_t(b)]));
        for (int j = 0; j < blockSizes[size_t(b)]; ++j) {
            const int v = m_blockOffsets[size_t(b)] + j;
            list[size_t(j)] = v;
            if (v < size) {
                m_blockOfVariable[size_t(v)] = b;
                m_position[size_t(v)] = j;
            }
        }
    }
    reducedSize = previousReducedSize = size;
}

int kyQuadraticProblemFreePart::blockOf(int v) const
{
    if (v < 0 || v >= static_cast<int>(m_blockOfVariable.size()))
        return -1;
    return m_blockOfVariable[size_t(v)];
}

const kyFreePartSceneData::Node& kyQuadraticProblemFreePart::nodeOfVariable(int v) const
{
    static const kyFreePartSceneData::Node none;
    if (!m_scene || v < 0 || v >= static_cast<int>(m_scene->variables.size()))
        return none;
    return m_scene->variables[size_t(v)];
}

int kyQuadraticProblemFreePart::rigidSide(int i) const
{
    const kyConstraintPair& p = pairs[size_t(i)];
    return sideFlags.size() > size_t(i) && sideFlags[size_t(i)] ? p.second : p.first;
}

int kyQuadraticProblemFreePart::freeSide(int i) const
{
    const kyConstraintPair& p = pairs[size_t(i)];
    return sideFlags.size() > size_t(i) && sideFlags[size_t(i)] ? p.first : p.second;
}

double kyQuadraticProblemFreePart::sideSign(int i) const
{
    return sideFlags.size() > size_t(i) && sideFlags[size_t(i)] ? -1.0 : 1.0;
}

bool kyQuadraticProblemFreePart::joinsParts(int i) const
{
    const int R = rigidSide(i), F = freeSide(i);
    return R >= 0 && F >= 0 && blockOf(R) == rigidBlock && blockOf(F) == freeBlock;
}

bool kyQuadraticProblemFreePart::inGroup(int i, const kyMotionGroup& group) const
{
    const int F = freeSide(i);
    return F >= 0 && group.contains(nodeOfVariable(F).subAreaId);
}

void kyQuadraticProblemFreePart::buildMotionGroups()
{
    freeGroups.clear();
    motionGroups.clear();
    if (!m_scene || !m_scene->open)
        return;
    for (const kyMotionGroup& g : m_scene->partGroups)
        if (g.motion == QLatin1String("Rigid"))
            motionGroups.push_back(g);
    if (motionGroups.empty())
        return;
    for (const kyMotionGroup& g : m_scene->partGroups) {
        if (g.motion != QLatin1String("Free"))
            continue;
        freeGroups.push_back(g);
        kyMotionGroup shared = motionGroups.front();
        std::vector<int> kept;
        for (int s : shared.members)
            if (g.contains(s))
                kept.push_back(s);
        shared.members = kept;
        motionGroups.push_back(shared);
    }
    motionGroups.erase(motionGroups.begin());
}

void kyQuadraticProblemFreePart::markSupportSides()
{
    sideFlags.assign(size_t(std::max(cnum, 0)), 0);
    for (int i = 0; i < cnum; ++i) {
        const kyConstraintPair& p = pairs[size_t(i)];
        const int v = p.second != -1 ? p.second : p.first;
        if (v == -1)
            continue;
        const int sub = nodeOfVariable(v).subAreaId;
        bool member = false;
        for (const kyMotionGroup& g : motionGroups)
            member = member || g.contains(sub);
        if (!member)
            continue;
        const int b0 = blockOf(p.first), b1 = blockOf(p.second);
        if ((b0 != freeBlock && b1 != freeBlock) || (b0 != rigidBlock && b1 != rigidBlock))
            continue;
        sideFlags[size_t(i)] = b0 == freeBlock ? 1 : 0;
    }
}

int kyQuadraticProblemFreePart::reducedIndex(int u) const
{
    const int b = blockOf(u);
    if (b < 0)
        return -1;
    // Blocks after the rigid block lose the S shared variables.
    const int S = rigidDofPerGroup * static_cast<int>(motionGroups.size());
    const int shift = (b > rigidBlock || b > freeBlock) ? S : 0;
    return m_blockOffsets[size_t(b)] + m_position[size_t(u)] - shift;
}

void kyQuadraticProblemFreePart::swapInList(std::vector<int>& list, int variable, int target)
{
    if (variable < 0 || variable >= size || target < 0 || target >= static_cast<int>(list.size()))
        return;
    const int q = m_position[size_t(variable)];
    if (q < 0 || q >= static_cast<int>(list.size()) || list[size_t(q)] != variable)
        return;
    const int other = list[size_t(target)];
    std::swap(list[size_t(q)], list[size_t(target)]);
    m_position[size_t(variable)] = target;
    m_position[size_t(other)] = q;
}

void kyQuadraticProblemFreePart::tieSupports(const std::vector<int>& slotList)
{
    const int S = static_cast<int>(slotList.size());
    std::vector<int>& rigidList = blockVariables[size_t(rigidBlock)];
    std::vector<int>& freeList = blockVariables[size_t(freeBlock)];
    const int sr = static_cast<int>(rigidList.size());
    for (int k = 0; k < S; ++k) {
        const std::array<int, 2>& pr = supportPairs[size_t(slotList[size_t(k)])];
        swapInList(rigidList, pr[0], sr - 1 - k);
        swapInList(freeList, pr[1], S - 1 - k);
    }
}

namespace {

// Writes the upper triangle of the square matrix a (order n, row stride ld)
// from its lower triangle, tile by tile.
void mirrorLower(double* a, int64_t n, int64_t ld)
{
    const int64_t T = 64;
    const int64_t tiles = (n + T - 1) / T;
#pragma omp parallel for schedule(dynamic, 1) if (n >= 512)
    for (int64_t I = 0; I < tiles; ++I)
        for (int64_t J = 0; J <= I; ++J)
            for (int64_t r = I * T; r < std::min(n, (I + 1) * T); ++r)
                for (int64_t c = J * T; c < std::min(r, (J + 1) * T); ++c)
                    a[c * ld + r] = a[r * ld + c];
}

// Solves (I + Z P) W = Z for W (all of order s, row-major) by Gaussian
// elimination with row pivoting; false when the matrix is singular.
bool solveSmall(int s, const std::vector<double>& Z, const std::vector<double>& P, std::vector<double>& W)
{
    std::vector<double> A(size_t(s) * size_t(s), 0.0);
    W = Z;
    for (int i = 0; i < s; ++i)
        for (int j = 0; j < s; ++j) {
            double v = i == j ? 1.0 : 0.0;
            for (int k = 0; k < s; ++k)
                v += Z[size_t(i * s + k)] * P[size_t(k * s + j)];
            A[size_t(i * s + j)] = v;
        }
    for (int c = 0; c < s; ++c) {
        int p = c;
        for (int r = c + 1; r < s; ++r)
            if (std::fabs(A[size_t(r * s + c)]) > std::fabs(A[size_t(p * s + c)]))
                p = r;
        if (!(std::fabs(A[size_t(p * s + c)]) > 0.0))
            return false;
        if (p != c)
            for (int j = 0; j < s; ++j) {
                std::swap(A[size_t(p * s + j)], A[size_t(c * s + j)]);
                std::swap(W[size_t(p * s + j)], W[size_t(c * s + j)]);
            }
        for (int r = 0; r < s; ++r) {
            if (r == c)
                continue;
            const double f = A[size_t(r * s + c)] / A[size_t(c * s + c)];
            if (f == 0.0)
                continue;
            for (int j = 0; j < s; ++j) {
                A[size_t(r * s + j)] -= f * A[size_t(c * s + j)];
                W[size_t(r * s + j)] -= f * W[size_t(c * s + j)];
            }
        }
    }
    for (int r = 0; r < s; ++r)
        for (int j = 0; j < s; ++j)
            W[size_t(r * s + j)] /= A[size_t(r * s + r)];
    return true;
}

// The inverse of each symmetric positive definite matrix in[k] into the
// s x s corner of out[k] (row stride ld[k]), through the compact factors of
// all of them together and the products of their inverse factors by one
// team (as the flexibility of a held problem is computed); scratch, one of
// the inputs, is released as soon as the factors hold it. 0, or 108 when
// one is not positive definite.
int invertTogether(const std::vector<kyDenseMatrix*>& in, const std::vector<double*>& out,
                   const std::vector<int64_t>& ld, std::unique_ptr<kyDenseMatrix>& scratch)
{
    std::vector<int> sizes;
    for (const kyDenseMatrix* a : in)
        sizes.push_back(a->rows);
    const int64_t count = compactFactorCount(sizes);
    kyDenseMatrix::Storage L, M;
    kyDenseMatrix::reserveEmpty(L, count);
    L.resize(static_cast<size_t>(count));
    const int factored = blockCholeskyCompact(sizes, in, L.data());
    scratch.reset();
    if (factored != 0)
        return 108;
    kyDenseMatrix::reserveEmpty(M, count);
    M.resize(static_cast<size_t>(count));
    inverseFactorCompact(sizes, L.data(), M.data());
    L = kyDenseMatrix::Storage();
    std::vector<std::vector<const double*>> rows(in.size());
    std::vector<kyTriangleGram::Block> triangles(in.size());
    int64_t start = 0;
    for (size_t k = 0; k < in.size(); ++k) {
        const int64_t s = sizes[k];
        rows[k].resize(static_cast<size_t>(s));
        for (int64_t l = 0; l < s; ++l)
            rows[k][size_t(l)] = M.data() + start + l * (l + 1) / 2;
        start += s * (s + 1) / 2;
        triangles[k].s = s;
        triangles[k].rows = rows[k].data();
        triangles[k].X = out[k];
        triangles[k].ldx = ld[k];
    }
    kyTriangleGram::compute(triangles, kyTriangleGram::teamFor(triangles));
    return 0;
}

} // namespace

void kyQuadraticProblemFreePart::forgetBlockFlexibility()
{
    m_blockFlex.clear();
}

int kyQuadraticProblemFreePart::reducedFlexibility(const std::vector<int>& slotList,
                                                   std::vector<std::unique_ptr<kyDenseMatrix>>& out)
{
    out.clear();
    const int B = static_cast<int>(blocks.size());
    if (rigidBlock < 0 || freeBlock != rigidBlock + 1 || freeBlock >= B
        || static_cast<int>(blockVariables.size()) != B || static_cast<int>(blockSizes.size()) != B)
        return 108;
    for (int b = 0; b < B; ++b)
        if (!blocks[size_t(b)] || blocks[size_t(b)]->rows != blockSizes[size_t(b)]
            || blocks[size_t(b)]->cols != blockSizes[size_t(b)])
            return 108;
    const int S = static_cast<int>(slotList.size());
    const std::vector<int>& rigidList = blockVariables[size_t(rigidBlock)];
    const std::vector<int>& freeList = blockVariables[size_t(freeBlock)];
    const int64_t sr = static_cast<int64_t>(rigidList.size()), fs = static_cast<int64_t>(freeList.size());
    const int64_t nf = fs - S, N = sr + nf;
    if (nf < 0 || sr < S || sr != blockSizes[size_t(rigidBlock)] || fs != blockSizes[size_t(freeBlock)])
        return 108;
    // Row (and column) of each block as it came at each place of the block's
    // list in the merged layout.
    std::vector<int64_t> pr(static_cast<size_t>(sr)), pf(static_cast<size_t>(fs));
    for (int64_t a = 0; a < sr; ++a)
        pr[size_t(a)] = rigidList[size_t(a)] - m_blockOffsets[size_t(rigidBlock)];
    for (int64_t a = 0; a < fs; ++a)
        pf[size_t(a)] = freeList[size_t(a)] - m_blockOffsets[size_t(freeBlock)];
    const double* Kf = blocks[size_t(freeBlock)]->data.data();
    // The tied operator in the merged layout is
    //   [ K_R + E X E'   E C ]
    //   [ C'E'           D   ]
    // with K_R the rigid block, D the free block without its supports, C
    // the free block's rows of the supports against the other free
    // variables, X its support corner and E placing the supports on the
    // rigid block's last S variables. With Y = D^-1 C', Z = X - C Y (the
    // free part's stiffness condensed on its supports: near 0, since three
    // supports only stop its rigid-body move), U = K_R^-1 E, P = E'U,
    // W = (I + Z P)^-1 Z and Q = I - W P, its inverse is
    //   [ K_R^-1 - U W U'    -U Q Y'        ]
    //   [ -Y Q'U'            D^-1 + Y P Q Y' ]
    // (block elimination of D, then the rank-S change of K_R by E Z E'):
    // the cost of inverting the two blocks apart, never the merged one. All
    // of it is read from the blocks as they came (the tie only renumbers),
    // and D^-1 is computed in its place in the inverse.
    // The inverse of every block but the free one is the same in every
    // pass: computed in the first, together with the inverse of D.
    // The thread count the machine's other work leaves free, as for the
    // held solve.
    const kyThreadBudget threadBudget;
    std::unique_ptr<kyDenseMatrix> merged(kyDenseMatrix::createForOverwrite(int(N), int(N)));
    double* M = merged->data.data();
    double* Di = M + sr * N + sr;  // D^-1, row stride N
    std::unique_ptr<kyDenseMatrix> D(kyDenseMatrix::createForOverwrite(int(nf), int(nf)));
#pragma omp parallel for if (nf >= 512)
    for (int64_t a = 0; a < nf; ++a) {
        const double* k = Kf + pf[size_t(S + a)] * fs;
        double* d = D->data.data() + a * nf;
        for (int64_t c = 0; c < nf; ++c)
            d[c] = k[pf[size_t(S + c)]];
    }
    std::vector<kyDenseMatrix*> in;
    std::vector<double*> inverses;
    std::vector<int64_t> strides;
    if (m_blockFlex.size() != size_t(B)) {
        m_blockFlex.clear();
        m_blockFlex.resize(size_t(B));
        for (int b = 0; b < B; ++b)
            if (b != freeBlock) {
                const int s = blockSizes[size_t(b)];
                m_blockFlex[size_t(b)].reset(kyDenseMatrix::createForOverwrite(s, s));
                in.push_back(blocks[size_t(b)]);
                inverses.push_back(m_blockFlex[size_t(b)]->data.data());
                strides.push_back(s);
            }
    }
    in.push_back(D.get());
    inverses.push_back(Di);
    strides.push_back(N);
    if (invertTogether(in, inverses, strides, D) != 0) {
        m_blockFlex.clear();
        return 108;
    }
    const kyDenseMatrix& FR = *m_blockFlex[size_t(rigidBlock)];
    const int64_t ldr = FR.cols;
    // C (S x nf): the support rows of the free block against the other free
    // variables.
    std::vector<double> C(static_cast<size_t>(S * nf));
    for (int s = 0; s < S; ++s) {
        const double* k = Kf + pf[size_t(s)] * fs;
        for (int64_t j = 0; j < nf; ++j)
            C[size_t(s * nf + j)] = k[pf[size_t(S + j)]];
    }
    // Y (nf x S, row-major).
    std::vector<double> Y(size_t(nf * S), 0.0);
#pragma omp parallel for if (nf >= 512)
    for (int64_t i = 0; i < nf; ++i)
        for (int s = 0; s < S; ++s) {
            const double* c = C.data() + int64_t(s) * nf;
            const double* d = Di + i * N;
            double v = 0.0;
            for (int64_t j = 0; j < nf; ++j)
                v += d[j] * c[j];
            Y[size_t(i * S + s)] = v;
        }
    std::vector<double> Z(size_t(S) * size_t(S)), P(size_t(S) * size_t(S)), W, Q(size_t(S) * size_t(S)),
        PQ(size_t(S) * size_t(S));
    for (int s = 0; s < S; ++s)
        for (int t = 0; t < S; ++t) {
            double v = Kf[pf[size_t(s)] * fs + pf[size_t(t)]];
            const double* c = C.data() + int64_t(s) * nf;
            for (int64_t j = 0; j < nf; ++j)
                v -= c[j] * Y[size_t(j * S + t)];
            Z[size_t(s * S + t)] = v;
        }
    // U (sr x S): the columns of K_R^-1 at the supports, rows in the order of
    // rigidList.
    std::vector<double> U(static_cast<size_t>(sr * S));
    for (int64_t a = 0; a < sr; ++a)
        for (int s = 0; s < S; ++s)
            U[size_t(a * S + s)] = FR.data[size_t(pr[size_t(a)] * ldr + pr[size_t(sr - S + s)])];
    for (int s = 0; s < S; ++s)
        for (int t = 0; t < S; ++t)
            P[size_t(s * S + t)] = U[size_t((sr - S + s) * S + t)];
    if (!solveSmall(S, Z, P, W))
        return 108;
    for (int s = 0; s < S; ++s)
        for (int t = 0; t < S; ++t) {
            double v = s == t ? 1.0 : 0.0;
            for (int k = 0; k < S; ++k)
                v -= W[size_t(s * S + k)] * P[size_t(k * S + t)];
            Q[size_t(s * S + t)] = v;
        }
    for (int s = 0; s < S; ++s)
        for (int t = 0; t < S; ++t) {
            double v = 0.0;
            for (int k = 0; k < S; ++k)
                v += P[size_t(s * S + k)] * Q[size_t(k * S + t)];
            PQ[size_t(s * S + t)] = v;
        }
    auto times = [S](const std::vector<double>& A, int64_t rows, const std::vector<double>& Mx) {
        std::vector<double> R(size_t(rows * S), 0.0);
        for (int64_t a = 0; a < rows; ++a)
            for (int t = 0; t < S; ++t) {
                double v = 0.0;
                for (int k = 0; k < S; ++k)
                    v += A[size_t(a * S + k)] * Mx[size_t(k * S + t)];
                R[size_t(a * S + t)] = v;
            }
        return R;
    };
    const std::vector<double> UW = times(U, sr, W), UQ = times(U, sr, Q), YPQ = times(Y, nf, PQ);
    auto dot = [S](const double* a, const double* b) {
        double v = 0.0;
        for (int k = 0; k < S; ++k)
            v += a[k] * b[k];
        return v;
    };
    // Row by row the lower triangles of the two diagonal blocks (D^-1's in
    // place) and both off-diagonal blocks (each entry of one is the same
    // product as its mirror entry in the other), then the upper triangles of
    // the diagonal blocks from the lower ones.
#pragma omp parallel for schedule(dynamic, 16) if (N >= 512)
    for (int64_t r = 0; r < N; ++r) {
        double* row = M + r * N;
        if (r < sr) {
            const double* f = FR.data.data() + pr[size_t(r)] * ldr;
            for (int64_t c = 0; c <= r; ++c)
                row[c] = f[pr[size_t(c)]] - dot(&UW[size_t(r * S)], &U[size_t(c * S)]);
            for (int64_t i = 0; i < nf; ++i)
                row[sr + i] = -dot(&UQ[size_t(r * S)], &Y[size_t(i * S)]);
            continue;
        }
        const int64_t i = r - sr;
        for (int64_t c = 0; c < sr; ++c)
            row[c] = -dot(&UQ[size_t(c * S)], &Y[size_t(i * S)]);
        for (int64_t j = 0; j <= i; ++j)
            row[sr + j] += dot(&YPQ[size_t(i * S)], &Y[size_t(j * S)]);
    }
    mirrorLower(M, sr, N);
    mirrorLower(Di, nf, N);
    for (int b = 0; b < B; ++b) {
        if (b == freeBlock)
            continue;
        if (b == rigidBlock)
            out.push_back(std::move(merged));
        else
            out.emplace_back(new kyDenseMatrix(*m_blockFlex[size_t(b)]));
    }
    return 0;
}

bool kyQuadraticProblemFreePart::isSupportPair(int a, int b, const std::vector<int>& slotList) const
{
    for (int s : slotList) {
        const std::array<int, 2>& p = supportPairs[size_t(s)];
        if ((a == p[0] && b == p[1]) || (a == p[1] && b == p[0]))
            return true;
    }
    return false;
}

void kyQuadraticProblemFreePart::buildReducedProblem(const std::vector<int>& slotList)
{
    const int S = static_cast<int>(slotList.size());
    reducedSize = size - S;
    reducedPairs.clear();
    reducedRhs.clear();
    m_reducedConstraintOf.clear();
    for (int i = 0; i < cnum; ++i) {
        const kyConstraintPair& p = pairs[size_t(i)];
        if (isSupportPair(p.first, p.second, slotList))
            continue;
        reducedPairs.emplace_back(reducedIndex(p.first), reducedIndex(p.second));
        reducedRhs.push_back(shiftedGaps[size_t(i)]);
        m_reducedConstraintOf.push_back(i);
    }
    reducedConstraintCount = static_cast<int>(reducedPairs.size());
    // The free variable of a support adds its load to the shared variable.
    reducedLoads.assign(size_t(reducedSize), 0.0);
    for (int u = 0; u < size; ++u) {
        const int r = reducedIndex(u);
        if (r >= 0 && r < reducedSize)
            reducedLoads[size_t(r)] += loads[size_t(u)];
    }
    previousReducedSize = reducedSize;
}

void kyQuadraticProblemFreePart::expandSolution()
{
    if (!m_scene || !m_scene->open)
        return;
    auto reduced = [this](int v) {
        const int r = reducedIndex(v);
        return r >= 0 && r < static_cast<int>(solution.size()) ? solution[size_t(r)] : 0.0;
    };
    // A variable that no constraint reads (a node without a contact row)
    // keeps its pass displacement.
    std::vector<double> u = passDisplacements();
    for (int i = 0; i < cnum; ++i) {
        const int R = rigidSide(i), F = freeSide(i);
        if (R != -1)
            u[size_t(R)] = reduced(R);
        if (F != -1) {
            bool moved = false;
            if (blockOf(F) == freeBlock)
                for (const kyMotionGroup& g : freeGroups)
                    moved = moved || g.contains(nodeOfVariable(F).subAreaId);
            // The rigid-body move changed the right-hand side by the free
            // node's move, entering with the free side's sign.
            const double change = shiftedGaps[size_t(i)] - gaps[size_t(i)];
            const bool freeIsSecond = !(sideFlags.size() > size_t(i) && sideFlags[size_t(i)]);
            u[size_t(F)] = reduced(F) + (moved ? (freeIsSecond ? change : -change) : 0.0);
        }
    }
    resetBlockLists();
    solution = u;
    supportPairs.clear();
}
