// Gap statistics of the verification tools: the interval histogram over the
// gap scale, the share of sub-areas reaching a gap, the force estimate of a
// fastener, and one case of the random-force test.

#include "kyNetScene.h"

#include "assembly/kyFixtureTerm.h"
#include "assembly/kyGapSnapshot.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyStage.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyCalcSolveRun.h"
#include "calculation/kyTermKind.h"
#include "common/kyMainServices.h"
#include "common/kyTextFiles.h"
#include "gaps/kyGapCloudNames.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

// Turns gap records into the figures the verification tools show: bin counts, percentages and
// rounded forces. For a random-force case, runGapTestCase loads each cloud file into the scene,
// solves the nets, collects the current net's gaps, bins them with gapHistogram and adds the bins
// to a running sum, which cumulativeShareRow turns into one report row. The binning takes the
// first limit in gapScale that a gap does not exceed, so the limits must ascend. With limits 0.1,
// 0.2, 0.5 a gap of 0.2 falls in bin 1 and 0.6 in the extra last bin.
int kyNetScene::gapHistogram(QVector<float> gaps, QVector<int>& histogram, float threshold) const
{
    const int m = gapScale.size();
    histogram.fill(0, m + 1);
    int count = 0;
    for (float g : gaps) {
        if (!(g >= 0.0f))
            continue; // negative or NaN
        if (g <= threshold)
            ++count;
        int k = 0;
        while (k < m && !(g <= gapScale.at(k)))
            ++k;
        ++histogram[k];
    }
    return count;
}

float kyNetScene::percentSubAreasWithGapAtLeast(float x) const
{
    // Over the sub-areas the last calculation gave gaps: with several nets
    // the copies of a net that was not solved read "not calculated" (-1 in
    // every record) and would only dilute the share.
    int counted = 0;
    int count = 0;
    for (const kySubArea& s : subAreas) {
        const float largest = s.maxGap();
        // A sub-area without gap records is not skipped here and stays in the denominator. With
        // four counted and three reaching x the result is 75.
        if (!s.gaps.isEmpty() && largest < 0.0f)
            continue;
        ++counted;
        if (largest >= x)
            ++count;
    }
    if (counted == 0)
        return 0.0f;
    return float(count) / float(counted) * 100.0f;
}

// Takes the stage term's index, not a hole's. The chain runs from the term to its hole, then to
// the hole's sub-area on the default net and that sub-area's first gap record; a break anywhere in
// it gives 0.
double kyNetScene::fastenerForceEstimate(int i) const
{
    const auto* term = dynamic_cast<const kyFixtureTerm*>(stageTermAt(i));
    if (!term || term->holeIndex < 0 || term->holeIndex >= holes.size())
        return 0.0;
    const kyHoleTerm* hole = holes.at(term->holeIndex);
    if (!hole || !hole->installedFixture || hole->installedFixture->type != kyTERM_FASTENER)
        return 0.0;
    const int s = hole->netLocations.value(0, -1);
    if (s < 0 || s >= subAreas.size() || subAreas.at(s).gaps.isEmpty())
        return 0.0;
    const double g = subAreas.at(s).gaps.first().gap;
    // With a gap of 0.5, rigidity 0.3, stiffness 1000 and forceAbs 200 this is (0.2 * 1000 + 200)
    // / 10 = 40. A gap well below the rigidity can make it negative, which shownFastenerForce cuts
    // to 0.
    const double force =
        ((g - double(term->rigidity)) * double(solveSettings.stiffness) + double(term->forceAbs)) / 10.0;
    return double(std::lround(float(force)));
}

float kyNetScene::shownFastenerForce(int i) const
{
    const auto* term = dynamic_cast<const kyFixtureTerm*>(stageTermAt(i));
    if (!term)
        return 0.0f;
    // Without stiffness the gap has no influence on the estimate, so the term's own force is
    // shown.
    if (solveSettings.stiffness == 0.0f)
        return term->forceN;
    return float(std::max(0.0, fastenerForceEstimate(i)));
}

double kyNetScene::holeFastenerMarker(int holeIndex) const
{
    if (holeIndex < 0 || holeIndex >= holes.size() || !holes.at(holeIndex))
        return 0.0;
    const kyThroughConnectionTerm* f = holes.at(holeIndex)->installedFixture;
    // A fixed height, not a force: a hole holding another kind of fixture gives 0 like an empty
    // one.
    return f && f->type == kyTERM_FASTENER ? 1000.0 : 0.0;
}

QString kyNetScene::groupDefaultFastenerName(int group) const
{
    return group >= 0 && group < diameterGroups.size() ? diameterGroups.at(group).defaultFastenerName : QString();
}

QStringList kyNetScene::gapCloudFiles(const QString& folder)
{
    return kyGapCloudNames::gapFiles(folder);
}

QString kyNetScene::cumulativeShareRow(const QVector<int>& sum, int m)
{
    float total = 0.0f;
    // The total takes in every bin, also those from m on, so the last printed share stays below
    // 100 when gaps exceed the largest limit. Sums 1, 2, 1 with m = 2 print 25.00 and 75.00.
    for (int v : sum)
        total += float(v);
    QString row;
    float running = 0.0f;
    for (int k = 0; k < m && k < sum.size(); ++k) {
        running += 100.0f * float(sum.at(k));
        const float share = total > 0.0f ? running / total : 0.0f;
        row += QString::number(double(share), 'f', 2) + QStringLiteral("   ");
    }
    return row + QStringLiteral("\r\n");
}

bool kyNetScene::runGapTestCase(const QString& folder, const QString& reportFile, int leaveOutPart)
{
    kyCalcNetSet* set = getCalcNetSet();
    kyCalcNet* net = set ? set->currentNet() : nullptr;
    if (!net)
        return false;
    verifyGapAtTrialPoints();
    const QStringList files = gapCloudFiles(folder);
    const QFileInfo report(reportFile);
    // The header goes in only while the report is absent or empty, so further cases on the same
    // report add just their row.
    if (!report.exists() || report.size() == 0) {
        QString header = QStringLiteral("BoundGaps:  ");
        for (float b : gapScale)
            header += QString::number(double(b), 'g', 6) + QStringLiteral("  ");
        header += QStringLiteral("\r\nnumFast = ") + QString::number(stageTermCount())
                  + QStringLiteral("\r\nFor initial forces:\r\n");
        writeTextToFile(header, reportFile, false);
    }
    // The cloud replaces the initial gaps one file after another; the
    // measured gaps come back when the case ends, however it ends.
    kyGapSnapshot snapshot(*this);
    // Declared after the snapshot and therefore destroyed before it: the solve run has ended by
    // the time the measured gaps return.
    const kyCalcSolveRun run(set);
    loadingProgressWithRepaint(0, 0);
    QVector<int> sum(gapScale.size() + 1, 0), histogram;
    QVector<float> gaps;
    const int n = files.size();
    for (int j = 0; j < n; ++j) {
        // A file that fails to load is not solved, and either failure ends the case without a row,
        // so a partial sum never reaches the report.
        if (!loadGapFromBin(folder + QLatin1Char('/') + files.at(j), true) || !set->computeNets()) {
            loadingProgressWithRepaint(1, 0);
            return false;
        }
        gaps.clear();
        net->collectGaps(gaps, leaveOutPart);
        gapHistogram(gaps, histogram, 0.2f);
        for (int k = 0; k < sum.size() && k < histogram.size(); ++k)
            sum[k] += histogram.at(k);
        // Progress is in 256ths: the first of four files gives 64. An empty file list never enters
        // the loop, so n is not zero here.
        loadingProgressWithRepaint(2, 256 * (j + 1) / n);
    }
    loadingProgressWithRepaint(1, 0);
    return writeTextToFile(cumulativeShareRow(sum, gapScale.size()), reportFile, false);
}
