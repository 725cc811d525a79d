#pragma once
// Distances along a part's contact surface: shortest paths over a graph whose
// vertices are the part's quadrangles of the current net (vertex k is entry k
// of kyCalcNet::getPartQuads) and whose edges join neighbouring quadrangles,
// weighted by the straight distance between their points (the centre of the
// quadrangle's first grid cell). The graph of quadDistances can be kept
// between calls, so that many start quadrangles share one build.

#include "calculation/kyComplexNode.h"

#include <QPair>
#include <QVector>

#include <memory>
#include <vector>

class kyCalcNet;
class kyNetGraph;
class kyContactModel;
class QWidget;

class kyNetGeodesic
{
public:
    // Bound to the contact model of the main window's open project and its
    // current net.
    kyNetGeodesic();
    // Bound to this contact model and its current net (null: bound to nothing, and
    // every operation returns an empty result).
    explicit kyNetGeodesic(kyContactModel* model);
    ~kyNetGeodesic();
    kyNetGeodesic(const kyNetGeodesic&) = delete;
    kyNetGeodesic& operator=(const kyNetGeodesic&) = delete;

    // Five floats per vertex: centre x, y, z, distance from the start and
    // value (the mean over the quadrangle's four corner nodes of the second
    // float of values[node]; entries beyond count or the list count as 0).
    // Mode 1 builds and keeps a new graph for the part, mode 0 reuses the
    // kept graph (built afresh when none is kept for this part), mode 2
    // frees the kept graph and returns nothing. A part without quadrangles
    // falls back to part 1; when that has none either, a warning is shown
    // and nothing is returned (the kept graph stays). A start outside the
    // vertices returns nothing.
    std::vector<float> quadDistances(int start, QVector<QPair<float, float>> values, int count,
                                     bool metric, int part, int mode);
    // Four floats per vertex: centre x, y, z and distance from the start,
    // on a graph built for this call only (the kept graph is not touched).
    // Empty for a part without quadrangles or a start outside them.
    std::vector<float> partNodeDistances(int start, int part);

    // Vertex count of the last distance operation.
    int quadCount() const { return m_quadCount; }
    bool hasKeptGraph() const { return m_graph != nullptr; }
    const kyNetGraph* keptGraph() const { return m_graph.get(); }

private:
    struct Vertices {
        QVector<int> quads;       // positions in the net's quadrangle list
        std::vector<float> points; // stride floats per vertex
    };
    void bind(kyContactModel* model);
    Vertices vertices(const QVector<int>& quads, int stride) const;
    kyNetGraph* buildGraph(const Vertices& v, int stride, float bound, bool runningMinimum) const;

    std::unique_ptr<kyNetGraph> m_graph;
    int m_graphPart = -1;
    QWidget* m_window = nullptr;
    kyContactModel* m_model = nullptr;
    kyCalcNet* m_net = nullptr;
    int m_subAreaCount = 0;
    QVector<kyComplexNode> m_nodes;
    int m_quadCount = 0;
};
