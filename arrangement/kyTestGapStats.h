#pragma once
// Per layer pair of the current net, over the tests of a verification run:
// the share of tests whose remaining gap exceeded each of five bounds, the
// mean and the maximum gap, each written as a gap binary file so that it
// can be loaded and shown as an initial gap.
//
// The counts and sums stay raw; the shares and the mean are formed when the
// files are written, so writing may be repeated and tests added after it.

#include <QString>
#include <QVector>

class kyNetScene;

class kyTestGapStats
{
public:
    // Files go to gapFolder + "/Verify in nodes/", created when missing; the
    // run number is the count of files there whose name holds "Mean". What
    // an earlier run killed while it wrote there left is finished or removed
    // first (the session log says what).
    explicit kyTestGapStats(const QString& gapFolder);
    // The folder of the files of a gap folder's verification.
    static QString folderOf(const QString& gapFolder) { return gapFolder + QStringLiteral("/Verify in nodes/"); }

    // After a calculation: adds the current gaps of the selected sub-areas.
    // The positions are fixed by the first test; a test with another number
    // of positions is refused (false).
    bool addTest(const kyNetScene& scene);
    // Writes the seven files (bounds 0.05, 0.1, 0.2, the mean, bounds 0.3,
    // 0.4, the maximum) through the initial gaps of the current net's
    // sub-areas, which are left holding the maximum, as one save: all of
    // them or none. False when a file could not be written (error names the
    // first); a file whose model holds an initial gap that is no number goes
    // alone to its ".bad" name, as a gap file does, and fails too.
    bool writeReport(kyNetScene& scene, QString* error = nullptr) const;
    // The file whose save the report is: its journal lies beside the files.
    QString saveOwner() const { return m_folder + QStringLiteral("statistics"); }

    QString folder() const { return m_folder; }
    int runNumber() const { return m_runNumber; }
    int testCount() const { return m_testCount; }
    // Output o (0 .. 6, in file order) at every position.
    QVector<float> output(int o) const;
    // Its file name, "Ver<run> Perc b=<bound> numFE=<terms>.bin" and so on.
    QString outputFileName(int o, int termCount) const;

private:
    QString m_folder;
    QVector<float> m_bounds{0.05f, 0.1f, 0.2f, 0.3f, 0.4f};
    int m_runNumber = 0;
    int m_testCount = 0;
    QVector<QVector<float>> m_beyond; // per bound, per position: tests beyond it
    QVector<float> m_sum, m_max;
};
