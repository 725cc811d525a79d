/*
 * Orders the holes of a scene for new fasteners by a farthest-point rule in which distances over
 * the net are scaled by local force. Both asking entry points log the request, prompt for a and p,
 * and hand over to orderHoles or twoPatterns. These call prepare before choosing a hole, and it
 * fills the member arrays (hole points, node and hole forces, quadrangle records) that the later
 * steps read. Distances then come one row per placed hole from distanceRow, are multiplied by
 * weights, and the largest product takes the next position. orderHoles hands back hole indices,
 * while twoPatterns fills two lists in turns and saves them.
 */
#include "kyArrangeGeodesic.h"

#include "arrangement/kyArrangeEngine.h"
#include "arrangement/kyArrangeProgress.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyNetGeodesic.h"
#include "calculation/kyProblemSet.h"
#include "common/kyLocal8Bit.h"
#include "common/kyMainServices.h"
#include "common/kyOwnFile.h"
#include "common/kyPromptService.h"
#include "common/kySaveTransaction.h"

#include <QDir>
#include <QElapsedTimer>

#include <cmath>
#include <limits>

namespace {

const double kInfinity = std::numeric_limits<double>::infinity();

// Six significant digits, so 0.1f widened to double still prints as 0.1, and 1234567 prints as
// 1.23457e+06. Pattern file names use this too: values that agree in six digits give the same
// name.
QString num(double v)
{
    return QString::number(v, 'g', 6);
}

// The restart makes successive log lines give the time of one stage each, not a running total.
QString seconds(QElapsedTimer& clock)
{
    const QString s = num(double(clock.elapsed()) / 1000.0);
    clock.restart();
    return s;
}

void startLog(int valid, int newCount)
{
    kyArrangeEngine::arrangeLog(QStringLiteral("\r\n\r\n---- Arrange fasteners by number ==> ")
                                + QStringLiteral("\r\n  number of valid holes  = ") + QString::number(valid)
                                + QStringLiteral("\r\n  number of new elements = ") + QString::number(newCount)
                                + QStringLiteral("\r\n"));
}

// The counts are those of the user's number of new fasteners; the two
// patterns, which take every candidate, give none (-1).
void tooFew(int free = -1, int wanted = -1)
{
    kyArrangeEngine::arrangeLog(QStringLiteral("\r\n ! Arrangement failed - too less empty positions "));
    kyArrangeEngine::noteTooFewPositions(free, wanted);
}

// Progress of a run: steps of a total (5 for the initial gap, files + 4
// over a cloud).
struct Steps {
    int count = 0;
    int total = 5;
    void next()
    {
        ++count;
        // Integer percent: count 3 of total 5 gives 60. The max keeps a total of 0 from being a
        // divisor.
        arrangeSetProgressBar(count * 100 / std::max(1, total));
    }
};

} // namespace

kyArrangeGeodesic::kyArrangeGeodesic(kyNetScene& scene) : m_scene(scene) {}

// Pattern 1 with delta 0.1, a = 1 and p = 3 gives "pattern1_lp-norm3_delta0.1_a_pow1.slv", so a
// rerun with equal inputs targets the same two names.
QString kyArrangeGeodesic::patternFileName(int pattern, float delta, float a, int p)
{
    return QStringLiteral("pattern") + QString::number(pattern) + QStringLiteral("_lp-norm") + QString::number(p)
           + QStringLiteral("_delta") + num(double(delta)) + QStringLiteral("_a_pow") + num(double(a))
           + QStringLiteral(".slv");
}

QString kyArrangeGeodesic::patternFolder()
{
    // Empty without a data folder (never "/two_patterns_geodesic").
    const QString data = mainServices().dataPath();
    return data.isEmpty() ? QString() : data + QStringLiteral("/two_patterns_geodesic");
}

// Both texts are queued in one transaction and commit alone decides the result. An unset data
// folder, or one that cannot be made, fails before any file is queued.
bool kyArrangeGeodesic::writeTwoPatternFiles(const QVector<int>& pattern1, const QVector<int>& pattern2,
                                             float delta, float a, int p, QString* failedFile)
{
    const QString folder = patternFolder();
    if (folder.isEmpty() || !kyOwnFile::makeFolder(folder)) {
        if (failedFile)
            *failedFile = folder.isEmpty() ? QStringLiteral("two_patterns_geodesic (no data folder is set)") : folder;
        return false;
    }
    auto text = [](const QVector<int>& holes) {
        QString t;
        for (int h : holes)
            t += QString::number(h) + QLatin1Char(' ');
        return kyToLocal8Bit(t);
    };
    const QString first = folder + QLatin1Char('/') + patternFileName(1, delta, a, p);
    kySaveTransaction save(first);
    save.addFile(first, text(pattern1));
    save.addFile(folder + QLatin1Char('/') + patternFileName(2, delta, a, p), text(pattern2));
    if (save.commit())
        return true;
    if (failedFile)
        *failedFile = save.failedFile();
    return false;
}

// Cancelling the first prompt skips the second. On false, a may already hold the answer or default
// of its prompt, so callers must drop both values. a = 0 switches the force weighting off, and p
// matters only over a gap cloud.
bool kyArrangeGeodesic::askInputs(double& a, int& p)
{
    bool ok = false;
    QWidget* parent = mainServices().dialogParent();
    a = prompts().real(parent, QStringLiteral("Forces calculation"), QStringLiteral("distance * (force)^a, a ="), 1.0,
                       0.0, 10.0, 5, &ok);
    if (!ok)
        return false;
    p = prompts().integer(parent, QStringLiteral("Forces calculation"), QStringLiteral("lp-norm, p = "), 3, 0, 100, 5,
                          &ok);
    return ok;
}

// The count is tested before the prompts, so asking for more fasteners than candidates ends with 2
// and no question. Only the number of candidates is used; orderHoles picks among the scene's holes
// itself.
int kyArrangeGeodesic::arrangeGeodesic(const kyArrangeParams& params, QVector<int>& holes)
{
    holes.clear();
    startLog(params.candidates.size(), params.newCount);
    if (params.candidates.size() < params.newCount) {
        tooFew(params.candidates.size(), params.newCount);
        return 2;
    }
    double a = 1.0;
    int p = 3;
    if (!askInputs(a, p))
        return 14;
    return orderHoles(params, a, p, holes);
}

// The minimum candidate count is tested inside twoPatterns, so the prompts appear even for a
// request that then ends with 2.
int kyArrangeGeodesic::arrangeGeodesicTwoPatterns(const kyArrangeParams& params)
{
    startLog(params.candidates.size(), params.newCount);
    double a = 1.0;
    int p = 3;
    if (!askInputs(a, p))
        return 14;
    return twoPatterns(params, a, p);
}

// Fills one (part, force) pair per entry of m_nodes, which prepare must have set before. A result
// of any other length is refused with 17, since later loops pair the two arrays by index.
int kyArrangeGeodesic::nodeForces(const kyArrangeParams& params, int p, QVector<QPair<float, float>>& forces)
{
    forces.clear();
    kyCalcNetSet* nets = m_scene.getCalcNetSet();
    kyCalcNet* net = nets ? nets->currentNet() : nullptr;
    if (!net)
        return 17;
    // The node forces solve on the net's problem, which a calculation makes.
    auto ensureSolved = [&]() {
        // Solves only when no current solution exists, then tests the same two conditions again,
        // because success is read from the scene and not from a return value.
        if (m_scene.calcOutdated || !m_scene.problemSet)
            nets->solveCurrentNet();
        return !m_scene.calcOutdated && m_scene.problemSet;
    };
    m_progressTotal = 5;
    const float delta = params.gapThreshold;
    if (!params.useGapCloud) {
        arrangeShowIteration(0, 5.0f);
        if (!ensureSolved())
            return 17;
        forces = m_scene.problemSet->computeNodeForces(net->index(), delta);
        if (forces.size() != m_nodes.size())
            return 17;
        arrangeSetProgressBar(20);
        return 0;
    }
    const QString folder = params.gapCloudFolder;
    const QStringList names =
        QDir(folder).entryList(QStringList{QStringLiteral("*.bin")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    if (names.isEmpty())
        return 16;
    const int total = names.size() + 4;
    // Three files give 7 steps. The total is kept in a member so that prepare and the Steps
    // counters divide by the same number.
    m_progressTotal = total;
    arrangeShowIteration(0, float(total));
    QVector<double> values(m_nodes.size(), 0.0);
    QVector<float> parts(m_nodes.size(), 0.0f);
    for (int i = 0; i < names.size(); ++i) {
        if (!m_scene.loadGapFromBin(folder + QLatin1Char('/') + names.at(i), true)) {
            prompts().critical(mainServices().dialogParent(), QStringLiteral("Error"),
                               QStringLiteral("Cannot  read gaps from this folder"));
            return 16;
        }
        // The scene's solution belongs to the previous gaps. Marking it outdated makes
        // ensureSolved solve for the gaps just loaded; otherwise the same forces would be combined
        // once per file.
        m_scene.setCalcOutdated(true, true);
        if (!ensureSolved())
            return 17;
        const QVector<QPair<float, float>> f = m_scene.problemSet->computeNodeForces(net->index(), delta);
        if (f.size() != m_nodes.size())
            return 17;
        for (int j = 0; j < f.size(); ++j) {
            // Each file overwrites the part index, so the value returned is that of the last file.
            parts[j] = f.at(j).first;
            const double v = f.at(j).second;
            // From p = 10 on the maximum stands in for the lp-norm. Forces 1 and 2 from two files
            // give 2 here, while p = 3 sums 1 + 8 = 9 and the root taken after the loop gives
            // about 2.08. The first file sets the maximum outright, so the initial 0 takes no
            // part.
            if (p >= 10)
                values[j] = i == 0 ? v : std::max(values.at(j), v);
            else
                values[j] += std::pow(v, p);
        }
        arrangeSetProgressBar(i * 100 / total);
    }
    // prepare turns away p below 1 for a cloud, which keeps 1.0 / p finite here.
    for (int j = 0; j < values.size(); ++j)
        forces.append(qMakePair(parts.at(j), p < 10 ? float(std::pow(values.at(j), 1.0 / p)) : float(values.at(j))));
    return 0;
}

// Gives the force of each zero-part node to one hole, the nearest in a straight line. When that
// hole is excluded, the force moves to the nearest remaining hole, if there is one. Excluded holes
// end with the mark -1, which weights turns into 0 unless a is 0.
void kyArrangeGeodesic::accumulateHoleForces(const QVector<QPair<float, float>>& forces, const QVector<int>& excluded)
{
    const int H = m_scene.holes.size();
    holeForces.fill(0.0, H);
    QVector<bool> out(H, false);
    for (int h : excluded)
        if (h >= 0 && h < H)
            out[h] = true;
    // The first hole strictly nearest to x among those not left out.
    auto nearestHole = [&](const kyV3d& x, bool skipOut) {
        float best = 1e18f;
        int nearest = -1;
        for (int h = 0; h < H; ++h) {
            if (!m_hasRef.at(h) || (skipOut && out.at(h)))
                continue;
            const float dx = x.x - m_ref.at(3 * h), dy = x.y - m_ref.at(3 * h + 1), dz = x.z - m_ref.at(3 * h + 2);
            const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (d < best) {
                best = d;
                nearest = h;
            }
        }
        return nearest;
    };
    // Every node's nearest hole over all holes is found once per run; a
    // node whose nearest hole is left out looks again among the rest.
    if (m_nearest.size() != forces.size()) {
        m_nearest.fill(-1, forces.size());
        for (int j = 0; j < forces.size() && j < m_nodes.size(); ++j)
            if (int(forces.at(j).first) == zeroPart)
                m_nearest[j] = nearestHole(m_scene.complexNodes.at(m_nodes.at(j)).position, false);
    }
    for (int j = 0; j < forces.size() && j < m_nodes.size(); ++j) {
        if (int(forces.at(j).first) != zeroPart)
            continue;
        int nearest = m_nearest.at(j);
        // Only nodes of excluded holes are searched again. The stored index is left alone, because
        // a later call may exclude other holes and need it.
        if (nearest >= 0 && out.at(nearest))
            nearest = nearestHole(m_scene.complexNodes.at(m_nodes.at(j)).position, true);
        if (nearest >= 0)
            holeForces[nearest] += double(forces.at(j).second);
    }
    for (int h = 0; h < H; ++h)
        if (out.at(h))
            holeForces[h] = -1.0;
}

// Needs m_ref and quadRecords to be filled. A hole takes the record whose point, in floats 0 to 2,
// is nearest in a straight line; several holes may share one record, and they then read the same
// distance from a row.
void kyArrangeGeodesic::mapHolesToQuads()
{
    const int H = m_scene.holes.size();
    const int records = int(quadRecords.size() / 5);
    holeQuads.fill(-1, H);
    for (int h = 0; h < H; ++h) {
        if (!m_hasRef.at(h))
            continue;
        // This is also the reach: a hole with no quadrangle point closer than 10000 keeps -1 and
        // is never chosen for a new position.
        float best = 10000.0f;
        for (int k = 0; k < records; ++k) {
            const float* r = quadRecords.data() + size_t(k) * 5;
            const float dx = r[0] - m_ref.at(3 * h), dy = r[1] - m_ref.at(3 * h + 1), dz = r[2] - m_ref.at(3 * h + 2);
            const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (d < best) {
                best = d;
                holeQuads[h] = k;
            }
        }
    }
}

// Holes under more force look farther away and so are taken earlier. With hole forces 0, 2 and 6,
// L is 2 and m is 8 / 3, so a = 1 gives the weights 0.375, 0.75 and 2.25. A hole without force
// counts as half of L, which keeps it eligible at a low rank.
QVector<double> kyArrangeGeodesic::weights(double a, double L, double m) const
{
    QVector<double> w(holeForces.size(), 1.0);
    // Here even holes marked -1 get weight 1, so the callers must keep placed holes out by their
    // own tests and not rely on a zero weight.
    if (a == 0.0)
        return w;
    for (int h = 0; h < w.size(); ++h) {
        const double F = holeForces.at(h);
        w[h] = F > 0.0 ? std::pow(F / m, a) : F == 0.0 ? std::pow(0.5 * L / m, a) : 0.0;
    }
    return w;
}

// Turns one search from the quadrangle of hole h into distances per hole by reading float 3 of
// each hole's record. It returns false when h has no quadrangle or the result differs in length
// from quadRecords, whose indices holeQuads holds. row then keeps its old content and must not be
// read.
bool kyArrangeGeodesic::distanceRow(kyNetGeodesic& geodesic, int h, int mode, std::vector<float>& row)
{
    const int q = h >= 0 && h < holeQuads.size() ? holeQuads.at(h) : -1;
    if (q < 0)
        return false;
    const std::vector<float> r = geodesic.quadDistances(q, m_forces, m_forces.size(), true, zeroPart, mode);
    ++distanceSearches;
    if (r.size() != quadRecords.size())
        return false;
    row.assign(size_t(holeQuads.size()), std::numeric_limits<float>::infinity());
    for (int k = 0; k < holeQuads.size(); ++k)
        if (holeQuads.at(k) >= 0)
            row[size_t(k)] = r[size_t(holeQuads.at(k)) * 5 + 3];
    return true;
}

void kyArrangeGeodesic::logSkipped() const
{
    if (skippedHoles.isEmpty())
        return;
    QString t = QStringLiteral("\r\n ! Holes without a quadrangle of the net, not positioned: ");
    for (int h : skippedHoles)
        t += QLatin1Char(' ') + QString::number(h);
    kyArrangeEngine::arrangeLog(t + QStringLiteral("\r\n"));
}

// Both callers run this before any hole carries the mark -1, since the sum takes every entry and a
// mark would lower the mean.
void kyArrangeGeodesic::forceScale(double& L, double& m) const
{
    // L: the smallest positive hole force (0.001 when none); m: the mean.
    double S = 0.0;
    L = 0.0;
    for (double F : holeForces) {
        if (F > 0.0 && (L == 0.0 || F < L))
            L = F;
        S += F;
    }
    if (L == 0.0)
        L = 0.001;
    // The mean runs over all holes, those without force included. A zero sum counts as 1, so a
    // field without force still leaves weights a divisor other than 0.
    m = (S == 0.0 ? 1.0 : S) / std::max(1, holeForces.size());
}

// The order of the steps matters: m_nodes before nodeForces, hole points and zeroPart before
// accumulateHoleForces, and quadRecords before mapHolesToQuads. A nonzero return means that some
// of these members are unfilled or still from an earlier run, so callers stop at once.
int kyArrangeGeodesic::prepare(const kyArrangeParams& params, double a, int p, kyNetGeodesic& geodesic)
{
    kyArrangeEngine::arrangeLog(QStringLiteral("\r\n  Delta =  ") + num(double(params.gapThreshold)));
    kyArrangeEngine::arrangeLog(QStringLiteral("\r\n  alfaPow =  ") + num(a));
    kyArrangeEngine::arrangeLog(QStringLiteral("\r\n  Pow =  ") + QString::number(p));
    distanceSearches = 0;
    skippedHoles.clear();
    kyCalcNetSet* nets = m_scene.getCalcNetSet();
    kyCalcNet* net = nets ? nets->currentNet() : nullptr;
    if (!net)
        return 13;
    m_nodes = net->getDofNodes(false);

    // The hole's point: its start on the lowest-indexed part it passes.
    const int H = m_scene.holes.size();
    const int partCount = m_scene.projectDescription().partCount;
    m_hasRef.fill(false, H);
    m_ref.fill(0.0f, 3 * H);
    for (int h = 0; h < H; ++h) {
        const kyHoleTerm* hole = m_scene.holes.at(h);
        int best = -1;
        for (int i = 0; i < hole->partIndices.size() && i < hole->startPositions.size(); ++i) {
            const int part = hole->partIndices.at(i);
            // With partIndices {2, 0, 1} the second entry wins and the point is startPositions[1].
            // Part indices outside the project are passed over; a hole with none left keeps
            // m_hasRef false and receives neither force nor quadrangle.
            if (part >= 0 && part < partCount && (best < 0 || part < hole->partIndices.at(best)))
                best = i;
        }
        if (best < 0)
            continue;
        m_hasRef[h] = true;
        const kyV3d& x = hole->startPositions.at(best);
        m_ref[3 * h] = x.x;
        m_ref[3 * h + 1] = x.y;
        m_ref[3 * h + 2] = x.z;
    }

    // Tested before nodeForces, which would otherwise load and solve every gap file and then
    // divide by p. The initial gap accepts p = 0 because its forces do not use p.
    if (params.useGapCloud && p < 1) {
        // The lp-norm of the cloud's forces needs p >= 1.
        prompts().warning(mainServices().dialogParent(), QStringLiteral("Forces calculation"),
                          QStringLiteral("The lp-norm over a gap cloud needs p >= 1"));
        kyArrangeEngine::arrangeLog(QStringLiteral("\r\n ! lp-norm p = 0 is not defined over a gap cloud "));
        return 14;
    }
    QElapsedTimer clock;
    clock.start();
    if (const int code = nodeForces(params, p, m_forces))
        return code;
    kyArrangeEngine::arrangeLog(QStringLiteral("\r\n Forces calculated, time = \r\n ") + seconds(clock));

    // Part 0 is taken if any entry belongs to it, otherwise part 1. This has to be settled before
    // the force sums and the geodesic calls, which all work on that part.
    zeroPart = 1;
    for (const auto& f : m_forces)
        if (int(f.first) == 0) {
            zeroPart = 0;
            break;
        }
    // Both values go to the log only; a field of zeros does not stop the run.
    int zeroCount = 0;
    bool allZero = true;
    for (const auto& f : m_forces)
        if (int(f.first) == zeroPart) {
            ++zeroCount;
            if (f.second != 0.0f)
                allZero = false;
        }
    kyArrangeEngine::arrangeLog(QStringLiteral("\r\n allForcesEqualZero =  ") + QString::number(allZero ? 1 : 0));
    kyArrangeEngine::arrangeLog(QStringLiteral("\r\n forcesOfZeroPartNodes =  ") + QString::number(zeroCount));

    // accumulateHoleForces judges its stored nearest holes by length alone. Without this clear, a
    // second run with as many entries would keep the assignment of the first, even if holes or
    // nodes had moved.
    m_nearest.clear();
    accumulateHoleForces(m_forces, {});
    // This search from quadrangle 0 is made for the records themselves: the points and the mean
    // force in float 4 are used later, its distances are not.
    quadRecords = geodesic.quadDistances(0, m_forces, m_forces.size(), true, zeroPart, 1);
    ++distanceSearches;
    if (quadRecords.empty())
        return 13;
    mapHolesToQuads();
    arrangeSetProgressBar(2 * 100 / std::max(1, m_progressTotal));
    return 0;
}

// Builds order with the installed holes first, by index, and the new ones after them; holes
// receives only the new part. Positions are added one at a time, and one that is placed is never
// revised.
int kyArrangeGeodesic::orderHoles(const kyArrangeParams& params, double a, int p, QVector<int>& holes)
{
    holes.clear();
    order.clear();
    const int newCount = std::max(0, params.newCount);
    QElapsedTimer clock;
    clock.start();
    kyNetGeodesic geodesic(&m_scene);
    if (const int code = prepare(params, a, p, geodesic))
        return code;
    Steps steps;
    steps.total = m_progressTotal;
    steps.count = 2;

    const int H = m_scene.holes.size();
    QVector<int> pre;
    QVector<bool> placed(H, false);
    // An installed hole without a quadrangle is not reported as skipped. It keeps its place in
    // order but yields no distance row, so it does not push new positions away.
    for (int h = 0; h < H; ++h)
        if (m_scene.holes.at(h)->installedFixture)
            pre.append(h);
        else if (holeQuads.at(h) < 0)
            skippedHoles.append(h);
    logSkipped();

    // The first position: the first pre-installed hole, else the hole whose
    // quadrangle carries the largest mean force (the first eligible hole
    // when no force is positive).
    int first = pre.isEmpty() ? -1 : pre.first();
    if (first < 0) {
        float best = 0.0f;
        for (int h = 0; h < H; ++h) {
            if (holeQuads.at(h) < 0)
                continue;
            if (first < 0)
                first = h;
            const float f = quadRecords[size_t(holeQuads.at(h)) * 5 + 4];
            if (f > best) {
                best = f;
                first = h;
            }
        }
    }
    double L = 0.0, m = 0.0;
    forceScale(L, m);
    const QVector<double> w = weights(a, L, m);
    kyArrangeEngine::arrangeLog(QStringLiteral("\r\n Data preparation, time = \r\n ") + seconds(clock));

    // Each further position: the remaining hole whose smallest weighted
    // distance to the holes placed so far is largest (ties: the higher
    // index). The smallest distance runs along as rows come in.
    const int wanted = pre.size() + newCount;
    QVector<double> separation(H, kInfinity);
    std::vector<float> row;
    // first is still -1 when nothing is installed and no hole has a quadrangle. The loop then does
    // not run, and a request for new positions ends with 2.
    if (first >= 0) {
        order.append(first);
        placed[first] = true;
    }
    while (!order.isEmpty() && order.size() < wanted) {
        // One row per pass is enough, because separation already holds the minimum over the
        // earlier holes: weighted distances of 7 and then 4 leave 4.
        const int last = order.last();
        if (distanceRow(geodesic, last, 0, row))
            for (int h = 0; h < H; ++h)
                if (!placed.at(h) && holeQuads.at(h) >= 0)
                    separation[h] = std::min(separation.at(h), w.at(h) * double(row[size_t(h)]));
        int next = -1;
        // Installed holes follow in turn whatever their distance. Each still goes through the row
        // step above, so the first new position is measured against all of them.
        if (order.size() < pre.size()) {
            next = pre.at(order.size());
        } else {
            // Starting from 0 with >= lets a hole at distance 0 be taken when nothing better is
            // left. A hole that no row has reached keeps an infinite separation and goes ahead of
            // those with a finite one.
            double best = 0.0;
            for (int h = 0; h < H; ++h)
                if (!placed.at(h) && holeQuads.at(h) >= 0 && separation.at(h) >= best) {
                    best = separation.at(h);
                    next = h;
                }
        }
        if (next < 0)
            break;
        order.append(next);
        placed[next] = true;
    }
    kyArrangeEngine::arrangeLog(QStringLiteral("\r\n Optimization ended, time = \r\n ") + seconds(clock));
    geodesic.quadDistances(0, {}, 0, true, zeroPart, 2);
    arrangeSetProgressBar(95);
    if (order.size() < wanted) {
        // The installed holes are all in order by now, so the difference is the number of new
        // positions found and not negative.
        tooFew(order.size() - pre.size(), newCount);
        return 2;
    }

    // The new positions; every one needs a default fastener of the library.
    for (int k = pre.size(); k < wanted; ++k) {
        const kyHoleTerm* hole = m_scene.holes.at(order.at(k));
        if (!m_scene.fixtureLibrary.findByName(hole->defaultFastenerName())) {
            holes.clear();
            return 15;
        }
        holes.append(order.at(k));
    }
    kyArrangeEngine::arrangeLog(QStringLiteral("\r\n Patterns saving and memory clearence finished, time = \r\n ")
                                + seconds(clock));
    kyArrangeEngine::arrangeLog(QStringLiteral("\r\n\r\n------------------------------------------------------ \r\n"));
    arrangeSetProgressBar(100);
    return 1;
}

// Takes only the number of positions from the candidates; the holes themselves are drawn from the
// scene, from those that have a quadrangle and no installed fixture. The two patterns never share
// a hole, because in marks each one as soon as it is taken.
int kyArrangeGeodesic::twoPatterns(const kyArrangeParams& params, double a, int p)
{
    pattern1.clear();
    pattern2.clear();
    const int X = params.candidates.size();
    if (X < 2) {
        tooFew();
        return 2;
    }
    QElapsedTimer clock;
    clock.start();
    kyNetGeodesic geodesic(&m_scene);
    if (const int code = prepare(params, a, p, geodesic))
        return code;
    Steps steps;
    steps.total = m_progressTotal;
    steps.count = 2;

    const int H = m_scene.holes.size();
    QVector<bool> eligible(H, false);
    int eligibleCount = 0;
    for (int h = 0; h < H; ++h) {
        if (m_scene.holes.at(h)->installedFixture)
            continue;
        if (holeQuads.at(h) < 0) {
            skippedHoles.append(h);
            continue;
        }
        eligible[h] = true;
        ++eligibleCount;
    }
    logSkipped();
    // Besides refusing a hopeless request, this guarantees a seed: X is at least 2, so
    // strongest(true) finds an eligible hole and the index below is valid.
    if (eligibleCount < X) {
        tooFew();
        return 2;
    }
    // 7 candidates split into 3 and 4. As X is at least 2, pattern 1 always has room for its seed.
    const int N1 = X / 2, N2 = X - N1;

    double L = 0.0, m = 0.0;
    // Taken once from the full field and kept for all passes. holeForces is summed anew in each
    // pass, but the weights stay on one scale.
    forceScale(L, m);
    QVector<int> in(H, 0); // 1 or 2: the pattern that holds the hole
    // The eligible hole (not in a pattern) whose quadrangle carries the
    // largest mean force; the first when none is positive, -1 when none.
    auto strongest = [&](bool firstWhenNone) {
        int pick = -1, firstFree = -1;
        float best = 0.0f;
        for (int h = 0; h < H; ++h) {
            if (!eligible.at(h) || in.at(h))
                continue;
            if (firstFree < 0)
                firstFree = h;
            const float f = quadRecords[size_t(holeQuads.at(h)) * 5 + 4];
            if (f > best) {
                best = f;
                pick = h;
            }
        }
        return pick >= 0 || !firstWhenNone ? pick : firstFree;
    };
    const int seed = strongest(true);
    pattern1.append(seed);
    in[seed] = 1;
    steps.next();
    geodesic.quadDistances(0, {}, 0, true, zeroPart, 2);
    kyArrangeEngine::arrangeLog(QStringLiteral("\r\n data preparation ") + seconds(clock));

    // Per pattern: the smallest distance of each hole to the pattern's holes
    // and how many of its holes have given their row.
    QVector<double> nearest1(H, kInfinity), nearest2(H, kInfinity);
    int rows1 = 0, rows2 = 0;
    int current = 1, turn = 0;
    bool firstPass = true;
    std::vector<float> row;
    while (pattern1.size() < N1 || pattern2.size() < N2) {
        // These references stay with the pattern that was current at the start of the pass.
        // Changing current further down does not redirect them, so the start of pattern 2 is still
        // ranked by distances to pattern 1.
        QVector<int>& P = current == 1 ? pattern1 : pattern2;
        QVector<int>& Q = current == 1 ? pattern2 : pattern1;
        QVector<double>& nearest = current == 1 ? nearest1 : nearest2;
        int& rows = current == 1 ? rows1 : rows2;
        const int full = current == 1 ? N1 : N2;
        // Searches run only for holes added since this pattern's last pass; rows remembers how far
        // it got, and nearest already covers the earlier ones.
        for (; rows < P.size(); ++rows)
            if (distanceRow(geodesic, P.at(rows), 1, row))
                for (int h = 0; h < H; ++h)
                    nearest[h] = std::min(nearest.at(h), double(row[size_t(h)]));
        // The other pattern's holes, but its last, take no force.
        accumulateHoleForces(m_forces, Q.size() > 1 ? Q.mid(0, Q.size() - 1) : QVector<int>());
        geodesic.quadDistances(0, {}, 0, true, zeroPart, 2);
        // Must follow accumulateHoleForces. If Q is {4, 9, 2}, holes 4 and 9 now stand at -1 and
        // their nodes have raised the forces of neighbouring holes, while hole 2 still holds its
        // own.
        const QVector<double> w = weights(a, L, m);
        // Reads in afresh on each call, so calling it again after the winner has been placed gives
        // the runner-up.
        auto farthest = [&]() {
            int pick = -1;
            double best = 0.0;
            for (int h = 0; h < H; ++h)
                if (eligible.at(h) && !in.at(h) && w.at(h) * nearest.at(h) >= best) {
                    best = w.at(h) * nearest.at(h);
                    pick = h;
                }
            return pick;
        };
        const int winner = farthest();
        if (winner < 0)
            break;
        if (P.size() < full) {
            P.append(winner);
            in[winner] = current;
            // A pattern takes three holes in a row before the other goes on. With 10 candidates,
            // pattern 1 grows from its seed to 4 holes, pattern 2 from its start to 4, and then
            // each gets its fifth.
            if (++turn > 2) {
                turn = 0;
                current = 3 - current;
            }
        } else {
            // A full pattern only passes the turn on; the pass places nothing and the count in
            // turn carries over.
            current = 3 - current;
        }
        if (firstPass) {
            // The second pattern starts at the strongest hole left, else at
            // the hole of this pass's ranking that pattern 1 did not take.
            firstPass = false;
            // With 2 or 3 candidates pattern 1 is full with its seed alone. The winner of this
            // pass is then still free and can start pattern 2 when no remaining hole carries a
            // positive force.
            int second = strongest(false);
            if (second < 0)
                second = winner >= 0 && in.at(winner) == 0 ? winner : farthest();
            if (second < 0)
                break;
            pattern2.append(second);
            in[second] = 2;
        }
    }
    // Both breaks above end up here as well, so a run that stops early reports too few positions
    // and writes no file.
    if (pattern1.size() < N1 || pattern2.size() < N2) {
        tooFew();
        return 2;
    }
    kyArrangeEngine::arrangeLog(QStringLiteral("\r\n Optimization finished, time = \r\n ") + seconds(clock));
    steps.next();

    QString failed;
    // When writing fails, the two lists stay in pattern1 and pattern2 for the caller to read.
    if (!writeTwoPatternFiles(pattern1, pattern2, params.gapThreshold, float(a), p, &failed)) {
        kyArrangeEngine::arrangeLog(QStringLiteral("\r\n ! Cannot write the pattern file ") + failed);
        prompts().critical(mainServices().dialogParent(), QStringLiteral("Error"),
                           QStringLiteral("Cannot write the pattern file ") + shownPath(failed));
        return kPatternWriteFailed;
    }
    arrangeSetProgressBar(95);
    kyArrangeEngine::arrangeLog(QStringLiteral("\r\n\r\n---- Geodesic Arrange fasteners by number 2 ==> \r\n"));
    m_scene.setCalcOutdated(true, true);
    kyArrangeEngine::arrangeLog(QStringLiteral("\r\n Patterns saving and memory clearance finished = \r\n ")
                                + seconds(clock));
    kyArrangeEngine::arrangeLog(QStringLiteral("\r\n\r\n------------------------------------------------------ \r\n"));
    arrangeSetProgressBar(100);
    return 1;
}
