#include "gaps/kyCfemModel.h"

#include "common/kyGeometry.h"
#include "common/kyLocal8Bit.h"
#include "fem/kyBdfModel.h"
#include "gaps/kyCfemSearchIndex.h"

#include <QIODevice>
#include <QSet>

#include <algorithm>
#include <cmath>

kyCfemModel::kyCfemModel() = default;

kyCfemModel::~kyCfemModel()
{
    delete bdfModel;
}

QString kyCfemModel::pointName(int index) const
{
    return index >= 0 && index < pointNames.size() ? pointNames.at(index) : QString();
}

void kyCfemModel::addPointName(const QString& name)
{
    pointNames.append(name);
}

kyCfemProjection kyCfemModel::projectionAt(int index) const
{
    return index >= 0 && index < projections.size() ? projections.at(index) : kyCfemProjection();
}

void kyCfemModel::setBdfModel(kyBdfModel* model)
{
    if (model == bdfModel)
        return;
    delete bdfModel;
    bdfModel = model;
    m_index.reset();
}

const kyCfemSearchIndex& kyCfemModel::searchIndex()
{
    // The index is remade when the model was swapped behind its back (the
    // field is public) or when it was loaded anew.
    if (!m_index || m_index->model != bdfModel
        || (bdfModel && (int(m_index->nodes.size()) != bdfModel->nodes.size()
                         || m_index->elementCount() != bdfModel->elements.size())))
        m_index.reset(new kyCfemSearchIndex(bdfModel));
    return *m_index;
}

namespace {

void toArray(const kyV3d& p, float out[3])
{
    out[0] = p.x;
    out[1] = p.y;
    out[2] = p.z;
}

bool insideBox(const float* box, const kyV3d& p)
{
    return p.x >= box[0] && p.x <= box[3] && p.y >= box[1] && p.y <= box[4] && p.z >= box[2] && p.z <= box[5];
}

// Weights of p in the triangle a, b, c by the areas of the opposite
// sub-triangles; false for a triangle without area.
bool triangleWeights(const kyV3d& p, const kyV3d& a, const kyV3d& b, const kyV3d& c, double w[3])
{
    const double area = (b - a).cross(c - a).length();
    if (!(area > 0.0))
        return false;
    w[0] = (b - p).cross(c - p).length() / area;
    w[1] = (a - p).cross(c - p).length() / area;
    w[2] = (a - p).cross(b - p).length() / area;
    return true;
}

// The bilinear weights of (u, v) for the corners c0..c3 of a quadrangle
// whose map runs from c3 (u = v = 0) through c0 (u = 1) and c2 (v = 1).
void quadWeights(float u, float v, double w[4])
{
    const double du = u, dv = v;
    w[0] = du * (1.0 - dv);
    w[1] = du * dv;
    w[2] = (1.0 - du) * dv;
    w[3] = (1.0 - du) * (1.0 - dv);
}

} // namespace

kyCfemProjection kyCfemModel::findModelNodesNear(const kyV3d& p, float tolerance)
{
    kyCfemProjection result;
    if (!bdfModel)
        return result;
    const kyCfemSearchIndex& index = searchIndex();
    float at[3];
    toArray(p, at);
    std::vector<int> found;

    // Nodes: relative distance below the tolerance (never at the origin).
    const float plen = p.length();
    if (plen > 0.0f && std::isfinite(plen)) {
        index.nodeTree.collect(at, 1.01f * tolerance * plen + 1e-30f, found);
        std::sort(found.begin(), found.end());
        for (int n : found) {
            if ((index.nodes[size_t(n)] - p).length() / plen < tolerance) {
                result.nodeIds = {index.bulkIds[size_t(n)]};
                result.weights = {1.0};
                return result;
            }
        }
    }

    // Element candidates: every element whose box lies within reach of an
    // edge match. A point matches an edge E-D only when |E-D| - |p-E| -
    // |D-p| lies within the tolerance, which keeps it inside an ellipsoid
    // around the edge of half-width sqrt(t L / 2 + t^2 / 4); single-precision
    // lengths add a few units in the last place of L to t.
    const float teff = tolerance + 1e-6f * index.longestEdge;
    const float reach = 2.0f * std::sqrt(teff * index.longestEdge) + teff + 1e-6f * (plen + 1.0f);
    found.clear();
    index.elementTree.collect(at, reach, found);
    std::sort(found.begin(), found.end());

    for (int e : found) {
        const int c = index.elementSize(e);
        for (int k = 0; k < c; ++k) {
            const kyV3d& E = index.corner(e, k);
            const kyV3d& D = index.corner(e, (k + 1) % c);
            if (!(pointLineDistance2d(p, E, D) < tolerance))
                continue;
            const float L = (D - E).length();
            const float a = (p - E).length();
            const float b = (D - p).length();
            if (!(std::fabs(L - a - b) < tolerance) || !(L > 0.0f))
                continue;
            result.nodeIds = {index.bulkIds[size_t(index.cornerNode(e, k))],
                              index.bulkIds[size_t(index.cornerNode(e, (k + 1) % c))]};
            result.weights = {double(b) / L, double(a) / L};
            return result;
        }
    }

    for (int e : found) {
        const int c = index.elementSize(e);
        if ((c != 3 && c != 4) || !insideBox(&index.elementBoxes[6 * size_t(e)], p))
            continue;
        if (c == 3) {
            const kyV3d &c0 = index.corner(e, 0), &c1 = index.corner(e, 1), &c2 = index.corner(e, 2);
            double w[3];
            if (!isPointOverTriangle(p, c0, c1, c2, 0.001) || !triangleWeights(p, c0, c1, c2, w))
                continue;
            for (int k = 0; k < 3; ++k) {
                result.nodeIds.append(index.bulkIds[size_t(index.cornerNode(e, k))]);
                result.weights.append(w[k]);
            }
            return result;
        }
        const kyV3d quad[4] = {index.corner(e, 3), index.corner(e, 0), index.corner(e, 1), index.corner(e, 2)};
        float u = 0.0f, v = 0.0f;
        if (!isPointInsideQuad(p, quad[0], quad[1], quad[2], quad[3]) || !quadLocalCoords(quad, p, u, v))
            continue;
        double w[4];
        quadWeights(u, v, w);
        for (int k = 0; k < 4; ++k) {
            result.nodeIds.append(index.bulkIds[size_t(index.cornerNode(e, k))]);
            result.weights.append(w[k]);
        }
        return result;
    }
    return result;
}

kyCfemProjection kyCfemModel::findNearestElement(const kyV3d& p, float margin)
{
    kyCfemProjection result;
    if (!bdfModel)
        return result;
    const kyCfemSearchIndex& index = searchIndex();
    const float* mb = index.modelBox;
    const float at[3] = {p.x, p.y, p.z};
    // An element is a candidate when p lies within its corners' range widened
    // by the margin on at least one axis; outside the whole model's widened
    // range on all three axes no element can be one.
    bool anyAxis = false;
    for (int a = 0; a < 3; ++a)
        anyAxis = anyAxis || (at[a] >= mb[a] - margin && at[a] <= mb[3 + a] + margin);
    if (!anyAxis)
        return result;

    float best = 3.4e38f;
    int bestElement = -1;
    kyV3d bestPoint;
    float bestU = 0.0f, bestV = 0.0f;
    index.elementTree.visitNearest(at, double(best), [&](int e, double) {
        const int c = index.elementSize(e);
        if (c != 3 && c != 4)
            return double(best);
        const float* box = &index.elementBoxes[6 * size_t(e)];
        bool near = false;
        for (int a = 0; a < 3; ++a)
            near = near || (at[a] >= box[a] - margin && at[a] <= box[3 + a] + margin);
        if (!near)
            return double(best);
        float d = 0.0f;
        kyV3d X;
        float u = 0.0f, v = 0.0f;
        if (c == 4) {
            const kyV3d quad[4] = {index.corner(e, 3), index.corner(e, 0), index.corner(e, 1), index.corner(e, 2)};
            if (!p.projectsIntoQuad(quad) || !quadLocalCoords(quad, p, u, v))
                return double(best);
            X = quad[0] * ((1 - u) * (1 - v)) + quad[1] * (u * (1 - v)) + quad[2] * (u * v) + quad[3] * ((1 - u) * v);
            d = (X - p).length();
        } else {
            const kyV3d &c0 = index.corner(e, 0), &c1 = index.corner(e, 1), &c2 = index.corner(e, 2);
            if (!isPointOverTriangle(p, c0, c1, c2, 0.001) || !p.projectOntoPlane(c0, c1, c2, X, d))
                return double(best);
        }
        // The first of equally near elements in list order wins.
        if (d < best || (d == best && bestElement >= 0 && e < bestElement)) {
            best = d;
            bestElement = e;
            bestPoint = X;
            bestU = u;
            bestV = v;
        }
        return double(best);
    }, [&](int node) {
        // A node none of whose elements is near p on an axis, or into none
        // of whose elements p can project, holds no candidate: a point
        // beside the model would otherwise read every element.
        const float* box = index.elementTree.nodeBox(node);
        bool near = false;
        for (int a = 0; a < 3; ++a)
            near = near || (at[a] >= box[a] - margin && at[a] <= box[3 + a] + margin);
        return near && index.mayProjectInto(node, at);
    });
    if (bestElement < 0)
        return result;
    const int c = index.elementSize(bestElement);
    double w[4];
    if (c == 4) {
        quadWeights(bestU, bestV, w);
    } else if (!triangleWeights(bestPoint, index.corner(bestElement, 0), index.corner(bestElement, 1),
                                index.corner(bestElement, 2), w)) {
        return result;
    }
    for (int k = 0; k < c; ++k) {
        result.nodeIds.append(index.bulkIds[size_t(index.cornerNode(bestElement, k))]);
        result.weights.append(w[k]);
    }
    matchedPoints.append(bestPoint);
    return result;
}

int kyCfemModel::matchPoints()
{
    int firstUnmatched = -1;
    for (int i = 0; i < points.size(); ++i) {
        const kyV3d p = points.at(i);
        kyCfemProjection r = findModelNodesNear(p, matchTolerance);
        if (!r.nodeIds.isEmpty())
            matchedPoints.append(p);
        else
            r = findNearestElement(p, nearestMargin);
        if (!r.nodeIds.isEmpty()) {
            r.pointIndex = i;
            projections.append(r);
        } else if (firstUnmatched < 0) {
            firstUnmatched = i;
        }
    }
    // The solver's results are read for the nodes of every projection, each
    // once, in the order they are first met.
    resultNodeIds.clear();
    QSet<int> seen;
    for (const kyCfemProjection& pr : qAsConst(projections)) {
        for (int id : pr.nodeIds) {
            if (id > 0 && !seen.contains(id)) {
                seen.insert(id);
                resultNodeIds.append(id);
            }
        }
    }
    return firstUnmatched;
}

bool kyCfemModel::writeMatchedNodes(QIODevice& file) const
{
    QString text;
    for (int i = 0; i < matchedPoints.size(); ++i) {
        const kyV3d& m = matchedPoints.at(i);
        const int point = i < projections.size() ? projections.at(i).pointIndex : -1;
        text += pointName(point) + QLatin1Char(' ') + QString::number(m.x, 'f', 3) + QLatin1Char(' ')
            + QString::number(m.y, 'f', 3) + QLatin1Char(' ') + QString::number(m.z, 'f', 3)
            + QLatin1String("\r\n");
    }
    const QByteArray bytes = kyToLocal8Bit(text);
    return file.write(bytes) == bytes.size();
}
