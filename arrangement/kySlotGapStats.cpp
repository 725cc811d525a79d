/*
 * Turns the remaining gaps of the current calculation into cumulative counts per gap-scale level
 * and prints them as percentages. addTest gathers gaps through collect, then count replaces the
 * last test's counts and adds them to the running totals. appendReport prints the totals and
 * appendSummary the last test alone, both through shareText. These three calls do nothing while
 * the totals are empty, which is how a default-constructed placeholder stays silent.
 */
#include "kySlotGapStats.h"

#include "arrangement/kyVerifySelection.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "common/kySessionLog.h"
#include "common/kyTextFiles.h"

#include <cmath>

kySlotGapStats::kySlotGapStats(const kyNetScene& scene, bool holes)
    : kySlotGapStats(scene, QString(), QString(), holes)
{
}

kySlotGapStats::kySlotGapStats(const kyNetScene& scene, const QString& name1, const QString& name2,
                               bool holes)
    : m_allSlots(name1.isEmpty() && name2.isEmpty()), m_name1(name1), m_name2(name2), m_holes(holes)
{
    // One bin per level plus a final one for gaps beyond the last level. Filling the totals here
    // also makes them non-empty, which marks the object as a working one.
    m_binCount = scene.gapScale.size() + 1;
    m_levelCounts.fill(0, m_binCount);
    m_levelTotals.fill(0, m_binCount);
    if (holes) {
        m_holeLevelCounts.fill(0, m_binCount);
        m_holeLevelTotals.fill(0, m_binCount);
    }
}

QString kySlotGapStats::label() const
{
    return m_allSlots ? QStringLiteral("All_slots   ") : m_name1 + QLatin1Char('/') + m_name2;
}

bool kySlotGapStats::takesPair(const kyNetScene& scene, int partA, int partB) const
{
    const QString a = scene.getPartName(partA);
    const QString b = scene.getPartName(partB);
    return (a.contains(m_name1, Qt::CaseInsensitive) && b.contains(m_name2, Qt::CaseInsensitive))
           || (b.contains(m_name1, Qt::CaseInsensitive) && a.contains(m_name2, Qt::CaseInsensitive));
}

void kySlotGapStats::collect(const kyNetScene& scene, int subArea, QVector<float>& out) const
{
    const kySubArea& s = scene.subAreas.at(subArea);
    for (int j = 0; j < s.gaps.size(); ++j) {
        if (m_allSlots) {
            out.append(s.gaps.at(j).gap);
        } else if (j + 1 < s.parts.size() && takesPair(scene, s.parts.at(j), s.parts.at(j + 1))) {
            out.append(s.gaps.at(j).gap);
        }
    }
}

void kySlotGapStats::count(const QVector<float>& values, const QVector<float>& levels,
                           QVector<int>& counts, QVector<int>& totals) const
{
    const int K = levels.size();
    counts.fill(0, K + 1);
    for (float v : values) {
        if (std::isnan(v))
            continue;
        // A gap counts at every level it does not exceed. With levels 0.1 and 0.3, the gaps 0.05,
        // 0.08, 0.2 and 0.5 give the counts 2, 3 and 1, the final entry being what lies beyond the
        // last level.
        for (int k = 0; k < K; ++k)
            if (v <= levels.at(k))
                ++counts[k];
        if (K > 0 && v > levels.at(K - 1))
            ++counts[K];
    }
    totals.resize(K + 1);
    for (int k = 0; k <= K; ++k)
        totals[k] += counts.at(k);
}

void kySlotGapStats::addTest(const kyNetScene& scene)
{
    if (m_levelTotals.isEmpty())
        return;
    m_slotGaps.clear();
    const QVector<int> selected = kyVerifySelection::selectedSubAreas(scene);
    for (int s : selected)
        collect(scene, s, m_slotGaps);
    count(m_slotGaps, scene.gapScale, m_levelCounts, m_levelTotals);
    if (!m_holes)
        return;
    m_holeGaps.clear();
    kyCalcNet* net = scene.getCalcNetSet() ? scene.getCalcNetSet()->currentNet() : nullptr;
    for (int i = 0; i < scene.holes.size(); ++i) {
        sessionLog.writeLine(QStringLiteral(" Hole") + QString::number(i));
        const kyHoleTerm* hole = scene.holes.at(i);
        if (hole->installedFixture || !net)
            continue;
        // The hole's sub-area depends on the net; -1 means that it has none in this one, and the
        // hole is then skipped.
        const int s = hole->netLocations.value(net->index(), -1);
        if (s < 0 || s >= scene.subAreas.size())
            continue;
        if (scene.trialDataLoaded && !scene.trialSubAreas.contains(s))
            continue;
        collect(scene, s, m_holeGaps);
    }
    count(m_holeGaps, scene.gapScale, m_holeLevelCounts, m_holeLevelTotals);
}

QString kySlotGapStats::shareText(const QVector<int>& counts)
{
    const int K = counts.size() - 1;
    // The last level's count and the overflow bin together hold each counted gap once, so their
    // sum is N. Counts 2, 3, 1 give N = 4 and the shares 50.00 and 75.00; the overflow bin gets no
    // column.
    const int N = K >= 1 ? counts.at(K - 1) + counts.at(K) : 0;
    QString text;
    for (int k = 0; k < K; ++k) {
        const float share = N > 0 ? 100.0f * float(counts.at(k)) / float(N) : 0.0f;
        text += QStringLiteral("    ") + QString::number(double(share), 'f', 2);
    }
    return text;
}

void kySlotGapStats::appendReport(const QString& fileName) const
{
    if (m_levelTotals.isEmpty())
        return;
    // The six blanks are as wide as "Holes_" below, so the columns of the two lines match.
    writeTextToFile(QStringLiteral("      ") + label() + shareText(m_levelTotals) + QStringLiteral("\r\n"),
                    fileName, false);
    if (m_holes)
        writeTextToFile(QStringLiteral("Holes_") + label() + shareText(m_holeLevelTotals)
                            + QStringLiteral("\r\n"),
                        fileName, false);
}

void kySlotGapStats::appendSummary(const QString& fileName, const QString& testLabel) const
{
    if (m_levelTotals.isEmpty())
        return;
    const int K = m_levelCounts.size() - 1;
    // N is formed as in shareText, but from the last test's counts, not from the totals.
    const int N = K >= 1 ? m_levelCounts.at(K - 1) + m_levelCounts.at(K) : 0;
    const QString text = QStringLiteral(" ") + testLabel + QStringLiteral(" ")
                         + (m_allSlots ? QStringLiteral("All_slots") : m_name1 + QLatin1Char('/') + m_name2)
                         + QStringLiteral(" N = ") + QString::number(N) + QStringLiteral("\r\n")
                         + shareText(m_levelCounts) + QStringLiteral("\r\n");
    writeTextToFile(text, fileName, false);
}
