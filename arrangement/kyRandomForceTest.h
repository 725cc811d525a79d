#pragma once
// Robustness tests against scatter the nominal model does not have: the
// random force test (the fasteners' forces drawn around their nominal values,
// uniform within a percentage or normal with the percentage as three
// deviations, and the runs counted in which a gap exceeds a critical value)
// and the random hole shifts (an eccentricity in the contact's tangent plane
// per hole). Every run seeds the system's generator and reports the seed, so
// a run can be repeated exactly. Main thread only.

#include "common/kyV3d.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class kyNetScene;

class kyRandomForceTest
{
public:
    // The forces of one term of the current stage.
    struct ForceRecord {
        int number = -1;
        float forceN = 0.0f;
        float forceT = 0.0f;
        kyV3d force;
    };

    // One record per term of the current stage, appended in stage order.
    static void saveFixtureForces(const kyNetScene& scene, QVector<ForceRecord>& list);
    // Writes record i back into term i when the numbers match (calculation
    // outdated).
    static void restoreFixtureForces(kyNetScene& scene, const QVector<ForceRecord>& list);
    // Fasteners only: F (the record's normal force) moved uniformly within
    // F +- F p / 100, or drawn normal with deviation F p / 300.
    static void perturbForcesUniform(kyNetScene& scene, float percent, const QVector<ForceRecord>& list);
    static void perturbForcesNormal(kyNetScene& scene, float percent, const QVector<ForceRecord>& list);
    // True when no sub-area's largest current gap exceeds the value.
    static bool allGapsAtMost(const kyNetScene& scene, float value);

    struct Result {
        bool done = false;
        int runs = 0;
        int failed = 0;
        unsigned seed = 0;
        // Stop was asked for: the runs before it are complete (and counted),
        // the test is not done.
        bool stopped = false;
        // The folder of the runs' fixture files, and the names of those
        // written, in run order.
        QString folder;
        QStringList written;
        // Why the test did not finish.
        QString error;
    };
    // Verification of every run over a cloud of initial gaps: the cloud is
    // calculated with the nominal forces first, then with each run's, and
    // each appends its row of the summed gap distribution to the results
    // file (kyNetScene::runGapTestCase); "For test forces:" stands between
    // the nominal row and the runs' rows.
    struct Verification {
        QString gapFolder;
        QString resultsFile;
        int excludedPart = -1;
    };

    // n runs (none for n < 1) under projectFolder + "gaps_TEST/random_forces_tests/";
    // run i writes "random_fixinst_<i>[_failed].dat". The nominal forces are
    // back afterwards, also on failure or Stop (progress returns false for
    // kind 2, asked before every run with 256 x the runs done / n; the run
    // in hand is completed first). A negative seed seeds from the time of
    // day. With a verification the progress display is left to the
    // verification runs (kinds 0 and 1 are not sent).
    static Result run(kyNetScene& scene, const QString& projectFolder, float criticalGap, int runs, float percent,
                      bool uniform, int seed = -1,
                      const std::function<bool(int kind, int value)>& progress = {},
                      const Verification* verification = nullptr);
    // The text of the result box; it ends with filesText.
    static QString resultText(const Result& result, float criticalGap);
    // The fixture files the runs wrote, named with their folder (the first
    // 20 by name, then how many more), or that none was written.
    static QString filesText(const Result& result);

    // The hole shifts: mode 0 uniform, 1 normal, 2 constant; D the diameter.
    // Holes without a sub-area keep their shift; their number is returned.
    static int generateHoleShifts(kyNetScene& scene, int mode, float diameter);
};
