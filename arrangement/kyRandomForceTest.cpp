/*
 * Tests how the gaps react to scattered fastener forces: run() saves the nominal forces, and for
 * each run draws new ones, solves the nets, compares the largest gaps with the critical gap and
 * writes the fixtures to a file. With a verification given, a gap cloud is also calculated for the
 * nominal forces and after each run. Forces, results and indicator are put back at the end, and
 * the Result goes to resultText() and filesText() for the message. generateHoleShifts() stands
 * apart from this sequence: it draws random shifts for the holes with the same random functions.
 */
#include "kyRandomForceTest.h"

#include "assembly/kyFixtureTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "assembly/kyTrialResults.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyCalcSolveRun.h"
#include "calculation/kyComplexNode.h"
#include "calculation/kySubArea.h"
#include "common/kyCounted.h"
#include "common/kyMainServices.h"
#include "common/kyNumberText.h"
#include "common/kyOwnFile.h"
#include "common/kyRandom.h"
#include "common/kySessionLog.h"
#include "common/kyTextFiles.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

void kyRandomForceTest::saveFixtureForces(const kyNetScene& scene, QVector<ForceRecord>& list)
{
    for (int i = 0; i < scene.stageTermCount(); ++i) {
        const kyThroughConnectionTerm* t = scene.stageTermAt(i);
        ForceRecord r;
        r.number = t->index;
        if (const auto* f = dynamic_cast<const kyFixtureTerm*>(t)) {
            r.forceN = f->forceN;
            r.forceT = f->forceT;
            r.force = f->force;
        }
        // Terms that are no fixtures get a record too, so that record i belongs to stage term i.
        // The other methods rely on this, and so the list has to be empty at the call and the
        // stage terms must not change while it is in use.
        list.append(r);
    }
}

void kyRandomForceTest::restoreFixtureForces(kyNetScene& scene, const QVector<ForceRecord>& list)
{
    for (int i = 0; i < scene.stageTermCount() && i < list.size(); ++i) {
        auto* f = dynamic_cast<kyFixtureTerm*>(scene.stageTermAt(i));
        // The number is compared as well as the position, so a term that is not the one saved at
        // this place keeps its forces.
        if (!f || f->index != list.at(i).number)
            continue;
        f->forceN = list.at(i).forceN;
        f->forceT = list.at(i).forceT;
        f->force = list.at(i).force;
    }
    scene.setCalcOutdated(true);
}

void kyRandomForceTest::perturbForcesUniform(kyNetScene& scene, float percent, const QVector<ForceRecord>& list)
{
    for (int i = 0; i < scene.stageTermCount() && i < list.size(); ++i) {
        const float F = list.at(i).forceN;
        // For F = 100 and 10 percent, b is 10, and a random number from 0 to 1 gives a force from
        // 90 to 110. F comes from the saved list and not from the scene, so the deviations of
        // successive runs do not add up.
        const float b = F * percent / 100.0f;
        scene.setFastenerForce(i, uniformRandom() * 2.0f * b + (F - b));
    }
}

void kyRandomForceTest::perturbForcesNormal(kyNetScene& scene, float percent, const QVector<ForceRecord>& list)
{
    for (int i = 0; i < scene.stageTermCount() && i < list.size(); ++i) {
        const float F = list.at(i).forceN;
        // The spread is a third of the deviation: F = 100 and 10 percent give 3.33, so the full
        // deviation of 10 lies three spreads from F. Unlike the uniform draw, a normal one has no
        // hard limit there.
        scene.setFastenerForce(i, gaussianRandom(F, F * percent / 100.0f / 3.0f));
    }
}

bool kyRandomForceTest::allGapsAtMost(const kyNetScene& scene, float value)
{
    // A gap equal to the value still passes, and a scene without areas passes as a whole.
    for (const kySubArea& a : scene.subAreas)
        if (a.maxGap() > value)
            return false;
    return true;
}

kyRandomForceTest::Result kyRandomForceTest::run(kyNetScene& scene, const QString& projectFolder, float criticalGap,
                                                 int runs, float percent, bool uniform, int seed,
                                                 const std::function<bool(int, int)>& progress,
                                                 const Verification* verification)
{
    Result result;
    // A project without a folder has none for the reports: an empty one
    // would put them in the current folder.
    if (projectFolder.isEmpty()) {
        result.error = QStringLiteral("No data folder is set: the test has no folder for its reports (gaps_TEST).");
        return result;
    }
    // The name is appended without a separator, so projectFolder has to end with "/".
    result.folder = projectFolder + QStringLiteral("gaps_TEST/random_forces_tests/");
    if (!kyOwnFile::makeFolder(result.folder)) {
        result.error = QStringLiteral("Cannot create the folder ") + shownPath(result.folder);
        return result;
    }
    if (!std::isfinite(percent) || percent < 0.0f || !std::isfinite(criticalGap)) {
        result.error = QStringLiteral("The deviation and the critical gap must be numbers, the deviation not negative");
        return result;
    }
    // A cloud without members would verify nothing and report rows of zeros.
    if (verification && kyNetScene::gapCloudFiles(verification->gapFolder).isEmpty()) {
        result.error = QStringLiteral("The folder %1 holds no gap files (*.bin)")
                           .arg(shownPath(verification->gapFolder));
        return result;
    }
    QDir folder(result.folder);
    // Removes the fixture files of earlier tests, so that the folder holds one test only. It comes
    // after the checks above: a call they refuse leaves the earlier files in place.
    for (const QString& name : folder.entryList({QStringLiteral("*.dat")}, QDir::Files))
        folder.remove(name);

    // A negative seed asks for one from the clock. The seed used goes to the result and the log
    // either way, so that it can be passed in again to repeat the draws.
    if (seed < 0)
        result.seed = unsigned(seedRandomFromTime());
    else
        kySrand(result.seed = unsigned(seed));
    sessionLog.writeLine(QStringLiteral("Random force test: %1, seed %2")
                             .arg(counted(runs, QStringLiteral("run")), QString::number(result.seed)));

    QVector<ForceRecord> nominal;
    saveFixtureForces(scene, nominal);
    // The forces go back when the test ends, and with them the results and
    // the indicator as they were before it.
    const kyTrialResults kept(scene);
    kyCalcNetSet* set = scene.getCalcNetSet();
    const kyCalcSolveRun run(set);
    // From here on a failure clears ok and sets the error instead of returning, so that control
    // reaches the restoring calls at the end. A new step has to do the same, or the scene would
    // keep the random forces of the last run.
    bool ok = set != nullptr;
    if (!ok)
        result.error = QStringLiteral("The project has no calculation nets");
    // One case of the verification; its failure ends the test.
    auto verify = [&](const QString& what) {
        if (scene.runGapTestCase(verification->gapFolder, verification->resultsFile, verification->excludedPart))
            return true;
        result.error = QStringLiteral("The verification over the gap cloud %1 failed %2")
                           .arg(shownPath(verification->gapFolder), what);
        return false;
    };
    if (ok && verification) {
        // Each test writes its results file anew (the file chooser asked
        // before replacing it): its header and its nominal row come first,
        // and a second test's rows never follow a first test's without
        // their own header lines.
        QString why;
        if (!writeTextToFile(QString(), verification->resultsFile, true, &why)) {
            result.error = why.isEmpty() ? QStringLiteral("Cannot write ") + shownPath(verification->resultsFile) : why;
            ok = false;
        }
        ok = ok && verify(QStringLiteral("for the nominal forces"));
        if (ok && !writeTextToFile(QStringLiteral("For test forces:"), verification->resultsFile, false)) {
            result.error = QStringLiteral("Cannot write ") + shownPath(verification->resultsFile);
            ok = false;
        }
    } else if (progress) {
        progress(0, 0);
    }
    for (int i = 0; ok && i < runs; ++i) {
        // Asked before run i, so i is also the number of runs completed: with 8 runs, i = 3
        // reports 96. Only this call can stop the test; the answers to the other progress calls
        // are not used.
        if (progress && !progress(2, 256 * i / runs)) {
            result.stopped = true;
            result.error =
                QStringLiteral("Stopped after %1 of %2").arg(QString::number(i), counted(runs, QStringLiteral("run")));
            ok = false;
            break;
        }
        if (uniform)
            perturbForcesUniform(scene, percent, nominal);
        else
            perturbForcesNormal(scene, percent, nominal);
        if (!set->computeNets()) {
            result.error = set->lastMessage.isEmpty() ? QStringLiteral("The calculation failed") : set->lastMessage;
            ok = false;
            break;
        }
        // The file name carries the verdict: run 4 gives "random_fixinst_4.dat", or
        // "random_fixinst_4_failed.dat" when an area exceeds the critical gap. Exceeding it does
        // not end the test.
        const bool failed = !allGapsAtMost(scene, criticalGap);
        const QString name = result.folder + QStringLiteral("random_fixinst_") + QString::number(i)
                             + (failed ? QStringLiteral("_failed") : QString()) + QStringLiteral(".dat");
        if (!scene.writeInstalledFixtures(name)) {
            result.error = QStringLiteral("Cannot write ") + shownPath(name);
            ok = false;
            break;
        }
        result.written.append(QFileInfo(name).fileName());
        result.failed += failed ? 1 : 0;
        // The file and the verdict are already counted here, but runs is raised only below. If the
        // verification of run 3 fails, written has four names while runs stays at 3.
        if (verification && !verify(QStringLiteral("for run %1").arg(i))) {
            ok = false;
            break;
        }
        result.runs = i + 1;
    }
    if (progress && !verification)
        progress(1, 0);
    // The order matters: restoring the forces marks the calculation as outdated, and the kept
    // results then bring back the indicator from before the test. The other way round, the
    // indicator would stay outdated.
    restoreFixtureForces(scene, nominal);
    kept.restore(scene);
    result.done = ok;
    return result;
}

QString kyRandomForceTest::resultText(const Result& r, float criticalGap)
{
    QString text = QStringLiteral("Fastener configuration test:\n\n");
    text += r.failed > 0 ? QStringLiteral("Not in all cases the gap is less than ")
                         : QStringLiteral("In all cases the gap is less than ");
    text += kyShownNumber(double(criticalGap)) + QStringLiteral(" mm\n\n");
    text += QStringLiteral("Total number of tests: ") + QString::number(r.runs) + QStringLiteral("\n");
    text += QStringLiteral("Number of tests failed: ") + QString::number(r.failed) + QStringLiteral("\n");
    // Whole-number division rounds down: 1 failure in 3 runs shows 33%, and 1 in 200 shows 0%.
    // Without a completed run the share is 0, which avoids a division by zero.
    const int share = r.runs > 0 ? 100 * r.failed / r.runs : 0;
    text += QStringLiteral("Percentage of tests failed: ") + QString::number(share) + QStringLiteral("%");
    text += QStringLiteral("\n\nSeed: ") + QString::number(r.seed);
    text += QStringLiteral("\n\n") + filesText(r);
    return text;
}

QString kyRandomForceTest::filesText(const Result& r)
{
    if (r.written.isEmpty())
        return QStringLiteral("No fixture file was written.");
    constexpr int named = 20;
    QStringList names = r.written.mid(0, named);
    // With 25 files the text names the first 20 and ends with "and 5 more".
    if (r.written.size() > named)
        names.append(QStringLiteral("and %1 more").arg(r.written.size() - named));
    // One arg() call with three texts fills all the places in one pass, so a "%1" within a folder
    // name is left as it is.
    return QStringLiteral("The fixtures of each run are in %1 in %2: %3.")
        .arg(counted(r.written.size(), QStringLiteral("file")), shownPath(r.folder), names.join(QStringLiteral(", ")));
}

int kyRandomForceTest::generateHoleShifts(kyNetScene& scene, int mode, float D)
{
    // (e, f) and (c, g) are two points, each drawn in a square of half side d, and the shift is
    // their difference. The corners of the square lie d * sqrt(2) = D / 2 from its centre, so two
    // uniform points are at most D apart. For D = 1, d is 0.354 and the normal spread s is 0.118.
    const float d = D * 0.5f / std::sqrt(2.0f);
    const float s = d / 3.0f;
    int skipped = 0;
    for (kyHoleTerm* hole : scene.holes) {
        float e = 0.0f, f = 0.0f, c = 0.0f, g = 0.0f;
        if (mode == 1) {
            e = gaussianRandom(0.0f, s);
            f = gaussianRandom(0.0f, s);
            c = gaussianRandom(0.0f, s);
            g = gaussianRandom(0.0f, s);
        } else if (mode == 0) {
            e = uniformRandom() * 2.0f * d - d;
            f = uniformRandom() * 2.0f * d - d;
            c = uniformRandom() * 2.0f * d - d;
            g = uniformRandom() * 2.0f * d - d;
        } else {
            // Any other mode draws nothing: c and g stay 0, so both components of the shift are -D
            // / sqrt(2). With perpendicular unit directions its length is exactly D.
            e = f = D / std::sqrt(2.0f);
        }
        const int area = hole->netLocations.isEmpty() ? -1 : hole->netLocations.first();
        if (area < 0 || area >= scene.subAreas.size() || scene.complexNodes.isEmpty()) {
            // The hole keeps the shift it had. Its four numbers were drawn before this check, so
            // passing over a hole does not alter the draws of the holes after it.
            ++skipped;
            continue;
        }
        int node = scene.subAreas.at(area).nodeAt(0);
        // Falls back to the first node of the scene, which exists because an empty node list was
        // ruled out above.
        if (node < 0 || node >= scene.complexNodes.size())
            node = 0;
        const kyComplexNode& cn = scene.complexNodes.at(node);
        const kyV3d t1 = cn.tangent;
        // The shift lies in the plane across the normal: t2 is perpendicular to both the normal
        // and t1.
        const kyV3d t2 = cn.normal.cross(t1);
        hole->shift = t1 * (c - e) + t2 * (g - f);
    }
    // The results' fingerprint holds the shifts where the solve reads them
    // (the 3-D problem): the indicator follows it, and 2-D results stay
    // current.
    scene.showCalcState();
    return skipped;
}
