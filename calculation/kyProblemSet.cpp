/*
 * Keeps and owns the quadratic problems made for the nets of a contact model, and writes loads,
 * gaps and extra rows for them. The primal problem of a net has to be added first, because the
 * dual one is created from it and the relative one from both. applyGravity and loadInitialGaps
 * then fill problems that are already in the list and return false when one is absent or too
 * small. The methods that explain a refusal return text, and an empty string means that they found
 * no obstacle.
 */
#include "kyProblemSet.h"

#include "kyCalcAssembly.h"
#include "kyCalcNet.h"
#include "kyCalcNetSet.h"
#include "kyCalcStage.h"
#include "kyComplexNode.h"
#include "kyContactModel.h"
#include "kyPartRecord.h"
#include "kySolveWatch.h"
#include "kySubArea.h"

#include "common/kyProjectDescription.h"
#include "common/kySessionLog.h"
#include "solver/kyBackgroundTask.h"
#include "solver/kyBlockCholesky.h"
#include "solver/kyConstraintOperator.h"
#include "solver/kyDenseMatrix.h"
#include "solver/kyQuadraticProblem.h"
#include "solver/kyQuadraticProblemFreePart.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <memory>

kyProblemSet::kyProblemSet(kyContactModel* model)
    : m_model(model)
{
}

kyProblemSet::~kyProblemSet()
{
    // The cache writers read the flexibility blocks of the dual problems.
    waitForCacheFiles();
    // Relative problems borrow the flexibility blocks of their dual
    // problem: delete them first.
    for (kyQuadraticProblem*& p : m_problems)
        if (p->relativeKind == 1) {
            delete p;
            // Set to null so that the second loop does not delete it again; deleting a null
            // pointer does nothing.
            p = nullptr;
        }
    for (kyQuadraticProblem* p : m_problems)
        delete p;
    m_problems.clear();
    qDeleteAll(buttstrapParts);
    buttstrapParts.clear();
    m_tests.clear();
}

// Looks a problem up by its four-part key: dual 0 with kind 0 is the primal problem, dual 1 with
// kind 0 the dual one, and dual 0 with kind 1 the relative one. The first match in list order is
// returned, or null, and the set keeps ownership.
kyQuadraticProblem* kyProblemSet::findProblem(int net, int dual, bool threeD, int kind) const
{
    for (kyQuadraticProblem* p : m_problems)
        if (p->netIndex == net && p->dualFlag == dual && p->is3D == threeD && p->relativeKind == kind)
            return p;
    return nullptr;
}

// Collects the parts whose name contains "buttstrap" in exactly that lower case. A non-empty list
// marks the work as done, so repeated calls from addProblem add no duplicates; as long as no part
// matches, each call scans the names again.
void kyProblemSet::recordButtstrapParts()
{
    if (!buttstrapParts.isEmpty())
        return;
    const kyProjectDescription& d = m_model->assembly()->projectDescription();
    for (int i = 0; i < d.partCount; ++i) {
        const QString name = d.partName(i);
        if (name.contains(QLatin1String("buttstrap"))) {
            ButtstrapRecord* r = new ButtstrapRecord;
            r->partName = name;
            buttstrapParts.append(r);
        }
    }
}

// Appends without looking for a problem with the same key. Of two such problems findProblem
// returns the earlier, so a caller that wants just one has to look first.
kyQuadraticProblem* kyProblemSet::addProblem(int net, bool threeD, bool freePart)
{
    kyQuadraticProblem* p = nullptr;
    if (freePart) {
        auto* f = new kyQuadraticProblemFreePart;
        // The trace of the free part's moves lies beside the project's files
        // (no trace without a folder).
        if (!projectFolder().isEmpty())
            f->moveTraceFile = projectFolder() + QStringLiteral("/moveAsRigidBody.txt");
        p = f;
    } else {
        p = new kyQuadraticProblem;
    }
    p->netIndex = net;
    p->is3D = threeD;
    m_problems.append(p);
    recordButtstrapParts();
    return p;
}

kyQuadraticProblem* kyProblemSet::addDualProblem(int net, bool threeD,
                                                 const std::vector<kyDenseMatrix*>& flex, bool deferred)
{
    kyQuadraticProblem* P = findProblem(net, 0, threeD, 0);
    if (!P) {
        // Without a primal problem nobody takes over the matrices, so they are deleted here and
        // the caller must not touch them afterwards. Otherwise they are handed to
        // createDualProblem.
        for (kyDenseMatrix* m : flex)
            delete m;
        return nullptr;
    }
    kyQuadraticProblem* D = P->createDualProblem(flex, deferred);
    if (D)
        m_problems.append(D);
    return D;
}

// Both the primal and the dual problem of the same dimension must exist. Each successful call
// appends a new relative problem, so createRelativeProblem looks for an existing one before it
// calls this.
kyQuadraticProblem* kyProblemSet::addRelativeProblem(int net, bool threeD)
{
    kyQuadraticProblem* P = findProblem(net, 0, threeD, 0);
    kyQuadraticProblem* D = findProblem(net, 1, threeD, 0);
    if (!P || !D)
        return nullptr;
    kyQuadraticProblem* R = P->createRelativeProblem(D);
    if (R)
        m_problems.append(R);
    return R;
}

// Blocks until the cache writers have finished, then deletes them and empties the list, so a
// second call finds none of them. The factor files of each problem are waited for as well, which
// means that all entries of m_problems must still be alive here.
void kyProblemSet::waitForCacheFiles()
{
    for (kyBackgroundTask* t : m_cacheWriters) {
        t->wait();
        delete t;
    }
    m_cacheWriters.clear();
    for (kyQuadraticProblem* p : m_problems)
        p->waitForFactorFiles();
}

QString kyProblemSet::problemTypeName(int type)
{
    switch (type) {
    case kyPRIMAL: return QStringLiteral("kyPRIMAL");
    case kyDUAL: return QStringLiteral("kyDUAL");
    // A value outside the switch gives an empty string, here and in solverMethodName.
    default: return QString();
    }
}

QString kyProblemSet::solverMethodName(int method)
{
    switch (method) {
    case kyASM: return QStringLiteral("kyASM");
    case kyIPM: return QStringLiteral("kyIPM");
    case kyGPM: return QStringLiteral("kyGPM");
    case kyLM: return QStringLiteral("kyLM");
    default: return QString();
    }
}

// Clears solution, loads and status but leaves the gaps as they are. Only the first size entries
// are zeroed, clipped to the length of each vector, and a negative size counts as 0.
void kyProblemSet::resetSolutions()
{
    for (kyQuadraticProblem* p : m_problems) {
        const size_t n = static_cast<size_t>(std::max(p->size, 0));
        std::fill(p->solution.begin(), p->solution.begin() + std::min(n, p->solution.size()), 0.0);
        std::fill(p->loads.begin(), p->loads.begin() + std::min(n, p->loads.size()), 0.0);
        p->status = 0;
    }
}

// Writes the loads of the primal problem in the dimension the solve settings ask for: first the
// forces applied at the nodes, then the net's gravity forces if the stage includes its load. False
// means that the net or problem is absent, the room is too small or gravityForces failed.
bool kyProblemSet::applyGravity(int netIndex)
{
    kyCalcNet* net = m_model->netSet ? m_model->netSet->netByIndex(netIndex) : nullptr;
    kyQuadraticProblem* P = findProblem(netIndex, 0, m_model->solveSettings.solve3d, 0);
    if (!net || !P) {
        sessionLog.writeLine(QStringLiteral("Loads of net %1: no %2 primal problem")
                                 .arg(netIndex)
                                 .arg(m_model->solveSettings.solve3d ? QStringLiteral("3D") : QStringLiteral("2D")));
        return false;
    }
    // The nodes are read in place: a copy of every node record costs more
    // than the loads themselves.
    const QVector<kyComplexNode>& all = m_model->complexNodes;
    const QVector<int> calc = net->calcNodeIndices();
    const bool threeD = m_model->solveSettings.solve3d;
    // The room is counted before anything is written, so a refusal leaves the loads untouched. Two
    // three-dimensional nodes and one other node need 3 + 3 + 1 = 7 entries in a 3D solve and 3 in
    // a 2D one.
    size_t need = 0;
    for (int n : calc)
        need += (all.at(n).is3D && threeD) ? 3 : 1;
    if (P->loads.size() < need) {
        sessionLog.writeLine(QStringLiteral("Loads of net %1: the problem has room for %2 of %3 entries")
                                 .arg(netIndex)
                                 .arg(P->loads.size())
                                 .arg(need));
        return false;
    }
    // b follows the order of calc, and its step per node must match the count above, or the loads
    // of all later nodes would shift to the wrong entries.
    size_t b = 0;
    for (int k : calc) {
        const kyComplexNode& c = all.at(k);
        const kyV3d& G = c.appliedForce;
        const kyV3d& n = c.normal;
        if (c.is3D && threeD) {
            // The force is split along the normal, the tangent and this second tangent. Swapping
            // the operands of the cross product would turn the sign of the third entry.
            const kyV3d t2 = n.cross(c.tangent);
            P->loads[b] = double(10.0f * G.dot(n));
            P->loads[b + 1] = double(10.0f * G.dot(c.tangent));
            P->loads[b + 2] = double(10.0f * G.dot(t2));
            b += 3;
        } else {
            P->loads[b] = double(10.0f * G.dot(n));
            b += 1;
        }
    }
    kyCalcStage stage;
    // This has to follow the loop, which assigns the loads instead of adding to them. A
    // gravityForces result of 0 counts as success; with no readable stage, or with its load
    // switched off, the applied forces alone are the complete loads.
    if (m_model->assembly()->calcStage(stage) && stage.loadIncluded)
        return net->gravityForces(P, 1.0f) == 0;
    return true;
}

// Gives the reason why the stage's external load cannot be applied. The string is empty when there
// is no stage, its load is off, the net is absent or no node lacks gravity values. The number from
// firstNodeWithoutGravity is used as a position in complexNodes, with a negative one meaning no
// such node.
QString kyProblemSet::gravityRefusal(int netIndex) const
{
    kyCalcStage stage;
    if (!m_model->assembly() || !m_model->assembly()->calcStage(stage) || !stage.loadIncluded)
        return QString();
    const kyCalcNet* net = m_model->netSet ? m_model->netSet->netByIndex(netIndex) : nullptr;
    const int missing = net ? net->firstNodeWithoutGravity() : -1;
    if (missing < 0)
        return QString();
    const kyComplexNode& c = m_model->complexNodes.at(missing);
    const kyPartRecord* part =
        c.partIndex >= 0 && c.partIndex < m_model->partRecords.size() ? m_model->partRecords.at(c.partIndex) : nullptr;
    const bool threeD = m_model->solveSettings.solve3d;
    // The two-dimensional values do not count in the three-dimensional
    // solve, nor the other way round: the words say which are missing.
    return QStringLiteral("the external load of stage \"%1\" is switched on, but the net has no %2 gravity values "
                          "for node %3 of part %4%5, so that load cannot be applied: load them (Tools > Load "
                          "gravity) or switch the load off (Operations tab)")
        .arg(stage.name, threeD ? QStringLiteral("three-dimensional") : QStringLiteral("two-dimensional"))
        .arg(c.nodeId)
        .arg(c.partIndex)
        .arg(part ? QStringLiteral(" (%1)").arg(part->name()) : QString());
}

// Copies the initial gaps of the net's constraints into its primal problems with the sign turned:
// an initial gap of 0.5 is stored as -0.5. The 2D problem is required whatever the solve settings
// say, while the 3D one is updated only if it exists.
bool kyProblemSet::loadInitialGaps(int netIndex)
{
    kyCalcNet* net = m_model->netSet ? m_model->netSet->netByIndex(netIndex) : nullptr;
    kyQuadraticProblem* P = findProblem(netIndex, 0, false, 0);
    if (!net || !P) {
        sessionLog.writeLine(QStringLiteral("Gaps of net %1: no 2D primal problem").arg(netIndex));
        return false;
    }
    const QVector<NetConstraint> list = netConstraints(netIndex);
    // The constraint list sets how many gaps are written, so a vector that is too short is refused
    // before the first write.
    if (P->gaps.size() < static_cast<size_t>(list.size())) {
        sessionLog.writeLine(QStringLiteral("Gaps of net %1: the problem has room for %2 of %3 gaps")
                                 .arg(netIndex)
                                 .arg(P->gaps.size())
                                 .arg(list.size()));
        return false;
    }
    for (int c = 0; c < list.size(); ++c)
        P->gaps[c] = -double(list.at(c).initialGap);
    // The three-dimensional problem's normal rows are the same constraints
    // in the same order (its tangential rows follow them): a computation
    // that reads that problem reads the gaps in force now, not those a
    // solve copied.
    if (kyQuadraticProblem* P3 = findProblem(netIndex, 0, true, 0))
        for (int c = 0; c < list.size() && c < P3->cnum && size_t(c) < P3->gaps.size(); ++c)
            P3->gaps[size_t(c)] = -double(list.at(c).initialGap);
    return true;
}

// Extends the dual problem's rows by e more, which point at the last e indices below cnum. With
// cnum 10, ten pairs and e 2, rows 10 and 11 become (8, -1) and (9, -1), and the gaps are resized
// to 12 entries, new ones being 0. D itself is not changed.
void kyProblemSet::dualRows3D(const kyQuadraticProblem& D, int e, std::vector<std::pair<int, int>>& pairs,
                              std::vector<double>& gaps)
{
    const size_t m = std::min<size_t>(D.pairs.size(), size_t(std::max(D.cnum, 0)));
    pairs.assign(D.pairs.begin(), D.pairs.begin() + m);
    for (int k = 0; k < e; ++k)
        pairs.push_back(kyConstraintPair(D.cnum - e + k, -1));
    gaps = D.gaps;
    gaps.resize(size_t(std::max(D.cnum + e, 0)), 0.0);
}

std::vector<std::pair<int, int>> kyProblemSet::relativeRows3D(const kyQuadraticProblem& P, int e)
{
    // buildRelativeConstraintMap reads the pairs as one flat list: first, second, first, second.
    // Its result has one entry per number in that list, so twice as many as there are pairs.
    std::vector<int> flat;
    flat.reserve(2 * P.pairs.size());
    for (const kyConstraintPair& p : P.pairs) {
        flat.push_back(p.first);
        flat.push_back(p.second);
    }
    std::vector<std::pair<int, int>> map;
    buildRelativeConstraintMap(P.cnum, e, flat, map);
    return map;
}

// Finds or makes the relative problem and lets the primal one build its matrix, with the tests
// placed before the build. why may be null; otherwise it is cleared first, so no reason from an
// earlier call survives.
bool kyProblemSet::createRelativeProblem(int net, bool threeD, QString* why)
{
    auto refuse = [why](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (why)
        why->clear();
    kyQuadraticProblem* P = findProblem(net, 0, threeD, 0);
    kyQuadraticProblem* D = findProblem(net, 1, threeD, 0);
    kyQuadraticProblem* R = findProblem(net, 0, threeD, 1);
    if (!P)
        return refuse(threeD ? QStringLiteral("the project has no three-dimensional stiffness data")
                             : QStringLiteral("the net has no primal problem"));
    // What this attempt gave, not an earlier one.
    P->relativeBuildResult = 0;
    if (!D)
        return refuse(QStringLiteral("the net has no dual problem, from which the relative problem is built"));
    // A relative problem added here stays in the set even when a later step refuses, and the next
    // attempt uses it again.
    if (!R)
        R = addRelativeProblem(net, threeD);
    if (!R)
        return refuse(QStringLiteral("the relative problem cannot be made"));
    // Dependent rows would make the dual operator singular, so they are looked for before the
    // build starts and can be explained by node and part.
    const QString dependent = dualFormulationRefusal(net, threeD, true);
    if (!dependent.isEmpty())
        return refuse(dependent);
    // Once the user agreed, the build runs with a Stop (the progress
    // window of a run opens when it lasts; none in a batch run).
    std::unique_ptr<kySolveWatch> watch;
    // The watch is created inside this callback but held by the pointer outside it, so it lasts
    // through the build and ends when the function returns. The callback holds a reference to that
    // pointer and must not be called after the return.
    const auto started = [&watch, net, threeD] {
        watch.reset(new kySolveWatch(QStringLiteral("Relative problem"), false));
        watch->setText(QStringLiteral("Building the %1relative problem of net %2").arg(threeD ? "3D " : "").arg(net));
        watch->setStopWords(QStringLiteral("Stop ends the build, and nothing of it is kept"));
        watch->openWithFigures();
    };
    if (P->buildRelativeMatrix(R, D, started)) {
        ++relativeBuilds;
        return true;
    }
    // A declined question leaves the reason empty.
    if (P->relativeBuildResult == kyFactorStopped)
        return refuse(QStringLiteral("the build of the relative problem was stopped"));
    if (P->relativeBuildResult == 108)
        return refuse(QStringLiteral("the relative rigidity matrix is not positive definite"));
    if (P->relativeBuildResult != 0)
        return refuse(QStringLiteral("the dual operator of the net cannot be built or inverted"));
    return false;
}

// Puts into words why the dual formulation does not work for this net, or returns an empty string
// when no row depends on others. firstDependentPair supplies the first dependent row, the earlier
// row it pairs with if there is one, and the number of dependent rows. The flag relative changes
// only the wording.
QString kyProblemSet::dualFormulationRefusal(int net, bool threeD, bool relative) const
{
    const kyQuadraticProblem* P = findProblem(net, 0, threeD, 0);
    if (!P || P->cnum <= 0)
        return QString();
    int earlier = -1, dependent = 0;
    const int row = firstDependentPair(P->size, P->cnum, P->pairs, &earlier, &dependent);
    if (row < 0)
        return QString();
    const kyCalcNet* calcNet = m_model->netSet ? m_model->netSet->netByIndex(net) : nullptr;
    // L leads from the number of an unknown to a position in complexNodes. Without a net it is
    // empty, so node returns an empty string and the wording without a node is chosen.
    const QVector<int> L = calcNet ? calcNet->getDofNodes(threeD) : QVector<int>();
    auto partName = [this](int part) {
        const kyPartRecord* r = part >= 0 && part < m_model->partRecords.size() ? m_model->partRecords.at(part)
                                                                                 : nullptr;
        return r ? r->name() : QStringLiteral("part %1").arg(part);
    };
    // "node 1001 of Plate1" for an unknown of the primal problem.
    auto node = [&](int u) -> QString {
        if (u < 0 || u >= L.size() || L.at(u) < 0 || L.at(u) >= m_model->complexNodes.size())
            return QString();
        const kyComplexNode& c = m_model->complexNodes.at(L.at(u));
        return QStringLiteral("node %1 of %2").arg(c.nodeId).arg(partName(c.partIndex));
    };
    // Sorting a copy names the parts in index order and leaves the model's own list as it is.
    QVector<int> fixed = m_model->fixedParts;
    std::sort(fixed.begin(), fixed.end());
    QStringList held;
    for (int part : fixed)
        held.append(partName(part));
    QString heldText;
    // One part reads "the held part A", three read "the held parts A, B and C"; with none the text
    // stays empty, which also steers the choice of wording below.
    if (held.size() == 1)
        heldText = QStringLiteral("the held part ") + held.first();
    else if (held.size() > 1)
        heldText = QStringLiteral("the held parts ") + QStringList(held.mid(0, held.size() - 1)).join(QStringLiteral(", "))
                   + QStringLiteral(" and ") + held.last();
    const kyConstraintPair pr = P->pairs[size_t(row)];
    // A row with one negative side bounds a single unknown: (12, -1) and (-1, 12) both give 12. A
    // row between two unknowns, such as (3, 7), gives -1 and so cannot take the wording about one
    // node held from both sides.
    const int unknown = pr.first >= 0 && pr.second < 0 ? pr.first : pr.second >= 0 && pr.first < 0 ? pr.second : -1;
    QString cause;
    if (earlier >= 0 && unknown >= 0 && !heldText.isEmpty() && !node(unknown).isEmpty())
        cause = QStringLiteral("%1 %2 %3 from both sides: its rows %4 and %5 bound its one unknown from opposite "
                               "sides")
                    .arg(heldText, held.size() == 1 ? QStringLiteral("holds") : QStringLiteral("hold"), node(unknown))
                    .arg(earlier)
                    .arg(row);
    else if (earlier >= 0)
        cause = QStringLiteral("its rows %1 and %2 bound the same unknowns").arg(earlier).arg(row);
    else
        cause = QStringLiteral("its row %1 closes a chain of rows with the rows before it%2")
                    .arg(row)
                    .arg(heldText.isEmpty() ? QString() : QStringLiteral(" through ") + heldText);
    if (dependent > 1)
        cause += QStringLiteral(" (in all, %1 of the net's %2 rows depend on other rows)").arg(dependent).arg(P->cnum);
    // Rows that only repeat or reverse each other are boxes, which the
    // gradient projection takes as well; a chain only the active set.
    kyPairList distinct;
    {
        QSet<QPair<int, int>> seen;
        for (int k = 0; k < P->cnum; ++k) {
            const kyConstraintPair q = P->pairs[size_t(k)];
            // The key ignores the order within a pair: (4, -1) and (-1, 4) both become (-1, 4),
            // and only the first of them goes into distinct.
            const QPair<int, int> key(std::min(q.first, q.second), std::max(q.first, q.second));
            if (!seen.contains(key)) {
                seen.insert(key);
                distinct.push_back(q);
            }
        }
    }
    // The test is repeated on the distinct rows. If they are independent, repeats and reversals
    // were the whole cause and the text offers both methods; otherwise a chain remains and it
    // names the active set alone.
    const bool boxesOnly = firstDependentPair(P->size, int(distinct.size()), distinct) < 0;
    return cause
           + QStringLiteral(", so the forces of such rows cannot be told apart and the dual problem's operator%1 is "
                            "singular. \"Solve primal problem\" (Tools > Customize > Solver) with the %2 solves this "
                            "net")
                 .arg(relative ? QStringLiteral(", from which the relative problem is built,") : QString(),
                      boxesOnly ? QStringLiteral("active set or gradient projection method")
                                : QStringLiteral("active set method"));
}

// Maps each of the first m rows to itself as (i, -1), and each of the next e rows to (-1, r) when
// its pair is that of row r reversed. With m 3, e 1 and the pairs (0, 5), (1, 6), (2, 7), (6, 1),
// row 3 becomes (-1, 1). The map has one entry per number in pairs, here 8, and entries 4 to 7
// stay (0, 0), as does an extra row without a match.
void kyProblemSet::buildRelativeConstraintMap(int m, int e, const std::vector<int>& pairs,
                                              std::vector<std::pair<int, int>>& map)
{
    map.assign(pairs.size(), std::pair<int, int>(0, 0));
    const int pairCount = static_cast<int>(pairs.size() / 2);
    // The first primary constraint of each (first, second) pair.
    QHash<quint64, int> primary;
    // Going through quint32 keeps the sign bits of a negative second value out of the upper half,
    // so -1 gets a key of its own and (a, b) differs from (b, a) unless both are equal.
    auto key = [](int a, int b) { return (quint64(quint32(a)) << 32) | quint32(b); };
    for (int r = 0; r < m && r < pairCount; ++r) {
        const quint64 k = key(pairs[2 * r], pairs[2 * r + 1]);
        if (!primary.contains(k))
            primary.insert(k, r);
    }
    for (int k = m; k < m + e && k < pairCount && k < static_cast<int>(map.size()); ++k) {
        // The two sides are swapped for the lookup, because the keys were stored in the order of
        // the primary rows.
        const auto it = primary.constFind(key(pairs[2 * k + 1], pairs[2 * k]));
        if (it != primary.constEnd())
            map[k] = std::pair<int, int>(-1, it.value());
    }
    for (int i = 0; i < m && i < static_cast<int>(map.size()); ++i)
        map[i] = std::pair<int, int>(i, -1);
}
