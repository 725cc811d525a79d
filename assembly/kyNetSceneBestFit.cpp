// Best fit: the best-fit tables with their files, the fit that turns
// measurements into gaps at the best-fit points, the reset of the initial gap
// from those gaps, and the measurement import.

#include "kyNetScene.h"

#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "common/kyCounted.h"
#include "common/kyErrorTexts.h"
#include "common/kyGeometry.h"
#include "common/kyMainServices.h"
#include "common/kySafeFileWriter.h"
#include "common/kySessionLog.h"
#include "gaps/kyBestFitFile.h"
#include "gaps/kyBestFitImport.h"

#include <cmath>
#include <vector>

namespace {

// Gap values that are markers, not measurements: not known yet, not found.
bool isGapMarker(float gap)
{
    return gap == -100.0f || gap == -5000.0f;
}

} // namespace

void kyNetScene::clearBestFitData()
{
    bestFitPatternPoints.clear();
    bestFitMeasurements.clear();
    bestFitPoints.clear();
    bestFitQuadrangles.clear();
    bestFitPartIds.clear();
    bestFitNodeCount = 0;
    additionalNodeCount = 0;
    bestFitQuadrangleCount = 0;
    additionalQuadrangleCount = 0;
    bestFitPatternLoaded = false;
}

namespace {

// Empties the scene's best-fit data and takes the pattern table, the
// quadrangles, the parts and the counts of a file that was read.
void replaceBestFitTables(kyNetScene& scene, const kyBestFitFile& file)
{
    scene.clearBestFitData();
    scene.bestFitPatternPoints = file.points;
    scene.bestFitQuadrangles = file.quadrangles;
    scene.bestFitPartIds = file.partsIndex;
    scene.bestFitNodeCount = file.numBestFitNodes;
    scene.additionalNodeCount = file.numAddNodes;
    scene.bestFitQuadrangleCount = file.numQuadranglesBF;
    scene.additionalQuadrangleCount = file.numQuadranglesAdd;
}

// Reads a best-fit file whole; when it cannot be read, the reason (naming
// the file) becomes the error detail and goes to the log.
bool readBestFitText(const QString& path, QByteArray& text)
{
    QString why;
    if (kyBestFitFile::readWhole(path, text, &why))
        return true;
    setErrorDetail(why);
    sessionLog.writeWarning(why);
    return false;
}

} // namespace

void kyNetScene::copyBestFitPatternNodes()
{
    bestFitPoints = bestFitPatternPoints;
}

int kyNetScene::readBestFitPattern(const QString& path, int* failedLine)
{
    QByteArray text;
    if (!readBestFitText(path, text))
        return kyBestFitFile::CannotOpen;
    kyBestFitFile file;
    const kyBestFitFile::Result r = file.parsePattern(text, failedLine);
    if (r != kyBestFitFile::Ok) {
        setErrorDetail(file.expected);
        return r;
    }
    replaceBestFitTables(*this, file);
    return kyBestFitFile::Ok;
}

int kyNetScene::readBestFitMeasurements(const QString& path, int* failedLine)
{
    QByteArray text;
    if (!readBestFitText(path, text))
        return kyBestFitFile::CannotOpen;
    kyBestFitFile file;
    const kyBestFitFile::Result r = file.parseMeasurements(text, bestFitNodeCount, failedLine);
    if (r != kyBestFitFile::Ok) {
        setErrorDetail(file.expected);
        return r;
    }
    bestFitPartIds = file.partsIndex;
    bestFitMeasurements += file.measurements;
    return kyBestFitFile::Ok;
}

int kyNetScene::readBestFitGap(const QString& path, int* failedLine)
{
    QByteArray text;
    if (!readBestFitText(path, text))
        return kyBestFitFile::CannotOpen;
    kyBestFitFile file;
    const kyBestFitFile::Result r = file.parseGap(text, failedLine);
    if (r != kyBestFitFile::Ok) {
        setErrorDetail(file.expected);
        return r;
    }
    replaceBestFitTables(*this, file);
    bestFitPoints = file.points;
    return kyBestFitFile::Ok;
}

int kyNetScene::readBestFitGapValues(const QString& path, int* failedLine)
{
    if (bestFitPoints.isEmpty())
        return kyBestFitFile::NoTable;
    QByteArray text;
    if (!readBestFitText(path, text))
        return kyBestFitFile::CannotOpen;
    kyBestFitFile file;
    const kyBestFitFile::Result r = file.parseGapValues(text, bestFitPoints.size(), failedLine);
    if (r != kyBestFitFile::Ok) {
        setErrorDetail(file.expected);
        return r;
    }
    for (int j = 0; j < file.gapValues.size(); ++j)
        bestFitPoints[j].gap = file.gapValues.at(j);
    if (!file.partsIndex.isEmpty())
        bestFitPartIds = file.partsIndex;
    return kyBestFitFile::Ok;
}

bool kyNetScene::writeBestFitGap(const QString& path, QString* error) const
{
    QString why;
    const QByteArray text =
        kyBestFitFile::gapText(bestFitPoints, bestFitPartIds, bestFitQuadrangles, bestFitNodeCount,
                               additionalNodeCount, bestFitQuadrangleCount, additionalQuadrangleCount, &why);
    if (text.isEmpty()) {
        if (error)
            *error = why.isEmpty() ? QStringLiteral("There are no best-fit points to write to ") + shownPath(path)
                                   : QStringLiteral("Cannot write %1: %2").arg(shownPath(path), why);
        return false;
    }
    return kySafeFileWriter::writeFile(path, text, error);
}

float kyNetScene::interpolateAddedPointGap(int j) const
{
    if (j < 0 || j >= bestFitPoints.size())
        return -5000.0f;
    const kyV3d p = bestFitPoints.at(j).position;
    const int bestFit = std::min(bestFitNodeCount, int(bestFitPoints.size()));
    int nearest = -1;
    float nearestDistance = 0.0f;
    for (int i = 0; i < bestFit; ++i) {
        const float d = (bestFitPoints.at(i).position - p).length();
        if (nearest < 0 || d < nearestDistance) {
            nearest = i;
            nearestDistance = d;
        }
    }
    if (nearest < 0)
        return -5000.0f;
    const int b = nearest + 1;
    const int quads = std::min(bestFitQuadrangleCount, int(bestFitQuadrangles.size()));
    for (int k = 0; k < quads; ++k) {
        const std::array<int, 4>& q = bestFitQuadrangles.at(k);
        if (q[0] != b && q[1] != b && q[2] != b && q[3] != b)
            continue;
        kyV3d corners[4];
        float values[4];
        for (int c = 0; c < 4; ++c) {
            if (q[c] < 1 || q[c] > bestFitPoints.size())
                return -5000.0f;
            corners[c] = bestFitPoints.at(q[c] - 1).position;
            values[c] = bestFitPoints.at(q[c] - 1).gap;
            if (isGapMarker(values[c]))
                return -5000.0f;
        }
        float value = 0.0f;
        if (!interpolateInQuadXY(p, corners[0], corners[1], corners[2], corners[3], values, value))
            return -5000.0f;
        return value;
    }
    return -5000.0f;
}

bool kyNetScene::generateBestFitGap(const QString& measurementFile)
{
    const int n = bestFitNodeCount;
    if (n < 1 || bestFitPoints.size() < n || bestFitMeasurements.size() < 2 * n) {
        sessionLog.writeLine(QStringLiteral("Best fit: the measurements do not cover the %1 (%2); no gap computed.")
                                 .arg(counted(n, QStringLiteral("best-fit point")),
                                      counted(bestFitMeasurements.size(), QStringLiteral("record"))));
        return false;
    }
    // The net with the most calculation nodes, the default net first.
    QVector<kyComplexNode> nodes;
    if (netSet) {
        if (netSet->defaultNet())
            nodes = netSet->defaultNet()->getNodePtrs();
        for (int i = 0; i < netSet->netCount(); ++i) {
            const kyCalcNet* net = netSet->netAt(i);
            if (!net)
                continue;
            QVector<kyComplexNode> other = net->getNodePtrs();
            if (other.size() > nodes.size())
                nodes.swap(other);
        }
    }
    const int pivotPart = bestFitPartIds.value(0, -1);
    QStringList failed;
    for (int j = 0; j < bestFitPoints.size(); ++j) {
        kyBestFitPoint& point = bestFitPoints[j];
        int match = -1;
        int nearest = -1;
        float nearestDistance = 0.0f;
        for (int i = 0; i < nodes.size(); ++i) {
            const float d = (point.position - nodes.at(i).position).length();
            if (nearest < 0 || d < nearestDistance) {
                nearest = i;
                nearestDistance = d;
            }
            if (d < 1e-5f && nodes.at(i).partIndex == pivotPart) {
                match = i;
                break;
            }
        }
        if (match >= 0) {
            point.nodeID = nodes.at(match).nodeId;
        } else if (nearest >= 0) {
            point.nodeID = nodes.at(nearest).nodeId;
            sessionLog.writeLine(QStringLiteral("Best fit point %1%2: nearest contact node %3 at distance %4")
                                     .arg(j + 1)
                                     .arg(point.name)
                                     .arg(point.nodeID)
                                     .arg(double(nearestDistance), 0, 'g', 6));
        } else {
            point.nodeID = -1;
        }
        if (j < n) {
            const kyBestFit& pivot = bestFitMeasurements.at(j);
            const kyBestFit& joined = bestFitMeasurements.at(n + j);
            kyV3d normal = pivot.normal;
            normal.normalize();
            point.gap = (pivot.position - joined.position).dot(normal);
        } else {
            point.gap = interpolateAddedPointGap(j);
            if (point.gap == -5000.0f)
                failed << QString::number(j + 1) + point.name;
        }
    }
    if (!failed.isEmpty())
        sessionLog.writeLine(QStringLiteral("Best fit: no gap could be interpolated at the additional points %1; "
                                            "they hold -5000.")
                                 .arg(failed.join(QStringLiteral(", "))));
    const QString gapFile = kyBestFitFile::gapFileName(measurementFile);
    QString error;
    if (!writeBestFitGap(gapFile, &error)) {
        sessionLog.writeLine(error);
        setErrorDetail(error);
        return false;
    }
    return true;
}

int kyNetScene::resetGapWithBestFit(int* changed, QStringList* written, QString* notWritten)
{
    int reset = 0;
    struct Quad {
        kyV3d corners[4];
        float values[4];
        float xy[8];
        kyV3d centroid;
        bool valid = true;
    };
    std::vector<Quad> quads;
    quads.reserve(size_t(bestFitQuadrangles.size()));
    for (const std::array<int, 4>& q : bestFitQuadrangles) {
        Quad quad;
        for (int c = 0; c < 4; ++c) {
            const bool inRange = q[c] >= 1 && q[c] <= bestFitPoints.size();
            const kyBestFitPoint point = inRange ? bestFitPoints.at(q[c] - 1) : kyBestFitPoint();
            quad.valid = quad.valid && inRange && !isGapMarker(point.gap);
            quad.corners[c] = point.position;
            quad.values[c] = point.gap;
            quad.xy[2 * c] = point.position.x;
            quad.xy[2 * c + 1] = point.position.y;
            quad.centroid = quad.centroid + point.position * 0.25f;
        }
        quads.push_back(quad);
    }
    auto partListed = [this](int node) {
        return node >= 0 && node < complexNodes.size() && bestFitPartIds.contains(complexNodes.at(node).partIndex);
    };
    const int pivotPart = bestFitPartIds.value(0, -1);
    int unchanged = 0;
    for (int f = 0; f < subAreas.size(); ++f) {
        kySubArea& area = subAreas[f];
        const int first = area.nodeAt(0);
        kyV3d p = first >= 0 && first < complexNodes.size() ? complexNodes.at(first).position : kyV3d();
        for (int l = 0; l + 1 < area.nodes.size() && l < area.gaps.size(); ++l) {
            const int a = area.nodes.at(l);
            const int b = area.nodes.at(l + 1);
            if (!partListed(a) || !partListed(b))
                continue;
            if (complexNodes.at(a).partIndex == pivotPart)
                p = complexNodes.at(a).position;
            else if (complexNodes.at(b).partIndex == pivotPart)
                p = complexNodes.at(b).position;
            int found = -1;
            const float xy[2] = {p.x, p.y};
            const int quadCount = int(quads.size());
            for (int k = 0; k < quadCount && found < 0; ++k)
                if (isPointInQuad2d(xy, quads[size_t(k)].xy, 1e-4f))
                    found = k;
            if (found < 0) {
                float best = 0.0f;
                for (int k = 0; k < quadCount; ++k) {
                    const float d = (quads[size_t(k)].centroid - p).length();
                    if (found < 0 || d < best) {
                        found = k;
                        best = d;
                    }
                }
            }
            float value = 0.0f;
            const Quad* q = found >= 0 ? &quads[size_t(found)] : nullptr;
            if (!q || !q->valid
                || !interpolateInQuadXY(p, q->corners[0], q->corners[1], q->corners[2], q->corners[3], q->values,
                                        value)) {
                ++unchanged;
                continue;
            }
            area.gaps[l].initialGap = -value;
            area.gaps[l].gap = -1.0f;
            ++reset;
        }
    }
    if (changed)
        *changed = reset;
    if (unchanged > 0)
        sessionLog.writeLine(QStringLiteral("Best fit reset: %1 their initial gap: no best-fit quadrangle with "
                                            "known gaps gives a value there.")
                                 .arg(unchanged == 1 ? QStringLiteral("1 layer pair keeps")
                                                     : QStringLiteral("%1 layer pairs keep").arg(unchanged)));
    // The copies go into the folder the best-fit measurements come from;
    // without it they are not written.
    const QString why = writeBestFitCopies(QStringLiteral("Best fit reset"), written);
    if (notWritten)
        *notWritten = why;
    setCalcOutdated(true);
    return unchanged;
}

int kyNetScene::fillBestFitData(const QString& templatePath, const QString& outputPath, const QByteArray& pivotText,
                                const QByteArray& joinedText, int* failedLine)
{
    if (bestFitPoints.isEmpty())
        return kyBestFitFile::NoTable;
    QByteArray templateText;
    if (outputPath == templatePath || !readBestFitText(templatePath, templateText)
        || templateText.trimmed().isEmpty())
        return kyBestFitFile::CannotOpen;
    QByteArray output;
    if (!kyBestFitImport::fill(templateText, bestFitNodeCount, templatePath.contains(QStringLiteral("_right")),
                               pivotText, joinedText, output, failedLine))
        return kyBestFitFile::FormatError;
    QString error;
    if (!kySafeFileWriter::writeFile(outputPath, output, &error)) {
        setErrorDetail(error);
        return kyBestFitFile::CannotOpen;
    }
    return kyBestFitFile::Ok;
}
