#pragma once
// The distribution of all remaining gaps of a verification run over 202
// fixed intervals from -0.01 to 2 mm, with the count, sum and sum of squares
// of the gaps, kept in "results_data.txt" of the data folder's
// "/gaps_TEST/Verify_results/" for the result plot.

#include <QPair>
#include <QString>
#include <QVector>

class kyVerifyResults
{
public:
    // The file lies in the given data folder (the services' data folder
    // when empty).
    explicit kyVerifyResults(const QString& dataFolder = QString());

    // Adds one test's gaps: negative ones are skipped, the others counted in
    // the interval (e(i), e(i + 1)] that holds them and added to the totals.
    void addGapSample(const QVector<float>& gaps);
    // Writes the file whole (creating its folder); false when it could not.
    bool write() const;
    // Reads the file into the totals and intervals; a file that is missing,
    // no regular file, too large or malformed (a value that is no finite
    // number among them) changes nothing and gives false, and error (when
    // given) says why, naming the file and, for its content, the line.
    bool read(QString* error = nullptr);

    static constexpr int intervalCount = 202;
    static constexpr float lowerBound = -0.01f;
    static constexpr float upperBound = 2.0f;
    // The edge e(i) = lower + i s, s = (upper - lower) / 202 in single precision.
    static double edge(int i);

    QString fileName() const { return m_fileName; }
    QString folder() const { return m_folder; }
    // (midpoint, count) per interval; empty before the first sample.
    const QVector<QPair<float, float>>& intervals() const { return m_intervals; }
    float sampleCount() const { return m_count; }
    float sum() const { return m_sum; }
    float sumOfSquares() const { return m_sumSquares; }

private:
    QString m_fileName;
    QString m_folder;
    QVector<QPair<float, float>> m_intervals;
    float m_count = 0.0f;
    float m_sum = 0.0f;
    float m_sumSquares = 0.0f;
};
