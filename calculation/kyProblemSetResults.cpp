// The two-dimensional solution of a net stored at its contact nodes and
// sub-areas: the current gap of every gap record of the net, the
// displacement of every node of those records along its normal and the
// contact forces from the multipliers. Only the net's own nodes and records
// get results: the other nets' results stay (a node shared by several nets
// holds the results of the net stored last).

#include "kyProblemSet.h"

#include "kyCalcAssembly.h"
#include "kyCalcNet.h"
#include "kyCalcNetSet.h"
#include "kyComplexNode.h"
#include "kyContactModel.h"
#include "kySubArea.h"

#include "common/kyProjectDescription.h"
#include "solver/kyQuadraticProblem.h"
#include "solver/kySolutionCheck.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <vector>

double kyProblemSet::gapReadsZeroBelow(double largestLength)
{
    return std::min(1e-5, 1e-4 * largestLength);
}

double kyProblemSet::forceCountsBelow(double largestForce)
{
    return std::min(1e-5, 1e-7 * largestForce);
}

double kyProblemSet::loadDeformation(const kyQuadraticProblem& P)
{
    double largestLoad = 0.0;
    for (double f : P.loads)
        largestLoad = std::max(largestLoad, std::fabs(f));
    if (!(largestLoad > 0.0) || !std::isfinite(largestLoad))
        return 0.0;
    const double stiffest = kySolutionCheck::largestDiagonal(P.blocks, P.blockSizes, P.size);
    const double d = stiffest > 0.0 ? largestLoad / stiffest : 0.0;
    return std::isfinite(d) ? d : 0.0;
}

bool kyProblemSet::storeResults(int netIndex)
{
    kyCalcNet* net = m_model->netSet ? m_model->netSet->netByIndex(netIndex) : nullptr;
    kyQuadraticProblem* P = findProblem(netIndex, 0, false, 0);
    if (!net || !P)
        return false;
    const QVector<int> L = net->getDofNodes(false);
    QVector<kyComplexNode>& nodes = m_model->complexNodes;
    // First position in L of each node (the node carrying those ids); -1
    // for the model's other nodes.
    const QHash<int, int> firstAt = firstPositions(L);
    auto position = [&firstAt](int node) { return firstAt.value(node, -1); };
    const int n = std::min<int>(P->size, int(P->solution.size()));
    const bool absolute = m_model->assembly()->projectDescription().absoluteDisplacements;
    net->resetNodeResults();
    const std::vector<unsigned char> inNet = net->nodeMask();

    // A gap whose magnitude lies below a figure counts as 0 (a closed
    // contact reads 0, not the rounding of its sides). The figure follows
    // the net's lengths: 1e-5 mm where its initial gaps, its unknowns (the
    // displacements) or the deformation its loads give reach 0.1 mm, 1e-4
    // of the largest of them below that, so that under light loads and
    // small gaps the open gaps still read what they are (the figure stays
    // some thousand times the single-precision rounding of the terms a gap
    // is formed of). The loads' deformation is the scale of the rounding
    // the solve leaves: where every gap is 0 and the loads press every
    // contact closed, the gaps and displacements are that rounding alone
    // (some 1e-15 mm beside loads that deform by 0.05 mm), and cannot set
    // the figure themselves. Gaps that could not be determined (-5000) are
    // left out of the scale.
    struct StoredGap {
        int subArea, record;
        float gap;
    };
    std::vector<StoredGap> storedGaps;
    double lengthScale = loadDeformation(*P);
    for (int i = 0; i < n; ++i)
        lengthScale = std::max(lengthScale, std::fabs(P->solution[size_t(i)]));

    for (int s : net->subAreas) {
        if (s < 0 || s >= m_model->subAreas.size())
            continue;
        kySubArea& sub = m_model->subAreas[s];
        for (int k = 0; k + 1 < sub.layerCount(); ++k) {
            const int A = sub.nodeAt(k);
            const int B = sub.nodeAt(k + 1);
            if (A < 0 || B < 0 || A >= nodes.size() || B >= nodes.size())
                continue;
            // A record of a further net's copied sub-area that joins no
            // node of the net has no result: its gap reads -1 (not
            // computed) and its nodes are left to the nets they belong to.
            if (!kyCalcNet::joinsNetNode(inNet, A, B)) {
                if (k < sub.gaps.size())
                    sub.gaps[k].gap = -1.0f;
                continue;
            }
            const int R = position(A);
            const int X = position(B);
            float zA = (R >= 0 && R < n) ? float(P->solution[R]) : 0.0f;
            float zB = (X >= 0 && X < n) ? float(P->solution[X]) : 0.0f;
            if (m_model->isNodeOfFixedPart(A))
                zA = 0.0f;
            if (m_model->isNodeOfFixedPart(B))
                zB = 0.0f;
            if (k < sub.gaps.size()) {
                const float g0 = sub.gaps.at(k).initialGap;
                if (g0 != -5000.0f)
                    lengthScale = std::max(lengthScale, double(std::fabs(g0)));
                float g;
                if (absolute) {
                    g = g0 + zA - zB;
                } else {
                    const int u = (R >= 0 && R < n) ? R : X;
                    g = (u >= 0 && u < n) ? float(double(g0) - P->solution[u]) : g0;
                }
                sub.gaps[k].gap = g;
                storedGaps.push_back({s, k, g});
            }
            // A side off the net is another net's node: its results stay.
            if (inNet[size_t(A)])
                nodes[A].displacement = nodes[A].normal * zA;
            if (inNet[size_t(B)])
                nodes[B].displacement = nodes[B].normal * zB;
        }
    }

    const float gapZero = float(gapReadsZeroBelow(lengthScale));
    for (const StoredGap& stored : storedGaps)
        if (std::fabs(stored.gap) < gapZero)
            m_model->subAreas[stored.subArea].gaps[stored.record].gap = 0.0f;

    // Contact forces: lambda pushes the first side of a constraint against
    // its normal and the second side along it.
    auto addForce = [&](int c, double lambda) {
        if (c < 0 || c >= int(P->pairs.size()))
            return;
        const int a = P->pairs[c].first;
        const int b = P->pairs[c].second;
        if (a >= 0 && a < L.size()) {
            kyComplexNode& node = nodes[L.at(a)];
            node.force -= node.normal * float(lambda);
        }
        if (b >= 0 && b < L.size()) {
            kyComplexNode& node = nodes[L.at(b)];
            node.force += node.normal * float(lambda);
        }
    };
    // The forces are read where the method that ran left them: a dual
    // solve's unknowns are the forces; the interior-point method leaves the
    // multipliers of the primal or relative problem it solved in that
    // problem's force vector (one per constraint); the active-set and
    // gradient-projection methods leave the active set of the problem they
    // solved and its multipliers.
    //
    // The interior-point and gradient-projection answers are approximate:
    // their open contacts keep multipliers near 0 instead of 0, which count
    // as 0 below a cut-off. The cut-off follows the net's forces: 1e-5 daN
    // where its largest load or contact force reaches 100 daN, 1e-7 of that
    // force below it. Those methods stop on tests measured against the
    // net's forces, so their approximate multipliers shrink with the loads
    // and the cut-off keeps its purpose at every scale, while under light
    // loads the pressed forces (which may all lie below 1e-5 daN) reach the
    // nodes; 1e-7 of the largest force lies far below what a force is
    // printed with. The active-set and Lemke methods end on a basis: their
    // open contacts hold exactly 0, and every force they give reaches the
    // nodes.
    const kyQuadraticProblem* Q = m_model->solveSettings.relativeProblem ? findProblem(netIndex, 0, false, 1) : P;
    const bool exact = m_model->solveSettings.solverMethod == kyASM || m_model->solveSettings.solverMethod == kyLM;
    auto cutOff = [&](const std::vector<double>& lambda, int count) {
        if (exact)
            return 0.0;
        double largest = 0.0;
        for (int i = 0; i < n && i < int(P->loads.size()); ++i)
            largest = std::max(largest, std::fabs(P->loads[size_t(i)]));
        for (int j = 0; j < count && j < int(lambda.size()); ++j)
            largest = std::max(largest, std::fabs(lambda[size_t(j)]));
        return forceCountsBelow(largest);
    };
    if (m_model->solveSettings.problemType == kyDUAL) {
        const kyQuadraticProblem* D = findProblem(netIndex, 1, false, 0);
        if (D) {
            const double below = cutOff(D->solution, D->size);
            for (int j = 0; j < D->size && j < int(D->solution.size()); ++j) {
                const double lambda = D->solution[j];
                if (lambda != 0.0 && std::fabs(lambda) >= below)
                    addForce(j, lambda);
            }
        }
    } else if (m_model->solveSettings.solverMethod == kyIPM) {
        if (Q) {
            const double below = cutOff(Q->forces, Q->cnum);
            for (int c = 0; c < Q->cnum && c < int(Q->forces.size()); ++c) {
                const double lambda = Q->forces[size_t(c)];
                if (lambda != 0.0 && std::fabs(lambda) >= below)
                    addForce(c, lambda);
            }
        }
    } else if (Q) {
        for (size_t i = 0; i < Q->activeSet.size() && i < Q->activeValues.size(); ++i)
            addForce(Q->activeSet[i], Q->activeValues[i]);
    }
    return true;
}
