// The free-part loop: checks, choice of three supports per motion group, the
// passes of move, tie, reduced solve and support test, and the exchange of a
// support that ends open or pulled.

#include "kyQuadraticProblemFreePart.h"

#include "kyActiveSetLoop.h"
#include "kyDenseMatrix.h"
#include "kySolutionCheck.h"

#include "common/kySessionLog.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace {

float squaredDistance(const kyV3d& a, const kyV3d& b)
{
    return (a - b).squaredLength();
}

// What the merged active-set loop met when it ended with result code r != 0
// (failed: the constraint of the problem that could not be satisfied).
QString loopFailure(int r, int failed)
{
    if (r == 1)
        return QStringLiteral("the iteration limit of 100000 constraint selections was reached");
    if (r == 2)
        return QStringLiteral("the iteration stalled (the objective stopped rising over three selections)");
    return QStringLiteral("constraint %1 cannot be satisfied").arg(failed);
}

} // namespace

void kyQuadraticProblemFreePart::setFailure(int result, const QString& message)
{
    freePartResult = result;
    freePartMessage = message;
    status = kyStatusFailed;
}

void kyQuadraticProblemFreePart::groupSpread(const kyMotionGroup& group, double& smallest,
                                             double& largest) const
{
    smallest = 2147483647.0;
    largest = 0.0;
    std::vector<kyV3d> points;
    for (int i = 0; i < cnum; ++i)
        if (inGroup(i, group) && joinsParts(i))
            points.push_back(nodeOfVariable(freeSide(i)).position);
    for (size_t a = 0; a < points.size(); ++a)
        for (size_t b = a + 1; b < points.size(); ++b) {
            const double d = squaredDistance(points[a], points[b]);
            largest = std::max(largest, d);
            smallest = std::min(smallest, d);
        }
}

bool kyQuadraticProblemFreePart::offCommonLine(const kyV3d& P1, const kyV3d& P2, const kyV3d& Pl)
{
    const float d1 = squaredDistance(P1, Pl);
    const float d2 = squaredDistance(P2, Pl);
    const float kappa = (P2 - Pl).dot(P1 - Pl) / std::sqrt(d2 * d1);
    return std::fabs(kappa) <= cosineLimit;
}

std::vector<int> kyQuadraticProblemFreePart::spreadSupports(const kyMotionGroup& group, QString* why) const
{
    std::vector<int> candidates;
    for (int l = 0; l < cnum; ++l)
        if (inGroup(l, group) && joinsParts(l))
            candidates.push_back(l);
    const size_t count = candidates.size();
    const QString between = QStringLiteral("the parts marked \"Free\" and \"Rigid\"");
    if (count < 3) {
        if (why)
            *why = QStringLiteral("three supports between %1 are needed, and %2 contact %3 them")
                       .arg(between)
                       .arg(count == 0 ? QStringLiteral("no") : QString::number(count))
                       .arg(count == 1 ? QStringLiteral("pair joins") : QStringLiteral("pairs join"));
        return {};
    }
    std::vector<kyV3d> at(count);
    for (size_t k = 0; k < count; ++k)
        at[k] = nodeOfVariable(freeSide(candidates[k])).position;
    auto apart = [&](size_t a, size_t b) { return squaredDistance(at[a], at[b]) >= spacingFloor; };
    // Twice the area of the triangle, squared: the larger, the more spread.
    auto spread = [&](size_t a, size_t b, size_t c) { return double((at[b] - at[a]).cross(at[c] - at[a]).squaredLength()); };
    // Admissible as three supports in this order: apart, and the third off
    // the line through the first two by the test of the choice above.
    auto admissible = [&](size_t a, size_t b, size_t c) {
        return apart(a, b) && apart(a, c) && apart(b, c) && offCommonLine(at[a], at[b], at[c]);
    };
    auto farthestFrom = [&](size_t a) {
        size_t best = a;
        float far = -1.0f;
        for (size_t k = 0; k < count; ++k) {
            const float d = squaredDistance(at[a], at[k]);
            if (d > far) {
                far = d;
                best = k;
            }
        }
        return best;
    };
    // The two farthest apart (nearly) and the third that spans the largest
    // triangle with them.
    const size_t b = farthestFrom(0);
    const size_t a = farthestFrom(b);
    if (!apart(a, b)) {
        if (why)
            *why = QStringLiteral("no three supports between %1 are spread apart: their %2 contact pairs lie at one "
                                  "point")
                       .arg(between)
                       .arg(count);
        return {};
    }
    std::vector<size_t> best;
    double bestSpread = -1.0;
    for (size_t c = 0; c < count; ++c)
        if (admissible(a, b, c) && spread(a, b, c) > bestSpread) {
            bestSpread = spread(a, b, c);
            best = {a, b, c};
        }
    // Otherwise every point off that line is near an end of it: the
    // triangle is sought at every corner. From the corner c the directions
    // to the others, seen as lines: a first one, the one at the widest angle
    // to it, and the one at the widest angle to that; two of them at an angle
    // the test admits give a triangle.
    if (best.empty()) {
        for (size_t c = 0; c < count; ++c) {
            auto widest = [&](size_t from) {
                size_t pick = count;
                float lowest = 2.0f;
                for (size_t k = 0; k < count; ++k) {
                    if (k == c || k == from || !apart(c, k))
                        continue;
                    const kyV3d u = at[from] - at[c], v = at[k] - at[c];
                    const float cosine = std::fabs(u.dot(v)) / std::sqrt(u.squaredLength() * v.squaredLength());
                    if (cosine < lowest) {
                        lowest = cosine;
                        pick = k;
                    }
                }
                return pick;
            };
            size_t first = count;
            for (size_t k = 0; k < count && first == count; ++k)
                if (k != c && apart(c, k))
                    first = k;
            if (first == count)
                continue;
            size_t p = widest(first), q = first;
            if (p != count && !admissible(q, p, c)) {
                q = widest(p);
                std::swap(p, q);
            }
            if (p != count && q != count && admissible(q, p, c) && spread(q, p, c) > bestSpread) {
                bestSpread = spread(q, p, c);
                best = {q, p, c};
            }
        }
    }
    if (best.empty()) {
        if (why)
            *why = QStringLiteral("no three supports between %1 are off a common line: their %2 contact pairs lie "
                                  "along one line (no three of them form a triangle with an angle between 26 and 154 "
                                  "degrees)")
                       .arg(between)
                       .arg(count);
        return {};
    }
    return {candidates[best[0]], candidates[best[1]], candidates[best[2]]};
}

bool kyQuadraticProblemFreePart::chooseSupports(std::vector<int>& supports, std::vector<int>& slotList)
{
    supportChoice.clear();
    slotList.clear();
    // Constraints of every variable, in constraint order.
    std::vector<std::vector<int>> ofVariable(size_t(std::max(size, 0)));
    for (int i = 0; i < cnum; ++i) {
        const int R = rigidSide(i), F = freeSide(i);
        if (R >= 0 && R < size)
            ofVariable[size_t(R)].push_back(i);
        if (F >= 0 && F < size && F != R)
            ofVariable[size_t(F)].push_back(i);
    }
    for (size_t gi = 0; gi < motionGroups.size(); ++gi) {
        const kyMotionGroup& G = motionGroups[gi];
        double dmin = 0.0, dmax = 0.0;
        groupSpread(G, dmin, dmax);
        const double tau = dmin + 0.01 * (dmax - dmin) - spacingOffset;
        int c = 0;
        auto isSupport = [&supports](int l) { return std::find(supports.begin(), supports.end(), l) != supports.end(); };
        auto admissible = [&](int l) {
            if (c == 0)
                return true;
            const kyV3d Pl = nodeOfVariable(freeSide(l)).position;
            const kyV3d P1 = nodeOfVariable(freeSide(supports[3 * gi])).position;
            const float d1 = squaredDistance(P1, Pl);
            if (c == 1)
                return !(tau > d1);
            const kyV3d P2 = nodeOfVariable(freeSide(supports[3 * gi + 1])).position;
            const float d2 = squaredDistance(P2, Pl);
            return d1 >= tau && d2 >= tau && offCommonLine(P1, P2, Pl);
        };
        auto add = [&](int l) {
            supports.push_back(l);
            supportPairs.push_back({rigidSide(l), freeSide(l)});
            slotList.push_back(3 * int(gi) + c);
            reducedSize -= 1;
            ++c;
        };
        // First pass: constraints at loaded variables.
        for (int j = 0; j < cnum && j < size && c < 3; ++j) {
            if (loads[size_t(j)] == 0.0)
                continue;
            int l = -1;
            for (int cand : ofVariable[size_t(j)])
                if (inGroup(cand, G)) {
                    l = cand;
                    break;
                }
            if (l < 0 || !joinsParts(l))
                continue;
            if (admissible(l) && !isSupport(l))
                add(l);
        }
        // Second pass: the constraints of the group in order.
        int q = 0;
        while (c < 3) {
            int l = q;
            while (l < cnum && !(inGroup(l, G) && joinsParts(l) && !isSupport(l)))
                ++l;
            if (l >= cnum)
                break;
            if (admissible(l))
                add(l);
            else
                q = l + 1;
        }
        if (c == 3)
            continue;
        // The spacing rule refuses one of every three points that are its
        // only candidates, and a second support close to the first leaves
        // every third on a common line with them: the group's supports are
        // chosen afresh, spread as widely as the group allows.
        for (; c > 0; --c) {
            supports.pop_back();
            supportPairs.pop_back();
            slotList.pop_back();
            reducedSize += 1;
        }
        QString why;
        const std::vector<int> spreadOnes = spreadSupports(G, &why);
        if (spreadOnes.empty()) {
            supportChoice = why;
            return false;
        }
        for (int l : spreadOnes)
            add(l);
        sessionLog.writeLine(QStringLiteral("Free part: the supports of motion group %1 are the contact pairs %2, %3 "
                                            "and %4, spread apart and off a common line (the first choice found no "
                                            "three)")
                                 .arg(gi)
                                 .arg(spreadOnes[0])
                                 .arg(spreadOnes[1])
                                 .arg(spreadOnes[2]));
    }
    return true;
}

int kyQuadraticProblemFreePart::exchangeSupport(std::vector<int>& slotList, std::vector<int>& supports,
                                                double forceLimit)
{
    // Displacements of the reduced solve and the forces K d + f with the
    // blocks as they came (a free variable's rigid move adds nothing to them).
    std::vector<double> d(size_t(size), 0.0);
    for (int v = 0; v < size; ++v) {
        const int r = reducedIndex(v);
        if (r >= 0 && r < static_cast<int>(solution.size()))
            d[size_t(v)] = solution[size_t(r)];
    }
    auto forceAt = [&](int v) {
        const int b = blockOf(v);
        if (b < 0 || !m_saved[size_t(b)])
            return 0.0;
        const int64_t o = m_blockOffsets[size_t(b)], s = blockSizes[size_t(b)];
        const double* row = &m_saved[size_t(b)]->data[size_t((v - o) * s)];
        double sum = loads[size_t(v)];
        for (int64_t c = 0; c < s; ++c)
            sum += row[c] * d[size_t(o + c)];
        return sum;
    };
    double H = forceLimit;
    int g = -1;
    bool passed = true;
    supportForces.assign(supports.size(), 0.0);
    for (size_t k = 0; k < supports.size(); ++k) {
        const int Rk = supportPairs[size_t(slotList[k])][0];
        double s = 0.0;
        const std::vector<int>* layers =
            m_scene && Rk >= 0 && Rk < static_cast<int>(m_scene->layerVariables.size()) ? &m_scene->layerVariables[size_t(Rk)] : nullptr;
        if (layers && !layers->empty()) {
            for (int v : *layers)
                if (v >= 0 && v < size && blockOf(v) != freeBlock)
                    s += forceAt(v);
        } else {
            s = forceAt(Rk);
        }
        supportForces[k] = s;
        if (std::fabs(shiftedGaps[size_t(supports[k])]) > supportGapTolerance || s < H) {
            g = int(k);
            H = s;
            passed = false;
        }
    }
    if (passed)
        return 1;
    const int Y = g / 3, z = g % 3;
    const int o1 = 3 * Y + (z == 0 ? 1 : 0);
    const int o2 = 3 * Y + (z != 2 ? 2 : 1);
    const kyV3d A = nodeOfVariable(freeSide(supports[size_t(o1)])).position;
    const kyV3d B = nodeOfVariable(freeSide(supports[size_t(o2)])).position;
    const kyMotionGroup& G = motionGroups[size_t(Y)];
    for (int l = 0; l < cnum; ++l) {
        if (std::find(supports.begin(), supports.end(), l) != supports.end())
            continue;
        const int R = rigidSide(l), F = freeSide(l);
        if (R == -1 || F == -1 || blockOf(R) != rigidBlock || blockOf(F) != freeBlock)
            continue;
        if (!G.contains(nodeOfVariable(R).subAreaId) || !G.contains(nodeOfVariable(F).subAreaId))
            continue;
        const int R2 = m_firstVariable[size_t(R)], F2 = m_firstVariable[size_t(F)];
        const kyV3d C = nodeOfVariable(F).position;
        const float ab = squaredDistance(B, A), ac = squaredDistance(C, A);
        if (!(ab >= spacingFloor) || !(ac >= spacingFloor))
            continue;
        if (!(std::fabs((B - A).dot(C - A)) / std::sqrt(ab * ac) <= cosineLimit))
            continue;
        bool used = false;
        for (const std::array<int, 2>& p : supportPairs)
            used = used || (p[0] == R2 && p[1] == F2);
        if (used)
            continue;
        supportPairs.push_back({R2, F2});
        slotList[size_t(g)] = static_cast<int>(supportPairs.size()) - 1;
        supports[size_t(g)] = l;
        return 0;
    }
    return -1;
}

std::vector<double> kyQuadraticProblemFreePart::passDisplacements() const
{
    bool freeIsSecond = true;
    for (int i = 0; i < cnum; ++i)
        if (joinsParts(i)) {
            freeIsSecond = !(sideFlags.size() > size_t(i) && sideFlags[size_t(i)]);
            break;
        }
    std::vector<double> x(size_t(size), 0.0);
    for (int v = 0; v < size; ++v) {
        const int r = reducedIndex(v);
        const double move = size_t(v) < variableMove.size() ? variableMove[size_t(v)] : 0.0;
        x[size_t(v)] = (r >= 0 && r < static_cast<int>(solution.size()) ? solution[size_t(r)] : 0.0)
                       + (freeIsSecond ? move : -move);
    }
    return x;
}

double kyQuadraticProblemFreePart::forceScale(const std::vector<double>& reducedValues) const
{
    // The displacements the pass gives, as expandSolution makes them.
    const std::vector<double> x = passDisplacements();
    double scale = 0.0;
    for (int v = 0; v < size; ++v)
        scale = std::max(scale, std::fabs(loads[size_t(v)]));
    for (double u : supportForces)
        scale = std::max(scale, std::fabs(u));
    for (double u : reducedValues)
        scale = std::max(scale, std::fabs(u));
    for (size_t b = 0; b < m_saved.size(); ++b) {
        if (!m_saved[b])
            continue;
        const int64_t o = m_blockOffsets[b], n = blockSizes[b];
        for (int64_t a = 0; a < n; ++a) {
            const double* row = &m_saved[b]->data[size_t(a * n)];
            double sum = 0.0;
            for (int64_t c = 0; c < n; ++c)
                sum += std::fabs(row[c] * x[size_t(o + c)]);
            scale = std::max(scale, sum);
        }
    }
    return scale;
}

void kyQuadraticProblemFreePart::expandMultipliers(const std::vector<int>& supports,
                                                   const std::vector<int>& reducedActive,
                                                   const std::vector<double>& reducedValues)
{
    forces.assign(size_t(cnum), 0.0);
    std::vector<int> act;
    std::vector<double> val;
    for (size_t k = 0; k < reducedActive.size() && k < reducedValues.size(); ++k) {
        const int r = reducedActive[k];
        if (r < 0 || r >= static_cast<int>(m_reducedConstraintOf.size()))
            continue;
        const int i = m_reducedConstraintOf[size_t(r)];
        act.push_back(i);
        val.push_back(reducedValues[k]);
        forces[size_t(i)] = reducedValues[k];
    }
    for (size_t k = 0; k < supports.size() && k < supportForces.size(); ++k) {
        act.push_back(supports[k]);
        val.push_back(supportForces[k]);
        forces[size_t(supports[k])] = supportForces[k];
    }
    activeSet = act;
    activeValues = val;
}

void kyQuadraticProblemFreePart::solveWithFreeParts(int net, const kyFreePartSceneData& scene)
{
    (void)net; // the scene data is the net's own
    m_scene = &scene;
    freePartResult = FreePartSolved;
    freePartMessage.clear();
    passes = 0;
    lastSupports.clear();
    supportForces.clear();
    traceFailed = false;
    if (!scene.open) {
        setFailure(FreePartNoScene, QStringLiteral("no scene is open"));
        return;
    }
    // Checks before anything is changed.
    int freeCount = 0, rigidCount = 0;
    for (const kyMotionGroup& g : scene.partGroups) {
        freeCount += g.motion == QLatin1String("Free");
        rigidCount += g.motion == QLatin1String("Rigid");
    }
    // The merged layout ties one free block to the rigid block before it.
    if (freeCount != 1 || rigidCount != 1) {
        setFailure(FreePartNoRigidPart,
                   rigidCount == 0 ? QStringLiteral("the part marked \"Free\" has no part marked \"Rigid\" to rest on")
                                   : QStringLiteral("the project needs one part marked \"Free\" and exactly one "
                                                    "marked \"Rigid\" (it has %1 and %2)")
                                         .arg(freeCount)
                                         .arg(rigidCount));
        return;
    }
    if (freeBlock < 1 || rigidBlock != freeBlock - 1 || freeBlock >= static_cast<int>(blocks.size())
        || static_cast<int>(blockVariables.size()) != static_cast<int>(blocks.size())) {
        setFailure(FreePartLayout, QStringLiteral("the stiffness block of the part marked \"Rigid\" must come "
                                                  "directly before the block of the part marked \"Free\""));
        return;
    }
    if (cnum > size) {
        setFailure(FreePartTooManyConstraints,
                   QStringLiteral("the problem has more constraints (%1) than variables (%2)").arg(cnum).arg(size));
        return;
    }
    if (static_cast<int>(scene.variables.size()) != size || static_cast<int>(gaps.size()) < cnum
        || static_cast<int>(loads.size()) < size) {
        setFailure(FreePartCheckFailed, QStringLiteral("the nodes, loads or gaps do not fit the problem"));
        return;
    }
    std::map<std::tuple<int, int, int>, int> first;
    m_firstVariable.assign(size_t(size), -1);
    for (int v = 0; v < size; ++v) {
        const kyFreePartSceneData::Node& nd = scene.variables[size_t(v)];
        m_firstVariable[size_t(v)] = first.emplace(std::make_tuple(nd.nodeId, nd.partIndex, nd.subAreaId), v).first->second;
    }

    shiftedGaps.assign(gaps.begin(), gaps.begin() + cnum);
    std::vector<int> supports, slotList;
    supportPairs.clear();
    resetBlockLists();
    buildMotionGroups();
    markSupportSides();
    if (!chooseSupports(supports, slotList)) {
        supportPairs.clear();
        reducedSize = size;
        setFailure(FreePartTooFewSupports, supportChoice);
        return;
    }

    m_saved.clear();
    for (kyDenseMatrix* b : blocks)
        m_saved.push_back(new kyDenseMatrix(*b));
    int result = FreePartSolved;
    QString message;
    const int S = static_cast<int>(supports.size());
    std::vector<int> reducedActive;
    std::vector<double> reducedValues;
    double forceLimit = supportForceLimit;
    bool forcesMeasured = false;
    for (passes = 0;;) {
        moveAsRigidBody(supports);
        restoreBlocks(m_saved);
        resetBlockLists();
        tieSupports(m_saved, slotList);
        const int factor = buildReducedProblem(slotList);
        const int n2 = reducedSize, m2 = reducedConstraintCount;
        solution.assign(size_t(n2), 0.0);
        activeSet.assign(size_t(std::max(n2, m2)) + 1, 0);
        activeValues.assign(size_t(std::max(n2, m2)) + 1, 0.0);
        int q = 0;
        int loop = -1;
        int failed = -1;
        if (factor == 0)
            loop = activeSetLoopMerged(n2, m2, reducedPairs, reducedRhs.data(), reducedLoads.data(), blocks,
                                       blockSizes, *chol, *ichol, solution.data(), q, activeSet.data(),
                                       activeValues.data(), S, freeBlock, &failed);
        ++passes;
        if (factor != 0 || loop != 0) {
            result = FreePartCheckFailed;
            message = factor != 0 ? QStringLiteral("the tied stiffness is not positive definite (pass %1)").arg(passes)
                                  : QStringLiteral("the reduced problem was not solved in pass %1: %2")
                                        .arg(passes)
                                        .arg(loopFailure(loop, failed >= 0 && failed < int(m_reducedConstraintOf.size())
                                                                   ? m_reducedConstraintOf[size_t(failed)]
                                                                   : failed));
            break;
        }
        reducedActive.assign(activeSet.begin(), activeSet.begin() + q);
        reducedValues.assign(activeValues.begin(), activeValues.begin() + q);
        int exchange = exchangeSupport(slotList, supports, forceLimit);
        if (exchange == 1 && !forcesMeasured) {
            // A support pulled by less than the force limit passes its test;
            // where all the forces are that small (a light load, or none) the
            // answer then fails its optimality check. From here on a support
            // is tested against the size of the forces of the problem itself.
            const double limit = -kySolutionCheck::exactTolerance * forceScale(reducedValues);
            if (limit > supportForceLimit
                && *std::min_element(supportForces.begin(), supportForces.end()) < limit) {
                forcesMeasured = true;
                forceLimit = limit;
                // A support with no replacement under the finer limit is
                // kept: the answer's optimality check then decides.
                const int again = exchangeSupport(slotList, supports, forceLimit);
                if (again >= 0)
                    exchange = again;
            }
        }
        if (exchange == 1)
            break;
        if (exchange < 0) {
            result = FreePartNoReplacement;
            message = QStringLiteral("a support that stays open or pulled has no replacement; the supports are "
                                     "kept and the solve stops after pass %1")
                          .arg(passes);
            break;
        }
        if (passes >= passLimit) {
            result = FreePartPassLimit;
            message = QStringLiteral("the supports did not all close and press within %1 passes").arg(passes);
            break;
        }
    }
    lastSupports = supports;
    expandMultipliers(supports, reducedActive, reducedValues);
    expandSolution();
    restoreBlocks(m_saved);
    for (kyDenseMatrix* b : m_saved)
        delete b;
    m_saved.clear();
    reducedSize = size;
    dropFlexibility();
    delete chol;
    delete ichol;
    chol = nullptr;
    ichol = nullptr;

    if (result == FreePartSolved) {
        kySolutionCheck check;
        check.measure(blocks, blockSizes, loads.data(), size, pairs, gaps.data(), cnum, solution.data(),
                      forces.data());
        if (!check.passes(kySolutionCheck::exactTolerance)) {
            result = FreePartCheckFailed;
            message = QStringLiteral("the answer failed its optimality check (worst figure %1)")
                          .arg(check.worst(), 0, 'g', 3);
        }
    }
    if (result != FreePartSolved) {
        setFailure(result, message);
        sessionLog.writeLine(QStringLiteral("Free part: ") + message);
        return;
    }
    status = kyStatusSolved;
}
