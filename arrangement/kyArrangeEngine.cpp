/*
 * Searches for the holes in which new fasteners leave the smallest largest gap, or the smallest
 * percentage of sub-areas at or above a threshold, and tells the user how a run ended. A search
 * works directly on the scene: it fastens or empties holes, marks the results outdated, and
 * evaluate solves once, or once per member of a gap cloud. The run's own fasteners are taken out
 * again at its end, so arrangeNewFasteners hands back hole indices and showArrangeLog does the
 * installing. Details of a failure travel to showArrangeLog in variables shared by all engines,
 * which it uses up.
 */
#include "kyArrangeEngine.h"

#include "arrangement/kyArrangeCode.h"
#include "arrangement/kyArrangeProgress.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "assembly/kyStage.h"
#include "assembly/kyThroughConnectionTerm.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyCalcSolveRun.h"
#include "common/kyMainServices.h"
#include "common/kyCounted.h"
#include "common/kyNumberText.h"
#include "common/kyPromptService.h"
#include "common/kySessionLog.h"

#include <QDir>

#include <cmath>

namespace {

// The hook lives inside the function so that it is constructed on first use, even when it is set
// while other static objects are still being initialised.
kyArrangeEngine::InstallHook& hookInForce()
{
    static kyArrangeEngine::InstallHook hook;
    return hook;
}

QString num(float v)
{
    return QString::number(double(v), 'g', 6);
}

// A gap as the boxes say it to the user: in the user's locale's form (the
// session log keeps the C form of num).
QString shown(float v)
{
    return kyShownNumber(double(v));
}

// The clock counts whole milliseconds: 2345 ms is written as 2.345.
QString seconds(const QElapsedTimer& clock)
{
    return num(float(clock.elapsed()) / 1000.0f);
}

} // namespace

kyArrangeEngine::kyArrangeEngine(kyNetScene& scene) : m_scene(scene) {}

// ---- the shared frame ----

void kyArrangeEngine::arrangeLog(const QString& text)
{
    sessionLog.writeLine(QStringLiteral("Arrange: ") + text);
}

// The two lists run in parallel, and the rest of the engine works with positions in them, not with
// hole indices. With holes 0 to 4 and hole 1 filled, candidates becomes 0, 2, 3, 4, so position 1
// means hole 2.
void kyArrangeEngine::collectEmptyCandidateHoles(bool selectedOnly, const kyNetScene& scene,
                                                 kyArrangeParams& params)
{
    params.candidates.clear();
    params.candidateInstalled.clear();
    for (int i = 0; i < scene.holes.size(); ++i) {
        const kyHoleTerm* h = scene.holes.at(i);
        if (h->installedFixture || (selectedOnly && !h->selected))
            continue;
        params.candidates.append(i);
        params.candidateInstalled.append(false);
    }
}

// Unlike collectEmptyCandidateHoles this keeps the filled holes and records in candidateInstalled
// which they are, so that installed fixtures can be moved too.
void kyArrangeEngine::collectCandidateHoles(bool selectedOnly, const kyNetScene& scene, kyArrangeParams& params)
{
    params.candidates.clear();
    params.candidateInstalled.clear();
    for (int i = 0; i < scene.holes.size(); ++i) {
        const kyHoleTerm* h = scene.holes.at(i);
        if (selectedOnly && !h->selected)
            continue;
        params.candidates.append(i);
        params.candidateInstalled.append(h->installedFixture != nullptr);
    }
}

// The two modes count different things: without a selection every term of the stage counts,
// fixtures outside holes included, while with one only the selected holes that hold a fixture do.
int kyArrangeEngine::countPreinstalled(const kyNetScene& scene, bool selectedOnly)
{
    if (!selectedOnly)
        return scene.stageTermCount();
    int n = 0;
    for (const kyHoleTerm* h : scene.holes)
        if (h->selected && h->installedFixture)
            ++n;
    return n;
}

// A null term is counted on neither side, so the two counts can add up to less than
// stageTermCount.
kyArrangeEngine::StageFixtures kyArrangeEngine::stageFixtures(const kyNetScene& scene)
{
    StageFixtures out;
    for (int i = 0; i < scene.stageTermCount(); ++i) {
        const kyThroughConnectionTerm* t = scene.stageTermAt(i);
        if (t && t->isHoleFixture())
            ++out.fasteners;
        else if (t)
            ++out.others;
    }
    return out;
}

// The label is padded to width so that the equals signs of a log header line up: a label of 24
// characters with width 26 gets two more spaces. A longer label is not cut. With nothing to count
// the result is empty and the line vanishes from the header.
QString kyArrangeEngine::otherFixturesLine(const QString& label, int width, int n)
{
    if (n <= 0)
        return QString();
    return QStringLiteral("  ") + label.leftJustified(width) + QStringLiteral(" = ") + QString::number(n)
           + QStringLiteral("\r\n");
}

// Any value but -1 marks a filled position. The holes come out in the order of the candidates, not
// in the order of placement: candidates 4, 7, 9 with occupancy -1, 3, 0 give holes 7, 9.
int kyArrangeEngine::holeListFromOccupancy(QVector<int>& holes, const kyArrangeParams& params,
                                           const QVector<int>& occupancy)
{
    holes.clear();
    for (int p = 0; p < occupancy.size() && p < params.candidates.size(); ++p)
        if (occupancy.at(p) != -1)
            holes.append(params.candidates.at(p));
    return holes.size();
}

// The caller has to size occupancy to the candidates beforehand, since fill keeps the size it
// finds. A hole that is no candidate gives -1 and leaves occupancy partly filled, so it must not
// be used then. The value stored is the hole index, where arrangeNewFasteners stores a running
// number; holeListFromOccupancy accepts both.
int kyArrangeEngine::occupancyFromHoleList(const QVector<int>& holes, const kyArrangeParams& params,
                                           QVector<int>& occupancy)
{
    occupancy.fill(-1);
    for (int h : holes) {
        const int p = params.candidates.indexOf(h);
        if (p < 0 || p >= occupancy.size())
            return -1;
        occupancy[p] = h;
    }
    return holes.size();
}

// An empty candidate list passes. One candidate without a hole term, or whose default fastener is
// not in the fixture library, fails the whole list.
bool kyArrangeEngine::candidatesHaveDefaultFasteners(const kyNetScene& scene, const kyArrangeParams& params)
{
    bool ok = true;
    for (int h : params.candidates) {
        const kyHoleTerm* hole = scene.holeAt(h);
        if (!hole || !scene.fixtureLibrary.findByName(hole->defaultFastenerName()))
            ok = false;
    }
    return ok;
}

// Setting an empty hook brings back the plain fastening of hole after hole in showArrangeLog.
void kyArrangeEngine::setInstallHook(InstallHook hook)
{
    hookInForce() = std::move(hook);
}

const kyArrangeEngine::InstallHook& kyArrangeEngine::installHook()
{
    return hookInForce();
}

namespace {
// The counts of the last run that ended with too few positions.
int tooFewFree = -1;
int tooFewWanted = -1;
// What the last run that found the required gap out of reach searched and
// found; none when searched is empty.
kyArrangeEngine::UnreachableNote unreachable;
} // namespace

// The note is held for the next showArrangeLog, which clears it whatever the code it is called
// with. It has to be set after arrangeNewFasteners has run, because that clears it at its start.
void kyArrangeEngine::noteUnreachable(const UnreachableNote& note)
{
    unreachable = note;
}

void kyArrangeEngine::clearUnreachableNote()
{
    unreachable = UnreachableNote();
}

QString kyArrangeEngine::unreachableText(float largestGap)
{
    return QStringLiteral("Required gap is unreachable with provided parameters \n       the largest gap found is ")
           + shown(largestGap);
}

// The last sentence is put together from what changed. One added hole A and removed holes B and C
// give "with a new fastener in hole A and the fixtures of holes B, C taken out"; with both lists
// empty it reads "with no fastener added".
QString kyArrangeEngine::unreachableText(const UnreachableNote& note)
{
    auto holes = [](const QStringList& names) {
        return (names.size() == 1 ? QStringLiteral("hole ") : QStringLiteral("holes "))
               + names.join(QStringLiteral(", "));
    };
    QString with;
    if (note.added.isEmpty() && note.removed.isEmpty())
        with = QStringLiteral("no fastener added");
    if (!note.added.isEmpty())
        with = (note.added.size() == 1 ? QStringLiteral("a new fastener in ") : QStringLiteral("new fasteners in "))
               + holes(note.added);
    if (!note.removed.isEmpty())
        with += (with.isEmpty() ? QString() : QStringLiteral(" and ")) + QStringLiteral("the fixtures of ")
                + holes(note.removed) + QStringLiteral(" taken out");
    return QStringLiteral("Required gap is unreachable with provided parameters \n       ")
           + QStringLiteral("no arrangement the run evaluated reaches it (%1: %2).\n       ")
                 .arg(counted(note.evaluated, QStringLiteral("evaluation")), note.searched)
           + QStringLiteral("The best one found leaves a largest gap%1 of %2 mm, with %3.")
                 .arg(note.cloud ? QStringLiteral(" over the gap cloud") : QString(), shown(note.bestGap), with);
}

// Both counts stay at -1 until a run notes them, which is how showArrangeLog knows whether it can
// name numbers.
void kyArrangeEngine::noteTooFewPositions(int free, int wanted)
{
    tooFewFree = free;
    tooFewWanted = wanted;
}

// Both values go into one arg call, which fills the two places of %1 with the same number: 5 free
// for 8 wanted advises reducing to 5 or fewer.
QString kyArrangeEngine::tooFewPositionsText(int free, int wanted)
{
    return QStringLiteral("Too few empty positions with a suitable size: %1 free for %2.\n"
                          "Reduce the number of new fasteners to %1 or fewer.")
        .arg(QString::number(free), counted(wanted, QStringLiteral("new fastener")));
}

// These are the codes that showArrangeLog answers without reaching its installing default branch.
// The two switches have to be changed together, or a caller that asks here expects something else
// than what is done.
bool kyArrangeEngine::installsFor(int code)
{
    switch (code) {
    case 2: case 4: case 5: case 6: case 8: case 9: case 10: case 11: case 12: case 13: case 14: case 15:
    case 16: case 17: case 18: case 19:
        return false;
    default:
        return true;
    }
}

QString kyArrangeEngine::lastSolveMessage(const kyNetScene& scene)
{
    const kyCalcNetSet* nets = scene.getCalcNetSet();
    return nets ? nets->lastMessage : QString();
}

// A NaN reportedGap means that the caller has no gap of its own, and the scene's last largest gap
// is shown instead. The code is returned unchanged, so a caller can pass the result straight on.
int kyArrangeEngine::showArrangeLog(int code, kyNetScene& scene, const QVector<int>& holes, float reportedGap,
                                    const QString& solveFailure)
{
    const float gap = std::isnan(reportedGap) ? scene.lastMaxGap : reportedGap;
    // The notes are copied and cleared before the switch, so that counts or a best arrangement
    // from this run cannot turn up in the message of a later one.
    const int free = tooFewFree, wanted = tooFewWanted;
    tooFewFree = tooFewWanted = -1;
    const UnreachableNote note = unreachable;
    clearUnreachableNote();
    const bool window = getWinMain() != nullptr;
    auto box = [window](int message) {
        if (window)
            mainServices().showErrorCodeMessage(message);
    };
    switch (code) {
    case 2:
    case 9:
        // Without noted counts only the general message can be shown.
        if (free < 0 || !window)
            box(131);
        else
            prompts().warning(mainServices().dialogParent(), QStringLiteral("AutoArrange log"),
                              tooFewPositionsText(free, wanted));
        break;
    case 4:
    case 8:
        // Nothing to do is no failure: said as news, with the gap found.
        arrangeShowGap(gap);
        if (window)
            prompts().information(mainServices().dialogParent(), QStringLiteral("AutoArrange log"),
                                  QStringLiteral("The current gap (largest %1 mm) is already less than the required "
                                                 "gap: no fastener is installed.")
                                      .arg(shown(gap)));
        break;
    case 5:
    case 10:
        // What the run searched and the best it found, when it says so; the
        // dialog's gap shows the gap the box names, not the last one the
        // run happened to evaluate.
        arrangeShowGap(note.searched.isEmpty() ? gap : note.bestGap);
        prompts().warning(mainServices().dialogParent(), QStringLiteral("AutoArrange log"),
                          note.searched.isEmpty() ? unreachableText(gap) : unreachableText(note));
        break;
    case 6:
    case 11:
        box(133);
        break;
    case 12:
        box(153);
        break;
    case 13:
        box(154);
        break;
    case 14:
    case kyArrangeCode::PatternNotWritten: // its writer named the file
        break;
    case kyArrangeCode::GapNotReached:
        arrangeShowGap(gap);
        prompts().warning(mainServices().dialogParent(), QStringLiteral("AutoArrange log"),
                          QStringLiteral("Required gap is not reached: nothing is installed \n")
                              + QStringLiteral("       smallest gap found is ") + shown(gap));
        break;
    case 15:
        box(155);
        break;
    case 16:
        box(156);
        break;
    case kSolveFailed:
        prompts().critical(mainServices().dialogParent(), QStringLiteral("Error log"),
                           QStringLiteral("The calculation of an arrangement failed: ")
                               + (solveFailure.isEmpty() ? lastSolveMessage(scene) : solveFailure));
        break;
    default:
        // The hook receives the whole list in one call and then replaces the plain fastening
        // entirely; it is not called in addition to it.
        if (const InstallHook& hook = hookInForce()) {
            hook(scene, holes);
        } else {
            for (int h : holes)
                scene.setHoleFastened(h, true);
        }
        scene.setCalcOutdated(true, true);
        break;
    }
    return code;
}

// Does nothing without a net set or while the results are current, so it can be called after any
// run at little cost.
void kyArrangeEngine::settleResults(kyNetScene& scene)
{
    kyCalcNetSet* nets = scene.getCalcNetSet();
    if (!nets || !scene.calcOutdated)
        return;
    nets->solveCurrentNet();
    scene.setCalcOutdated(true);
}

// ---- evaluations ----

bool kyArrangeEngine::solve()
{
    // Current results are taken as they are, without a calculation. Every change of fasteners or
    // initial gaps therefore needs markOutdated first, or the caller reads the value of the
    // arrangement before.
    if (!m_scene.calcOutdated)
        return true;
    kyCalcNetSet* nets = m_scene.getCalcNetSet();
    if (!nets)
        return false;
    // Counted before the outcome is known, so failed calculations are included and calls answered
    // from current results are not.
    ++m_solves;
    // A trial over a gap cloud solves once per member: the window repaints
    // in between.
    arrangeKeepResponsive();
    // Started after the window had its turn, so the time measured is that of the calculation
    // alone.
    QElapsedTimer timer;
    timer.start();
    nets->solveCurrentNet();
    m_solveNanos += timer.nsecsElapsed();
    // Its outcome, without laying the inputs out again.
    if (nets->lastStatus == kyCalcNetSet::Failed)
        return false;
    m_scene.updateHoleGaps();
    if (solved)
        solved();
    return true;
}

void kyArrangeEngine::markOutdated()
{
    m_scene.setCalcOutdated(true, true);
}

// The cloud is read once and reused while the folder stays the same; files changed meanwhile are
// not noticed. One unreadable file empties the whole cloud, and a folder without files also fails,
// so an empty m_cloud after a call means that there is no usable cloud.
bool kyArrangeEngine::loadCloud(const QString& folder)
{
    if (!m_cloud.isEmpty() && m_cloudFolder == folder)
        return true;
    m_cloud.clear();
    m_cloudFolder = folder;
    // The order by name is fixed, so the members are solved in the same sequence each time. In
    // arrangeNewFasteners that sequence decides ties between holes.
    const QStringList names = QDir(folder).entryList(QStringList{QStringLiteral("*.bin")}, QDir::Files,
                                                     QDir::Name | QDir::IgnoreCase);
    for (const QString& name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        kyGapVector gaps = m_scene.readGapBin(path);
        if (gaps.isEmpty()) {
            m_scene.loadGapFromBin(path, true); // refused again; shows which file
            m_cloud.clear();
            return false;
        }
        m_cloud.append(gaps);
    }
    return !m_cloud.isEmpty();
}

// The result is the worst member's largest gap: members with 0.2, 0.5 and 0.3 give 0.5. The scene
// is left with the initial gaps of the last member solved, so the caller has to put its own back.
bool kyArrangeEngine::maxGapOverCloud(const QString& folder, float& maxGap)
{
    maxGap = 0.0f;
    if (!loadCloud(folder))
        return false;
    const kyCalcSolveRun run(m_scene.getCalcNetSet());
    for (const kyGapVector& gaps : m_cloud) {
        m_scene.setSubAreaGaps(gaps);
        markOutdated();
        if (!solve())
            return false;
        maxGap = std::max(maxGap, m_scene.lastMaxGap);
    }
    return true;
}

// The result is the plain mean over the members: 10, 20 and 30 percent give 20. Like
// maxGapOverCloud it leaves the last member's initial gaps in the scene.
bool kyArrangeEngine::meanPercentOverCloud(const QString& folder, float threshold, float& percent)
{
    percent = 0.0f;
    if (!loadCloud(folder))
        return false;
    const kyCalcSolveRun run(m_scene.getCalcNetSet());
    float sum = 0.0f;
    for (const kyGapVector& gaps : m_cloud) {
        m_scene.setSubAreaGaps(gaps);
        markOutdated();
        if (!solve())
            return false;
        sum += percentSubAreasWithGapAtLeast(m_scene, threshold);
    }
    // The division is sound because loadCloud does not succeed with an empty cloud.
    percent = sum / float(m_cloud.size());
    return true;
}

float kyArrangeEngine::percentSubAreasWithGapAtLeast(const kyNetScene& scene, float x)
{
    return scene.percentSubAreasWithGapAtLeast(x);
}

// Empties every candidate hole, whoever filled it. It suits runs whose candidates were all empty
// at the start; with a list from collectCandidateHoles it would take out the installed fixtures as
// well.
void kyArrangeEngine::unfastenCandidateHoles(const kyArrangeParams& params)
{
    for (int p = params.candidates.size() - 1; p >= 0; --p)
        m_scene.setHoleFastened(params.candidates.at(p), false);
    markOutdated();
}

void kyArrangeEngine::removeStageTermRange(int first, int count)
{
    kyStage* stage = m_scene.currentStagePtr();
    if (!stage)
        return;
    // Goes from the end down, because each removal moves the later terms forward: for first 3 and
    // count 2, term 4 goes before term 3. A count of 0 or less removes nothing, and indices
    // outside the stage are skipped.
    for (int i = first + count - 1; i >= first; --i)
        if (i >= 0 && i < stage->termCount())
            m_scene.removeStageTermAt(i, true);
}

// The numbers are read from the stage as it stands, so this has to be called after rollBack;
// before it, the run's own fasteners would be counted as pre-installed.
QString kyArrangeEngine::addedTakenOut(bool rearrangementFollows) const
{
    const StageFixtures stage = stageFixtures(m_scene);
    const QString fasteners = counted(stage.fasteners, QStringLiteral("pre-installed fastener"));
    if (rearrangementFollows)
        return QStringLiteral("the fasteners it added are taken out again; the rearrangement of the %1 follows ")
            .arg(fasteners);
    QString kept = fasteners;
    if (stage.others > 0)
        kept += QStringLiteral(" and ") + counted(stage.others, QStringLiteral("other fixture"));
    return QStringLiteral("the fasteners it added are taken out again: the project keeps its %1 ").arg(kept);
}

// Relies on installedCount being the number of terms at the start of the run, with the run's terms
// behind them: with 4 at the start and 7 now, terms 6, 5 and 4 are removed. The candidate holes
// are then emptied as well, and the results are marked outdated.
void kyArrangeEngine::rollBack(const kyArrangeParams& params)
{
    removeStageTermRange(params.installedCount, m_scene.stageTermCount() - params.installedCount);
    unfastenCandidateHoles(params);
}

// Returns 0 or the code of the failure. Only the value being minimised is written, percent for a
// threshold of 0 or more and maxGap for a negative one; the other keeps what the caller put in it.
int kyArrangeEngine::evaluate(const kyArrangeParams& params, float& maxGap, float& percent)
{
    const bool percentMode = params.gapThreshold >= 0.0f;
    if (params.useGapCloud) {
        const bool ok = percentMode ? meanPercentOverCloud(params.gapCloudFolder, params.gapThreshold, percent)
                                    : maxGapOverCloud(params.gapCloudFolder, maxGap);
        // loadCloud leaves m_cloud empty when it fails, so a filled one means that a calculation
        // went wrong.
        if (!ok)
            return m_cloud.isEmpty() ? kCloudFailed : kSolveFailed;
        if (!percentMode)
            noteFound(maxGap);
        return 0;
    }
    if (!solve())
        return kSolveFailed;
    if (percentMode)
        percent = percentSubAreasWithGapAtLeast(m_scene, params.gapThreshold);
    else
        maxGap = m_scene.lastMaxGap;
    if (!percentMode)
        noteFound(maxGap);
    return 0;
}

// Lists for each candidate position the positions within radius, in ascending order. A position is
// in its own list whatever the radius, so no list is empty. All pairs are measured, so the work
// grows with the square of the number of candidates.
void kyArrangeEngine::buildNeighbours(const kyArrangeParams& params, float radius)
{
    const int n = params.candidates.size();
    m_neighbours = QVector<QVector<int>>(n);
    for (int p = 0; p < n; ++p)
        for (int q = 0; q < n; ++q)
            if (p == q
                || m_scene.holeToHoleVector(params.candidates.at(p), params.candidates.at(q)).length() <= radius)
                m_neighbours[p].append(q);
}

QVector<int> kyArrangeEngine::holesOf(const kyArrangeParams& params, const QVector<int>& occupancy) const
{
    QVector<int> holes;
    holeListFromOccupancy(holes, params, occupancy);
    return holes;
}

void kyArrangeEngine::logArrangement(const kyArrangeParams& params, const QVector<int>& occupancy, float maxGap,
                                     float percent, bool percentMode, bool requiredGapStop)
{
    QString text;
    if (requiredGapStop) {
        text = QStringLiteral("\r\n    max gap    ") + num(maxGap) + QStringLiteral("\r\n");
    } else {
        text = QStringLiteral("\r\n    elapsed time    ") + seconds(m_clock) + QStringLiteral(" sec");
        if (percentMode)
            text += QStringLiteral("\r\n    % points where gap >= ") + num(params.gapThreshold)
                    + QStringLiteral(" mm    ") + num(percent);
        else
            text += QStringLiteral("\r\n    max gap    ") + num(maxGap);
        text += QStringLiteral("\r\n") + QStringLiteral("\r\n Fasteners are installed in holes: \r\n");
        // The numbers written are positions in the candidate list counted from 1, not hole
        // indices: with candidates 4, 7, 9, a fastener in hole 7 appears as 2.
        for (int p = 0; p < occupancy.size(); ++p)
            if (occupancy.at(p) != -1)
                text += QStringLiteral(" ") + QString::number(p + 1);
        text += QStringLiteral("\r\n");
    }
    arrangeLog(text);
}

// ---- the optimisation of new fasteners ----

int kyArrangeEngine::arrangeNewFasteners(kyArrangeParams& params, QVector<int>& holes, bool requiredGapStop)
{
    // The clock and the counters cover one run only; an engine that is used again starts from
    // zero.
    m_clock.start();
    m_solves = m_trials = m_accepted = 0;
    m_solveNanos = 0;
    m_iteration = 0;
    holes.clear();
    // Its unreachable end names the largest gap found alone.
    clearUnreachableNote();
    const int n = params.candidates.size();
    const int newCount = std::max(0, params.newCount);
    const bool percentMode = params.gapThreshold >= 0.0f;
    const float T = params.gapThreshold;
    arrangeLog(QStringLiteral("\r\n\r\n---- Arrange fasteners by number ==> ") + QStringLiteral("\r\n  number of valid holes  = ")
               + QString::number(n) + QStringLiteral("\r\n  number of new elements = ") + QString::number(newCount)
               + QStringLiteral("\r\n"));
    // Nothing has been placed yet, so this return needs no rollBack. The counts are kept for the
    // message of showArrangeLog.
    if (n < newCount) {
        arrangeLog(QStringLiteral("\r\n ! Arrangement failed - too less empty positions "));
        noteTooFewPositions(n, newCount);
        return 2;
    }
    // The run's fasteners follow the terms present at its start.
    params.installedCount = m_scene.stageTermCount();
    // From here on a failure has to take the run's fasteners out before it returns, or they would
    // stay on the stage as if installed.
    auto fail = [&](int code) {
        rollBack(params);
        return code;
    };

    // One entry per candidate position: -1 for an empty hole, else the running number of the
    // fastener in it. It has to change together with the scene's holes, since the search reads the
    // one and the calculation the other.
    QVector<int> current(n, -1);
    markOutdated();
    float maxGap = 0.0f, percent = 0.0f;
    // Besides the value for the log, this solve without a cloud provides the hole gaps from which
    // the first fastener is placed.
    if (const int code = evaluate(params, maxGap, percent))
        return fail(code);
    QString head = QStringLiteral("\r\n   initial max gap  = ") + num(maxGap);
    if (!requiredGapStop && percentMode)
        head += QStringLiteral("\r\n    % points where gap >= ") + num(T) + QStringLiteral(" mm    ") + num(percent);
    arrangeLog(head + QStringLiteral("\r\n"));
    arrangeLog(QStringLiteral("\r\n Step 0 - Initial positioning \r\n"));
    arrangeShowIteration(0, maxGap);

    // Step 0: each fastener into the free hole with the largest gap (over a
    // cloud, the hole that most often has it).
    QVector<int> votes(n, 0);
    for (int k = 0; k < newCount; ++k) {
        int p = -1;
        float gap = 0.0f;
        if (!params.useGapCloud) {
            // The choice follows the results of the last solve, so each placement is solved before
            // the next one; otherwise the next fastener would be placed by gaps that the last one
            // has already changed.
            p = m_scene.freePositionWithMaxHoleGap(params.candidates, current, gap);
            if (p >= 0) {
                current[p] = params.installedCount + k;
                m_scene.setHoleFastened(params.candidates.at(p), true);
                markOutdated();
                if (!solve())
                    return fail(kSolveFailed);
            }
        } else {
            if (!loadCloud(params.gapCloudFolder))
                return fail(kCloudFailed);
            // The votes start anew for each fastener, since the one placed before has changed the
            // gaps of every member.
            votes.fill(0);
            int leader = 0;
            bool found = false;
            for (const kyGapVector& gaps : m_cloud) {
                m_scene.setSubAreaGaps(gaps);
                markOutdated();
                if (!solve())
                    return fail(kSolveFailed);
                const int q = m_scene.freePositionWithMaxHoleGap(params.candidates, current, gap);
                if (q < 0)
                    continue;
                found = true;
                ++votes[q];
                // The leader changes only when it is beaten, so in a tie the hole that reached the
                // count first stays. Members choosing positions 2, 5, 5, 2 give two votes each,
                // and 5 is taken.
                if (votes.at(q) > votes.at(leader))
                    leader = q;
            }
            if (found && current.at(leader) == -1) {
                p = leader;
                current[p] = params.installedCount + k;
                m_scene.setHoleFastened(params.candidates.at(p), true);
                // No solve is needed here: the next fastener, or the evaluation after the loop,
                // sets each member's gaps and solves again.
                markOutdated();
            }
        }
        // No free hole was found for this fastener. The whole placement is given up, including the
        // fasteners that did find a hole.
        if (p < 0) {
            rollBack(params);
            arrangeLog(QStringLiteral("\r\n ! Arrangement failed - required gap is unreachable, ") + addedTakenOut(false));
            return 5;
        }
        // Without a cloud the last solve belongs to exactly this arrangement. Over a cloud its
        // value would be that of a single member, so the observer is told once, after the full
        // evaluation below.
        if (observer && !params.useGapCloud)
            observer(0, holesOf(params, current), m_scene.lastMaxGap);
        arrangeSetProgressBar(100 * (k + 1) / newCount);
    }
    arrangeSetProgressBar(0);

    // The value of the initial positioning.
    if (params.useGapCloud) {
        if (const int code = evaluate(params, maxGap, percent))
            return fail(code);
        // In percentage mode evaluate leaves maxGap alone, so the cloud is solved a second time
        // for the largest gap that the log shows.
        if (percentMode && !maxGapOverCloud(params.gapCloudFolder, maxGap))
            return fail(kSolveFailed);
    } else {
        // Returns at once when the results are still current from the last placement, or from the
        // first evaluation when there was nothing to place.
        if (!solve())
            return fail(kSolveFailed);
        maxGap = m_scene.lastMaxGap;
        noteFound(maxGap);
        if (percentMode)
            percent = percentSubAreasWithGapAtLeast(m_scene, T);
    }
    if (observer && params.useGapCloud)
        observer(0, holesOf(params, current), percentMode ? percent : maxGap);
    if (requiredGapStop) {
        arrangeLog(QStringLiteral("\r\n   max gap    ") + num(maxGap) + QStringLiteral("\r\n"));
    } else {
        QString text = QStringLiteral("\r\n   elapsed time    ") + seconds(m_clock) + QStringLiteral(" sec")
                       + QStringLiteral("\r\n   max gap    ") + num(maxGap);
        if (percentMode)
            text += QStringLiteral("\r\n    % points where gap >= ") + num(T) + QStringLiteral(" mm    ") + num(percent);
        text += QStringLiteral("\r\n") + QStringLiteral("\r\n Fasteners are installed in holes: \r\n");
        for (int p = 0; p < n; ++p)
            if (current.at(p) != -1)
                text += QStringLiteral(" ") + QString::number(p + 1);
        arrangeLog(text + QStringLiteral("\r\n"));
    }

    // From here best holds the last accepted arrangement, while current also holds the move being
    // tried.
    QVector<int> best = current;
    float bestMax = maxGap, bestPercent = percent;
    bool stopped = false;
    // A smaller gap has to win by more than 0.0001: against a best of 0.5, 0.49995 is refused and
    // 0.4998 accepted. This keeps differences of rounding size from counting as progress and
    // prolonging the iterations. A percentage only has to be smaller.
    auto improves = [&](float maxValue, float percentValue) {
        return percentMode ? percentValue < bestPercent : bestMax - maxValue > 0.0001f;
    };
    // With the required-gap stop, a trial below the required gap ends the
    // run. In a by-gap run whose check with every candidate fastened missed
    // the required gap, any trial within it does, whether or not it beats
    // the best by more than the tolerance: that run says the gap is out of
    // reach only when no arrangement it evaluated reached it.
    auto reachesRequired = [&](float maxValue) {
        if (!requiredGapStop || percentMode)
            return false;
        // The tolerance works in the run's favour: with a required gap of 0.3, a trial of 0.30005
        // counts as reaching it.
        return m_allMissed ? maxValue <= params.requiredGap + 0.0001f : maxValue < params.requiredGap + 0.0001f;
    };

    // Algorithm 4 iterates whatever the number of iterations given. A percentage of 0 cannot be
    // improved, and without new fasteners there is nothing to move.
    const bool iterate = params.algorithm > 0 && (params.iterations > 0 || params.algorithm == 4)
                         && (!percentMode || percent > 0.0f) && newCount > 0;
    if (iterate) {
        arrangeLog(QStringLiteral("\r\n Iterative arrangement by number \r\n"));
        // Algorithm 3 halves the radius after each iteration: 40 is followed by 20 and 10. The
        // first iteration uses the full radius.
        const float factor = params.algorithm == 3 ? 0.5f : 1.0f;
        float radius = params.radius;
        buildNeighbours(params, radius);
        // For algorithm 4 the end comes from a pass without an accepted move or from a stop. It
        // does come, because every accepted move lowers the value, so no arrangement can return.
        for (int i = 1; i <= params.iterations || params.algorithm == 4; ++i) {
            m_iteration = i;
            arrangeShowIteration(i, bestMax);
            int accepted = 0, processed = 0;
            bool leave = false;
            // A fastener moved to a higher position is met again when the loop gets there, and is
            // then tried from that hole's neighbours. In one pass it can thus travel further than
            // one radius.
            for (int p = 0; p < n && !leave; ++p) {
                if (current.at(p) == -1)
                    continue;
                // The arrangement is the best one here: every move before was
                // either kept (and made best) or taken back, so its value is
                // known and needs no solve.
                int c = p;
                // c is where the fastener stands now, while the neighbours tried remain those of
                // p, where it stood at the start. Later trials move it on from c, so an accepted
                // move is kept as the new starting point.
                for (int q : m_neighbours.at(p)) {
                    // The stop is asked for before a move is made, so the scene and current still
                    // hold the best arrangement when the loops are left.
                    if (!arrangeProgress(i, bestMax)) {
                        stopped = true;
                        leave = true;
                        break;
                    }
                    // Filled holes are passed over, which includes p itself until the fastener has
                    // left it.
                    if (current.at(q) != -1)
                        continue;
                    ++m_trials;
                    current[q] = current.at(c);
                    current[c] = -1;
                    m_scene.setHoleFastened(params.candidates.at(c), false);
                    m_scene.setHoleFastened(params.candidates.at(q), true);
                    markOutdated();
                    // Both start from the best values because evaluate writes only the one being
                    // minimised; the other then keeps its old value instead of becoming 0.
                    float trialMax = bestMax, trialPercent = bestPercent;
                    if (const int code = evaluate(params, trialMax, trialPercent))
                        return fail(code);
                    if (improves(trialMax, trialPercent) || (m_allMissed && reachesRequired(trialMax))) {
                        best = current;
                        bestMax = percentMode ? bestMax : trialMax;
                        bestPercent = trialPercent;
                        c = q;
                        ++accepted;
                        ++m_accepted;
                        if (observer)
                            observer(1, holesOf(params, current), percentMode ? trialPercent : trialMax);
                        // Only a run with the required-gap stop can end here, in the middle of a
                        // pass. The holes are read from current, which rollBack does not touch.
                        if (reachesRequired(bestMax)) {
                            rollBack(params);
                            holes = holesOf(params, current);
                            arrangeLog(QStringLiteral("\r\n Arrangement by number is complete") + QStringLiteral("\r\n   max gap    ")
                                       + num(trialMax) + QStringLiteral("\r\n"));
                            // rollBack has emptied the stage of the run's fasteners; the gap set
                            // here is that of the arrangement returned, which showArrangeLog reads
                            // when it is given no gap.
                            m_scene.lastMaxGap = trialMax;
                            return 1;
                        }
                        // No sub-area reaches the threshold any more, so no further trial can be
                        // better; the same test after the loop ends the pass and then the
                        // iterations.
                        if (percentMode && bestPercent == 0.0f)
                            break;
                    } else {
                        // Takes the move back in both current and the scene. The results still
                        // belong to the refused trial, so they have to be marked outdated as well.
                        current[c] = current.at(q);
                        current[q] = -1;
                        m_scene.setHoleFastened(params.candidates.at(q), false);
                        m_scene.setHoleFastened(params.candidates.at(c), true);
                        markOutdated();
                    }
                }
                if (percentMode && bestPercent == 0.0f)
                    leave = true;
                ++processed;
                arrangeSetProgressBar(100 * processed / (newCount + 1));
            }
            arrangeSetProgressBar(0);
            arrangeLog(QStringLiteral("\r\n Iteration ") + QString::number(i) + QStringLiteral(" by number is complete \r\n"));
            // The last calculation may have been a refused trial, so the scene's value is set back
            // to that of the best arrangement.
            if (requiredGapStop)
                m_scene.lastMaxGap = bestMax;
            logArrangement(params, best, bestMax, bestPercent, percentMode, requiredGapStop);
            if (percentMode && bestPercent == 0.0f)
                break;
            radius *= factor;
            if (params.algorithm == 3)
                buildNeighbours(params, radius);
            // After a pass without an accepted move the next one would repeat the same trials.
            // That holds for a descending radius too, since the smaller lists contain only
            // neighbours already tried.
            if (stopped || accepted == 0)
                break;
        }
    }

    // End: the run's fasteners removed, the best arrangement returned.
    rollBack(params);
    // The list follows the order of the candidates, not that in which the fasteners were placed.
    holes = holesOf(params, best);
    arrangeProgress(m_iteration, bestMax);
    arrangeLog(QStringLiteral("\r\n Auto arrangement by number is complete \r\n"));
    if (requiredGapStop)
        m_scene.lastMaxGap = bestMax;
    logArrangement(params, best, bestMax, bestPercent, percentMode, requiredGapStop);
    // A stopped run also hands back the best holes found so far, but code 6 is one for which
    // showArrangeLog installs nothing.
    return stopped ? 6 : 1;
}
