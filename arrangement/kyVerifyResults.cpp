#include "kyVerifyResults.h"

#include "common/kyMainServices.h"
#include "common/kyTextFiles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

kyVerifyResults::kyVerifyResults(const QString& dataFolder)
{
    const QString data = dataFolder.isEmpty() ? mainServices().dataPath() : dataFolder;
    m_folder = data + QStringLiteral("/gaps_TEST/Verify_results/");
    m_fileName = m_folder + QStringLiteral("results_data.txt");
}

double kyVerifyResults::edge(int i)
{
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
        if (!(v >= 0.0))
            continue;
        if (v <= last) {
            // The interval (e(i), e(i + 1)] that holds v, found by its index
            // estimate and corrected against the edges themselves.
            int i = int((v - first) / step);
            i = std::max(0, std::min(intervalCount - 1, i));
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
        m_intervals[i].first = float((edge(i) + edge(i + 1)) / 2.0);
        m_intervals[i].second += float(hits.at(i));
    }
}

bool kyVerifyResults::write() const
{
    QDir().mkpath(m_folder);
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

bool kyVerifyResults::read()
{
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = file.readAll();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    const QString text = QString::fromLocal8Bit(bytes);
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("[\n\r]")), Qt::SkipEmptyParts);
    if (lines.size() < 3)
        return false;
    const QRegularExpression blanks(QStringLiteral("[\t ]"));
    const QStringList totals = lines.at(0).split(blanks, Qt::SkipEmptyParts);
    const QStringList mids = lines.at(1).split(blanks, Qt::SkipEmptyParts);
    const QStringList counts = lines.at(2).split(blanks, Qt::SkipEmptyParts);
    if (totals.size() < 3 || mids.size() != counts.size())
        return false;
    QVector<QPair<float, float>> intervals;
    for (int i = 0; i < mids.size(); ++i)
        intervals.append(qMakePair(mids.at(i).toFloat(), counts.at(i).toFloat()));
    m_sum = totals.at(0).toFloat();
    m_sumSquares = totals.at(1).toFloat();
    m_count = totals.at(2).toFloat();
    m_intervals = intervals;
    return true;
}
