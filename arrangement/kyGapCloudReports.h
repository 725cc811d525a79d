#pragma once
// Two tools over gap clouds (folders of gap binary files): the comparison of
// two clouds file by file, appended to a report with the norms and extremes
// of the differences, and the cloud of current gaps, every member taken
// through a calculation and its current gaps written as a new cloud.

#include <QString>
#include <QStringList>

#include <functional>

class kyNetScene;

class kyGapCloudReports
{
public:
    // The statistics of one compared pair of files (single precision).
    struct Pair {
        float l2 = 0.0f;   // sqrt(S / N), S the sum of squared differences
        float linf = 0.0f; // largest |x - y|
        float deltaMax = 0.0f, deltaMin = 0.0f;
        float max1 = -3.4e38f, max2 = -3.4e38f, min1 = 3.4e38f, min2 = 3.4e38f;
    };
    // Compares the leading values of each sub-area's vectors (as many as
    // the shorter holds).
    static Pair comparePair(const QVector<QVector<float>>& first, const QVector<QVector<float>>& second);
    // The report line of a pair or of the summary: the values separated by
    // two blanks, four between DeltaMax and DeltaMin.
    static QString valuesText(const Pair& p);

    // Appends the comparison of the ".bin" files of the two folders to the
    // report file: every file of the first against the same position of the
    // second, or against its only file. -1 when the counts differ (nothing
    // written), 1 when a file could not be read (the lines so far stay, no
    // summary; unreadFile names it), 0 when done. compared: the pairs
    // written.
    static int compareClouds(const kyNetScene& scene, const QString& first, const QString& second,
                             const QString& reportFile, const std::function<void(int)>& progress = {},
                             QString* unreadFile = nullptr, int* compared = nullptr);
    // What a run of saveCloudOfCurrentGaps did: the input's gap files, the
    // members calculated and written, the files written, why it ended early
    // (the member that could not be read or calculated, the file that could
    // not be written) and whether it was stopped.
    struct CloudRun {
        int members = 0;
        int done = 0;
        QStringList written;
        QString failed;
        bool stopped = false;
    };
    // Loads every ".bin" file of the input folder, calculates and writes its
    // current gaps to the output folder as <stem>_gap<j>.bin and, through
    // the current net, <stem>_gap<j>_net<k>.dat. The scene's gaps are put
    // back at the end. False when a file cannot be loaded, a calculation
    // fails or a file cannot be written (the files so far stay), or when
    // progress (0..256 before each member) returns false: the run stops
    // before that member.
    static bool saveCloudOfCurrentGaps(kyNetScene& scene, const QString& input, const QString& output,
                                       const std::function<bool(int)>& progress = {}, CloudRun* outcome = nullptr);
};
