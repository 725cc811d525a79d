/*
 * Keeps a histogram of gaps together with their sum, sum of squares and count, and stores it as a
 * three-line text file. addGapSample adds to whatever the object holds, while read replaces it
 * with the file's content. write and read share one layout: the totals, the interval midpoints,
 * then the interval counts, so a change to one needs the same change in the other.
 */
#include "kyVerifyResults.h"

#include "common/kyCounted.h"
#include "common/kyInputFile.h"
#include "common/kyMainServices.h"
#include "common/kyNumberText.h"
#include "common/kyOwnFile.h"
#include "common/kyTextFiles.h"
#include "common/kyTextLines.h"

#include <QDir>

#include <algorithm>

kyVerifyResults::kyVerifyResults(const QString& dataFolder)
{
    const QString data = dataFolder.isEmpty() ? mainServices().dataPath() : dataFolder;
    m_folder = data + QStringLiteral("/gaps_TEST/Verify_results/");
    m_fileName = m_folder + QStringLiteral("results_data.txt");
}

double kyVerifyResults::edge(int i)
{
    // The step is computed in float and widened afterwards. addGapSample forms its step the same
    // way, so that its index estimate agrees with these edges.
    const float step = (upperBound - lowerBound) / float(intervalCount);
    return double(lowerBound) + double(i) * double(step);
}

void kyVerifyResults::addGapSample(const QVector<float>& gaps)
{
    if (gaps.isEmpty())
        return;
    if (m_intervals.isEmpty())
        m_intervals.fill(qMakePair(0.0f, 0.0f), intervalCount);
    QVector<int> hits(intervalCount, 0);
    const double first = edge(0);
    const double last = edge(intervalCount);
    const double step = double((upperBound - lowerBound) / float(intervalCount));
    for (float value : gaps) {
        const double v = value;
        // Skips negative gaps and NaN, which then enter neither the intervals nor the totals.
        if (!(v >= 0.0))
            continue;
        // A gap above the last edge falls into no interval but still enters the sums and the
        // count, so the count can exceed the sum of the intervals.
        if (v <= last) {
            // The interval (e(i), e(i + 1)] that holds v, found by its index
            // estimate and corrected against the edges themselves.
            int i = int((v - first) / step);
            i = std::max(0, std::min(intervalCount - 1, i));
            // Rounding can put the estimate one off near an edge. A gap equal to edge(1) may be
            // estimated as 1 and is moved down to 0, since the upper edge belongs to the interval.
            // Interval 0 also takes gaps at or below its lower edge.
            while (i > 0 && v <= edge(i))
                --i;
            while (i < intervalCount - 1 && v > edge(i + 1))
                ++i;
            ++hits[i];
        }
        m_sum = float(double(m_sum) + v);
        m_sumSquares = float(double(m_sumSquares) + v * v);
        m_count += 1.0f;
    }
    for (int i = 0; i < intervalCount; ++i) {
        // The midpoint is set anew with every sample, while the count beside it accumulates.
        m_intervals[i].first = float((edge(i) + edge(i + 1)) / 2.0);
        m_intervals[i].second += float(hits.at(i));
    }
}

bool kyVerifyResults::write() const
{
    kyOwnFile::makeFolder(m_folder);
    // Six significant digits are kept, so 1234.567 is stored as 1234.57.
    auto g = [](float v) { return QString::number(double(v), 'g', 6); };
    QString text = g(m_sum) + QLatin1Char(' ') + g(m_sumSquares) + QLatin1Char(' ') + g(m_count)
                   + QStringLiteral("\r\n");
    for (const auto& p : m_intervals)
        text += g(p.first) + QLatin1Char(' ');
    text += QStringLiteral("\r\n");
    for (const auto& p : m_intervals)
        text += g(p.second) + QLatin1Char(' ');
    return writeTextToFile(text, m_fileName, true);
}

bool kyVerifyResults::read(QString* error)
{
    QByteArray bytes;
    if (kyInputFile::readAll(m_fileName, kyInputFile::reportFileBytes, bytes, error) != kyInputFile::Ok)
        return false;
    // Always returns false, so that a caller can set the error text and leave in one statement.
    auto refuse = [&](int line, const QString& why) {
        if (error)
            *error = QStringLiteral("%1, line %2: %3").arg(m_fileName).arg(line).arg(why);
        return false;
    };
    // Anything from the first zero byte on is ignored.
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    int lineCount = 0;
    const QVector<kyTextLine> lines = kySplitTextLines(bytes, &lineCount);
    if (lines.size() < 3)
        return refuse(lineCount + 1, QStringLiteral("the file has fewer than three lines"));
    const QList<QByteArray>& totals = lines.at(0).tokens;
    const QList<QByteArray>& mids = lines.at(1).tokens;
    const QList<QByteArray>& counts = lines.at(2).tokens;
    if (totals.size() < 3)
        return refuse(lines.at(0).fileLine, QStringLiteral("fewer than three totals"));
    // Midpoints and counts are paired by position below, so both lines need the same number of
    // entries.
    if (mids.size() != counts.size())
        return refuse(lines.at(2).fileLine, QStringLiteral("%1 for %2")
                                                            .arg(counted(counts.size(), QStringLiteral("count")),
                                                                 counted(mids.size(), QStringLiteral("interval"))));
    // The count must not exceed the line's tokens; the size checks above ensure this for all three
    // calls. Totals beyond the third are ignored.
    auto values = [&](const kyTextLine& line, int count, QVector<float>& out) {
        out.resize(count);
        for (int i = 0; i < count; ++i)
            if (!kyReadFinite(line.tokens.at(i), &out[i]))
                return refuse(line.fileLine, QStringLiteral("\"%1\" is no finite number")
                                                 .arg(QString::fromLatin1(line.tokens.at(i).left(40))));
        return true;
    };
    QVector<float> t, m, c;
    if (!values(lines.at(0), 3, t) || !values(lines.at(1), mids.size(), m) || !values(lines.at(2), counts.size(), c))
        return false;
    QVector<QPair<float, float>> intervals;
    for (int i = 0; i < m.size(); ++i)
        intervals.append(qMakePair(m.at(i), c.at(i)));
    // The members are assigned only after every number has been parsed, so a refused file leaves
    // the earlier results unchanged.
    m_sum = t.at(0);
    m_sumSquares = t.at(1);
    m_count = t.at(2);
    m_intervals = intervals;
    return true;
}
