#pragma once
// An undirected graph with double weights for shortest distances over the
// quadrangles of a net. Every edge {i, j} is kept twice, in i's list and in
// j's list, each list in the order its edges were made; there are no
// self-loops and no second edge between two vertices. Vertices that the
// edges leave unconnected to the start are joined by straight edges before
// Dijkstra's algorithm runs, so every distance it returns is finite.

#include <vector>

class kyNetGraph
{
public:
    struct Entry {
        int vertex;
        double weight;
    };

    explicit kyNetGraph(int vertexCount);

    int vertexCount() const { return m_count; }
    const std::vector<Entry>& neighbours(int i) const { return m_lists.at(i); }

    // Adds {i, j}. Nothing when i or j is not a vertex, i equals j, or the
    // edge exists (the first weight stays).
    void addEdge(int i, int j, double weight);

    // Distances from start over the graph after the repair, one per vertex.
    // points: four floats per vertex (x, y, z and a component the plain
    // metric ignores); repair factor 20. The metric flag selects nothing
    // else: every caller asks for plain distances. Empty when start is not a
    // vertex or the points are too few.
    std::vector<double> shortestDistances(int start, const std::vector<float>& points, bool metric);
    // The same with three floats per vertex and repair factor 3.
    std::vector<double> shortestDistancesWeighted(int start, const std::vector<float>& points);

    // Frees the graph (the lists go with it).
    static void destroy(kyNetGraph* graph) { delete graph; }

    // Single-precision straight distance between two points.
    static float pointDistance(const float* a, const float* b);

    // Rounds of the last repair (for tests): each round joins at least one
    // unreached vertex, so there are never more rounds than vertices.
    int lastRepairRounds() const { return m_repairRounds; }

private:
    std::vector<double> distances(int start, const std::vector<float>& points, int stride,
                                  double factor);
    // Joins every vertex to the start's component (see the .cpp).
    void connect(int start, const std::vector<float>& points, int stride, double factor);
    std::vector<double> dijkstra(int start) const;

    int m_count;
    std::vector<std::vector<Entry>> m_lists;
    int m_repairRounds = 0;
};
