// The trial-point check: the gap scale bounds and the gap quadrangle of the
// bounds file, the trial points of the trial-point file, and the sub-areas
// the gap statistics are restricted to.

#include "kyNetScene.h"

#include "common/kyGeometry.h"
#include "common/kyInputFile.h"
#include "common/kyMainServices.h"
#include "common/kyNumberText.h"
#include "common/kySessionLog.h"
#include "common/kyTextFiles.h"

#include <QFile>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {

// Lines split at CR and LF (empty lines kept), each split into values.
// Both files are optional: a missing one is the defaults and says nothing,
// one that is there but cannot be read is said in the log.
QVector<QStringList> readValueLines(const QString& path, bool* opened)
{
    QVector<QStringList> out;
    QFile f;
    QString why;
    const kyInputFile::Result result = kyInputFile::open(f, path, kyInputFile::reportFileBytes, &why);
    *opened = result == kyInputFile::Ok;
    if (!*opened) {
        if (result != kyInputFile::Missing)
            sessionLog.writeLine(why);
        return out;
    }
    // CR and LF each split on their own, so a CRLF file gives an empty entry after every line.
    // These become empty value lists, which the callers pass over.
    static const QRegularExpression lineBreak(QStringLiteral("[\r\n]"));
    // Runs of separators count as one because empty parts are skipped: "a = 1, 2" gives "a", "1"
    // and "2".
    static const QRegularExpression separators(QStringLiteral("[= ;,\t]"));
    const QStringList lines = QString::fromLocal8Bit(f.readAll()).split(lineBreak);
    for (const QString& line : lines)
        out.append(line.split(separators, Qt::SkipEmptyParts));
    return out;
}

bool readReal(const QString& text, float& value)
{
    return kyReadFinite(text, &value);
}

// Six significant digits: 0.123456789 is written as 0.123457.
QString num(float v)
{
    return QString::number(double(v), 'g', 6);
}

QString pointText(const kyV3d& p)
{
    return QStringLiteral("[") + num(p.x) + QStringLiteral(", ") + num(p.y) + QStringLiteral(", ") + num(p.z)
           + QStringLiteral(" ]");
}

} // namespace

QVector<float> kyNetScene::defaultGapScale()
{
    // Each bound from its own index: a running sum of 0.01 in single
    // precision ends just below 0.4 and would give that bound twice.
    QVector<float> out;
    // Gives 0.01 to 0.39; the next loop starts at 0.4, so no bound comes twice, and the whole
    // scale has 39 + 16 + 1 = 56 bounds.
    for (int k = 1; k <= 39; ++k)
        out.append(float(k) / 100.0f);
    for (int k = 4; k <= 19; ++k)
        out.append(float(k) / 10.0f);
    out.append(2.0f);
    return out;
}

// Reads the bounds file, then the trial points, and from both selects the sub-areas for the gap
// statistics. trialSubAreas is rebuilt only once there is a full quadrangle or at least two
// points; on the earlier returns it keeps its former content and trialDataLoaded is false.
void kyNetScene::verifyGapAtTrialPoints()
{
    // The trial-point files, and the report of the nodes found, lie in the
    // data folder's "gaps_TEST"; without a data folder there is none to read
    // (never "/gaps_TEST" at the root).
    const QString data = mainServices().dataPath();
    // Set before anything is read, so each way out of this method leaves a scale in place.
    gapScale = defaultGapScale();
    if (data.isEmpty()) {
        sessionLog.writeLine(QStringLiteral("No data folder is set: the gap is not verified at trial points"));
        trialRegion.clear();
        trialPoints.clear();
        trialDataLoaded = false;
        return;
    }
    const QString folder = data + QStringLiteral("/gaps_TEST");

    bool opened = false;
    const QVector<QStringList> bounds = readValueLines(folder + QStringLiteral("/boundsVerifyGap.txt"), &opened);
    if (opened) {
        trialRegion.clear();
        QVector<float> read;
        bool corners = false;
        for (const QStringList& values : bounds) {
            // From the header line on, lines are read as corners. The header itself takes that
            // branch too and is passed over when it holds fewer than three values.
            if (!corners && values.join(QLatin1Char(' ')).contains(QLatin1String("gapQuadCorners"), Qt::CaseInsensitive))
                corners = true;
            if (!corners) {
                float v = 0.0f;
                // Each number before the header is a bound, in the order of the file; words
                // between them are skipped, so "0.1 mm 0.5" gives two bounds.
                for (const QString& t : values)
                    if (readReal(t, v))
                        read.append(v);
                continue;
            }
            if (values.size() < 3)
                continue;
            kyV3d c;
            // A line with three or more values whose first three are not all numbers ends the
            // corner list, whereas a shorter line is only skipped.
            if (!readReal(values.at(0), c.x) || !readReal(values.at(1), c.y) || !readReal(values.at(2), c.z))
                break;
            trialRegion.append(c);
            if (trialRegion.size() == 4)
                break;
        }
        // One number alone makes no scale, so below two the defaults stay.
        if (read.size() >= 2)
            gapScale = read;
    }
    // The corner list can end early, and fewer than four corners count as no quadrangle.
    const bool quadValid = trialRegion.size() == 4;

    trialPoints.clear();
    QVector<int> leaveOut;
    QString leaveOutLog;
    // The opened flag is not looked at this time: without the file the list is empty and the loop
    // below does nothing.
    const QVector<QStringList> trial = readValueLines(folder + QStringLiteral("/trialPointsVerifyGap.txt"), &opened);
    // "ID" as a word of its own: a comment holding "width" is no leave-out line.
    static const QRegularExpression idWord(QStringLiteral("\\bid\\b"), QRegularExpression::CaseInsensitiveOption);
    for (const QStringList& values : trial) {
        if (values.join(QLatin1Char(' ')).contains(idWord)) {
            bool ok = false;
            // The second value is the number: "ID = 12" splits into "ID" and "12". A line with no
            // number there is dropped without becoming a point.
            const int id = values.value(1).toInt(&ok);
            // A repeated number is kept once, so it also appears once in the report.
            if (ok && !leaveOut.contains(id)) {
                leaveOut.append(id);
                leaveOutLog += QStringLiteral("\t skip complexNode ID = ") + QString::number(id) + QStringLiteral("\r\n");
            }
            continue;
        }
        kyTrialPoint p;
        if (values.size() < 3 || !readReal(values.at(0), p.position.x) || !readReal(values.at(1), p.position.y)
            || !readReal(values.at(2), p.position.z))
            continue;
        // hasRadius is -1 for a radius that was read. Without one the radius is 0, and since
        // distances are tested with "less than", no node then counts as within it.
        if (values.size() > 3 && readReal(values.at(3), p.radius))
            p.hasRadius = -1;
        else
            p.radius = 0.0f;
        trialPoints.append(p);
    }

    // A single point without a quadrangle is not enough. With a quadrangle it counts as loaded,
    // but the selection below then uses the quadrangle alone.
    trialDataLoaded = quadValid || trialPoints.size() >= 2;
    if (!trialDataLoaded)
        return;

    trialSubAreas.clear();
    QVector<int> quadSet;
    QVector<bool> inQuad(subAreas.size(), false);
    if (quadValid) {
        float quad[8];
        for (int k = 0; k < 4; ++k) {
            // Corner k lies at 2k and 2k + 1, so corner 3 fills entries 6 and 7; z plays no part
            // in the test.
            quad[2 * k] = trialRegion.at(k).x;
            quad[2 * k + 1] = trialRegion.at(k).y;
        }
        for (int s = 0; s < subAreas.size(); ++s)
            for (int node : subAreas.at(s).nodes) {
                if (node < 0 || node >= complexNodes.size())
                    continue;
                const float p[2] = {complexNodes.at(node).position.x, complexNodes.at(node).position.y};
                if (isPointInQuad2d(p, quad, 1e-4f)) {
                    // One node inside is enough, and the break keeps the sub-area from being added
                    // again for its other nodes.
                    quadSet.append(s);
                    inQuad[s] = true;
                    break;
                }
            }
    }

    if (trialPoints.size() < 2) {
        trialSubAreas = quadSet;
    } else {
        QString report;
        for (int t = 0; t < trialPoints.size(); ++t) {
            const kyTrialPoint& tp = trialPoints.at(t);
            int nearest = -1;
            float nearestDist = std::numeric_limits<float>::max();
            kyV3d nearestPos;
            QVector<int> within;
            QString nodeLines;
            for (int s = 0; s < subAreas.size(); ++s) {
                // Sub-areas of the quadrangle are no candidates for the nearest one; they get
                // their own test after the report.
                if (inQuad.at(s))
                    continue;
                // The first node within the radius prints the sub-area's ID, and further nodes of
                // the same sub-area are listed under it without one.
                bool first = true;
                for (int node : subAreas.at(s).nodes) {
                    if (node < 0 || node >= complexNodes.size())
                        continue;
                    const kyV3d pos = complexNodes.at(node).position;
                    const float d = (pos - tp.position).length();
                    // At equal distances the node met first stays the nearest.
                    if (d < nearestDist) {
                        nearestDist = d;
                        nearest = s;
                        nearestPos = pos;
                    }
                    if (d < tp.radius) {
                        // Counts sub-areas, not nodes: three nodes of one sub-area within the
                        // radius add 1.
                        if (!within.contains(s))
                            within.append(s);
                        nodeLines += (first ? QStringLiteral("\t ID = ") + QString::number(s) : QStringLiteral("\t\t"))
                                     + QStringLiteral("\t dist = ") + num(d) + QStringLiteral(", pos = ")
                                     + pointText(pos) + QStringLiteral("\r\n");
                        first = false;
                    }
                }
            }
            // When no candidate node exists nearest stays -1, and the position and distance are
            // written as zeros instead of the start values of the search.
            report += QStringLiteral(" Point_") + QString::number(t) + QStringLiteral(" = ") + pointText(tp.position)
                      + QStringLiteral("  radius = ") + num(tp.radius) + QStringLiteral("\t ID = ")
                      + QString::number(nearest) + QStringLiteral(", posNear = ")
                      + pointText(nearest >= 0 ? nearestPos : kyV3d()) + QStringLiteral("\t dist = ")
                      + num(nearest >= 0 ? nearestDist : 0.0f) + QStringLiteral("\r\n");
            // The number written is at least 1, even when no node lies within the radius, as for a
            // point without one.
            report += QStringLiteral("\t number nearest Nodes = ") + QString::number(std::max(1, int(within.size())))
                      + QStringLiteral("\r\n") + nodeLines;
            // The leave-out lines belong to no single point, so they are written once, after the
            // first.
            if (t == 0)
                report += leaveOutLog;
            // Only the nearest sub-area joins the selection; others within the radius appear in
            // the report alone. Two points with the same nearest sub-area add it once.
            if (nearest >= 0 && !trialSubAreas.contains(nearest))
                trialSubAreas.append(nearest);
        }
        // Written before the quadrangle's sub-areas are tested and the leave-outs removed, so it
        // can name a sub-area that is not in the final selection.
        writeTextToFile(report, folder + QStringLiteral("/nearestCnodeTry.txt"), false);
        // With two or more points a quadrangle sub-area is selected only if one of its nodes lies
        // within a radius read from the file; being inside the quadrangle is not enough.
        for (int s : quadSet) {
            if (trialSubAreas.contains(s))
                continue;
            bool near = false;
            for (int node : subAreas.at(s).nodes) {
                if (node < 0 || node >= complexNodes.size())
                    continue;
                for (const kyTrialPoint& tp : trialPoints)
                    if (tp.hasRadius == -1 && (complexNodes.at(node).position - tp.position).length() < tp.radius)
                        near = true;
            }
            if (near)
                trialSubAreas.append(s);
        }
    }
    // Removal comes last, so a leave-out number wins over both ways into the selection. The
    // numbers are compared with sub-area indices.
    if (!trialSubAreas.isEmpty())
        for (int id : leaveOut)
            trialSubAreas.removeAll(id);
}
