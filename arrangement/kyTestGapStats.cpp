/*
 * Accumulates, for each layer pair, how often its gap exceeded each bound, the sum of its gaps and
 * the largest one, and writes the results as gap binary files. addTest flattens the gaps of the
 * selected sub-areas into one list, and writeReport deals the values of output back in net order,
 * so both must walk the pairs in the same sequence. The scene's initial gaps serve as the carrier
 * for each file.
 */
#include "kyTestGapStats.h"

#include "common/kyMainServices.h"

#include "arrangement/kyVerifySelection.h"
#include "assembly/kyNetScene.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "common/kyOwnFile.h"
#include "common/kySaveTransaction.h"
#include "common/kySessionLog.h"

#include <QDir>

#include <cmath>

kyTestGapStats::kyTestGapStats(const QString& gapFolder)
    : m_folder(folderOf(gapFolder))
{
    QDir dir(m_folder);
    if (!dir.exists())
        kyOwnFile::makeFolder(m_folder);
    // Recovery comes before the count below, because finishing or removing leftover files can
    // change how many names hold "Mean".
    for (const QString& line :
         kySaveTransaction::recover(saveOwner()) + kySaveTransaction::removeAbandonedTemporaries(m_folder))
        sessionLog.writeLine(line);
    for (const QString& name : dir.entryList(QDir::Files))
        if (name.contains(QLatin1String("Mean")))
            ++m_runNumber;
    m_beyond.resize(m_bounds.size());
}

bool kyTestGapStats::addTest(const kyNetScene& scene)
{
    QVector<float> values;
    for (int s : kyVerifySelection::selectedSubAreas(scene))
        for (const kyLayerGap& g : scene.subAreas.at(s).gaps)
            values.append(g.gap);
    const int n = values.size();
    if (m_testCount == 0) {
        for (QVector<float>& f : m_beyond)
            f.fill(0.0f, n);
        m_sum.fill(0.0f, n);
        m_max.fill(0.0f, n);
    } else if (m_sum.size() != n) {
        // Values are matched by position only, so a list of another length cannot be added.
        // Nothing has been changed at this point.
        return false;
    }
    for (int j = 0; j < n; ++j) {
        const float x = values.at(j);
        // Written this way round, the test skips NaN as well as negative gaps. The test still
        // counts in the divisor: 0.2 in one test and NaN in another give a mean of 0.1.
        if (!(x >= 0.0f))
            continue;
        // The comparison is strict and the bounds overlap: a gap of 0.25 counts for 0.05, 0.1 and
        // 0.2.
        for (int b = 0; b < m_bounds.size(); ++b)
            if (x > m_bounds.at(b))
                m_beyond[b][j] += 1.0f;
        m_sum[j] += x;
        if (x > m_max.at(j))
            m_max[j] = x;
    }
    ++m_testCount;
    return true;
}

QVector<float> kyTestGapStats::output(int o) const
{
    // File order: bounds 0, 1, 2, the mean, bounds 3, 4, the maximum.
    static const int source[] = {0, 1, 2, -1, 3, 4, -2};
    // -1 selects the mean and -2 the maximum; other values index the bounds. The shares are
    // fractions, so 3 of 4 tests give 0.75. The division works on a copy and leaves the raw sums
    // intact.
    const int k = source[o];
    if (k == -2)
        return m_max;
    QVector<float> v = k == -1 ? m_sum : m_beyond.at(k);
    if (m_testCount > 0)
        for (float& x : v)
            x /= float(m_testCount);
    return v;
}

QString kyTestGapStats::outputFileName(int o, int termCount) const
{
    // Has to stay equal to the table in output, or files would carry the wrong names. Output 4
    // maps to bound 3 and gives "Perc b=0.3".
    static const int bound[] = {0, 1, 2, -1, 3, 4, -2};
    QString name = QStringLiteral("Ver") + QString::number(m_runNumber);
    if (bound[o] >= 0)
        name += QStringLiteral(" Perc b=") + QString::number(double(m_bounds.at(bound[o])), 'g', 6);
    else
        name += bound[o] == -1 ? QStringLiteral(" Mean") : QStringLiteral(" Max");
    return name + QStringLiteral(" numFE=") + QString::number(termCount) + QStringLiteral(".bin");
}

bool kyTestGapStats::writeReport(kyNetScene& scene, QString* error) const
{
    const kyCalcNet* net = scene.getCalcNetSet() ? scene.getCalcNetSet()->currentNet() : nullptr;
    if (!net) {
        if (error)
            *error = QStringLiteral("The node statistics of %1 were not written: the project has no net")
                         .arg(shownPath(m_folder));
        return false;
    }
    const int terms = scene.stageTermCount();
    QString bad;
    kySaveTransaction save(saveOwner());
    save.setDurableOnce(true);
    for (int o = 0; o < 7; ++o) {
        const QVector<float> values = output(o);
        int position = 0;
        for (int i = 0; i < net->subAreaCount(); ++i) {
            const int s = net->subAreaIndex(i);
            if (s < 0 || s >= scene.subAreas.size())
                continue;
            kySubArea& area = scene.subAreas[s];
            const bool selected = !scene.trialDataLoaded || scene.trialSubAreas.contains(s);
            // The position advances only for selected sub-areas, as only these supplied values;
            // the others get 0.
            for (kyLayerGap& g : area.gaps)
                g.initialGap = selected ? values.value(position++, 0.0f) : 0.0f;
        }
        const QString name = m_folder + outputFileName(o, terms);
        bool numbers = true;
        // Looks at the whole scene, since sub-areas outside the current net keep their own initial
        // gaps and these go into the file too.
        for (const kySubArea& area : scene.subAreas)
            for (const kyLayerGap& g : area.gaps)
                numbers = numbers && !std::isnan(g.initialGap);
        if (numbers) {
            // The bytes must be taken now, because the next output overwrites the same initial
            // gaps.
            save.addFile(name, scene.gapBinaryBytes(true));
        } else {
            scene.saveGapToBin(name, true);
            if (bad.isEmpty())
                bad = name;
        }
    }
    if (!save.commit()) {
        if (error)
            *error = save.errorText();
        return false;
    }
    if (!bad.isEmpty()) {
        if (error)
            *error = QStringLiteral("The node statistics %1 hold gaps that are no numbers").arg(bad);
        return false;
    }
    return true;
}
