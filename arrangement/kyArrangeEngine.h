#pragma once
// The frame the arrangement tools share and the optimisation of new
// fasteners: candidate holes, the objective for the initial gap or over a gap
// cloud, placing and removing the run's fasteners in the current stage, and
// the result codes with what they show.
//
// A run installs and removes fasteners in the current stage without undo
// commands and re-solves the current net after each change. Whatever way it
// ends, the stage and the holes are given back as they were before it; a
// complete run returns its holes, which showArrangeLog installs as one step.
//
// Result codes (kyArrangeCode lists them all): 1 complete, 2 fewer empty
// candidates than new fasteners, 5 no free position in the initial
// positioning, 6 stopped, 15 a hole without a known default fastener, 16 gap
// cloud unreadable, 17 a calculation of the run failed; the geodesic
// positioning adds 13 (no quadrangle on the part), 14 (an input cancelled)
// and 19 (a pattern file not written); the rearrangement of installed
// fasteners by gap 18 (the required gap not reached).

#include "arrangement/kyArrangeParams.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <limits>

class kyNetScene;

using kyGapVector = QVector<QVector<float>>;

class kyArrangeEngine
{
public:
    explicit kyArrangeEngine(kyNetScene& scene);

    // ---- The shared frame.
    // Appends "Arrange: " + text to the session log as one entry.
    static void arrangeLog(const QString& text);
    // The holes without fixture (selected ones only with the flag).
    static void collectEmptyCandidateHoles(bool selectedOnly, const kyNetScene& scene, kyArrangeParams& params);
    // Every hole (selected ones only with the flag), noting the fastened ones.
    static void collectCandidateHoles(bool selectedOnly, const kyNetScene& scene, kyArrangeParams& params);
    // With the flag, the selected holes holding a fixture; else the terms of
    // the current stage.
    static int countPreinstalled(const kyNetScene& scene, bool selectedOnly);
    // The terms of the current stage as the logs count them: the fixtures
    // in holes (rivets, fasteners, drills), which the arrangement keeps or
    // moves as its fasteners, and the others (clamps, probes, black-fix
    // fasteners), which it leaves where they are.
    struct StageFixtures {
        int fasteners = 0;
        int others = 0;
    };
    static StageFixtures stageFixtures(const kyNetScene& scene);
    // The header line of the other fixtures, "  " label " = " n "\r\n" with
    // the label padded with blanks to width; empty when there are none.
    static QString otherFixturesLine(const QString& label, int width, int n);
    // The candidate hole of every occupied position, ascending; their number.
    static int holeListFromOccupancy(QVector<int>& holes, const kyArrangeParams& params,
                                     const QVector<int>& occupancy);
    // Frees every position, then occupies the first position of each listed
    // hole; -1 when a hole is not a candidate, else the number of holes.
    static int occupancyFromHoleList(const QVector<int>& holes, const kyArrangeParams& params,
                                     QVector<int>& occupancy);
    // Every candidate hole's default fastener is in the scene's library.
    static bool candidatesHaveDefaultFasteners(const kyNetScene& scene, const kyArrangeParams& params);
    // Reports the code (boxes of the error-code table) and, for a complete
    // run, installs the holes as one step; returns the code. The gap the
    // messages of codes 4, 5, 8, 10 and 18 name is the scene's largest gap,
    // or reportedGap when given (not a number: the scene's); a failed
    // calculation is said with solveFailure when given, else with the net
    // set's last message (a caller that put the results back before the
    // report keeps the run's message for it).
    static int showArrangeLog(int code, kyNetScene& scene, const QVector<int>& holes,
                              float reportedGap = std::numeric_limits<float>::quiet_NaN(),
                              const QString& solveFailure = QString());
    // The net set's last message: why the run's calculation failed.
    static QString lastSolveMessage(const kyNetScene& scene);
    // Whether showArrangeLog installs the holes for the code (the codes it
    // does not report as a failure or as nothing to do).
    static bool installsFor(int code);
    // The end of a run, after its fixtures are installed (or the scene put
    // back) and the initial gaps restored: the stored results (gaps,
    // displacements, forces, hole gaps and the maximum gap) are those of the
    // last trial the run solved. The current net is solved again with the
    // fixtures installed now, so that they are theirs; the calculation stays
    // marked outdated, since the other nets are not solved here. A solve
    // that fails keeps the results as they were (still marked outdated).
    static void settleResults(kyNetScene& scene);
    // Notes, where a run ends with too few positions (codes 2 and 9), how
    // many free positions it had for how many new fasteners; the box of
    // those codes names both.
    static void noteTooFewPositions(int free, int wanted);
    // The box text of codes 2 and 9 after the counts were noted.
    static QString tooFewPositionsText(int free, int wanted);
    // What a by-gap run that ends with the required gap out of reach (codes
    // 5 and 10) says: what it searched, how many arrangements it evaluated
    // and the best of them, by its largest gap (over the gap cloud when the
    // run used one) and by the holes where it differs from the project as
    // the run found it (fasteners added, fixtures taken out). The box of
    // those codes says it all; without a note it names the largest gap
    // found alone.
    struct UnreachableNote {
        QString searched;
        int evaluated = 0;
        float bestGap = std::numeric_limits<float>::quiet_NaN();
        QStringList added;   // hole names
        QStringList removed; // hole names
        bool cloud = false;
    };
    static void noteUnreachable(const UnreachableNote& note);
    static void clearUnreachableNote();
    // The box text of codes 5 and 10 with a note, and without one (the
    // largest gap found alone).
    static QString unreachableText(const UnreachableNote& note);
    static QString unreachableText(float largestGap);
    // How showArrangeLog installs a complete arrangement (codes other than
    // those it reports as failures). The hook gets the scene and the holes
    // that receive their default fasteners and must install them as one
    // undoable step: the main window registers
    // kyCommandAddFFEToSet::installArrangementsOn(its undo stack), which
    // pushes one "Insert FFE into set of holes" command (logged in the
    // script log). showArrangeLog marks the calculation outdated after the
    // hook. Without a hook (batch runs, an empty function) the default
    // fasteners are installed in the current stage directly. The hook stays
    // until replaced; installHook() returns the one in force.
    using InstallHook = std::function<void(kyNetScene& scene, const QVector<int>& holes)>;
    static void setInstallHook(InstallHook hook);
    static const InstallHook& installHook();

    // ---- Evaluations.
    // The largest maximum gap over the cloud, and the mean percentage of
    // sub-areas with gap >= threshold; false when the folder holds no "*.bin"
    // file, a file cannot be read or a calculation fails. The scene then
    // holds the initial gap of the last member evaluated.
    bool maxGapOverCloud(const QString& folder, float& maxGap);
    bool meanPercentOverCloud(const QString& folder, float threshold, float& percent);
    // Percentage of the scene's sub-areas whose largest gap is >= x.
    static float percentSubAreasWithGapAtLeast(const kyNetScene& scene, float x);
    // Removes the fixture of every candidate hole (last first) and marks
    // the calculation outdated.
    void unfastenCandidateHoles(const kyArrangeParams& params);
    // Removes the current stage's terms first .. first + count - 1, the
    // highest first; indices beyond the stage are skipped.
    void removeStageTermRange(int first, int count);

    // ---- The optimisation of new fasteners (initial positioning, then the
    // iterations of algorithms 2 constant radius, 3 descending radius, 4
    // until a local optimum). With requiredGapStop the run ends as soon as
    // the best maximum gap is below the required gap. holes receives the
    // best arrangement for codes 1 and 6.
    int arrangeNewFasteners(kyArrangeParams& params, QVector<int>& holes, bool requiredGapStop);

    // ---- The variants that start from installed fixtures and the
    // arrangement by gap (kyArrangeEngineInstalled.cpp).
    // Places newCount default fasteners one at a time, each in the free
    // candidate whose hole gap is largest (over a cloud: the most votes);
    // holes receives the chosen holes, the candidates are emptied again.
    // 7 complete, 9 too few candidates, 10 no free position, 11 stopped,
    // 16 cloud, 17 calculation.
    int autoPlaceNewFasteners(kyArrangeParams& params, QVector<int>& holes);
    // Moves the fasteners of the candidate holes (every fixture there
    // becomes the hole's default fastener) to free candidates within the
    // radius while the maximum gap, the percentage and the area all improve.
    // 1 finished (byGap: also when the required gap was reached, the
    // arrangement then left installed and the scene's stored maximum gap
    // its value), 6 stopped, 16 cloud, 17 calculation.
    int optimizeInstalledFasteners(kyArrangeParams& params, QVector<int>& holes, bool byGap);
    // Adds default fasteners to the empty candidates until the required gap
    // is reached, then (iterative algorithms 1..3) tries to do with fewer.
    // The check with every candidate fastened only decides when it reaches
    // the required gap; when it misses, the addition runs all the same (more
    // fasteners can raise the largest gap), and when the addition passes no
    // arrangement that reaches it, the iterative algorithms optimise 1, 2,
    // ... new fasteners, each count started from the first ones the addition
    // chose, and keep the first count that reaches it.
    // 3 complete, 4 already within the required gap, 5 no arrangement the
    // run evaluated reached it (the note says what was searched and the
    // best found), 6 stopped, 15 unknown default fastener, 16 cloud, 17
    // calculation.
    int arrangeNewFastenersByGap(kyArrangeParams& params, QVector<int>& holes);
    // The greedy addition alone: 7 complete, 8 already within, 10
    // unreachable, 11 stopped, 16, 17.
    int addFastenersUntilGap(kyArrangeParams& params, QVector<int>& holes);
    // The search of the variant with installed fasteners when its addition
    // passed no arrangement within the required gap and its check with every
    // candidate fastened did not decide: for k = 0, 1, ... (fewer than the
    // additions), prepare(k) gives the project back with the first k holes
    // of the addition fastened, and the fasteners of the candidate holes are
    // moved as optimizeInstalledFasteners does (by-gap mode). 0 with holes
    // the first arrangement that reaches the required gap (left installed),
    // 1 when none does, 11 stopped, 16 cloud, 17 calculation.
    int rearrangeWithAdditions(kyArrangeParams& params, bool selectedOnly, const std::function<void(int)>& prepare,
                               QVector<int>& holes);
    // Removes one fastener of the candidate holes at a time and moves the
    // rest until the required gap is reached, while that succeeds; holes
    // receives the smallest arrangement that reached it. 3 when the result
    // reaches the required gap, 18 when nothing did.
    int rearrangeAndReduceFasteners(kyArrangeParams& params, QVector<int>& holes, bool selectedOnly);
    // The maximum gap of the arrangement with the listed holes fastened (the
    // other candidates empty), over the cloud when the run uses one: 0 or
    // the code.
    int maxGapOfHoles(const kyArrangeParams& params, const QVector<int>& holes, float& maxGap);

    // What a run did, for its callers and checks: solves of the current net,
    // trial moves evaluated and accepted.
    int solveCount() const { return m_solves; }
    int trialCount() const { return m_trials; }
    int acceptedCount() const { return m_accepted; }
    // Time spent in those solves.
    qint64 solveNanoseconds() const { return m_solveNanos; }
    // Called after every solve of the current net the run makes (the
    // scene then holds that solve's results).
    std::function<void()> solved;

    // What a by-gap run evaluated, from the start of its greedy addition
    // (the second stage of the variant with installed fasteners included):
    // how many arrangements, and the one with the smallest maximum gap (over
    // the cloud when the run uses one) with the holes that hold a fixture in
    // it; the holes that held one when the run started.
    struct Found {
        int evaluated = 0;
        float maxGap = std::numeric_limits<float>::infinity();
        QVector<int> fastened;
        QVector<int> startFastened;
    };
    const Found& found() const { return m_found; }
    // The note of an unreachable end that searched as the text says (see
    // UnreachableNote), made from found().
    UnreachableNote unreachableNote(const QString& searched, bool cloud) const;
    // The greedy addition's holes in their order of addition, and whether
    // its check with every candidate hole fastened missed the required gap
    // (then the addition and, for the iterative algorithms, the search from
    // its arrangements run all the same, since more fasteners can raise the
    // largest gap).
    const QVector<int>& additionOrder() const { return m_additions; }
    bool allFastenedMissed() const { return m_allMissed; }
    // The maximum gap of the arrangement a complete by-gap run returned.
    float resultGap() const { return m_resultGap; }
    // Texts of the by-gap runs' logs shared with their entry points.
    static QString searchedByAddition(int added);
    // How an addition that ran out of free candidates ends, said as it is:
    // what it added is taken out again, and the project keeps its
    // pre-installed fasteners and other fixtures (stageFixtures, as the
    // log's header counts them), or the rearrangement of its fasteners
    // follows.
    QString addedTakenOut(bool rearrangementFollows) const;
    // Called with the holes of the arrangement and its objective value
    // after every placement of the initial positioning (kind 0) and every
    // accepted move (kind 1).
    std::function<void(int kind, const QVector<int>& holes, float value)> observer;

private:
    enum { kCloudFailed = 16, kSolveFailed = 17 };
    // Solves the current net when outdated; hole gaps updated. False (the
    // run ends with 17) when the calculation failed.
    bool solve();
    void markOutdated();
    bool loadCloud(const QString& folder);
    // The objective of the current arrangement: 0 done, else the code.
    int evaluate(const kyArrangeParams& params, float& maxGap, float& percent);
    void buildNeighbours(const kyArrangeParams& params, float radius);
    // The cloud's maximum gap and mean percentage in one pass over it, or the
    // current initial gap's, with the area under the exceedance curve
    // (initial gap only); 0 or the code.
    int measure(const kyArrangeParams& params, float threshold, float& maxGap, float& percent, float& area);
    // The maximum gap of the arrangement as it stands (over the cloud when
    // the run uses one): 0 or the code.
    int currentMaxGap(const kyArrangeParams& params, float& maxGap);
    // The next free position of the greedy addition (-1 when none) and the
    // maximum gap of the solves that chose it; 0 or the code.
    int chooseFreePosition(const kyArrangeParams& params, const QVector<int>& occupancy, int& position,
                           float& maxGap, float& holeGap);
    // The greedy addition shared by the by-gap tools: 0 when the required
    // gap was reached or the run stopped, the texts' unreachable code when
    // no free candidate was left without reaching it (nothing logged yet:
    // the caller says how the run goes on), else the code.
    struct GreedyTexts;
    int greedyByGap(kyArrangeParams& params, QVector<int>& occupancy, const GreedyTexts& texts, int& added,
                    float& lastMax, bool& stopped);
    // A by-gap run starts its record of what it evaluated.
    void startFound();
    // One arrangement evaluated: the holes that hold a fixture now, with
    // its maximum gap.
    void noteFound(float maxGap);
    // Runs the iterative optimisation of count new fasteners in by-gap mode
    // (algorithm of the by-gap numbering), keeping the run's counters; the
    // code of kyArrangeEngine::arrangeNewFasteners.
    int optimiseNewCount(kyArrangeParams& params, int count, QVector<int>& list);

    // Ends a run: the run's terms removed, the candidates emptied.
    void rollBack(const kyArrangeParams& params);
    void logArrangement(const kyArrangeParams& params, const QVector<int>& occupancy, float maxGap,
                        float percent, bool percentMode, bool requiredGapStop);
    QVector<int> holesOf(const kyArrangeParams& params, const QVector<int>& occupancy) const;

    kyNetScene& m_scene;
    int m_solves = 0;
    int m_trials = 0;
    int m_accepted = 0;
    // The iteration the run in hand has reached (0: the initial positioning),
    // shown when the run ends.
    int m_iteration = 0;
    qint64 m_solveNanos = 0;
    QString m_cloudFolder;
    QVector<kyGapVector> m_cloud;
    QVector<QVector<int>> m_neighbours;
    QElapsedTimer m_clock;
    Found m_found;
    QVector<int> m_additions;
    bool m_allMissed = false;
    float m_resultGap = 0.0f;
};
