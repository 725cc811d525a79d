/*
 * Places fasteners one at a time until enough of the counted layer gaps fall within the required
 * gap. The constructor splits the holes into occupied and candidate ones and loads the cloud; each
 * run() then makes one step. Within a step findNextSlavePosition() solves the net member by member
 * and collects the open holes, and findMaxPosition() picks the empty candidate where they lie
 * densest. The solves overwrite the scene's sub-area gaps, and those of the last member solved
 * stay in place, so a caller that needs the earlier gaps has to restore them.
 */
#include "kyArrangeProbWorker.h"

#include "arrangement/kyArrangeEngine.h"
#include "arrangement/kyArrangeSnapshot.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "common/kyOwnFile.h"
#include "common/kyTextFiles.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cmath>

namespace {

QString num(double v)
{
    return QString::number(v, 'g', 6);
}

} // namespace

kyArrangeProbWorker::kyArrangeProbWorker(kyNetScene& scene, const QString& cloudFolder, int mainPart,
                                         float requiredGap, float requiredProbability, const QString& outputFolder,
                                         std::function<bool()> aborted)
    : m_scene(scene)
    , m_folder(cloudFolder)
    , m_outputFolder(outputFolder)
    , m_mainPart(mainPart)
    , m_requiredGap(requiredGap)
    , m_requiredProbability(requiredProbability)
    , m_aborted(std::move(aborted))
{
    // The split is made once: a hole fastened later stays in m_candidates, and findMaxPosition()
    // passes it over by its installedFixture.
    for (int h = 0; h < scene.holes.size(); ++h)
        (scene.holes.at(h)->installedFixture ? m_preinstalled : m_candidates).append(h);
    // The cloud is listed and read once: a folder that changes during the
    // run cannot shift the members.
    const QStringList names = QDir(cloudFolder).entryList(QStringList{QStringLiteral("*.bin")}, QDir::Files,
                                                          QDir::Name | QDir::IgnoreCase);
    m_cloudRead = !names.isEmpty();
    for (const QString& name : names) {
        QVector<QVector<float>> gaps = scene.readGapBin(cloudFolder + QLatin1Char('/') + name);
        // One file without gaps makes the whole cloud unusable: m_cloudRead goes false and
        // findNextSlavePosition() returns 2 before solving anything.
        if (gaps.isEmpty()) {
            m_cloudRead = false;
            break;
        }
        m_cloud.append(gaps);
    }
    writeOutLine(QStringLiteral("\r\n======================================\r\n"));
    writeOutLine(QStringLiteral("NEW TEST BEGIN  ") + QTime::currentTime().toString(QStringLiteral("hh:mm:ss"))
                 + QStringLiteral(" folder: ") + cloudFolder + QStringLiteral("\r\n"));
    // The fixtures in holes, as the arrangement logs count them; the
    // stage's other fixtures apart.
    const kyArrangeEngine::StageFixtures stage = kyArrangeEngine::stageFixtures(scene);
    writeOutLine(QStringLiteral("Number of preinstalled fasteners:") + QString::number(stage.fasteners));
    if (stage.others > 0)
        writeOutLine(QStringLiteral("Number of other fixtures:") + QString::number(stage.others));
    // The gap bounds of the verification file and the trial selection the
    // estimate counts over come from the data folder's trial-point files.
    scene.verifyGapAtTrialPoints();
    // These bounds head the percentage columns that findNextSlavePosition() writes, so they are
    // taken after the trial-point check.
    QString bounds = QStringLiteral("\r\nNEW TEST\r\nBoundGaps:  ");
    for (float b : scene.gapScale)
        bounds += num(b) + QStringLiteral("      ");
    writeTextToFile(bounds + QStringLiteral("\r\n"), outputFolder + QLatin1Char('/') + verificationFileName(), false);
}

void kyArrangeProbWorker::writeOutLine(const QString& text)
{
    kyOwnFile::makeFolder(m_outputFolder);
    writeTextToFile(text + QStringLiteral("\r\n"), m_outputFolder + QLatin1Char('/') + outputFileName(), false);
}

void kyArrangeProbWorker::writeHoleIndexes()
{
    writeOutLine(QStringLiteral("Hole indexes:"));
    QString line;
    for (int h : m_chosen)
        line += QString::number(h) + QLatin1Char(' ');
    writeOutLine(line);
}

// m_chosen is replayed, not changed. stageTermCount() is read anew on each pass, so each fastener
// goes behind the one before it and the chosen order is kept.
void kyArrangeProbWorker::resetFasteners(const kyArrangeSnapshot& before)
{
    before.restore(m_scene);
    for (int h : m_chosen)
        m_scene.installDefaultFastener(m_scene.stageTermCount(), h);
}

void kyArrangeProbWorker::removeCandidate(int hole)
{
    const int i = m_candidates.indexOf(hole);
    if (i >= 0)
        m_candidates.remove(i);
}

// Averages a product of two parabolic kernels over the positions, in x and y only; z plays no
// part. Each kernel falls to 0 at one bandwidth, so a position further away than hx or hy adds
// nothing. With no positions the density is 0.
float kyArrangeProbWorker::kernelDensityAt(const kyV3d& point, const QVector<kyV3d>& positions, float factor)
{
    const int n = positions.size();
    if (n == 0)
        return 0.0f;
    float minX = positions.at(0).x, maxX = minX, minY = positions.at(0).y, maxY = minY;
    for (const kyV3d& p : positions) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    const float rangeX = maxX - minX, rangeY = maxY - minY;
    // A spread above 10000 along either axis replaces the factor for both axes.
    if (std::fabs(rangeX) > 10000.0f || std::fabs(rangeY) > 10000.0f)
        factor = 0.1f;
    // The bandwidth narrows as positions are added: for 32 of them s is 0.5, so a range of 100
    // with factor 0.2 gives 100 * 0.2 * 0.5 = 10.
    const float s = std::pow(float(n), -0.2f);
    float hx = rangeX * factor * s, hy = rangeY * factor * s;
    // A single position, or several sharing a coordinate, gives a range of 0 and would lead to a
    // division by zero; s then serves as the bandwidth, which is 1 for a single position.
    if (hx < 0.001f)
        hx = s;
    if (hy < 0.001f)
        hy = s;
    auto kernel = [](float u) { return std::fabs(u) <= 1.0f ? 0.75f * (1.0f - u * u) : 0.0f; };
    float sum = 0.0f;
    for (const kyV3d& p : positions)
        sum += kernel((point.x - p.x) / hx) * kernel((point.y - p.y) / hy) / (hx * hy);
    return sum / float(n);
}

// Refills m_open, m_hits and m_counted from nothing, so it must run before findMaxPosition()
// whenever the fixtures have changed. probability stays 0 on each nonzero return.
int kyArrangeProbWorker::findNextSlavePosition(float& probability)
{
    probability = 0.0f;
    m_open.clear();
    m_counted = m_hits = 0;
    m_failure = NoFailure;
    if (!m_cloudRead)
        return 2;
    kyCalcNetSet* nets = m_scene.getCalcNetSet();
    if (!nets) {
        m_failure = CalculationFailed;
        return 1;
    }
    const QVector<float>& bounds = m_scene.gapScale;
    // The entry past the last bound has no column of its own but counts in m_counted. With two
    // bounds and totals of 50, 30 and 20 the columns read 50.00 and 80.00.
    QVector<qint64> totals(bounds.size() + 1, 0);
    QVector<int> histogram;
    QVector<float> gaps;
    QVector<qint64> memberHits, memberCounted;
    m_standardError = -1.0;
    for (const QVector<QVector<float>>& member : m_cloud) {
        m_scene.setSubAreaGaps(member);
        m_scene.setCalcOutdated(true, true);
        QElapsedTimer timer;
        timer.start();
        nets->solveCurrentNet();
        m_solveNanos += timer.nsecsElapsed();
        ++m_solves;
        const kyCalcNet* net = nets->currentNet();
        if (nets->lastStatus == kyCalcNetSet::Failed || !net) {
            m_failure = CalculationFailed;
            return 1;
        }
        m_scene.updateHoleGaps();
        gaps.clear();
        net->collectGaps(gaps, -1);
        const int hits = m_scene.gapHistogram(gaps, histogram, m_requiredGap);
        m_hits += hits;
        qint64 counted = 0;
        for (int k = 0; k < totals.size(); ++k) {
            totals[k] += histogram.at(k);
            counted += histogram.at(k);
        }
        m_counted += counted;
        memberHits.append(hits);
        memberCounted.append(counted);
        // The main-part hole with the largest gap (above 0; the first on a
        // tie) is open when its gap exceeds the required gap.
        int open = -1;
        float largest = 0.0f;
        for (int h = 0; h < m_scene.holes.size(); ++h) {
            const kyHoleTerm* hole = m_scene.holes.at(h);
            if (hole->partIndices.contains(m_mainPart) && hole->gap > largest) {
                largest = hole->gap;
                open = h;
            }
        }
        // A member adds at most one position, and a hole added by several members weighs more in
        // the density. With a required gap of 0.3 and hole gaps of 0.25, 0.6 and 0.6, the second
        // hole is added; a member whose largest gap is 0.2 adds none.
        if (open >= 0 && largest > m_requiredGap)
            m_open.append(m_scene.holes.at(open)->pivotPosition);
        if (m_aborted && m_aborted())
            return 3;
    }
    QString line = QString::number(m_scene.stageTermCount()) + QStringLiteral("     ");
    qint64 running = 0;
    for (int k = 0; k < bounds.size(); ++k) {
        running += totals.at(k);
        line += QString::number(m_counted ? 100.0 * double(running) / double(m_counted) : 0.0, 'f', 2)
                + QStringLiteral("   ");
    }
    writeTextToFile(line + QStringLiteral("\r\n"), m_outputFolder + QLatin1Char('/') + verificationFileName(), false);
    if (m_counted == 0) {
        // Nothing to count over (a trial selection outside the current
        // net): no estimate, rather than a level reached by default.
        writeOutLine(QStringLiteral("Test cannot estimate the probability: no gap of the current net is counted"));
        m_failure = NothingCounted;
        return 1;
    }
    // The estimate is the share counted, also when no hole is open: the
    // layer gaps away from the holes count as well.
    probability = float(double(m_hits) / double(m_counted));
    // What the estimate is worth: the standard error of the share as a
    // ratio of the members' hits to their counted gaps, the members taken as
    // independent draws of the initial gap.
    const int n = memberHits.size();
    if (n >= 2) {
        // Two members with 8 and 6 hits out of 10 each give p = 0.7 and residuals of 1 and -1, so
        // the error is sqrt(2 / 2) / 10 = 0.1.
        const double p = double(m_hits) / double(m_counted);
        double sum = 0.0;
        for (int i = 0; i < n; ++i) {
            const double r = double(memberHits.at(i)) - p * double(memberCounted.at(i));
            sum += r * r;
        }
        m_standardError = std::sqrt(sum / (double(n) * double(n - 1))) / (double(m_counted) / double(n));
    }
    if (m_open.isEmpty())
        writeOutLine(QStringLiteral("Test cannot find next slave position, all gaps in holes are less ")
                     + num(m_requiredGap));
    return 0;
}

bool kyArrangeProbWorker::findMaxPosition(int& hole)
{
    hole = -1;
    // Starting below 0 lets a candidate of density 0 be taken when no open hole lies within a
    // bandwidth. The strict comparison below keeps the lowest hole index on a tie, as m_candidates
    // is ascending.
    float best = -1.0f;
    bool allOccupied = true;
    for (int h : m_candidates) {
        const kyHoleTerm* t = m_scene.holeAt(h);
        if (!t || !t->partIndices.contains(m_mainPart) || t->installedFixture)
            continue;
        allOccupied = false;
        const float density = kernelDensityAt(t->pivotPosition, m_open, m_bandwidthFactor);
        if (density > best) {
            best = density;
            hole = h;
        }
    }
    // allOccupied also stays true when no candidate belongs to the main part, so that case is
    // reported as no empty hole.
    if (hole < 0) {
        writeOutLine(allOccupied ? QStringLiteral("No empty holes\r\n") : QStringLiteral("Test cannot find max position\r\n"));
        m_failure = allOccupied ? NoEmptyHole : NoHoleFound;
        return false;
    }
    return true;
}

// The estimate describes the stage before this step's fastener, so it takes one more call to learn
// whether that fastener reached the level. A return of 0 with hole -1 is the end of the group.
int kyArrangeProbWorker::run(float& probability, int& hole)
{
    hole = -1;
    const QDateTime now = QDateTime::currentDateTime();
    writeOutLine(QStringLiteral("\r\n") + now.toString(QStringLiteral("dd.MM.yy")) + QStringLiteral("  ")
                 + now.toString(QStringLiteral("hh:mm:ss")));
    if (const int code = findNextSlavePosition(probability))
        return code;
    writeOutLine(QStringLiteral("Approximate probability that gap less than ") + num(m_requiredGap)
                 + QStringLiteral(" mm is ") + num(100.0 * double(probability)) + QStringLiteral("%"));
    if (probability >= m_requiredProbability) {
        writeOutLine(QStringLiteral("\r\nArrangement stops correctly, given level of probability is reached"));
        writeOutLine(QStringLiteral("Result fastener arrangement with ") + QString::number(m_chosen.size())
                     + QStringLiteral(" fasteners:"));
    } else if (m_open.isEmpty()) {
        // Below the level with no open hole: nothing points to a next
        // position, and the level is not reached.
        writeOutLine(QStringLiteral("\r\nArrangement stops, given level of probability is not reached: no hole has a "
                                    "gap above ")
                     + num(m_requiredGap) + QStringLiteral(" mm for any gap of the cloud"));
        m_failure = NoOpenHole;
        writeHoleIndexes();
        return 1;
    } else {
        int chosen = -1;
        if (!findMaxPosition(chosen))
            return 1;
        if (!m_scene.installDefaultFastener(m_scene.stageTermCount(), chosen)) {
            m_failure = InstallFailed;
            return 1;
        }
        // Recorded only after the installation succeeded, since resetFasteners() installs this
        // list again.
        m_chosen.append(chosen);
        hole = chosen;
        writeOutLine(QStringLiteral("Put fastner to hole") + QString::number(chosen));
        writeOutLine(QString::number(m_chosen.size()) + QStringLiteral(" fasteners are installed"));
    }
    writeHoleIndexes();
    return 0;
}
