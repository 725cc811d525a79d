#pragma once
// The k points nearest to a query point among a fixed list of points,
// nearest first, the earlier list position first among equally near ones: a
// k-d tree over the points with median splits. The distances are the
// squared Euclidean lengths of (point - query) in single precision, as the
// linear searches of a net compute them, so both give the same order.

#include "common/kyV3d.h"

#include <vector>

class kyNearestPointIndex
{
public:
    explicit kyNearestPointIndex(const std::vector<kyV3d>& points);

    int size() const { return int(m_points.size()); }

    // Positions in the list of the k nearest points (all of them when k is
    // the list's size or more); empty for k <= 0.
    std::vector<int> nearest(const kyV3d& p, int k) const;

private:
    struct Candidate {
        float distance;
        int index;
        bool operator<(const Candidate& o) const
        {
            return distance < o.distance || (distance == o.distance && index < o.index);
        }
    };
    struct Node {
        int first = 0, end = 0;
        int left = -1, right = -1;
        kyV3d lo, hi;
    };

    int build(int first, int end);
    static float boxDistance(const Node& n, const kyV3d& p);
    void search(int index, const kyV3d& p, size_t k, std::vector<Candidate>& heap) const;

    std::vector<kyV3d> m_points;
    std::vector<int> m_order;
    std::vector<Node> m_nodes;
};
