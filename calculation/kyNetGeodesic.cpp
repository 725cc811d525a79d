/*
 * Turns the quadrangles of one part into a weighted graph and reads surface distances from it.
 * bind takes the model's current net at construction, and later calls keep working on that net.
 * Both distance calls go the same way: list the part's quadrangles, compute a point for each with
 * vertices, get a graph, run the shortest paths and pack the results as flat floats. Vertex k
 * means the same quadrangle in the list, the points, the graph and the output, so these must keep
 * one order.
 */
#include "kyNetGeodesic.h"

#include "kyCalcNet.h"
#include "kyCalcNetSet.h"
#include "kyCalcQuad.h"
#include "kyComplexNode.h"
#include "kyContactModel.h"
#include "kyNetGraph.h"

#include "common/kyMainServices.h"
#include "common/kyPromptService.h"

#include <QHash>

kyNetGeodesic::kyNetGeodesic()
{
    bind(mainServices().currentContactModel());
    m_window = mainServices().dialogParent();
}

kyNetGeodesic::kyNetGeodesic(kyContactModel* model)
{
    bind(model);
    m_window = mainServices().dialogParent();
}

kyNetGeodesic::~kyNetGeodesic() = default;

void kyNetGeodesic::bind(kyContactModel* model)
{
    m_model = model;
    // Without a model or a net set m_net stays null, and the distance calls test it before they
    // touch the model.
    if (!model || !model->getCalcNetSet())
        return;
    m_net = model->getCalcNetSet()->currentNet();
    if (!m_net)
        return;
    m_subAreaCount = m_net->subAreaCount();
    m_nodes = m_net->getNodePtrs();
    m_quadCount = m_net->quads.size();
}

// The quadrangle's point: the mean of the nodes of its first grid cell
// (entries 0, 1, red + 1, red); a node the grid lacks is replaced by the
// model's first contact node.
kyNetGeodesic::Vertices kyNetGeodesic::vertices(const QVector<int>& quads, int stride) const
{
    Vertices v;
    v.quads = quads;
    // With stride 4 the fourth float of a vertex stays 0, as only the first three are written
    // below.
    v.points.assign(static_cast<size_t>(quads.size()) * stride, 0.0f);
    const QVector<kyComplexNode>& all = m_model->complexNodes;
    const kyV3d first = all.isEmpty() ? kyV3d() : all.first().position;
    for (int k = 0; k < quads.size(); ++k) {
        const kyCalcQuad* q = m_net->quads.at(quads.at(k));
        static const int cell[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        kyV3d sum;
        for (const auto& c : cell) {
            kyV3d p = first;
            if (c[0] < q->redCount && c[1] < q->blueCount) {
                // Grid entries run along red first: with redCount 3, the cell corner (1, 1) is
                // entry 1 + 1 * 3 = 4.
                const int entry = c[0] + c[1] * q->redCount;
                const int node = entry < q->nodes.size() ? q->nodes.at(entry) : -1;
                if (node >= 0 && node < all.size())
                    p = all.at(node).position;
            }
            sum += p;
        }
        sum *= 0.25f;
        float* out = v.points.data() + static_cast<size_t>(k) * stride;
        out[0] = sum.x;
        out[1] = sum.y;
        out[2] = sum.z;
    }
    return v;
}

// Edges of the links 0..3 (neighbours on the same layer) and of the
// neighbours of those neighbours closer than 1.5 x the bound, which runs as a
// minimum (quadDistances) or a maximum (partNodeDistances) over the link
// edges made so far.
kyNetGraph* kyNetGeodesic::buildGraph(const Vertices& v, int stride, float bound, bool runningMinimum) const
{
    const int n = v.quads.size();
    // Ownership passes to the caller, which has to put the pointer into a unique_ptr or delete it.
    auto* g = new kyNetGraph(n);
    QHash<int, int> vertexOfId;
    // Links name quadrangles by id, while the graph counts positions in the part's list. The first
    // quadrangle with an id wins, and a link to one outside this part finds nothing and is
    // skipped.
    for (int k = 0; k < n; ++k) {
        const int id = m_net->quads.at(v.quads.at(k))->id;
        if (!vertexOfId.contains(id))
            vertexOfId.insert(id, k);
    }
    auto vertexOfLink = [&](int link) { return link < 0 ? -1 : vertexOfId.value(link, -1); };
    const float* p = v.points.data();
    auto dist = [&](int a, int b) {
        return kyNetGraph::pointDistance(p + static_cast<size_t>(a) * stride, p + static_cast<size_t>(b) * stride);
    };
    // B carries over from one vertex to the next, so the order of the quadrangles influences which
    // second neighbours are joined. In the minimum form, link edges of length 2 and then 3 leave B
    // at 2, and second neighbours up to 1.5 * 2 = 3 away get an edge. In the maximum form, link
    // edges shorter than the starting bound leave B unchanged.
    float B = bound;
    for (int j = 0; j < n; ++j) {
        const kyCalcQuad* qj = m_net->quads.at(v.quads.at(j));
        for (int l = 0; l < 4; ++l) {
            const int e = vertexOfLink(qj->links[l]);
            if (e < 0)
                continue;
            const float dje = dist(j, e);
            g->addEdge(j, e, dje);
            if (runningMinimum ? dje < B : dje > B)
                B = dje;
            const kyCalcQuad* qe = m_net->quads.at(v.quads.at(e));
            for (int m = 0; m < 4; ++m) {
                const int f = vertexOfLink(qe->links[m]);
                if (f < 0 || f == j)
                    continue;
                const float djf = dist(j, f);
                if (static_cast<double>(djf) <= 1.5 * static_cast<double>(B))
                    g->addEdge(j, f, djf);
            }
        }
    }
    return g;
}

std::vector<float> kyNetGeodesic::quadDistances(int start, QVector<QPair<float, float>> values, int count,
                                                bool metric, int part, int mode)
{
    // Freeing comes before the test of m_net, so it works without a net too.
    if (mode == 2) {
        m_graph.reset();
        m_graphPart = -1;
        return {};
    }
    if (!m_net)
        return {};
    QVector<int> quads = m_net->getPartQuads(part);
    if (quads.isEmpty()) {
        // The fallback changes part itself, so a graph built below is kept under part 1.
        part = 1;
        quads = m_net->getPartQuads(part);
    }
    if (quads.isEmpty()) {
        kyPromptService::instance().warning(m_window, QStringLiteral("Error"),
                                            QStringLiteral("\r\nComputation net is missing "));
        return {};
    }
    m_quadCount = quads.size();
    const Vertices v = vertices(quads, 4);
    if (start < 0 || start >= m_quadCount)
        return {};
    // Reuse depends on just the part and the number of vertices. After node positions or links
    // have changed, mode 1 is needed to get new edges and weights.
    if (mode == 1 || !m_graph || m_graphPart != part || m_graph->vertexCount() != m_quadCount) {
        m_graph.reset(buildGraph(v, 4, 999.0f, true));
        m_graphPart = part;
    }
    // The search may add straight edges to reach unconnected vertices; in the kept graph they
    // remain for later starts.
    const std::vector<double> d = m_graph->shortestDistances(start, v.points, metric);
    if (d.size() != static_cast<size_t>(m_quadCount))
        return {};
    const int listed = qMin(count, values.size());
    auto valueOf = [&](int node) { return node >= 0 && node < listed ? values.at(node).second : 0.0f; };
    std::vector<float> out(static_cast<size_t>(m_quadCount) * 5);
    for (int k = 0; k < m_quadCount; ++k) {
        const kyCalcQuad* q = m_net->quads.at(quads.at(k));
        float sum = 0.0f;
        for (int c = 0; c < 4; ++c)
            sum += valueOf(q->cornerNode(c));
        float* r = out.data() + static_cast<size_t>(k) * 5;
        r[0] = v.points[k * 4];
        r[1] = v.points[k * 4 + 1];
        r[2] = v.points[k * 4 + 2];
        r[3] = static_cast<float>(d[k]);
        // The sum is divided by four however many corners have a value: 2, 4 and 6 with the fourth
        // node unlisted give 12 * 0.25 = 3.
        r[4] = static_cast<float>(0.25 * static_cast<double>(sum));
    }
    return out;
}

std::vector<float> kyNetGeodesic::partNodeDistances(int start, int part)
{
    if (!m_net)
        return {};
    const QVector<int> quads = m_net->getPartQuads(part);
    m_quadCount = quads.size();
    // An empty part makes m_quadCount 0, so this test refuses every start for it as well.
    if (start < 0 || start >= m_quadCount)
        return {};
    const Vertices v = vertices(quads, 3);
    std::unique_ptr<kyNetGraph> g(buildGraph(v, 3, 99999.0f, false));
    const std::vector<double> d = g->shortestDistancesWeighted(start, v.points);
    if (d.size() != static_cast<size_t>(m_quadCount))
        return {};
    std::vector<float> out(static_cast<size_t>(m_quadCount) * 4);
    for (int k = 0; k < m_quadCount; ++k) {
        float* r = out.data() + static_cast<size_t>(k) * 4;
        r[0] = v.points[k * 3];
        r[1] = v.points[k * 3 + 1];
        r[2] = v.points[k * 3 + 2];
        r[3] = static_cast<float>(d[k]);
    }
    return out;
}
