// The arrangement tools that start from installed fixtures, and the
// arrangement by gap: the greedy addition until a required gap, the
// reduction of the number of fasteners, and the moves of installed
// fasteners within a localisation radius.

#include "kyArrangeEngine.h"

#include "arrangement/kyArrangeProgress.h"
#include "assembly/kyFixtureTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "assembly/kyStage.h"
#include "common/kyCounted.h"

#include <algorithm>

namespace {

// Six significant digits with no trailing zeros, so 0.25 gives "0.25"; large or tiny values switch
// to exponent form, as 1234567 gives "1.23457e+06".
QString num(float v)
{
    return QString::number(double(v), 'g', 6);
}

// Milliseconds of the clock as seconds with the fraction kept: 1530 ms gives "1.53". The clock
// must have been started.
QString seconds(const QElapsedTimer& clock)
{
    return num(float(clock.elapsed()) / 1000.0f);
}

// Within the required gap, as every by-gap tool compares.
bool within(float gap, float required)
{
    // The tolerance absorbs float noise at the limit: with 0.3 required, 0.30005 still passes and
    // 0.3002 does not.
    return gap <= required + 1e-4f;
}

// The holes of the scene that hold a fixture, ascending.
QVector<int> fastenedHolesOf(const kyNetScene& scene)
{
    QVector<int> out;
    for (int h = 0; h < scene.holes.size(); ++h)
        if (scene.holes.at(h)->installedFixture)
            out.append(h);
    return out;
}

// Lists places in the candidate list counted from 1, not hole indices or names. An entry of -1
// marks a free candidate, so {-1, 7, -1, 8} gives " 2 4"; with no fastener placed the text is
// empty.
QString positionsText(const QVector<int>& occupancy)
{
    QString t;
    for (int p = 0; p < occupancy.size(); ++p)
        if (occupancy.at(p) != -1)
            t += QStringLiteral(" ") + QString::number(p + 1);
    return t;
}

} // namespace

// The wording and result codes in which the two callers of greedyByGap differ, so that one
// addition loop serves both. The loop logs first, already, missed and start itself; noFree and
// searchFollows are left to the caller, which decides what comes after a failed addition. Both
// callers fill it by position, so a field moved or inserted here has to be moved there too.
struct kyArrangeEngine::GreedyTexts {
    QString first;
    QString already;
    // Returned when the initial gap is already within the required one and nothing is added: 4 or
    // 8, depending on the caller.
    int alreadyCode;
    // Logged when the check with every candidate fastened misses the
    // required gap: the addition runs all the same.
    QString missed;
    // Returned when the free candidates run out before the required gap is reached: 5 or 10.
    // Callers test for it to tell this end from a failed solve.
    int unreachableCode;
    QString start;
    // The start of the entry logged when no free candidate was left; the
    // run adds what it kept (addedTakenOut).
    QString noFree;
    // Logged in place of noFree when the addition passed no arrangement
    // within the required gap and the search from its arrangements follows.
    QString searchFollows;
};

// Starts the record of the best arrangement of a run. It reads the fastened holes of the scene as
// they stand, so it has to run before the first candidate is fastened; otherwise unreachableNote
// would compare with the wrong starting set.
void kyArrangeEngine::startFound()
{
    m_found = Found();
    m_found.startFastened = fastenedHolesOf(m_scene);
}

// Takes the fastened holes from the scene, so it must be called while the measured arrangement is
// still in place, before a trial is undone. The comparison is strict: of several arrangements with
// the same gap the first one stays recorded.
void kyArrangeEngine::noteFound(float maxGap)
{
    ++m_found.evaluated;
    if (maxGap < m_found.maxGap) {
        m_found.maxGap = maxGap;
        m_found.fastened = fastenedHolesOf(m_scene);
    }
}

// Describes the best arrangement as a difference from the starting one. With holes 2 and 5
// fastened at the start and 2, 7 and 9 in the best arrangement, 7 and 9 are listed as added and 5
// as removed.
kyArrangeEngine::UnreachableNote kyArrangeEngine::unreachableNote(const QString& searched, bool cloud) const
{
    UnreachableNote note;
    note.searched = searched;
    note.evaluated = m_found.evaluated;
    note.bestGap = m_found.maxGap;
    note.cloud = cloud;
    // A hole the scene does not return is named by its index, so the note still has an entry for
    // it.
    auto name = [this](int h) {
        const kyHoleTerm* hole = m_scene.holeAt(h);
        return hole ? hole->name : QString::number(h);
    };
    for (int h : m_found.fastened)
        if (!m_found.startFastened.contains(h))
            note.added << name(h);
    for (int h : m_found.startFastened)
        if (!m_found.fastened.contains(h))
            note.removed << name(h);
    return note;
}

QString kyArrangeEngine::searchedByAddition(int added)
{
    return counted(added, QStringLiteral("fastener"))
           + QStringLiteral(" added one at a time, each into the free candidate hole with the largest gap, until no "
                            "free candidate hole was left");
}

// Measures the arrangement as it stands by three values, where lower is better: the largest gap,
// the percentage of sub-areas with a gap of at least the threshold, and an area under that
// percentage curve. Over a gap cloud the largest gap is the worst of the members and the
// percentage is their mean. Returns 0 or a failure code; after a failure the outputs are not to be
// used. Without a cloud the caller has to mark the solution outdated first.
int kyArrangeEngine::measure(const kyArrangeParams& params, float threshold, float& maxGap, float& percent,
                             float& area)
{
    auto percentNow = [this](float x) { return percentSubAreasWithGapAtLeast(m_scene, x); };
    if (params.useGapCloud) {
        if (!loadCloud(params.gapCloudFolder))
            return kCloudFailed;
        maxGap = 0.0f;
        float sum = 0.0f;
        for (const kyGapVector& gaps : m_cloud) {
            // New initial gaps make the previous solution invalid, hence the mark before each
            // solve. The scene keeps the gaps of the last member after the loop.
            m_scene.setSubAreaGaps(gaps);
            markOutdated();
            if (!solve())
                return kSolveFailed;
            maxGap = std::max(maxGap, m_scene.lastMaxGap);
            sum += percentNow(threshold);
        }
        percent = sum / float(m_cloud.size());
        area = 0.0f; // not compared over a cloud
        noteFound(maxGap);
        return 0;
    }
    if (!solve())
        return kSolveFailed;
    maxGap = m_scene.lastMaxGap;
    noteFound(maxGap);
    percent = percentNow(threshold);
    // Trapezoid rule over five equal steps from 0 to the threshold. With a threshold of 0.2 the
    // step is 0.04; percentages 100, 80, 60, 40, 20 and 0 at the six nodes give (90 + 70 + 50 + 30
    // + 10) * 0.04 = 10. Two arrangements with the same percentage at the threshold can still
    // differ in this value.
    const double s = double(threshold) / 5.0;
    double sum = 0.0;
    for (int i = 0; i < 5; ++i)
        sum += (double(percentNow(float(s * i))) + double(percentNow(float(s * (i + 1))))) * s / 2.0;
    area = float(sum);
    return 0;
}

// Picks the candidate for the next fastener without fastening it. A result of 0 with position -1
// means that no candidate is free, which callers must test apart from the failure codes. maxGap
// belongs to the arrangement before the addition. Without a cloud the free hole with the largest
// gap wins; with one, each member votes for its own such hole.
int kyArrangeEngine::chooseFreePosition(const kyArrangeParams& params, const QVector<int>& occupancy,
                                        int& position, float& maxGap, float& holeGap)
{
    position = -1;
    holeGap = -10.0f;
    if (!params.useGapCloud) {
        if (!solve())
            return kSolveFailed;
        maxGap = m_scene.lastMaxGap;
        position = m_scene.freePositionWithMaxHoleGap(params.candidates, occupancy, holeGap);
        return 0;
    }
    if (!loadCloud(params.gapCloudFolder))
        return kCloudFailed;
    QVector<int> votes(params.candidates.size(), 0);
    int chosen = 0;
    float chosenGap = -10.0f;
    maxGap = 0.0f;
    for (const kyGapVector& gaps : m_cloud) {
        m_scene.setSubAreaGaps(gaps);
        markOutdated();
        if (!solve())
            return kSolveFailed;
        maxGap = std::max(maxGap, m_scene.lastMaxGap);
        float gap = -10.0f;
        const int q = m_scene.freePositionWithMaxHoleGap(params.candidates, occupancy, gap);
        if (q < 0)
            return 0; // no free candidate for this member: none at all
        ++votes[q];
        // The lead changes only on strictly more votes, so in a tie the position that got there
        // first stays. Votes for 3, 1, 1, 3 in turn put 3 ahead, then 1 with its second vote, and
        // the second vote for 3 only draws level: 1 is chosen.
        if (votes.at(q) > votes.at(chosen)) {
            chosen = q;
            chosenGap = gap;
        }
    }
    position = chosen;
    holeGap = chosenGap;
    return 0;
}

// Brings the candidates to exactly the given set, then measures it. Candidates outside the set are
// released and the holes in it fastened, whatever an earlier trial left behind. The scene stays in
// this arrangement afterwards, so a caller that needs the former state has to restore it.
int kyArrangeEngine::maxGapOfHoles(const kyArrangeParams& params, const QVector<int>& holes, float& maxGap)
{
    for (int p = params.candidates.size() - 1; p >= 0; --p)
        if (!holes.contains(params.candidates.at(p)))
            m_scene.setHoleFastened(params.candidates.at(p), false);
    for (int h : holes)
        m_scene.setHoleFastened(h, true);
    markOutdated();
    return currentMaxGap(params, maxGap);
}

// The largest gap of the arrangement as it stands, with the cloud's worst member standing for all.
// Each successful call also counts as an evaluated arrangement in the record of the run; a failed
// one does not. The caller marks the solution outdated after changing fasteners.
int kyArrangeEngine::currentMaxGap(const kyArrangeParams& params, float& maxGap)
{
    if (params.useGapCloud) {
        // The one false result covers two failures: an empty cloud means that it could not be
        // loaded, a filled one that a member could not be solved.
        if (!maxGapOverCloud(params.gapCloudFolder, maxGap))
            return m_cloud.isEmpty() ? kCloudFailed : kSolveFailed;
    } else {
        if (!solve())
            return kSolveFailed;
        maxGap = m_scene.lastMaxGap;
    }
    noteFound(maxGap);
    return 0;
}

// Adds fasteners one at a time until the required gap is reached. The caller sets
// params.installedCount beforehand, as the new fasteners are numbered on from it. A result of 0
// covers both success and a stop by the user, told apart by stopped; in both cases the added
// fasteners are still in the scene and lastMax is the gap with them. When the free holes run out,
// the candidates are released, but occupancy and added still describe the full addition.
int kyArrangeEngine::greedyByGap(kyArrangeParams& params, QVector<int>& occupancy, const GreedyTexts& texts,
                                 int& added, float& lastMax, bool& stopped)
{
    const int n = params.candidates.size();
    occupancy = QVector<int>(n, -1);
    added = 0;
    stopped = false;
    // Holes in the order of their addition, kept beyond this call for rearrangeWithAdditions.
    m_additions.clear();
    m_allMissed = false;
    clearUnreachableNote();
    startFound();
    auto maxGapNow = [&](float& g) { return currentMaxGap(params, g); };
    markOutdated();
    float initial = 0.0f;
    // Zero means success throughout the engine's measuring calls, so the body runs on a failure
    // code alone and passes it up.
    if (const int code = maxGapNow(initial))
        return code;
    arrangeLog(texts.first + QStringLiteral("\r\n  number of valid holes  = ") + QString::number(n)
               + QStringLiteral("\r\n  required gap          <= ") + num(params.requiredGap)
               + QStringLiteral("\r\n  initial max gap        = ") + num(initial) + QStringLiteral("\r\n"));
    if (within(initial, params.requiredGap)) {
        arrangeLog(texts.already);
        // The run's work is done: a full bar beside the news.
        arrangeSetProgressBar(100);
        return texts.alreadyCode;
    }

    // Every candidate fastened. When that reaches the required gap, so does
    // the addition below at the latest with its last fastener. When it does
    // not, the required gap is not out of reach for all that: in a stack
    // where a fastener can raise the largest gap, fewer fasteners may reach
    // it, so the addition runs all the same. The bar shows this check half
    // done.
    arrangeShowIteration(0, initial);
    arrangeSetProgressBar(50);
    for (int p = 0; p < n; ++p) {
        occupancy[p] = params.installedCount + p;
        m_scene.setHoleFastened(params.candidates.at(p), true);
    }
    markOutdated();
    float all = 0.0f;
    if (const int code = maxGapNow(all))
        return code;
    arrangeLog(QStringLiteral("\r\n  Gap with all fasteners    = ") + num(all) + QStringLiteral("\r\n"));
    // Undoes the check, so that the addition starts from the arrangement the initial gap was
    // measured on.
    occupancy.fill(-1);
    unfastenCandidateHoles(params);
    if (!within(all, params.requiredGap)) {
        // Also read later: it makes the callers search on after a failed addition, and it relaxes
        // the acceptance of moves in optimizeInstalledFasteners.
        m_allMissed = true;
        arrangeLog(texts.missed);
    }

    arrangeLog(texts.start);
    arrangeShowIteration(0, initial);
    float holeGap = initial;
    lastMax = initial;
    // At most one fastener per candidate: each pass fastens a free one.
    do {
        // Asked before a fastener is placed, so a stop falls between two complete additions, and
        // occupancy, added and lastMax agree with each other.
        if (!arrangeProgress(0, holeGap)) {
            stopped = true;
            break;
        }
        int p = -1;
        float chosenMax = 0.0f;
        if (const int code = chooseFreePosition(params, occupancy, p, chosenMax, holeGap))
            return code;
        if (p < 0) {
            unfastenCandidateHoles(params);
            // The holes have just been released, so the gap left for the scene is the one measured
            // with every candidate fastened, not that of the emptied arrangement.
            m_scene.lastMaxGap = all;
            arrangeSetProgressBar(100);
            return texts.unreachableCode;
        }
        // Numbers continue after the terms already on the stage: with 12 installed, the third
        // addition gets 14. Any value other than -1 marks the position as taken for the next
        // choice.
        occupancy[p] = params.installedCount + added;
        m_scene.setHoleFastened(params.candidates.at(p), true);
        m_additions.append(params.candidates.at(p));
        markOutdated();
        if (const int code = maxGapNow(lastMax))
            return code;
        ++added;
        if (observer)
            observer(0, holesOf(params, occupancy), lastMax);
        // How far the gap has come down from the initial one to the required.
        const float span = initial - params.requiredGap;
        // From an initial 1.5 to a required 0.5, a gap of 1.0 shows 50. The clamp is needed
        // because an added fastener can raise the largest gap above the initial one, which would
        // give a negative percentage.
        if (span > 0.0f)
            arrangeSetProgressBar(int(std::min(100.0f, std::max(0.0f, 100.0f * (initial - lastMax) / span))));
    } while (!within(lastMax, params.requiredGap));
    arrangeSetProgressBar(0);
    return 0;
}

// Runs the arrangement by number inside a run by gap. The parameters are switched over for the
// call and set to the by-gap state again afterwards, also when the call fails, since the code is
// returned only at the end. The holes found come back in list.
int kyArrangeEngine::optimiseNewCount(kyArrangeParams& params, int count, QVector<int>& list)
{
    const int algorithm = params.algorithm;
    params.kind = 0;
    params.newCount = count;
    params.algorithm = algorithm + 1; // numbering of the arrangement by number
    // Counters and clock of the outer run are set aside here and put back after the call, so that
    // the totals and the elapsed time cover the whole run by gap and not just its last trial.
    const int solves = m_solves, trials = m_trials, accepted = m_accepted;
    const qint64 nanos = m_solveNanos;
    const QElapsedTimer clock = m_clock;
    const int code = arrangeNewFasteners(params, list, true);
    m_solves += solves;
    m_trials += trials;
    m_accepted += accepted;
    m_solveNanos += nanos;
    m_clock = clock;
    params.kind = 1;
    params.newCount = 0;
    params.algorithm = algorithm;
    return code;
}

// Places as few new fasteners as it can find for the required gap: first the addition, then either
// a reduction of its number or, when the addition failed, a search upwards from one. Returns 3
// with the holes filled in; 4 when nothing was needed, 5 when the gap was not reached, 6 on a stop
// before any arrangement reached it, and 15 when a candidate lacks a default fastener. The result
// is handed over in holes alone, as the scene is rolled back.
int kyArrangeEngine::arrangeNewFastenersByGap(kyArrangeParams& params, QVector<int>& holes)
{
    m_clock.start();
    m_iteration = 0;
    m_solves = m_trials = m_accepted = 0;
    m_solveNanos = 0;
    holes.clear();
    // Every trial fastens candidate holes with their default fasteners, so this is checked before
    // anything is changed.
    if (!candidatesHaveDefaultFasteners(m_scene, params))
        return 15;
    params.installedCount = m_scene.stageTermCount();
    const int count = params.candidates.size();
    const GreedyTexts texts{
        QStringLiteral("\r\n\r\n---- Arrange fasteners by gap ==> "),
        QStringLiteral("\r\n ! Arrangement is complete - the gap is already smaller than the required gap "), 4,
        QStringLiteral("\r\n ! Required gap is not reached with every candidate hole fastened - fasteners are added one "
                       "by one all the same "),
        5, QStringLiteral("\r\n Step 0 - Initial positioning \r\n"),
        QStringLiteral("\r\n ! Arrangement failed - required gap is unreachable, "),
        QStringLiteral("\r\n ! Step 0 passed no arrangement within the required gap - the iterative optimisation "
                       "tries 1 to %1 new fasteners \r\n")
            .arg(count - 1)};
    QVector<int> occupancy;
    int n = 0;
    float lastMax = 0.0f;
    bool stopped = false;
    const int greedy = greedyByGap(params, occupancy, texts, n, lastMax, stopped);
    const int added = n;
    // The iterative optimisation moves fasteners (else it gives the
    // addition's own arrangements back).
    const bool iterative = params.algorithm >= 1 && params.algorithm <= 3;
    // Algorithm 3 counts as moving even with zero iterations; 1 and 2 need at least one.
    const bool moves = iterative && (params.iterations > 0 || params.algorithm == 3);
    // The addition passed no arrangement within the required gap although
    // every candidate fastened did not decide it: the iterative algorithms
    // search from the addition's arrangements.
    const bool search = greedy == 5 && m_allMissed && moves && count >= 2;
    const QString searched = searchedByAddition(added)
                             + QStringLiteral("; then the iterative optimisation with 1 to %1 new fasteners, each "
                                              "number started from the first of those added")
                                   .arg(count - 1);
    // Without a search the failed addition is final, and the note describes the addition alone.
    if (greedy == 5 && !search) {
        arrangeLog(texts.noFree + addedTakenOut(false));
        noteUnreachable(unreachableNote(searchedByAddition(added), params.useGapCloud));
        return 5;
    }
    // What remains here is code 4 or a failed measurement. Code 5 with a search to follow goes on.
    if (greedy && !search)
        return greedy;
    if (stopped) {
        rollBack(params);
        return 6;
    }
    // Kept apart from occupancy because tryCount overwrites occupancy even for a trial that it
    // then rejects; best changes only when a trial reaches the required gap.
    QVector<int> best = occupancy;
    if (search) {
        arrangeLog(texts.searchFollows);
        // The failed addition is not a result to fall back on, so the search begins with nothing
        // kept.
        best.fill(-1);
    } else {
        arrangeLog(QStringLiteral("\r\n   elapsed time    ") + QString::number(m_clock.elapsed() / 1000)
                   + QStringLiteral(" sec"));
        arrangeLog(QStringLiteral("\r\n   max gap                     ") + num(lastMax)
                   + QStringLiteral("\r\n   number of added fasteners   ") + QString::number(n) + QStringLiteral("\r\n"));
    }

    // One number k of new fasteners placed and optimised anew: whether it
    // reached the required gap (best, n and lastMax then hold it), missed
    // it, was stopped (having reached it or not) or failed (failure holds
    // the code).
    enum Outcome { Reached, Missed, Stopped, StoppedReached, Failed };
    int failure = 0;
    // Each trial rolls back first, so it starts from the installed fasteners and not from the
    // leftovers of the previous number. It does not roll back at its end; that is left to the next
    // trial or to the code after the loops.
    auto tryCount = [&](int k) {
        rollBack(params);
        QVector<int> list;
        arrangeLog(QStringLiteral("\r\n  Number fasteners to try  = ") + QString::number(k));
        const int code = optimiseNewCount(params, k, list);
        // Read at once, since maxGapOfHoles below solves again and replaces the value.
        const float newMax = m_scene.lastMaxGap;
        if (code == 6) {
            float g = 0.0f;
            // An interrupted run may still have found a good arrangement, so its list is fastened
            // and measured afresh. It counts only if it is within the required gap and fills
            // exactly k candidate positions.
            if (maxGapOfHoles(params, list, g) == 0 && within(g, params.requiredGap)
                && occupancyFromHoleList(list, params, occupancy) == k) {
                arrangeLog(QStringLiteral("\r\n ! Arragement interrupted "));
                lastMax = g;
                n = k;
                best = occupancy;
                return StoppedReached;
            }
            return Stopped;
        }
        if (code == kCloudFailed || code == kSolveFailed) {
            failure = code;
            return Failed;
        }
        // The arrangement by number answers 1 when it has run to its end, which says nothing about
        // the gap; hence the second test.
        if (code != 1 || !within(newMax, params.requiredGap))
            return Missed;
        // The number is checked twice, by the positions filled and by the length of the list,
        // because n has to match the holes that are returned.
        if (occupancyFromHoleList(list, params, occupancy) != k || list.size() != k) {
            arrangeLog(QStringLiteral("\r\n ! Error in Arrange by num algorithm - number of fasteners is not correct"));
            return Missed;
        }
        n = k;
        lastMax = newMax;
        best = occupancy;
        return Reached;
    };

    if (search) {
        // The fewest first: the first number that reaches the required gap
        // is kept, and no reduction follows (every smaller number missed).
        bool reached = false;
        // The full number is left out, as the check with every candidate fastened has already
        // missed: with four candidates 1, 2 and 3 are tried.
        for (int k = 1; k < count && !reached; ++k) {
            switch (tryCount(k)) {
            case Reached:
                reached = true;
                break;
            case StoppedReached:
                reached = stopped = true;
                break;
            // Nothing has reached the required gap yet, so a stop here ends the run without a
            // result.
            case Stopped:
                rollBack(params);
                return 6;
            case Failed:
                return failure;
            case Missed:
                break;
            }
        }
        if (!reached) {
            rollBack(params);
            arrangeLog(texts.noFree + addedTakenOut(false));
            noteUnreachable(unreachableNote(searched, params.useGapCloud));
            // The gap left for the scene is the best of the whole run, addition and search
            // together, and so agrees with the one in the note.
            m_scene.lastMaxGap = m_found.maxGap;
            arrangeSetProgressBar(100);
            return 5;
        }
    } else if (iterative && n >= 2) {
        // Reduction: one fastener fewer at a time, placed and optimised
        // anew, while the required gap is still reached.
        arrangeLog(QStringLiteral("\r\n\r\n Iterative arrangement - try to decrease the number of new fasteners \r\n"));
        // A successful tryCount lowers n itself, so the loop goes on from the new number. After an
        // addition of 6, reaching the gap with 5 and missing it with 4 leaves the arrangement of 5
        // in best. The last number tried is 1.
        while (n >= 2) {
            const int outcome = tryCount(n - 1);
            if (outcome == Reached)
                continue;
            // A stop here does not discard the run: best already holds an arrangement within the
            // required gap, and the result is still 3.
            if (outcome == Stopped || outcome == StoppedReached)
                stopped = true;
            break;
        }
    }

    // Clears the last trial, which may be a rejected one. The result is then built from best and
    // not from the scene.
    rollBack(params);
    holes = holesOf(params, best);
    arrangeProgress(m_iteration, lastMax);
    arrangeLog(QStringLiteral("\r\n\r\nAuto arrangement by gap is complete\r\n\r\n    elapsed time    ") + seconds(m_clock)
               + QStringLiteral(" sec\r\n    ") + QString::number(holes.size())
               + QStringLiteral(" fasteners installed\r\n    max gap    ") + num(lastMax) + QStringLiteral("\r\n"));
    // Set last, because the rolled back scene no longer holds the arrangement that this gap
    // belongs to.
    m_scene.lastMaxGap = lastMax;
    m_resultGap = lastMax;
    return 3;
}

// The addition by gap as an initial positioning, without any reduction. Returns 7 when the gap is
// reached, 8 when it already was, 10 when it was not reached and 11 on a stop. In contrast to
// arrangeNewFastenersByGap, a stop keeps the fasteners added so far and returns their holes.
int kyArrangeEngine::addFastenersUntilGap(kyArrangeParams& params, QVector<int>& holes)
{
    m_clock.start();
    m_iteration = 0;
    holes.clear();
    params.installedCount = m_scene.stageTermCount();
    const GreedyTexts texts{
        QStringLiteral("\r\n\r\n---- Automatically add new fasteners ==> "),
        QStringLiteral("\r\n ! Automatic initial positioning is complete - the gap is already smaller than the required gap "),
        8,
        QStringLiteral("\r\n ! Automatic initial positioning - required gap is not reached with every candidate hole "
                       "fastened, fasteners are added one by one all the same "),
        10, QStringLiteral("\r\n Initial positioning - start "),
        QStringLiteral("\r\n ! Initial positioning - required gap is unreachable, "),
        QStringLiteral("\r\n ! Initial positioning passed no arrangement within the required gap - the installed "
                       "fasteners are rearranged with the first ones added ")};
    QVector<int> occupancy;
    int added = 0;
    float lastMax = 0.0f;
    bool stopped = false;
    if (const int code = greedyByGap(params, occupancy, texts, added, lastMax, stopped)) {
        if (code == texts.unreachableCode) {
            // The iterative algorithms search on from the addition's
            // arrangements when the check with every candidate fastened did
            // not decide (the entry point runs that search).
            const bool searchFollows = m_allMissed && params.algorithm >= 1 && params.algorithm <= 3;
            // The two texts exclude each other: either a search is announced or the addition is
            // reported as failed together with what it had added.
            arrangeLog(searchFollows ? texts.searchFollows
                                     : texts.noFree + addedTakenOut(params.algorithm > 0));
            noteUnreachable(unreachableNote(searchedByAddition(added), params.useGapCloud));
        }
        return code;
    }
    arrangeLog(QStringLiteral("\r\n Initial positioning - complete \r\n\r\n   elapsed time    ")
               + QString::number(m_clock.elapsed() / 1000) + QStringLiteral(" sec\r\n   max gap                     ")
               + num(lastMax) + QStringLiteral("\r\n   number of added fasteners   ") + QString::number(added)
               + QStringLiteral("\r\n"));
    arrangeLog(QStringLiteral("\r\n Fasteners are installed in holes: \r\n") + positionsText(occupancy)
               + QStringLiteral("\r\n"));
    // The added terms were numbered on from installedCount, so they form one range behind the
    // installed ones. The holes returned are taken from occupancy, which this removal does not
    // touch.
    removeStageTermRange(params.installedCount, added);
    holes = holesOf(params, occupancy);
    arrangeProgress(m_iteration, lastMax);
    unfastenCandidateHoles(params);
    m_scene.lastMaxGap = lastMax;
    m_resultGap = lastMax;
    return stopped ? 11 : 7;
}

// Looks for the smallest number of additions with which moving the fasteners reaches the required
// gap. prepare(k) has to set the scene up with the first k additions before the candidates are
// collected. Returns 0 with the holes, 1 when no number reached the gap, 11 on a stop, or a
// failure code.
int kyArrangeEngine::rearrangeWithAdditions(kyArrangeParams& params, bool selectedOnly,
                                            const std::function<void(int)>& prepare, QVector<int>& holes)
{
    // A copy, so that the number of trials stays fixed while prepare and the optimisation work on
    // the engine.
    const QVector<int> order = m_additions;
    arrangeLog(QStringLiteral("\r\n\r\n---- Rearrange fasteners with the first ones added ==> ")
               + QStringLiteral("\r\n  required gap                          <= ") + num(params.requiredGap)
               + QStringLiteral("\r\n  number of added fasteners             = ") + QString::number(order.size())
               + QStringLiteral("\r\n"));
    // The fewest first; every candidate fastened leaves no free hole to move
    // to, so the last number tried is one fewer than the additions.
    for (int k = 0; k < order.size(); ++k) {
        prepare(k);
        params.newCount = 0;
        params.installedCount = countPreinstalled(m_scene, selectedOnly);
        // Collected anew for each k, since prepare changes which candidate holes hold a fixture,
        // and the optimisation moves just those marked as installed.
        collectCandidateHoles(selectedOnly, m_scene, params);
        if (!params.candidateInstalled.contains(true))
            continue; // nothing to move
        arrangeLog(QStringLiteral("\r\n  Number of added fasteners kept  = ") + QString::number(k));
        QVector<int> list;
        const int code = optimizeInstalledFasteners(params, list, true);
        if (code == 6)
            return 11;
        if (code == kCloudFailed || code == kSolveFailed)
            return code;
        // A completed optimisation that misses the gap is no failure here; the loop goes on with
        // one addition more.
        if (code == 1 && within(m_scene.lastMaxGap, params.requiredGap)) {
            holes = list;
            return 0;
        }
    }
    return 1;
}

// Takes fasteners away one by one and lets the rest move, as long as the required gap holds. The
// candidates must be collected before the call. Returns 3 when the arrangement in holes is within
// the required gap and 18 when it is not; a failed first measurement is passed up. The candidate
// holes are released at the end, so the result lies in holes.
int kyArrangeEngine::rearrangeAndReduceFasteners(kyArrangeParams& params, QVector<int>& holes, bool selectedOnly)
{
    m_clock.start();
    m_iteration = 0;
    // Every fixture of the candidate holes counts as one of the fasteners
    // to rearrange, as the default fastener of its hole.
    QVector<int> best;
    for (int p = 0; p < params.candidates.size(); ++p)
        if (params.candidateInstalled.value(p))
            best.append(params.candidates.at(p));
    int n = best.size();
    arrangeLog(QStringLiteral("\r\n\r\n---- Rearrange fasteners and try to decrease their number ==> ")
               + QStringLiteral("\r\n  required gap                          <= ") + num(params.requiredGap)
               + QStringLiteral("\r\n  number of fasteners in selected holes  = ") + QString::number(n)
               + QStringLiteral("\r\n"));
    for (int h : best) {
        const kyHoleTerm* hole = m_scene.holeAt(h);
        // Looked up afresh for each hole, as every removal shifts the terms behind it. With no
        // fixture found the hole is simply fastened.
        const int position = hole ? m_scene.indexOfStageTerm(hole->installedFixture) : -1;
        if (position >= 0)
            m_scene.removeStageTermAt(position, false);
        m_scene.setHoleFastened(h, true);
    }
    float lastMax = 0.0f;
    if (const int code = maxGapOfHoles(params, best, lastMax))
        return code;
    bool reached = within(lastMax, params.requiredGap);

    // The last fastener is never taken out. The first pass runs even if the starting arrangement
    // misses the gap, because moving the remaining fasteners may still reach it; reached then
    // turns true.
    while (n > 1) {
        --n;
        arrangeLog(QStringLiteral("\r\n  Number of fasteners to try  = ") + QString::number(n));
        // One fastener out: the last term of the stage that stands in a
        // candidate hole (clamps, probes and fixtures of other holes stay).
        int remove = -1;
        for (int i = m_scene.stageTermCount() - 1; i >= 0 && remove < 0; --i) {
            const kyThroughConnectionTerm* t = m_scene.stageTermAt(i);
            if (t && t->isHoleFixture() && params.candidates.contains(static_cast<const kyFixtureTerm*>(t)->holeIndex))
                remove = i;
        }
        if (remove < 0)
            break;
        m_scene.removeStageTermAt(remove, false);
        // One fixture fewer changes the installed count and the marks of the candidates, on which
        // the optimisation relies for what it may move.
        params.newCount = 0;
        params.installedCount = countPreinstalled(m_scene, selectedOnly);
        collectCandidateHoles(selectedOnly, m_scene, params);
        QVector<int> list;
        const int code = optimizeInstalledFasteners(params, list, true);
        // A missed gap, a stop and a failure all end the reduction here, and the last arrangement
        // that was kept is returned.
        if (code != 1 || !within(m_scene.lastMaxGap, params.requiredGap))
            break;
        best = list;
        lastMax = m_scene.lastMaxGap;
        reached = true;
    }
    holes = best;
    arrangeLog(QStringLiteral("\r\n \r\n Auto arrangement by gap is complete \r\n\r\n    elapsed time    ")
               + seconds(m_clock) + QStringLiteral(" sec\r\n    ") + QString::number(holes.size())
               + QStringLiteral(" fasteners\r\n    max gap    ") + num(lastMax) + QStringLiteral("\r\n"));
    if (!reached)
        arrangeLog(QStringLiteral("\r\n ! The required gap is not reached \r\n"));
    unfastenCandidateHoles(params);
    m_scene.lastMaxGap = lastMax;
    m_resultGap = lastMax;
    // The dialog ends on the arrangement returned, not on the last trial.
    arrangeShowGap(lastMax);
    return reached ? 3 : 18;
}

// Places a given number of new fasteners, each in the free hole picked by chooseFreePosition; the
// gap is no goal here. Returns 7 when done, 9 with fewer candidates than fasteners, 10 when no
// free candidate is left on the way and 11 on a stop, or a failure code.
int kyArrangeEngine::autoPlaceNewFasteners(kyArrangeParams& params, QVector<int>& holes)
{
    m_clock.start();
    m_iteration = 0;
    holes.clear();
    const int n = params.candidates.size();
    // A negative number counts as zero. The placing loop is then skipped, and with it the division
    // by count in the progress bar.
    const int count = std::max(0, params.newCount);
    arrangeLog(QStringLiteral("\r\n\r\n---- Automatically add new fasteners ==> \r\n  number of valid holes  = ")
               + QString::number(n) + QStringLiteral("\r\n  number of new elements = ") + QString::number(count)
               + QStringLiteral("\r\n"));
    if (n < count) {
        arrangeLog(QStringLiteral("\r\n ! Automatic initial positioning failed - too less empty positions "));
        noteTooFewPositions(n, count);
        return 9;
    }
    params.installedCount = m_scene.stageTermCount();
    QVector<int> occupancy(n, -1);
    markOutdated();
    float g = 0.0f;
    if (const int code = currentMaxGap(params, g))
        return code;
    arrangeLog(QStringLiteral("\r\n   initial max gap  = ") + num(g) + QStringLiteral("\r\n"));
    arrangeLog(QStringLiteral("\r\n Initial positioning - start \r\n"));
    arrangeShowIteration(0, g);
    bool stopped = false;
    float current = g;
    for (int i = 0; i < count; ++i) {
        if (!arrangeProgress(0, current)) {
            stopped = true;
            break;
        }
        int p = -1;
        float chosenMax = 0.0f;
        // The hole gap returned goes into current and is what the progress shows before the next
        // placement.
        if (const int code = chooseFreePosition(params, occupancy, p, chosenMax, current))
            return code;
        if (p < 0) {
            unfastenCandidateHoles(params);
            arrangeLog(QStringLiteral("\r\n ! Initial positioning failed - required gap is unreachable, ")
                       + addedTakenOut(params.algorithm > 0));
            return 10;
        }
        occupancy[p] = params.installedCount + i;
        m_scene.setHoleFastened(params.candidates.at(p), true);
        markOutdated();
        // Over a cloud this solve is left out: one member's gap would not stand for the cloud, and
        // the next choice goes through all members anyway. The observer gets no intermediate
        // arrangements in that case.
        if (!params.useGapCloud && !solve())
            return kSolveFailed;
        if (observer && !params.useGapCloud)
            observer(0, holesOf(params, occupancy), m_scene.lastMaxGap);
        arrangeSetProgressBar(100 * (i + 1) / count);
    }
    arrangeSetProgressBar(0);
    // Measured while the new fasteners are still in place, before they are taken off the stage
    // below.
    float f = 0.0f;
    if (const int code = currentMaxGap(params, f))
        return code;
    arrangeLog(QStringLiteral("\r\n Initial positioning - complete \r\n\r\n   elapsed time    ") + seconds(m_clock)
               + QStringLiteral(" sec\r\n   max gap    ") + num(f)
               + QStringLiteral("\r\n\r\n Fasteners are installed in holes: \r\n") + positionsText(occupancy)
               + QStringLiteral("\r\n"));
    removeStageTermRange(params.installedCount, count);
    holes = holesOf(params, occupancy);
    arrangeProgress(m_iteration, f);
    unfastenCandidateHoles(params);
    return stopped ? 11 : 7;
}

// Moves the installed fasteners of the candidate holes one at a time to free neighbouring
// candidates and keeps a move only if it improves the arrangement. Passes repeat until one brings
// no accepted move. byGap additionally ends the run at the first accepted arrangement within the
// required gap. Returns 1 when done and 6 on a stop, both with the best arrangement in holes, or a
// failure code.
int kyArrangeEngine::optimizeInstalledFasteners(kyArrangeParams& params, QVector<int>& holes, bool byGap)
{
    // A clock of its own, because callers such as rearrangeAndReduceFasteners time their whole run
    // with m_clock.
    const QElapsedTimer start = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    m_iteration = 0;
    const int n = params.candidates.size();
    arrangeLog(QStringLiteral("\r\n\r\n---- Rearrange fasteners by modification ==> \r\n  number of valid holes         = ")
               + QString::number(n) + QStringLiteral("\r\n  number of fasteners in them   = ")
               + QString::number(params.installedCount) + QStringLiteral("\r\n"));
    // A negative threshold means that none was given. The measurement still needs one to compare
    // arrangements by, so 0.2 is used, but the percentage is then not reported at the start.
    const bool percentMode = params.gapThreshold >= 0.0f;
    const float threshold = percentMode ? params.gapThreshold : 0.2f;
    markOutdated();
    float bestMax = 0.0f, bestPercent = 0.0f, bestArea = 0.0f;
    // The starting values are those of the fixtures as installed, before they are replaced by
    // default fasteners below.
    if (const int code = measure(params, threshold, bestMax, bestPercent, bestArea))
        return code;
    QString head = QStringLiteral("\r\n   initial max gap  = ") + num(bestMax);
    if (!byGap && percentMode)
        head += QStringLiteral("\r\n    % points where gap >= ") + num(threshold) + QStringLiteral(" mm    ")
                + num(bestPercent);
    arrangeLog(head + QStringLiteral("\r\n"));

    // Every fixture of a candidate hole becomes the hole's default fastener.
    QVector<int> occupancy(n, -1);
    int next = 0;
    for (int p = 0; p < n; ++p) {
        if (!params.candidateInstalled.value(p))
            continue;
        const int h = params.candidates.at(p);
        const kyHoleTerm* hole = m_scene.holeAt(h);
        const int position = hole ? m_scene.indexOfStageTerm(hole->installedFixture) : -1;
        if (position >= 0)
            m_scene.removeStageTermAt(position, false);
        // From here on a move is just releasing one hole and fastening another, which works for
        // default fasteners but not for the installed fixture itself.
        m_scene.setHoleFastened(h, true);
        occupancy[p] = next++;
    }
    QVector<int> best = occupancy;
    const bool cloud = params.useGapCloud;
    // By gap, in a run whose check with every candidate fastened missed the
    // required gap, an arrangement within the required gap is taken whatever
    // its percentage and area: that run says the gap is out of reach only
    // when no arrangement it evaluated reached it.
    auto accepts = [&](float maxGap, float percent, float area) {
        // All values must fall together. From a gap of 0.30, 12 percent and area 8, a trial with
        // 0.29, 11 and 7 is taken, while 0.29, 12 and 7 is refused because the percentage is
        // unchanged. Over a cloud the area is left out, as measure sets it to 0 there.
        return (bestMax - maxGap > 1e-4f && bestPercent > percent && (cloud || bestArea > area))
               || (byGap && m_allMissed && within(maxGap, params.requiredGap));
    };
    // Used right after an arrangement was accepted, so occupancy and the scene both hold the
    // result. The candidate holes stay fastened, unlike at the regular end of the method.
    auto finishEarly = [&]() {
        holeListFromOccupancy(holes, params, occupancy);
        arrangeLog(QStringLiteral("\r\n Arrangement by number is complete\r\n   max gap    ") + num(bestMax)
                   + QStringLiteral("\r\n"));
        m_scene.lastMaxGap = bestMax;
        return 1;
    };
    auto summary = [&](const QString& first) {
        QString t = first;
        if (byGap) {
            t += QStringLiteral("\r\n    max gap    ") + num(bestMax);
            // By-gap callers read the result from here. The last solve may belong to a refused
            // trial, so the best value is put back.
            m_scene.lastMaxGap = bestMax;
        } else {
            t += QStringLiteral("\r\n    elapsed time    ") + num(float(start.elapsed()) / 1000.0f)
                 + QStringLiteral(" sec\r\n    max gap    ") + num(bestMax) + QStringLiteral("\r\n    % points where gap >= ")
                 + num(threshold) + QStringLiteral(" mm    ") + num(bestPercent)
                 + QStringLiteral("\r\n\r\n Fasteners are installed in holes: \r\n") + positionsText(best);
        }
        arrangeLog(t + QStringLiteral("\r\n"));
    };

    bool stopped = false;
    // When a threshold is given and no sub-area reaches it, there is nothing to improve, and the
    // starting arrangement is returned.
    if (!(percentMode && !(bestPercent > 0.0f))) {
        arrangeLog(QStringLiteral("\r\n Iterative arrangement by number \r\n"));
        // Built once for all passes: the neighbours depend on the candidates and the radius, not
        // on where the fasteners stand.
        buildNeighbours(params, params.radius);
        bool evaluated = false; // the arrangement as it stands has known values
        for (int pass = 1;; ++pass) {
            int accepted = 0, progress = 0;
            m_iteration = pass;
            arrangeShowIteration(pass, bestMax);
            // A fastener moved to a later position is met again in the same pass: one moved from 2
            // to 5 is tried once more from 5 with the neighbours of 5. One moved to an earlier
            // position waits for the next pass.
            for (int j = 0; j < n && !stopped; ++j) {
                if (occupancy.at(j) == -1)
                    continue;
                // Runs once, for the default fasteners that replaced the installed fixtures. If
                // they do not improve on the fixtures, the fixtures' values remain the mark that
                // each move has to beat.
                if (!evaluated) {
                    float m = 0.0f, pc = 0.0f, a = 0.0f;
                    if (const int code = measure(params, threshold, m, pc, a))
                        return code;
                    evaluated = true;
                    if (accepts(m, pc, a)) {
                        best = occupancy;
                        bestMax = m;
                        bestPercent = pc;
                        bestArea = a;
                        if (byGap && within(bestMax, params.requiredGap))
                            return finishEarly();
                        if (bestPercent == 0.0f || threshold >= bestMax)
                            break;
                    }
                }
                // Where the fastener stands now, while the neighbours stay those of j. With
                // neighbours 4 and 6 of position 3, a move to 4 that is accepted makes the next
                // trial go from 4 to 6, and a refusal brings it back to 4.
                int c = j;
                for (int k : m_neighbours.at(j)) {
                    if (!arrangeProgress(pass, bestMax)) {
                        stopped = true;
                        break;
                    }
                    // A taken position is skipped, so two fasteners never share a hole and their
                    // number stays the same.
                    if (occupancy.at(k) != -1)
                        continue;
                    ++m_trials;
                    occupancy[k] = occupancy.at(c);
                    occupancy[c] = -1;
                    m_scene.setHoleFastened(params.candidates.at(c), false);
                    m_scene.setHoleFastened(params.candidates.at(k), true);
                    markOutdated();
                    float m = 0.0f, pc = 0.0f, a = 0.0f;
                    if (const int code = measure(params, threshold, m, pc, a))
                        return code;
                    if (accepts(m, pc, a)) {
                        best = occupancy;
                        bestMax = m;
                        bestPercent = pc;
                        bestArea = a;
                        c = k;
                        ++accepted;
                        ++m_accepted;
                        if (observer)
                            observer(1, holesOf(params, occupancy), bestMax);
                        if (byGap && within(bestMax, params.requiredGap))
                            return finishEarly();
                        // With no sub-area left at the threshold, or the largest gap down to it,
                        // further moves of this fastener are not tried. This leaves the neighbour
                        // loop only; the pass goes on with the next fastener.
                        if (bestPercent == 0.0f || threshold >= bestMax)
                            break;
                    } else {
                        // A refused move is undone in occupancy and in the scene alike, so that
                        // the next trial again starts from the last accepted arrangement. The mark
                        // is needed because the solution still belongs to the refused one.
                        occupancy[c] = occupancy.at(k);
                        occupancy[k] = -1;
                        m_scene.setHoleFastened(params.candidates.at(k), false);
                        m_scene.setHoleFastened(params.candidates.at(c), true);
                        markOutdated();
                    }
                }
                progress += 100;
                // The extra one in the divisor keeps the bar below full: with four fasteners each
                // adds 20, which makes 80 when each is visited once.
                arrangeSetProgressBar(progress / (params.installedCount + 1));
            }
            arrangeSetProgressBar(0);
            summary(QStringLiteral("\r\n Iteration ") + QString::number(pass) + QStringLiteral(" by number is complete \r\n"));
            // A pass without an accepted move ends the search, since another one would repeat the
            // same refused trials.
            if ((percentMode && bestPercent == 0.0f) || stopped || accepted == 0)
                break;
        }
    }

    // Also after a stop the best arrangement is returned, so a result of 6 comes with usable
    // holes.
    occupancy = best;
    holeListFromOccupancy(holes, params, occupancy);
    arrangeProgress(m_iteration, bestMax);
    summary(QStringLiteral("\r\n Auto arrangement by number is complete \r\n"));
    // The holes are released after the list is filled; the caller gets the arrangement from holes
    // and not from the scene.
    unfastenCandidateHoles(params);
    return stopped ? 6 : 1;
}
