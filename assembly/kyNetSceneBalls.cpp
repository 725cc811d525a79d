// Result balls: small spheres at the calculation nodes, at the holes or at the
// quadrangle centres of a net, coloured by the displayed field, the fastener
// forces, the forces in the nodes or the geodesic distance.

#include "kyNetScene.h"

#include "kyHoleTerm.h"

#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyCalcQuad.h"
#include "calculation/kyNetGeodesic.h"
#include "calculation/kyProblemSet.h"
#include "common/kyColorScale.h"
#include "common/kyMainServices.h"
#include "common/kyPromptService.h"
#include "view3d/kyGlSphere.h"
#include "view3d/kyGlWidget.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace {

constexpr float kyUnreached = 3.4e38f;

inline kyV3d toView(const kyV3d& p)
{
    return kyV3d(p.y, p.z, p.x);
}

// The ball colour of the result displays of fields 0 to 11.
uint32_t ballColour(int textureMode, float v, float minimum, float maximum, float threshold)
{
    switch (textureMode) {
    case kyTEXTURE_RAINBOW:
        return colorScaleArgb((v - minimum) / (maximum - minimum));
    case kyTEXTURE_BINARY:
        return v < threshold ? 0xffff00ffu : 0xffffb54au;
    default:
        return 0xffff0000u;
    }
}

// Entries of list that are among the sub-area's parts, in list order.
QVector<int> commonParts(const QVector<int>& list, const QVector<int>& subAreaParts)
{
    QVector<int> out;
    for (int p : list)
        if (subAreaParts.contains(p))
            out.append(p);
    return out;
}

} // namespace

void kyNetScene::clearTestView()
{
    qDeleteAll(displayObjects);
    displayObjects.clear();
    qDeleteAll(secondDisplayObjects);
    secondDisplayObjects.clear();
}

namespace {

// A new ball of the display objects: radius r, 16 segments, pick triangles,
// opaque colour, placed at the model point.
void addBall(QList<kyGlGeo*>& list, const kyV3d& modelPoint, float radius, uint32_t argb)
{
    auto* ball = new kyGlSphere;
    ball->build(radius, 16);
    ball->buildPickTriangles();
    ball->setColor(QColor::fromRgba(argb | 0xff000000u));
    ball->setTranslation(toView(modelPoint));
    list.append(ball);
}

} // namespace

void kyNetScene::updateNodeBalls(bool show)
{
    clearTestView();
    if (!show || textureMode == kyTEXTURE_NONE || !netSet)
        return;
    const kyCalcNet* net = netSet->currentNet();
    if (!net)
        return;
    const int f = displayedField;
    const int netIndex = net->index();
    const float radius = (ballSphere ? ballSphere->radius : 1.0f) * 4.0f * ballScale;

    // Membership tests and the first node of every bulk-data id, once.
    QVector<bool> inNet(complexNodes.size(), false);
    for (int n : net->nodes)
        if (n >= 0 && n < complexNodes.size())
            inNet[n] = true;
    QHash<int, int> firstOfId;
    for (int i = complexNodes.size() - 1; i >= 0; --i)
        firstOfId.insert(complexNodes.at(i).nodeId, i);
    const kyCalcNet* defaultNet = netSet->defaultNet();
    QVector<bool> done(complexNodes.size(), false);

    int lastPart = -1;
    QVector<int> lastCommon;
    for (int a = 0; a < project.partCount && a < maxParts; ++a) {
        const QVector<int>& L = partDisplayLists[a].items;
        if (L.isEmpty())
            continue;
        lastPart = a;
        float lo = userMinimum[f], hi = userMaximum[f], threshold = binaryThreshold[f];
        if (scaleMode == kySCALE_GLOBAL) {
            lo = minGapInNets(f);
            hi = maxGapInNets(f);
            threshold = lo + 0.5f * (hi - lo);
        } else if (scaleMode == kySCALE_LOCAL) {
            lo = minOfShownField();
            hi = maxOfShownField();
        }
        if (hi - lo <= 1e-4f)
            hi = lo + 1e-4f;
        for (int i = 0; i < complexNodes.size(); ++i) {
            const kyComplexNode& node = complexNodes.at(i);
            if (solveSettings.solve3d && !node.is3D && (f == kyFIELD_REL_TANG_DISP || f == kyFIELD_TANG_FORCE))
                continue;
            if (!inNet[i] || node.partIndex != a)
                continue;
            const int c = firstOfId.value(node.nodeId, -1);
            if (c < 0 || done[c])
                continue;
            const int k = subAreaOfNodeInNet(c, netIndex);
            if (k < 0)
                continue;
            if (!net->subAreas.contains(k) && !(defaultNet && defaultNet->subAreas.contains(k)))
                continue;
            const QVector<int> common = commonParts(L, subAreas.at(k).parts);
            if (common.isEmpty())
                continue;
            const float v = std::min(hi, std::max(lo, subAreas.at(k).fieldValue(a, common, f)));
            addBall(displayObjects, node.position, radius, ballColour(textureMode, v, lo, hi, threshold));
            done[c] = true;
            lastCommon = common;
        }
    }
    // The one call of a ball display stands for the whole display.
    m_termValueCalls.clear();
    if (lastPart >= 0)
        updateTermFieldValues(lastPart, lastCommon);
}

void kyNetScene::updateHoleBalls(float& minimum, float& maximum, bool allHoles)
{
    clearTestView();
    minimum = maximum = 0.0f;
    if (textureMode == kyTEXTURE_NONE || !netSet)
        return;
    const kyCalcNet* net = netSet->currentNet();
    if (!net)
        return;
    const int f = displayedField;
    struct Record {
        float value;
        kyV3d point;
    };
    QVector<Record> records;
    int lastPart = -1;
    QVector<int> lastCommon;
    for (int a = 0; a < project.partCount && a < maxParts; ++a) {
        const QVector<int>& L = partDisplayLists[a].items;
        if (L.isEmpty())
            continue;
        lastPart = a;
        for (const kyHoleTerm* hole : holes) {
            if (!hole)
                continue;
            const int s = hole->netLocations.value(net->index(), -1);
            if (s < 0 || s >= subAreas.size() || (!allHoles && hole->installedFixture)
                || !net->subAreas.contains(s))
                continue;
            const QVector<int>& parts = subAreas.at(s).parts;
            const int e = parts.indexOf(a);
            if (e < 0)
                continue;
            lastCommon = commonParts(L, parts);
            if (lastCommon.isEmpty() || e >= hole->startPositions.size())
                continue;
            records.append({subAreas.at(s).fieldValue(a, lastCommon, f), hole->startPositions.at(e)});
        }
    }
    float lo = userMinimum[f], hi = userMaximum[f];
    if (scaleMode == kySCALE_LOCAL) {
        lo = 3.4e38f;
        hi = -3.4e38f;
        for (const Record& r : records) {
            lo = std::min(lo, r.value);
            hi = std::max(hi, r.value);
        }
    } else if (scaleMode == kySCALE_GLOBAL) {
        lo = minGapInNets(f);
        hi = maxGapInNets(f);
    }
    if (hi - lo <= 1e-4f)
        hi = lo + 1e-4f;
    const float radius = (ballSphere ? ballSphere->radius : 1.0f) * 4.0f * ballScale;
    for (const Record& r : records)
        addBall(displayObjects, r.point, radius, ballColour(textureMode, r.value, lo, hi, binaryThreshold[f]));
    // The one call of a ball display stands for the whole display.
    m_termValueCalls.clear();
    if (lastPart >= 0)
        updateTermFieldValues(lastPart, lastCommon);
    minimum = lo;
    maximum = hi;
}

QVector<float> kyNetScene::holeForceList(int field) const
{
    const kyCalcNet* net = netSet ? netSet->currentNet() : nullptr;
    if (!net)
        return {};
    if (field == kyFIELD_MEAN_FORCE)
        return net->meanHoleForces;
    if (field == kyFIELD_MAX_FORCE)
        return net->maxHoleForces;
    return {};
}

bool kyNetScene::showHoleForceBalls(const QVector<float>& forces, float* minimum, float* maximum)
{
    QWidget* parent = mainServices().dialogParent();
    if (forces.isEmpty()) {
        prompts().warning(parent, QStringLiteral("Warning"),
                          QStringLiteral("The forces are not calculated") + QStringLiteral("\n")
                              + QStringLiteral("Calculate them (Calculate forces) or load them (Fastening > Load "
                                               "force results)."));
        return false;
    }
    if (!view() || !view()->ballsFlag) {
        prompts().warning(parent, QStringLiteral("Warning"), QStringLiteral("Turn on the rainbow balls mode"));
        return false;
    }
    if (forces.size() != holes.size()) {
        prompts().warning(parent, QStringLiteral("Warning"),
                          QStringLiteral("Different number of holes and forces. Recalculate forces."));
        return false;
    }
    clearTestView();
    auto fastened = [this](int h) {
        const kyThroughConnectionTerm* t = holes.at(h) ? holes.at(h)->installedFixture : nullptr;
        return t && t->type == kyTERM_FASTENER && !holes.at(h)->startPositions.isEmpty();
    };
    // A force below 1e-5 counts as 0.
    auto value = [&forces](int h) { return forces.at(h) < 1e-5f ? 0.0f : forces.at(h); };
    float lo = 3.4e38f, hi = -3.4e38f;
    for (int h = 0; h < holes.size(); ++h)
        if (fastened(h)) {
            lo = std::min(lo, value(h));
            hi = std::max(hi, value(h));
        }
    if (lo > hi) {
        prompts().warning(parent, QStringLiteral("Warning"),
                          QStringLiteral("No fastener is installed: there is no fastener force to show."));
        return false;
    }
    const float radius = (ballSphere ? ballSphere->radius : 1.0f) * 4.0f * ballScale;
    for (int h = 0; h < holes.size(); ++h) {
        if (!fastened(h))
            continue;
        const uint32_t colour = std::fabs(hi - lo) < 1e-5f ? colorScaleArgb(0.0f)
                                                            : colorScaleArgb((value(h) - lo) / (hi - lo));
        addBall(displayObjects, holes.at(h)->startPositions.first(), radius, colour);
    }
    if (minimum)
        *minimum = lo;
    if (maximum)
        *maximum = hi;
    return true;
}

bool kyNetScene::showNodeForceBalls(float& minimum, float& maximum)
{
    QWidget* parent = mainServices().dialogParent();
    if (!view() || !view()->ballsFlag) {
        prompts().information(parent, QStringLiteral("Note"), QStringLiteral("Turn the rainbow balls mode on"));
        return false;
    }
    kyCalcNet* net = netSet ? netSet->currentNet() : nullptr;
    if (!net || net->nodeForces.isEmpty()) {
        prompts().information(parent, QStringLiteral("Note"),
                              QStringLiteral("Forces in nodes are not calculated") + QStringLiteral("\n")
                                  + QStringLiteral("Calculate them (Calculate forces in nodes)."));
        return false;
    }
    clearTestView();
    const QVector<int> entries = net->getDofNodes(false);
    int p = 1;
    for (int n : entries)
        if (n >= 0 && n < complexNodes.size() && complexNodes.at(n).partIndex == 0) {
            p = 0;
            break;
        }
    const QVector<QPair<float, float>> pairs =
        problemSet ? problemSet->computeNodeForces(net->index(), -1.0f) : QVector<QPair<float, float>>();
    QVector<int> nodes;
    QVector<float> values;
    for (int j = 0; j < entries.size() && j < pairs.size(); ++j) {
        if (int(pairs.at(j).first) != p)
            continue;
        const int k = values.size();
        const float F = k < net->nodeForces.size() ? net->nodeForces.at(k) : 0.0f;
        nodes.append(entries.at(j));
        values.append(F < 0.0f ? 0.0f : std::log10(1.0f + F));
    }
    float lo = 0.0f, hi = 0.0f;
    if (!values.isEmpty()) {
        lo = *std::min_element(values.begin(), values.end());
        hi = *std::max_element(values.begin(), values.end());
    }
    if (scaleMode == kySCALE_USER) {
        lo = userMinimum[displayedField];
        hi = userMaximum[displayedField];
        for (float& v : values)
            v = std::min(hi, std::max(lo, v));
    }
    minimum = lo;
    maximum = hi;
    const float radius = (ballSphere ? ballSphere->radius : 1.0f) * 4.0f * ballScale;
    for (int j = 0; j < values.size(); ++j) {
        const int n = nodes.at(j);
        if (n < 0 || n >= complexNodes.size())
            continue;
        const uint32_t colour = lo == hi ? 0xff0000ffu : colorScaleArgb((values.at(j) - lo) / (hi - lo));
        addBall(displayObjects, complexNodes.at(n).position, radius, colour);
    }
    return true;
}

int kyNetScene::geodesicPart(int* quadCount) const
{
    const kyCalcNet* net = netSet ? netSet->currentNet() : nullptr;
    int p = 1;
    if (net)
        for (int n : net->getDofNodes(false))
            if (n >= 0 && n < complexNodes.size() && complexNodes.at(n).partIndex == 0) {
                p = 0;
                break;
            }
    if (quadCount)
        *quadCount = net ? net->getPartQuads(p).size() : 0;
    return p;
}

bool kyNetScene::showGeodesicDistance(float& minimum, float& maximum,
                                      const std::function<QVector<float>(int start, int part)>& distances)
{
    clearTestView();
    int quads = 0;
    const int p = geodesicPart(&quads);
    QWidget* parent = mainServices().dialogParent();
    bool ok = false;
    const int answer = prompts().integer(parent, QStringLiteral("Geodesic distance calculation"),
                                         QStringLiteral("Enter id of initial quad ... :"), 0, 0,
                                         std::max(0, quads - 1), 1, &ok);
    if (!ok)
        return false;
    const int start = std::max(0, std::min(answer, quads - 1));
    const QVector<float> data = distances ? distances(start, p) : QVector<float>();
    if (data.size() < 4) {
        prompts().warning(parent, QStringLiteral("Warning"),
                          QStringLiteral("\r\nThe plot does not work for fixed parts "));
        return false;
    }
    const int count = data.size() / 4;
    QVector<float> d(count);
    for (int q = 0; q < count; ++q)
        d[q] = data.at(4 * q + 3);
    float lo = 0.0f, hi = 0.0f;
    if (scaleMode == kySCALE_USER) {
        lo = userMinimum[displayedField];
        hi = userMaximum[displayedField];
        for (float& v : d)
            if (v < kyUnreached)
                v = std::min(hi, std::max(lo, v));
    } else {
        bool anyLo = false, anyHi = false;
        for (float v : d) {
            lo = anyLo ? std::min(lo, v) : v;
            anyLo = true;
            if (v < kyUnreached) {
                hi = anyHi ? std::max(hi, v) : v;
                anyHi = true;
            }
        }
    }
    minimum = lo;
    maximum = hi;
    const float radius = 0.4f * (ballSphere ? ballSphere->radius : 1.0f) * 4.0f * ballScale;
    for (int q = 0; q < count; ++q) {
        uint32_t colour;
        if (lo == hi)
            colour = 0xff0000ffu;
        else if (q == start)
            colour = 0xffffffffu;
        else if (d.at(q) >= kyUnreached)
            colour = 0xff808080u; // not reached: grey, off the scale
        else
            colour = colorScaleArgb((d.at(q) - lo) / (hi - lo));
        addBall(displayObjects, kyV3d(data.at(4 * q), data.at(4 * q + 1), data.at(4 * q + 2)), radius, colour);
    }
    return true;
}

bool kyNetScene::showGeodesicDistance(float& minimum, float& maximum)
{
    // One graph for the call, over the current net of this scene.
    return showGeodesicDistance(minimum, maximum, [this](int start, int part) {
        kyNetGeodesic geodesic(this);
        const std::vector<float> d = geodesic.partNodeDistances(start, part);
        return QVector<float>(d.begin(), d.end());
    });
}
