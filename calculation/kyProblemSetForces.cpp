// Forces that close the gaps of a net to a target: the contact problem is
// solved once more without loads and with extra constraints that reverse
// the chosen layer pairs; their reactions are the forces.

#include "kyProblemSet.h"

#include "kyCalcAssembly.h"
#include "kyCalcHole.h"
#include "kyCalcNet.h"
#include "kyCalcNetSet.h"
#include "kyComplexNode.h"
#include "kyContactModel.h"
#include "kyDiameterGroup.h"
#include "kySolveFailureText.h"
#include "kySolveState.h"
#include "kySolveWatch.h"

#include "common/kySessionLog.h"
#include "solver/kyQuadraticProblem.h"

#include <algorithm>
#include <cmath>

namespace {

// Notes why a force computation of the net gave nothing: in the session log
// and in the set's failure text, which the window shows.
void noteForceFailure(kyProblemSet& set, const QString& line)
{
    set.forceFailure = line;
    sessionLog.writeLine(line);
}

// A force computation poses the net's problem once more in place (loads
// zeroed, extra rows): when it ends, the problems hold what the calculation
// left again, so that what reads them later (the contact bulk data, the
// next computation, a warm start) reads the calculation's solve. The
// reactions of a node-force solve are the computation's own and stay.
struct SolvesKept {
    explicit SolvesKept(kyProblemSet& owner) : set(owner), state(owner) {}
    ~SolvesKept()
    {
        const std::vector<double> reactions = set.lastNodeReactions;
        state.restore(set);
        set.lastNodeReactions = reactions;
    }
    SolvesKept(const SolvesKept&) = delete;
    SolvesKept& operator=(const SolvesKept&) = delete;
    kyProblemSet& set;
    const kySolveState state;
};

} // namespace

kyProblemSet::ExtraRowSolve kyProblemSet::sceneExtraRowSolve() const
{
    ExtraRowSolve how;
    how.formulation = m_model->solveSettings.problemType;
    how.relative = m_model->solveSettings.relativeProblem;
    how.method = m_model->solveSettings.solverMethod;
    return how;
}

bool kyProblemSet::solveWithExtraRows(int netIndex, const kyPairList& extraPairs,
                                      const std::vector<double>& extraValues, std::vector<double>& reactions,
                                      ExtraRowSolve& how)
{
    kyProblemSet& set = *this;
    kyContactModel& model = *m_model;
    how.solved = nullptr;
    how.methodUsed = -1;
    const bool d = model.solveSettings.solve3d;
    kyQuadraticProblem* P = set.findProblem(netIndex, 0, d, 0);
    kyQuadraticProblem* D = set.findProblem(netIndex, 1, d, 0);
    kyQuadraticProblem* R = set.findProblem(netIndex, 0, d, 1);
    if (!P) {
        noteForceFailure(set, set.forceSubject(netIndex, set.m_forceAction) + QStringLiteral(": the net has no contact problem"));
        return false;
    }
    const QString refusal = set.forceRefusal(netIndex, set.m_forceAction);
    if (!refusal.isEmpty()) {
        noteForceFailure(set, refusal);
        return false;
    }
    const int m = P->cnum;
    const int e = d ? P->extraCount : 0;
    kyPairList full(P->pairs.begin(), P->pairs.begin() + std::min<size_t>(P->pairs.size(), size_t(m + e)));
    std::vector<double> gaps(P->gaps.begin(), P->gaps.begin() + std::min<size_t>(P->gaps.size(), size_t(m + e)));
    full.insert(full.end(), extraPairs.begin(), extraPairs.end());
    gaps.insert(gaps.end(), extraValues.begin(), extraValues.end());
    const int extra = int(full.size()) - m;
    std::fill(P->loads.begin(), P->loads.end(), 0.0);

    kyQuadraticProblem* Q = P;
    kyPairList C = full;
    std::vector<double> G = gaps;
    int method = how.method;
    if (how.formulation != kyDUAL && method != kyASM && method != kyGPM && how.replaceMethod) {
        // Only the active-set and gradient-projection methods give the
        // reactions of extra rows; the solution of the problem does not
        // depend on the method, so the active-set method solves it.
        sessionLog.writeLine(set.forceSubject(netIndex, set.m_forceAction)
                             + QStringLiteral(": the %1 method gives no reactions of extra rows; they are solved "
                                              "by the active-set method")
                                   .arg(method == kyIPM ? QStringLiteral("interior-point") : QStringLiteral("Lemke")));
        method = kyASM;
    }
    // Each extra row reverses a base row: (-1, k) for base row k.
    auto reversedRows = [&]() {
        std::vector<int> flat;
        for (const kyConstraintPair& p : full) {
            flat.push_back(p.first);
            flat.push_back(p.second);
        }
        std::vector<std::pair<int, int>> map;
        kyProblemSet::buildRelativeConstraintMap(m, extra, flat, map);
        return map;
    };
    if (how.formulation == kyDUAL || how.relative) {
        // Rows that depend on each other leave the dual operator singular:
        // neither formulation built on it exists for this net.
        const bool relative = how.formulation != kyDUAL;
        const QString dependent = set.dualFormulationRefusal(netIndex, d, relative);
        if (!dependent.isEmpty()) {
            noteForceFailure(set, set.forceSubject(netIndex, set.m_forceAction)
                                      + QStringLiteral(": the %1 problem cannot be built for this net: ")
                                            .arg(relative ? QStringLiteral("relative") : QStringLiteral("dual"))
                                      + dependent);
            return false;
        }
    }
    if (how.formulation == kyDUAL) {
        if (!D || ((D->blocks.empty() || !D->hasFactors()) && !D->loadCachedMatrices())) {
            noteForceFailure(set, set.forceSubject(netIndex, set.m_forceAction) + QStringLiteral(": the dual problem's matrices cannot be read"));
            return false;
        }
        if (D->cnum != m) {
            noteForceFailure(set, set.forceSubject(netIndex, set.m_forceAction)
                                      + QStringLiteral(": the dual problem has %1 rows for %2 primal rows")
                                            .arg(D->cnum)
                                            .arg(m));
            return false;
        }
        Q = D;
        D->computeRelativeGaps(P->loads, P->gaps);
        // The dual unknowns are the forces of the base rows; an extra row
        // lets the force of the row it reverses turn negative (its own
        // force), as the reverse tangential rows of a three-dimensional
        // solve do.
        const std::vector<std::pair<int, int>> map = reversedRows();
        C.assign(D->pairs.begin(), D->pairs.begin() + std::min<size_t>(D->pairs.size(), size_t(D->cnum)));
        for (int i = m; i < m + extra; ++i) {
            const int k = map[size_t(i)].second;
            if (k < 0 || k >= D->cnum) {
                noteForceFailure(set, set.forceSubject(netIndex, set.m_forceAction)
                                          + QStringLiteral(": extra row %1 reverses no row of the dual problem").arg(i));
                return false;
            }
            C.emplace_back(k, -1);
        }
        G = D->gaps;
        G.resize(size_t(std::max(D->cnum + extra, 0)), 0.0);
        method = kyGPM;
    } else if (how.relative) {
        if (!R || !D || !R->loadFactors()) {
            noteForceFailure(set, set.forceSubject(netIndex, set.m_forceAction)
                                      + QStringLiteral(": the factors of the relative problem cannot be read"));
            return false;
        }
        Q = R;
        std::fill(R->loads.begin(), R->loads.end(), 0.0);
        const std::vector<std::pair<int, int>> map = reversedRows();
        C.assign(map.begin(), map.end());
    } else if (!P->loadFactors()) {
        noteForceFailure(set, set.forceSubject(netIndex, set.m_forceAction) + QStringLiteral(": the factors of the problem cannot be read"));
        return false;
    }
    Q->status = 0;
    {
        // A long force computation of its own shows a window whose Stop
        // ends it.
        kySolveWatch watch(set.forceSubject(netIndex, set.m_forceAction),
                           model.netSet && model.netSet->inSolveRun());
        Q->solveWithExtraConstraints(P, D, extra, C, full, G, gaps, method, d);
    }
    how.solved = Q;
    how.methodUsed = method;
    if (Q->status != 0 && Q->status != 2) {
        // The rows of the solve in the primal's unknowns: the base rows and
        // the extra ones (a dual solve's rows are the primal rows' forces).
        noteForceFailure(set, set.forceSubject(netIndex, set.m_forceAction) + QStringLiteral(": ")
                                  + kySolveFailureText(model, netIndex, *Q, &full));
        return false;
    }
    // The reactions of every row, as the solve left them in Q's forces.
    reactions.assign(size_t(m + extra), 0.0);
    std::copy_n(Q->forces.begin(), std::min(Q->forces.size(), reactions.size()), reactions.begin());
    return true;
}

QString kyProblemSet::forceSubject(int netIndex, ForceAction action)
{
    const char* what = "Forces";
    switch (action) {
    case FastenerForces:
        what = "Forces in fasteners";
        break;
    case NodeForces:
        what = "Forces in nodes";
        break;
    case Pressure:
        what = "Pressure";
        break;
    case ForcesOfRows:
        break;
    }
    return QStringLiteral("%1 of net %2").arg(QLatin1String(what)).arg(netIndex);
}

kyProblemSet::ForceActionScope::ForceActionScope(kyProblemSet* owner, ForceAction action)
    : set(owner)
    , before(owner->m_forceAction)
{
    if (before == ForcesOfRows)
        set->m_forceAction = action;
}

kyProblemSet::ForceActionScope::~ForceActionScope()
{
    set->m_forceAction = before;
}

QString kyProblemSet::forceRefusal(int netIndex, ForceAction action) const
{
    // The free part's stiffness is singular: its problem is solved only by
    // the free-part loop, which takes no rows beyond its own.
    if (m_model->freePartIndex < 0)
        return QString();
    return forceSubject(netIndex, action)
           + QStringLiteral(": not computed with a part marked \"Free\" (its problem is solved by the free-part "
                            "loop only)");
}

// The net, its problem and its initial gaps, or the reason noted why not.
static bool readyForForces(kyProblemSet& set, kyContactModel& model, int netIndex, kyProblemSet::ForceAction action,
                           kyCalcNet*& net, kyQuadraticProblem*& P)
{
    set.forceFailure.clear();
    const QString subject = kyProblemSet::forceSubject(netIndex, action);
    // What cannot be computed on this project at all is said first.
    const QString refusal = set.forceRefusal(netIndex, action);
    if (!refusal.isEmpty()) {
        noteForceFailure(set, refusal);
        return false;
    }
    net = model.netSet ? model.netSet->netByIndex(netIndex) : nullptr;
    P = set.findProblem(netIndex, 0, model.solveSettings.solve3d, 0);
    if (!net || !P) {
        noteForceFailure(set, subject + QStringLiteral(": the net has no contact problem"));
        return false;
    }
    if (!set.loadInitialGaps(netIndex)) {
        noteForceFailure(set, subject + QStringLiteral(": the initial gaps cannot be read"));
        return false;
    }
    // The tangential bounds of the holes as the fixtures and their states
    // stand now (the solve's report is not written again).
    if (model.solveSettings.solve3d)
        set.applyHoleShifts(netIndex, 2 * P->extraCount, model.solveSettings.tangentialGapLimit, false);
    return true;
}

QVector<QPair<float, float>> kyProblemSet::computeFastenerForces(int netIndex, float delta)
{
    const ForceActionScope scope(this, FastenerForces);
    const SolvesKept kept(*this);
    QVector<QPair<float, float>> result;
    kyCalcNet* net = nullptr;
    kyQuadraticProblem* P = nullptr;
    if (!readyForForces(*this, *m_model, netIndex, m_forceAction, net, P))
        return result;
    const QVector<kyCalcHole> holeList = m_model->assembly()->calcHoles();
    int worst = 0;
    for (const kyCalcHole& h : holeList)
        worst += std::max(0, h.partIndices.size() - 1);
    std::vector<double> values(size_t(std::max(worst, 1)), 0.0);
    std::vector<int> holeOf(size_t(std::max(worst, 1)), -1);
    int count = 0;
    QList<kyDiameterGroup> groups;
    const QList<int> sides = collectFastenerNodes(netIndex, count, values.data(), groups, delta, holeOf.data());
    if (count == 0) {
        noteForceFailure(*this, forceSubject(netIndex, m_forceAction) + QStringLiteral(": no installed fastener joins layers of the net"));
        return result;
    }
    kyPairList extraPairs;
    for (int j = 0; j < count; ++j)
        extraPairs.emplace_back(sides.at(2 * j), sides.at(2 * j + 1));
    values.resize(size_t(count));
    std::vector<double> reactions;
    ExtraRowSolve how = sceneExtraRowSolve();
    if (!solveWithExtraRows(netIndex, extraPairs, values, reactions, how))
        return result;
    for (const kyDiameterGroup& g : groups)
        result.append(qMakePair(g.diameter, 0.0f));
    const int holes = holeList.size();
    net->holeForces.fill(0.0f, holes);
    net->holeForceSums.resize(holes);
    net->holeMaxForces.resize(holes);
    net->holeForceCounts.resize(holes);
    const int base = P->cnum + (m_model->solveSettings.solve3d ? P->extraCount : 0);
    for (int j = 0; j < count; ++j) {
        const double r = size_t(base + j) < reactions.size() ? reactions[size_t(base + j)] : 0.0;
        const float F = float(std::lround(float(r / 10.0)));
        const int h = holeOf[size_t(j)];
        // The hole's force is the largest over its layer pairs.
        if (h >= 0 && h < holes && F > net->holeForces[h])
            net->holeForces[h] = F;
        for (int g = 0; g < groups.size(); ++g)
            if (groups.at(g).holeIndices.contains(j)) {
                if (F >= 0.0f && F >= result[g].second)
                    result[g].second = F;
                break;
            }
    }
    for (int h = 0; h < holes; ++h) {
        net->holeForceSums[h] += net->holeForces[h];
        net->holeForceCounts[h] += 1;
        if (net->holeForces[h] > net->holeMaxForces[h])
            net->holeMaxForces[h] = net->holeForces[h];
    }
    return result;
}

QVector<QPair<float, float>> kyProblemSet::computeNodeForces(int netIndex, float target)
{
    const ForceActionScope scope(this, NodeForces);
    const SolvesKept kept(*this);
    QVector<QPair<float, float>> result;
    kyCalcNet* net = nullptr;
    kyQuadraticProblem* P = nullptr;
    if (!readyForForces(*this, *m_model, netIndex, m_forceAction, net, P))
        return result;
    kyQuadraticProblem* P2 = findProblem(netIndex, 0, false, 0);
    if (!P2) {
        noteForceFailure(*this, forceSubject(netIndex, m_forceAction)
                                   + QStringLiteral(": the net has no two-dimensional contact problem"));
        return result;
    }
    const int e = m_model->solveSettings.solve3d ? P->extraCount : 0;
    const int k = P->cnum - e;
    std::vector<double> reactions;
    if (target == -1.0f) {
        std::fill(P->loads.begin(), P->loads.end(), 0.0);
        reactions = lastNodeReactions;
    } else {
        kyPairList extraPairs;
        std::vector<double> values;
        for (int j = 0; j < k; ++j) {
            extraPairs.emplace_back(P->pairs[j].second, P->pairs[j].first);
            values.push_back(-P->gaps[j] - target);
        }
        ExtraRowSolve how = sceneExtraRowSolve();
        if (!solveWithExtraRows(netIndex, extraPairs, values, reactions, how))
            return result;
        lastNodeReactions = reactions;
    }
    const QVector<int> L = net->getDofNodes(false);
    QVector<float> force(L.size(), 0.0f);
    const int base = P->cnum + e;
    for (int j = 0; j < k && j < int(P2->pairs.size()); ++j) {
        double r = size_t(base + j) < reactions.size() ? reactions[size_t(base + j)] : 0.0;
        r = std::max(0.0, r);
        for (int side : {P2->pairs[j].first, P2->pairs[j].second})
            if (side >= 0 && side < force.size())
                force[side] = float(r);
    }
    for (int i = 0; i < L.size(); ++i)
        result.append(qMakePair(float(m_model->complexNodes.at(L.at(i)).partIndex), force.at(i)));
    return result;
}

bool kyProblemSet::computePressure(int netIndex)
{
    const ForceActionScope scope(this, Pressure);
    const QVector<QPair<float, float>> forces = computeNodeForces(netIndex, 0.0f);
    kyCalcNet* net = m_model->netSet ? m_model->netSet->netByIndex(netIndex) : nullptr;
    if (!net || forces.isEmpty())
        return false;
    const QVector<int> L = net->getDofNodes(false);
    for (int i = 0; i < L.size() && i < forces.size(); ++i) {
        kyComplexNode& node = m_model->complexNodes[L.at(i)];
        const double area = node.netValues.value(netIndex);
        node.pressure = area > 0.0 ? float(double(forces.at(i).second) / area) : 0.0f;
    }
    return true;
}
