// The free-part problem: motion groups, constraint sides, the renumbering of
// the merged layout, the tie of the supports into the two block matrices, the
// reduced problem and the expansion of its solution.

#include "kyQuadraticProblemFreePart.h"

#include "kyBlockCholesky.h"
#include "kyDenseMatrix.h"

#include <algorithm>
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

void kyQuadraticProblemFreePart::restoreBlocks(const std::vector<kyDenseMatrix*>& saved)
{
    for (size_t b = 0; b < saved.size() && b < blocks.size(); ++b)
        if (saved[b] && blocks[b] && saved[b]->data.size() == blocks[b]->data.size())
            blocks[b]->data = saved[b]->data;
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

void kyQuadraticProblemFreePart::tieSupports(const std::vector<kyDenseMatrix*>& saved,
                                             const std::vector<int>& slotList)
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
    auto permuted = [](const kyDenseMatrix& from, const std::vector<int>& list, int offset) {
        const int64_t s = static_cast<int64_t>(list.size());
        kyDenseMatrix* out = new kyDenseMatrix(int(s), int(s));
        for (int64_t a = 0; a < s; ++a) {
            const int64_t ra = list[size_t(a)] - offset;
            for (int64_t c = 0; c < s; ++c)
                out->data[size_t(a * s + c)] = from.data[size_t(ra * s + (list[size_t(c)] - offset))];
        }
        return out;
    };
    kyDenseMatrix* Rm = permuted(*saved[size_t(rigidBlock)], rigidList, m_blockOffsets[size_t(rigidBlock)]);
    kyDenseMatrix* Fm = permuted(*saved[size_t(freeBlock)], freeList, m_blockOffsets[size_t(freeBlock)]);
    const int64_t fs = static_cast<int64_t>(freeList.size());
    for (int k = 0; k < S; ++k)
        for (int l = k; l < S; ++l) {
            const int64_t a = sr - 1 - k, c = sr - 1 - l, a2 = S - 1 - k, c2 = S - 1 - l;
            double& r = Rm->data[size_t(a * sr + c)];
            r += Fm->data[size_t(a2 * fs + c2)];
            Fm->data[size_t(a2 * fs + c2)] = r;
            Fm->data[size_t(c2 * fs + a2)] = r;
            Rm->data[size_t(c * sr + a)] = r;
        }
    delete blocks[size_t(rigidBlock)];
    delete blocks[size_t(freeBlock)];
    blocks[size_t(rigidBlock)] = Rm;
    blocks[size_t(freeBlock)] = Fm;
}

int kyQuadraticProblemFreePart::factorizeMerged()
{
    dropFlexibility();
    delete chol;
    delete ichol;
    const int S = rigidDofPerGroup * static_cast<int>(motionGroups.size());
    const int np = size - S;
    chol = kyDenseMatrix::createPacked(np);
    ichol = new kyDenseMatrix(np, np);
    // The merged layout is not the compact form's.
    markFactorsTransformed();
    const int code = blockCholeskyMerged(blockSizes, blocks, *chol, S, freeBlock);
    if (code == 0)
        inverseFactorMerged(blockSizes, *chol, *ichol, S, freeBlock);
    factorStatus = code;
    return code;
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

int kyQuadraticProblemFreePart::buildReducedProblem(const std::vector<int>& slotList)
{
    const int code = factorizeMerged();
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
    return code;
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
