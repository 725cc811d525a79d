// The three-dimensional solution of a net stored at its contact nodes and
// sub-areas: gaps, displacements with their tangential parts, and contact
// forces from the normal and tangential multipliers. Only the net's own
// nodes and records get results, as in the two-dimensional store.

#include "kyProblemSet.h"

#include "kyCalcNet.h"
#include "kyCalcNetSet.h"
#include "kyComplexNode.h"
#include "kyContactModel.h"
#include "kySubArea.h"

#include "solver/kyQuadraticProblem.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <vector>

bool kyProblemSet::storeResults3D(int netIndex)
{
    kyCalcNet* net = m_model->netSet ? m_model->netSet->netByIndex(netIndex) : nullptr;
    kyQuadraticProblem* P = findProblem(netIndex, 0, true, 0);
    if (!net || !P)
        return false;
    const QVector<int> L = net->getDofNodes(true);
    // First position in L of each node (the node carrying those ids).
    const QHash<int, int> position = firstPositions(L);
    const int64_t n = std::min<int64_t>(P->size, int64_t(P->solution.size()));
    auto entry = [&](int64_t i) { return (i >= 0 && i < n) ? P->solution[size_t(i)] : 0.0; };
    QVector<kyComplexNode>& nodes = m_model->complexNodes;
    net->resetNodeResults();
    const std::vector<unsigned char> inNet = net->nodeMask();
    // A gap reads 0 below 1e-5 mm, or below 1e-4 of the net's largest
    // initial gap, displacement or deformation its loads give where these
    // stay under 0.1 mm, as in the two-dimensional store.
    struct StoredGap {
        int subArea, record;
        double gap;
    };
    std::vector<StoredGap> storedGaps;
    double lengthScale = loadDeformation(*P);
    for (int64_t i = 0; i < n; ++i)
        lengthScale = std::max(lengthScale, std::fabs(P->solution[size_t(i)]));

    auto displacement = [&](int node, int S, double w) {
        const kyComplexNode& c = nodes.at(node);
        if (S >= 0 && c.is3D) {
            return c.normal * float(entry(S)) + c.tangent * float(entry(int64_t(S) + 1))
                + c.normal.cross(c.tangent) * float(entry(int64_t(S) + 2));
        }
        return c.normal * float(w);
    };
    for (int s : net->subAreas) {
        if (s < 0 || s >= m_model->subAreas.size())
            continue;
        kySubArea& sub = m_model->subAreas[s];
        for (int k = 0; k + 1 < sub.layerCount(); ++k) {
            const int A = sub.nodeAt(k);
            const int B = sub.nodeAt(k + 1);
            if (A < 0 || B < 0 || A >= nodes.size() || B >= nodes.size())
                continue;
            // A record that joins no node of the net has no result.
            if (!kyCalcNet::joinsNetNode(inNet, A, B)) {
                if (k < sub.gaps.size())
                    sub.gaps[k].gap = -1.0f;
                continue;
            }
            const int S = position.value(A, -1);
            const int Y = position.value(B, -1);
            const double wA = m_model->isNodeOfFixedPart(A) ? 0.0 : entry(S);
            const double wB = m_model->isNodeOfFixedPart(B) ? 0.0 : entry(Y);
            if (k < sub.gaps.size()) {
                const float g0 = sub.gaps.at(k).initialGap;
                if (g0 != -5000.0f)
                    lengthScale = std::max(lengthScale, double(std::fabs(g0)));
                const double g = double(g0) + wA - wB;
                sub.gaps[k].gap = float(g);
                storedGaps.push_back({s, k, g});
            }
            // A side off the net is another net's node: its results stay.
            if (inNet[size_t(A)])
                nodes[A].displacement = displacement(A, S, wA);
            if (inNet[size_t(B)])
                nodes[B].displacement = displacement(B, Y, wB);
        }
    }

    const double gapZero = gapReadsZeroBelow(lengthScale);
    for (const StoredGap& stored : storedGaps)
        if (std::fabs(stored.gap) < gapZero)
            m_model->subAreas[stored.subArea].gaps[stored.record].gap = 0.0f;

    // Contact forces; the pairs are those of the primal problem. A row's
    // multiplier pushes its first side along the row's direction and its
    // second side against it (x[first] - x[second] >= b); the stored force
    // is the reaction, as in the two-dimensional store. A side without an
    // unknown (a node of a fixed part, or a hole's node off the net) gets
    // nothing, the other side still gets its force.
    const int m = P->cnum;
    const int e = P->extraCount;
    auto addForce = [&](int c, double lambda) {
        if (c < 0 || c >= int(P->pairs.size()))
            return;
        const int a = P->pairs[c].first;
        const int b = P->pairs[c].second;
        kyComplexNode* A = (a >= 0 && a < L.size()) ? &nodes[L.at(a)] : nullptr;
        kyComplexNode* B = (b >= 0 && b < L.size()) ? &nodes[L.at(b)] : nullptr;
        // Normal rows act along each node's normal; a tangential row's
        // position in its block gives its direction at each node: even
        // positions along the tangent, odd ones along normal x tangent.
        const int t = c < m - e ? -1 : (c < m ? c - (m - e) : c - m);
        auto direction = [t](const kyComplexNode& n) {
            if (t < 0)
                return n.normal;
            return (t % 2 == 0) ? n.tangent : n.normal.cross(n.tangent);
        };
        if (A)
            A->force -= direction(*A) * float(lambda);
        if (B)
            B->force += direction(*B) * float(lambda);
    };
    // The dual formulation is solved by the gradient-projection method in
    // three dimensions, the primal and relative ones by the active-set or
    // gradient-projection method (the solve refuses the others).
    if (m_model->solveSettings.problemType == kyDUAL) {
        const kyQuadraticProblem* D = findProblem(netIndex, 1, true, 0);
        if (D) {
            // The solver's forces put a negative force of a forward
            // tangential row on its reverse row, as the primal multipliers
            // are; its raw solution holds the forward rows only, signed.
            const std::vector<double>& F =
                D->forces.size() >= size_t(D->cnum + e) ? D->forces : D->solution;
            // Its answer is approximate: the open rows' forces near 0 count
            // as 0 below 1e-7 of the net's largest load or force (at most
            // 1e-5 daN), as in the two-dimensional store.
            const int count = std::min<int>(D->cnum + e, int(F.size()));
            double largest = 0.0;
            for (int64_t i = 0; i < n && i < int64_t(P->loads.size()); ++i)
                largest = std::max(largest, std::fabs(P->loads[size_t(i)]));
            for (int c = 0; c < count; ++c)
                largest = std::max(largest, std::fabs(F[size_t(c)]));
            const double below = forceCountsBelow(largest);
            for (int c = 0; c < count; ++c) {
                const double lambda = F[size_t(c)];
                if (lambda != 0.0 && std::fabs(lambda) >= below)
                    addForce(c, lambda);
            }
        }
    } else {
        const kyQuadraticProblem* Q = m_model->solveSettings.relativeProblem ? findProblem(netIndex, 0, true, 1) : P;
        if (Q)
            for (size_t i = 0; i < Q->activeSet.size() && i < Q->activeValues.size(); ++i)
                addForce(Q->activeSet[i], Q->activeValues[i]);
    }
    return true;
}
