/*
 * Compares two gap clouds, and turns a cloud of initial gaps into a cloud of calculated ones. For
 * a comparison, each pair of files is reduced to norms and extremes, appended to the report as one
 * line and folded into a summary of the worst cases. For a calculated cloud, each file is loaded
 * into the scene, the nets are solved and the current gaps are written, with a snapshot guarding
 * the scene's own gaps. Both tools go by a file's position in the folder listing, to pair it or to
 * number its output.
 */
#include "kyGapCloudReports.h"

#include "assembly/kyGapSnapshot.h"
#include "assembly/kyNetScene.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyCalcSolveRun.h"
#include "common/kyOwnFile.h"
#include "common/kyTextFiles.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

const QString lineEnd = QStringLiteral("\r\n");

// Six significant digits, so 0.12345678 is written as 0.123457.
QString num(float v)
{
    return QString::number(double(v), 'g', 6);
}

QStringList binFiles(const QString& folder)
{
    // No sort flag is passed, so QDir's default order applies: by name, ignoring case.
    // compareClouds pairs the files by this order.
    return QDir(folder).entryList({QStringLiteral("*.bin")}, QDir::Files);
}

} // namespace

kyGapCloudReports::Pair kyGapCloudReports::comparePair(const QVector<QVector<float>>& first,
                                                       const QVector<QVector<float>>& second)
{
    Pair p;
    double squares = 0.0;
    qint64 n = 0;
    for (int j = 0; j < first.size() && j < second.size(); ++j) {
        const QVector<float>& a = first.at(j);
        const QVector<float>& b = second.at(j);
        // Vectors and values without a partner are left out of the extremes as well as of the
        // norms.
        const int k = std::min(a.size(), b.size());
        for (int i = 0; i < k; ++i) {
            const float x = a.at(i), y = b.at(i);
            p.max1 = std::max(p.max1, x);
            p.min1 = std::min(p.min1, x);
            p.max2 = std::max(p.max2, y);
            p.min2 = std::min(p.min2, y);
            const float d = x - y;
            p.linf = std::max(p.linf, std::fabs(d));
            // Summed in double, so that small squares are not lost against a large sum over many
            // values.
            squares += double(d) * double(d);
            ++n;
        }
    }
    // Differences 3 and 4 give sqrt(25 / 2), about 3.54. With nothing compared the norms are 0 and
    // the extremes keep their start values.
    p.l2 = n > 0 ? float(std::sqrt(squares / double(n))) : 0.0f;
    // This is the distance between the two largest values, wherever they lie: maxima 5 and 3 give
    // 2, even when they belong to different places.
    p.deltaMax = std::fabs(p.max1 - p.max2);
    p.deltaMin = std::fabs(p.min1 - p.min2);
    return p;
}

// The order must match the column titles that compareClouds writes at the head of the report.
QString kyGapCloudReports::valuesText(const Pair& p)
{
    const QString two = QStringLiteral("  ");
    return num(p.l2) + two + num(p.linf) + two + num(p.deltaMax) + QStringLiteral("    ") + num(p.deltaMin) + two
           + num(p.max1) + two + num(p.max2) + two + num(p.min1) + two + num(p.min2);
}

int kyGapCloudReports::compareClouds(const kyNetScene& scene, const QString& first, const QString& second,
                                     const QString& reportFile, const std::function<void(int)>& progress,
                                     QString* unreadFile, int* compared)
{
    if (compared)
        *compared = 0;
    const QStringList a = binFiles(first);
    const QStringList b = binFiles(second);
    // A second folder with one file serves as the common reference for every file of the first, so
    // the counts need not agree.
    const bool single = b.size() == 1;
    if (!single && a.size() != b.size())
        return -1;
    writeTextToFile(QStringLiteral("New comparison:") + lineEnd + first + lineEnd + second + lineEnd
                        + QStringLiteral("FileName  L2_norm  Linf_norm  DeltaMax  DeltaMin  Max1  Max2  Min1  Min2")
                        + lineEnd,
                    reportFile, false);
    Pair summary;
    summary.max1 = summary.max2 = -3.4e38f;
    summary.min1 = summary.min2 = 3.4e38f;
    for (int i = 0; i < a.size(); ++i) {
        if (progress)
            progress(i * 255 / a.size());
        const QString fileX = first + QLatin1Char('/') + a.at(i);
        const QString fileY = second + QLatin1Char('/') + (single ? b.first() : b.at(i));
        const auto x = scene.readGapBin(fileX);
        // When the first file is unreadable the second is not read; y takes the empty value and
        // the test below names the first file.
        const auto y = x.isEmpty() ? x : scene.readGapBin(fileY);
        if (x.isEmpty() || y.isEmpty()) {
            if (unreadFile)
                *unreadFile = x.isEmpty() ? fileX : fileY;
            return 1;
        }
        const Pair p = comparePair(x, y);
        writeTextToFile(a.at(i) + QStringLiteral("  ") + valuesText(p) + lineEnd, reportFile, false);
        // The summary holds the worst file's norms, so its L2 is the largest single L2 and not a
        // norm over all values.
        summary.l2 = std::max(summary.l2, p.l2);
        summary.linf = std::max(summary.linf, p.linf);
        summary.deltaMax = std::max(summary.deltaMax, p.deltaMax);
        summary.deltaMin = std::max(summary.deltaMin, p.deltaMin);
        summary.max1 = std::max(summary.max1, p.max1);
        summary.max2 = std::max(summary.max2, p.max2);
        summary.min1 = std::min(summary.min1, p.min1);
        summary.min2 = std::min(summary.min2, p.min2);
        if (compared)
            ++*compared;
    }
    writeTextToFile(QStringLiteral("Summary:") + lineEnd + valuesText(summary) + lineEnd + lineEnd, reportFile,
                    false);
    return 0;
}

bool kyGapCloudReports::saveCloudOfCurrentGaps(kyNetScene& scene, const QString& input, const QString& output,
                                               const std::function<bool(int)>& progress, CloudRun* outcome)
{
    CloudRun local;
    CloudRun& out = outcome ? *outcome : local;
    // Clears what an earlier run left in the caller's object.
    out = CloudRun();
    kyCalcNetSet* set = scene.getCalcNetSet();
    // Without a net set the run ends with an empty failed text and no folder made.
    if (!set)
        return false;
    kyOwnFile::makeFolder(output);
    const QStringList files = binFiles(input);
    out.members = files.size();
    // Declared before run and so destroyed after it: the gaps go back on every return below, once
    // run has ended.
    kyGapSnapshot snapshot(scene);
    const kyCalcSolveRun run(set);
    for (int j = 0; j < files.size(); ++j) {
        if (progress && !progress(j * 256 / files.size())) {
            out.stopped = true;
            return false;
        }
        const QString member = input + QLatin1Char('/') + files.at(j);
        if (!scene.loadGapFromBin(member, true)) {
            out.failed = QStringLiteral("Cannot read gap from file: ") + member;
            return false;
        }
        if (!set->computeNets()) {
            out.failed = QStringLiteral("The calculation with %1 failed: %2").arg(member, set->lastMessage);
            return false;
        }
        QString stem = files.at(j);
        // Takes out each ".bin" in the name, in either case. Names that end up with the same stem,
        // such as "x.bin" and "x.bin.bin", are kept apart by the "_gap" number.
        stem.remove(QStringLiteral(".bin"), Qt::CaseInsensitive);
        const QString base = output + QLatin1Char('/') + stem + QStringLiteral("_gap") + QString::number(j);
        QString written, why;
        // A failure with an empty why means that the file was written but holds values that are
        // not numbers. The run ends there too, and the file is not listed in out.written.
        if (!scene.saveGapToBin(base + QStringLiteral(".bin"), false, &written, &why)) {
            out.failed = why.isEmpty() ? QStringLiteral("The current gap of %1 holds values that are not numbers: "
                                                        "it was written to %2")
                                             .arg(member, written)
                                       : why;
            return false;
        }
        out.written << written;
        if (kyCalcNet* net = set->currentNet()) {
            // Asked with the same arguments as writeGap, so that the name listed or reported is
            // that of the file written.
            const QString text = net->gapFileName(base, false, false);
            if (!net->writeGap(base, false, false)) {
                out.failed = QStringLiteral("Cannot write the file ") + text;
                return false;
            }
            out.written << text;
        }
        // Counted only once the member's files are written; without a current net that is the
        // binary file alone.
        ++out.done;
    }
    if (progress)
        progress(256);
    return true;
}
