#pragma once
// Share of the remaining gaps at or below each level of the scene's gap-scale
// list, over the layer pairs ("slots") of the current net: all of them, or
// those between two named parts, and optionally over the layer pairs at the
// empty holes. Fed once after every calculation of a verification run; its
// reports cover every test added since construction.

#include <QString>
#include <QVector>

class kyNetScene;

class kySlotGapStats
{
public:
    // A placeholder that counts and reports nothing.
    kySlotGapStats() = default;
    // Every layer pair counts.
    explicit kySlotGapStats(const kyNetScene& scene, bool holes);
    // Only the pairs between parts whose names hold name1 and name2 (either
    // way round, without regard to case).
    kySlotGapStats(const kyNetScene& scene, const QString& name1, const QString& name2, bool holes);

    // After a calculation: collects the current gaps of the scene's current
    // net (and of its empty holes) and adds them to the statistics.
    void addTest(const kyNetScene& scene);
    // Appends the table line of every test so far (and the holes line).
    void appendReport(const QString& fileName) const;
    // Appends the summary block of the last test.
    void appendSummary(const QString& fileName, const QString& testLabel) const;

    const QVector<float>& slotGaps() const { return m_slotGaps; }
    const QVector<int>& levelCounts() const { return m_levelCounts; }
    const QVector<int>& levelTotals() const { return m_levelTotals; }
    const QVector<int>& holeLevelTotals() const { return m_holeLevelTotals; }
    const QVector<float>& holeGaps() const { return m_holeGaps; }

    // The table label: "All_slots   " or name1 + "/" + name2.
    QString label() const;
    // The shares 100 x counts[k] / N for the K levels, two decimals each
    // preceded by four blanks; N the sum of the last two entries. With no
    // gap counted (N = 0) every share is 0.00.
    static QString shareText(const QVector<int>& counts);

private:
    bool takesPair(const kyNetScene& scene, int partA, int partB) const;
    // Appends the current gaps of the sub-area's records that count.
    void collect(const kyNetScene& scene, int subArea, QVector<float>& out) const;
    void count(const QVector<float>& values, const QVector<float>& levels, QVector<int>& counts,
               QVector<int>& totals) const;

    bool m_allSlots = true;
    QString m_name1, m_name2;
    QVector<int> m_levelCounts, m_levelTotals;
    int m_binCount = 0;
    QVector<float> m_slotGaps;
    bool m_holes = false;
    QVector<float> m_holeGaps;
    QVector<int> m_holeLevelCounts, m_holeLevelTotals;
};
