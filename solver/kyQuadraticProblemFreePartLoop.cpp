// The free-part loop: checks, choice of three supports per motion group, the
// passes of move, tie, reduced solve and support test, and the exchange of a
// support that ends open or pulled.

#include "kyQuadraticProblemFreePart.h"

#include "kyActiveSetKernels.h"
#include "kyDenseMatrix.h"
#include "kyFlexActiveSet.h"
#include "kySolutionCheck.h"
#include "kySolveFailure.h"
#include "kySolveStop.h"
#include "kyThreadBudget.h"

#include "common/kySessionLog.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <tuple>

namespace {

float squaredDistance(const kyV3d& a, const kyV3d& b)
{
    return (a - b).squaredLength();
}

// What the active-set loop of the reduced problem (n unknowns, m rows) met
// when it ended with result code r != 0 (failed: the constraint of the
// problem that could not be satisfied).
QString loopFailure(int r, int failed, int n, int m)
{
    if (r == 1)
        return QStringLiteral("it did not converge within %1 steps, its limit for %2 rows and %3 unknowns")
            .arg(kyAsmStepLimit(n, m))
            .arg(m)
            .arg(n);
    if (r == 2)
        return QStringLiteral("it came back to a set of pressed contacts it had left, with rows still crossed");
    return QStringLiteral("constraint %1 cannot be satisfied").arg(failed);
}

} // namespace

void kyQuadraticProblemFreePart::setFailure(int result, const QString& message)
{
    freePartResult = result;
    freePartMessage = message;
    kySolveFailure::record(*this, message);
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
    // Otherwise every triangle of the rows is thin: the one of the two
    // farthest apart and the row farthest off the line through them carries
    // the part as well as any, unless that row lies on the line within what
    // the single-precision positions can tell apart.
    if (best.empty()) {
        float reach = 0.0f;
        for (size_t k = 0; k < count; ++k)
            reach = std::max({reach, std::fabs(at[k].x), std::fabs(at[k].y), std::fabs(at[k].z)});
        const double length = std::sqrt(double(squaredDistance(at[a], at[b])));
        const double tolerance = 1e-6 * length + 16.0 * double(std::numeric_limits<float>::epsilon()) * double(reach);
        double height = 0.0;
        for (size_t c = 0; c < count; ++c)
            if (apart(a, c) && apart(b, c) && std::sqrt(spread(a, b, c)) / length > height) {
                height = std::sqrt(spread(a, b, c)) / length;
                best = {a, b, c};
            }
        if (height <= tolerance) {
            if (why)
                *why = QStringLiteral("no three supports between %1 are off a common line: their %2 contact pairs "
                                      "lie along one line (none is farther than %3 mm from it)")
                           .arg(between)
                           .arg(count)
                           .arg(tolerance, 0, 'g', 3);
            return {};
        }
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

std::vector<double> kyQuadraticProblemFreePart::passDeformation() const
{
    std::vector<double> d(size_t(size), 0.0);
    for (int v = 0; v < size; ++v) {
        const int r = reducedIndex(v);
        if (r >= 0 && r < static_cast<int>(solution.size()))
            d[size_t(v)] = solution[size_t(r)];
    }
    return d;
}

std::vector<double> kyQuadraticProblemFreePart::passMove() const
{
    // The move is kept as the free nodes' displacement (each support's
    // part of it with that support's side sign).
    std::vector<double> move(size_t(size), 0.0);
    for (int v = 0; v < size && size_t(v) < variableMove.size(); ++v)
        move[size_t(v)] = variableMove[size_t(v)];
    return move;
}

std::vector<double> kyQuadraticProblemFreePart::passDisplacements() const
{
    std::vector<double> x = passDeformation();
    const std::vector<double> move = passMove();
    for (int v = 0; v < size; ++v)
        x[size_t(v)] += move[size_t(v)];
    return x;
}

double kyQuadraticProblemFreePart::supportForce(int Rk, const std::vector<double>& d) const
{
    // K d + f with the blocks as they came (the rigid move adds nothing).
    auto forceAt = [&](int v) {
        const int b = blockOf(v);
        if (b < 0 || !blocks[size_t(b)])
            return 0.0;
        const int64_t o = m_blockOffsets[size_t(b)], s = blockSizes[size_t(b)];
        const double* row = &blocks[size_t(b)]->data[size_t((v - o) * s)];
        double sum = loads[size_t(v)];
        for (int64_t c = 0; c < s; ++c)
            sum += row[c] * d[size_t(o + c)];
        return sum;
    };
    const std::vector<int>* layers =
        m_scene && Rk >= 0 && Rk < static_cast<int>(m_scene->layerVariables.size()) ? &m_scene->layerVariables[size_t(Rk)] : nullptr;
    if (!layers || layers->empty())
        return forceAt(Rk);
    double s = 0.0;
    for (int v : *layers)
        if (v >= 0 && v < size && blockOf(v) != freeBlock)
            s += forceAt(v);
    return s;
}

int kyQuadraticProblemFreePart::exchangeSupport(std::vector<int>& slotList, std::vector<int>& supports,
                                                double forceLimit)
{
    const std::vector<double> d = passDeformation();
    double H = forceLimit;
    int g = -1;
    bool passed = true;
    supportForces.assign(supports.size(), 0.0);
    for (size_t k = 0; k < supports.size(); ++k) {
        const double s = sideSign(supports[k]) * supportForce(supportPairs[size_t(slotList[k])][0], d);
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

void kyQuadraticProblemFreePart::measurePass(PassState& state)
{
    const std::vector<double> d = passDeformation();
    const std::vector<double> move = passMove();
    const std::vector<int>& reducedActive = state.reducedActive;
    const std::vector<double>& reducedValues = state.reducedValues;
    state.forces.assign(state.supports.size(), 0.0);
    for (size_t k = 0; k < state.supports.size(); ++k)
        state.forces[k] = sideSign(state.supports[k]) * supportForce(supportPairs[size_t(state.slotList[k])][0], d);
    supportForces = state.forces;
    // Slack of every constraint that is not a support, on the reduced problem.
    state.slack.assign(size_t(cnum), 0.0);
    for (size_t r = 0; r < m_reducedConstraintOf.size() && r < reducedPairs.size(); ++r) {
        const kyConstraintPair& pr = reducedPairs[r];
        const double a = pr.first >= 0 ? solution[size_t(pr.first)] : 0.0;
        const double c = pr.second >= 0 ? solution[size_t(pr.second)] : 0.0;
        state.slack[size_t(m_reducedConstraintOf[r])] = a - c - reducedRhs[r];
    }
    state.multiplier.assign(size_t(cnum), -1.0);
    for (size_t k = 0; k < reducedActive.size() && k < reducedValues.size(); ++k) {
        const int r = reducedActive[k];
        if (r >= 0 && r < static_cast<int>(m_reducedConstraintOf.size()))
            state.multiplier[size_t(m_reducedConstraintOf[size_t(r)])] = std::max(reducedValues[k], 0.0);
    }
    // Objective of the whole problem and the size of the forces, with K
    // applied to the deformation alone.
    double scale = 0.0, objective = 0.0;
    for (int v = 0; v < size; ++v) {
        scale = std::max(scale, std::fabs(loads[size_t(v)]));
        objective += loads[size_t(v)] * (d[size_t(v)] + move[size_t(v)]);
    }
    for (double u : state.forces)
        scale = std::max(scale, std::fabs(u));
    for (double u : reducedValues)
        scale = std::max(scale, std::fabs(u));
    for (size_t b = 0; b < blocks.size(); ++b) {
        if (!blocks[b])
            continue;
        const int64_t o = m_blockOffsets[b], n = blockSizes[b];
        for (int64_t a = 0; a < n; ++a) {
            const double* row = &blocks[b]->data[size_t(a * n)];
            double sum = 0.0, mag = 0.0;
            for (int64_t c = 0; c < n; ++c) {
                sum += row[c] * d[size_t(o + c)];
                mag += std::fabs(row[c] * d[size_t(o + c)]);
            }
            objective += 0.5 * d[size_t(o + a)] * sum;
            scale = std::max(scale, mag);
        }
    }
    state.objective = objective;
    state.forceScale = scale;
    state.valid = true;
}

int kyQuadraticProblemFreePart::ratioExchange(const PassState& state, std::vector<int>& supports,
                                              std::vector<int>& slotList, QString* why)
{
    // The support to release: an open one, else the one pulled the most.
    const double forceLimit = passForceLimit(state);
    int g = -1;
    for (size_t k = 0; k < state.supports.size() && g < 0; ++k)
        if (std::fabs(shiftedGaps[size_t(state.supports[k])]) > supportGapTolerance)
            g = int(k);
    if (g < 0)
        for (size_t k = 0; k < state.forces.size(); ++k)
            if (state.forces[k] < forceLimit && (g < 0 || state.forces[k] < state.forces[size_t(g)]))
                g = int(k);
    if (g < 0)
        return 1;
    supports = state.supports;
    slotList = state.slotList;
    const int Y = g / 3;
    const int a = 3 * Y + (g % 3 == 0 ? 1 : 0);
    const int b = 3 * Y + (g % 3 == 2 ? 1 : 2);
    auto at = [this](int constraint) { return nodeOfVariable(freeSide(constraint)).position; };
    // The part turns about the line through supports a and b; a row's slack
    // changes by c_j per unit opening of the released support.
    const kyV3d O = at(supports[size_t(a)]);
    const kyV3d axis = O - at(supports[size_t(b)]);
    auto lever = [&](int j) {
        const kyFreePartSceneData::Node& J = nodeOfVariable(freeSide(j));
        return double(J.normal.x) * (double(axis.y) * (double(J.position.z) - O.z) - double(axis.z) * (double(J.position.y) - O.y))
               + double(J.normal.y) * (double(axis.z) * (double(J.position.x) - O.x) - double(axis.x) * (double(J.position.z) - O.z))
               + double(J.normal.z) * (double(axis.x) * (double(J.position.y) - O.y) - double(axis.y) * (double(J.position.x) - O.x));
    };
    const double gLever = lever(supports[size_t(g)]);
    const kyMotionGroup& G = motionGroups[size_t(Y)];
    const kyMotionGroup* moving = size_t(Y) < freeGroups.size() ? &freeGroups[size_t(Y)] : nullptr;
    int best = -1, bestActive = -1;
    double bestTheta = 0.0, bestRate = 0.0, bestMoment = -1.0;
    // A row that holds the part on the turn but cannot be a support (its
    // nodes are not in the sub-areas both parts share).
    int blocking = -1;
    if (gLever != 0.0 && std::isfinite(gLever) && moving) {
        for (int l = 0; l < cnum; ++l) {
            const int F = freeSide(l);
            if (F < 0 || blockOf(F) != freeBlock || !moving->contains(nodeOfVariable(F).subAreaId))
                continue;
            if (std::find(supports.begin(), supports.end(), l) != supports.end())
                continue;
            // slack change per unit opening of g
            const double rate = sideSign(l) * sideSign(supports[size_t(g)]) * (lever(l) / gLever);
            if (!(std::fabs(rate) > 1e-9))
                continue;  // on the line
            if (!inGroup(l, G) || !joinsParts(l)) {
                if (blocking < 0 && (state.multiplier[size_t(l)] >= 0.0 || rate < 0.0))
                    blocking = l;
                continue;
            }
            if (state.multiplier[size_t(l)] >= 0.0) {
                const double moment = state.multiplier[size_t(l)] * std::fabs(rate);
                if (moment > bestMoment) {
                    bestMoment = moment;
                    bestActive = l;
                }
                continue;
            }
            if (!(rate < 0.0))
                continue;
            const double theta = std::max(state.slack[size_t(l)], 0.0) / -rate;
            // The first to close; of rows closing together (within 1e-12
            // of the opening), the one that closes the fastest (the longest
            // lever).
            const double tie = 1e-12 * std::max(theta, bestTheta);
            if (best < 0 || theta < bestTheta - tie || (std::fabs(theta - bestTheta) <= tie && rate < bestRate)) {
                best = l;
                bestTheta = theta;
                bestRate = rate;
            }
        }
    }
    if (bestActive >= 0)
        best = bestActive;
    // The loads' work on the turn: negative when they turn the part off g.
    double work = 0.0, workSize = 0.0;
    if (moving && gLever != 0.0 && std::isfinite(gLever)) {
        const bool freeIsSecond = sideSign(supports[size_t(g)]) > 0.0;
        for (int v = 0; v < size; ++v) {
            if (blockOf(v) != freeBlock || !moving->contains(nodeOfVariable(v).subAreaId))
                continue;
            const kyFreePartSceneData::Node& V = nodeOfVariable(v);
            const double lv =
                double(V.normal.x) * (double(axis.y) * (double(V.position.z) - O.z) - double(axis.z) * (double(V.position.y) - O.y))
                + double(V.normal.y) * (double(axis.z) * (double(V.position.x) - O.x) - double(axis.x) * (double(V.position.z) - O.z))
                + double(V.normal.z) * (double(axis.x) * (double(V.position.y) - O.y) - double(axis.y) * (double(V.position.x) - O.x));
            // Opening g moves the free node of a support written free side
            // second against the turn's lever, one written free side first
            // along it.
            const double r = freeIsSecond ? -lv / gLever : lv / gLever;
            work += loads[size_t(v)] * r;
            workSize += std::fabs(loads[size_t(v)] * r);
        }
    }
    if (best < 0 && (blocking >= 0 || !(work < -1e-9 * workSize))) {
        if (why)
            *why = QStringLiteral("support %1 (contact pair %2) stays pulled and has no replacement: the part turns off "
                                  "it about the line through contact pairs %3 and %4, and what holds it there is not a "
                                  "contact pair of the sub-areas both parts share%5")
                       .arg(g)
                       .arg(supports[size_t(g)])
                       .arg(supports[size_t(a)])
                       .arg(supports[size_t(b)])
                       .arg(blocking >= 0 ? QStringLiteral(" (contact pair %1)").arg(blocking) : QString());
        return -2;
    }
    if (best < 0) {
        if (why)
            *why = QStringLiteral("the loads turn the part marked \"Free\" about the line through its supports at contact "
                                  "pairs %1 and %2, lifting it off contact pair %3, and no contact pair stops it: no "
                                  "rows hold the part against its loads")
                       .arg(supports[size_t(a)])
                       .arg(supports[size_t(b)])
                       .arg(supports[size_t(g)]);
        return -1;
    }
    const int R2 = m_firstVariable[size_t(rigidSide(best))], F2 = m_firstVariable[size_t(freeSide(best))];
    int slot = -1;
    for (size_t p = 0; p < supportPairs.size() && slot < 0; ++p)
        if (supportPairs[p][0] == R2 && supportPairs[p][1] == F2)
            slot = int(p);
    if (slot < 0) {
        supportPairs.push_back({R2, F2});
        slot = static_cast<int>(supportPairs.size()) - 1;
    }
    slotList[size_t(g)] = slot;
    supports[size_t(g)] = best;
    return 0;
}

void kyQuadraticProblemFreePart::expandMultipliers(const PassState& pass)
{
    forces.assign(size_t(cnum), 0.0);
    activeSet.clear();
    activeValues.clear();
    if (!pass.valid)
        return;
    for (size_t k = 0; k < pass.reducedActive.size() && k < pass.reducedValues.size(); ++k) {
        const int r = pass.reducedActive[k];
        if (r < 0 || r >= static_cast<int>(pass.reducedRows.size()))
            continue;
        const int i = pass.reducedRows[size_t(r)];
        activeSet.push_back(i);
        activeValues.push_back(pass.reducedValues[k]);
        forces[size_t(i)] = pass.reducedValues[k];
    }
    for (size_t k = 0; k < pass.supports.size() && k < pass.forces.size(); ++k) {
        activeSet.push_back(pass.supports[k]);
        activeValues.push_back(pass.forces[k]);
        forces[size_t(pass.supports[k])] = pass.forces[k];
    }
}

bool kyQuadraticProblemFreePart::checkFreePartInput(const kyFreePartSceneData& scene)
{
    if (!scene.open) {
        setFailure(FreePartNoScene, QStringLiteral("no scene is open"));
        return false;
    }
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
        return false;
    }
    if (freeBlock < 1 || rigidBlock != freeBlock - 1 || freeBlock >= static_cast<int>(blocks.size())
        || static_cast<int>(blockVariables.size()) != static_cast<int>(blocks.size())) {
        setFailure(FreePartLayout, QStringLiteral("the stiffness block of the part marked \"Rigid\" must come "
                                                  "directly before the block of the part marked \"Free\""));
        return false;
    }
    if (cnum > size) {
        setFailure(FreePartTooManyConstraints,
                   QStringLiteral("the problem has more constraints (%1) than variables (%2)").arg(cnum).arg(size));
        return false;
    }
    if (static_cast<int>(scene.variables.size()) != size || static_cast<int>(gaps.size()) < cnum
        || static_cast<int>(loads.size()) < size) {
        setFailure(FreePartCheckFailed, QStringLiteral("the nodes, loads or gaps do not fit the problem"));
        return false;
    }
    return true;
}

int kyQuadraticProblemFreePart::solvePass(const std::vector<int>& supports, const std::vector<int>& slotList,
                                          double diagonalMax, PassState& pass, QString& message)
{
    // The thread count the machine's other work leaves free, as for the
    // held solve.
    const kyThreadBudget threadBudget;
    pass = PassState();
    pass.supports = supports;
    pass.slotList = slotList;
    moveAsRigidBody(supports);
    resetBlockLists();
    tieSupports(slotList);
    buildReducedProblem(slotList);
    std::vector<std::unique_ptr<kyDenseMatrix>> flexibility;
    const int factor = reducedFlexibility(slotList, flexibility);
    const int n2 = reducedSize, m2 = reducedConstraintCount;
    solution.assign(size_t(n2), 0.0);
    std::vector<int> active(size_t(std::max(n2, m2)) + 1, 0);
    std::vector<double> values(size_t(std::max(n2, m2)) + 1, 0.0);
    int q = 0;
    int loop = -1;
    int failed = -1;
    // The reduced solve in a length unit sigma fit for the loads: the
    // active-set loop's tolerance on a constraint's slack is absolute, and
    // under light loads the deformation would be below it. The answer is the
    // same problem's (y = sigma y', forces sigma u').
    double loadMax = 0.0;
    for (double f : reducedLoads)
        loadMax = std::max(loadMax, std::fabs(f));
    const double sigma = loadMax > 0.0 && diagonalMax > 0.0 ? std::min(1.0, loadMax / diagonalMax) : 1.0;
    std::vector<double> rhs = reducedRhs, reducedF = reducedLoads;
    for (double& v : rhs)
        v /= sigma;
    for (double& v : reducedF)
        v /= sigma;
    if (factor == 0) {
        kyFlexActiveSet solver;
        if (solver.setFlexibility(std::move(flexibility)))
            loop = solver.solve(n2, m2, reducedPairs, rhs.data(), reducedF.data(), solution.data(), q, active.data(),
                                values.data(), true, &failed);
    }
    for (double& v : solution)
        v *= sigma;
    ++passes;
    if (factor != 0 || loop != 0) {
        // The pass has no answer: no multipliers, no support forces.
        message = factor != 0 ? QStringLiteral("the tied stiffness is not positive definite (pass %1)").arg(passes)
                              : QStringLiteral("the reduced problem was not solved in pass %1: %2")
                                    .arg(passes)
                                    .arg(loopFailure(loop, failed >= 0 && failed < int(m_reducedConstraintOf.size())
                                                               ? m_reducedConstraintOf[size_t(failed)]
                                                               : failed,
                                                     n2, m2));
        supportForces.clear();
        return FreePartCheckFailed;
    }
    pass.reducedActive.assign(active.begin(), active.begin() + q);
    pass.reducedValues.assign(values.begin(), values.begin() + q);
    for (double& v : pass.reducedValues)
        v *= sigma;
    pass.reducedRows = m_reducedConstraintOf;
    measurePass(pass);
    return FreePartSolved;
}

bool kyQuadraticProblemFreePart::supportsHold(const PassState& pass, bool& onlyFine) const
{
    // A support is pulled below the absolute limit or below the limit
    // measured on the forces of this pass, whichever is finer.
    const double limit = passForceLimit(pass);
    bool pressed = true;
    onlyFine = true;
    for (size_t k = 0; k < pass.supports.size(); ++k) {
        const bool open = std::fabs(shiftedGaps[size_t(pass.supports[k])]) > supportGapTolerance;
        if (open || pass.forces[k] < limit) {
            pressed = false;
            onlyFine = onlyFine && !open && pass.forces[k] >= supportForceLimit;
        }
    }
    return pressed;
}

double kyQuadraticProblemFreePart::passForceLimit(const PassState& pass)
{
    return -kySolutionCheck::exactTolerance * pass.forceScale;
}

int kyQuadraticProblemFreePart::finishSolve(const PassState& last, int result, QString message)
{
    supportForces = last.forces;
    lastSupports = last.supports;
    expandMultipliers(last);
    // The rigid-body move the answer holds, which the check leaves out of
    // the forces: the displacements minus the deformation.
    const std::vector<double> deformation = passDeformation();
    expandSolution();
    std::vector<double> move(size_t(size), 0.0);
    for (int v = 0; v < size; ++v)
        move[size_t(v)] = solution[size_t(v)] - deformation[size_t(v)];
    forgetBlockFlexibility();
    reducedSize = size;
    dropFlexibility();
    delete chol;
    delete ichol;
    chol = nullptr;
    ichol = nullptr;

    if (result == FreePartSolved) {
        kySolutionCheck check;
        check.measure(blocks, blockSizes, loads.data(), size, pairs, gaps.data(), cnum, solution.data(),
                      forces.data(), move.data());
        if (!check.passes(kySolutionCheck::exactTolerance)) {
            result = FreePartCheckFailed;
            message = QStringLiteral("the answer failed its optimality check (worst figure %1): %2")
                          .arg(check.worst(), 0, 'g', 3)
                          .arg(check.worstInWords());
        }
    }
    if (result != FreePartSolved) {
        // The caller says the failure, with its net, once.
        setFailure(result, message);
        return result;
    }
    status = kyStatusSolved;
    return result;
}

void kyQuadraticProblemFreePart::solveWithFreeParts(int net, const kyFreePartSceneData& scene)
{
    (void)net; // the scene data is the net's own
    m_scene = &scene;
    freePartResult = FreePartSolved;
    freePartMessage.clear();
    kySolveFailure::clear(*this);
    passes = 0;
    lightLoadPasses = 0;
    ratioExchanges = 0;
    lastSupports.clear();
    supportForces.clear();
    traceFailed = false;
    // Checks before anything is changed.
    if (!checkFreePartInput(scene))
        return;
    std::map<std::tuple<int, int, int>, int> first;
    m_firstVariable.assign(size_t(size), -1);
    for (int v = 0; v < size; ++v) {
        const kyFreePartSceneData::Node& nd = scene.variables[size_t(v)];
        m_firstVariable[size_t(v)] = first.emplace(std::make_tuple(nd.nodeId, nd.partIndex, nd.subAreaId), v).first->second;
    }

    shiftedGaps.assign(gaps.begin(), gaps.begin() + cnum);
    // A support is closed within the check's share of the rows' gaps.
    double gapScale = 0.0;
    for (int i = 0; i < cnum; ++i)
        if (std::fabs(gaps[size_t(i)]) < 1e100)
            gapScale = std::max(gapScale, std::fabs(gaps[size_t(i)]));
    supportGapTolerance = kySolutionCheck::exactTolerance * gapScale;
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

    forgetBlockFlexibility();
    double diagonalMax = 0.0;
    for (kyDenseMatrix* b : blocks) {
        for (int64_t i = 0; i < b->rows && i < b->cols; ++i)
            diagonalMax = std::max(diagonalMax, std::fabs(b->data[size_t(i * b->cols + i)]));
    }
    // Every figure reported comes from one pass: the last one solved, or
    // none when the last pass failed.
    PassState best, current;
    // Every choice of supports tried: a choice is never solved twice.
    std::set<std::vector<int>> tried;
    auto key = [](std::vector<int> s) {
        for (size_t g = 0; g < s.size(); g += 3)
            std::sort(s.begin() + long(g), s.begin() + long(std::min(g + 3, s.size())));
        return s;
    };
    bool firstExchange = true;
    for (passes = 0;;) {
        tried.insert(key(supports));
        QString message;
        if (solvePass(supports, slotList, diagonalMax, current, message) != FreePartSolved) {
            finishSolve(current, FreePartCheckFailed, message);
            kySolveStop::endStopped(*this, "free part");
            return;
        }
        bool onlyFine = true;
        if (supportsHold(current, onlyFine))
            break;
        if (onlyFine)
            ++lightLoadPasses;
        const bool improved =
            !best.valid || current.objective < best.objective - 1e-12 * std::max(std::fabs(best.objective), std::fabs(current.objective));
        if (improved)
            best = current;
        if (passes >= passLimit) {
            finishSolve(current, FreePartPassLimit,
                        QStringLiteral("the supports did not all close and press within %1 passes").arg(passes));
            return;
        }
        // The first exchange, as long as each of its exchanges lowers the
        // objective.
        if (firstExchange && improved && passes <= partPassLimit) {
            const int exchange = exchangeSupport(slotList, supports, passForceLimit(current));
            if (exchange == 0 && !tried.count(key(supports)))
                continue;
        }
        // The ratio test: from this pass, or from the best one where the
        // first exchange made this one worse. Its step does not raise the
        // objective (it lowers it unless the row it takes presses with a
        // force of 0); the choices tried are not taken again.
        const bool switching = firstExchange;
        firstExchange = false;
        QString why;
        const PassState& from = switching && !improved ? best : current;
        const int exchange = ratioExchange(from, supports, slotList, &why);
        if (exchange < 0) {
            finishSolve(current, exchange == -1 ? FreePartNotHeld : FreePartNoReplacement, why);
            return;
        }
        ++ratioExchanges;
        if (tried.count(key(supports))) {
            finishSolve(current, FreePartNoProgress,
                        QStringLiteral("the exchange of the supports came back to supports tried before without "
                                       "pressing them all (pass %1)")
                            .arg(passes));
            return;
        }
    }
    finishSolve(current, FreePartSolved, QString());
}
