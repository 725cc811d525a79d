/*
 * Builds a binary tree of bounding boxes over the items and finds those near a point without
 * testing them all. build stores the boxes, computes their centres and lets buildNode reorder
 * m_order, so that each node covers one contiguous run of it. Queries skip a subtree once its node
 * box rules the point out.
 */
#include "common/kyBoxTree.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int kLeafSize = 8;
}

void kyBoxTree::clear()
{
    m_boxes.clear();
    m_order.clear();
    m_nodes.clear();
}

void kyBoxTree::build(std::vector<float> boxes)
{
    clear();
    m_boxes = std::move(boxes);
    const int n = size();
    if (n == 0)
        return;
    m_order.resize(size_t(n));
    std::vector<float> centres(3 * size_t(n));
    for (int i = 0; i < n; ++i) {
        m_order[size_t(i)] = i;
        for (int a = 0; a < 3; ++a)
            centres[3 * size_t(i) + a] = 0.5f * (m_boxes[6 * size_t(i) + a] + m_boxes[6 * size_t(i) + 3 + a]);
    }
    // A starting estimate only: 20 items reserve room for 6 nodes but make 7, and the vector grows
    // as needed.
    m_nodes.reserve(size_t(2 * (n / kLeafSize + 1)));
    buildNode(0, n, centres);
}

int kyBoxTree::buildNode(int first, int count, std::vector<float>& centres)
{
    const int index = int(m_nodes.size());
    // The slot is taken before the children are built, so the root is node 0. The values gather in
    // a local Node, because the recursive calls can grow m_nodes and invalidate a reference into
    // it.
    m_nodes.emplace_back();
    Node node;
    for (int a = 0; a < 3; ++a) {
        node.box[a] = INFINITY;
        node.box[3 + a] = -INFINITY;
    }
    float clo[3] = {INFINITY, INFINITY, INFINITY};
    float chi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (int k = first; k < first + count; ++k) {
        const int item = m_order[size_t(k)];
        const float* b = &m_boxes[6 * size_t(item)];
        for (int a = 0; a < 3; ++a) {
            node.box[a] = std::min(node.box[a], b[a]);
            node.box[3 + a] = std::max(node.box[3 + a], b[3 + a]);
            clo[a] = std::min(clo[a], centres[3 * size_t(item) + a]);
            chi[a] = std::max(chi[a], centres[3 * size_t(item) + a]);
        }
    }
    if (count <= kLeafSize) {
        node.first = first;
        node.count = count;
        m_nodes[size_t(index)] = node;
        return index;
    }
    // Median split of the centres along their widest axis.
    int axis = 0;
    for (int a = 1; a < 3; ++a)
        if (chi[a] - clo[a] > chi[axis] - clo[axis])
            axis = a;
    // Splitting by position, not by coordinate, keeps both halves non-empty even when all centres
    // coincide: 9 items become 4 and 5. nth_element puts the smaller centres first without a full
    // sort, which is all the split needs.
    const int half = count / 2;
    auto begin = m_order.begin() + first;
    std::nth_element(begin, begin + half, begin + count, [&](int i, int j) {
        return centres[3 * size_t(i) + axis] < centres[3 * size_t(j) + axis];
    });
    // A count of 0 marks an inner node. No leaf has it, as build returns early without items and a
    // split starts from at least 9.
    node.count = 0;
    node.first = buildNode(first, half, centres);
    node.right = buildNode(first + half, count - half, centres);
    m_nodes[size_t(index)] = node;
    return index;
}

double kyBoxTree::boxDistance(const float* box, const float p[3])
{
    double s = 0.0;
    for (int a = 0; a < 3; ++a) {
        double d = 0.0;
        if (p[a] < box[a])
            d = double(box[a]) - p[a];
        else if (p[a] > box[3 + a])
            d = double(p[a]) - box[3 + a];
        // An axis on which p lies within the box adds 0. For a box from 0 to 1 on each axis and p
        // = (4, 5, 0.5) the sum is 9 + 16 + 0, so the distance is 5.
        s += d * d;
    }
    return std::sqrt(s);
}

void kyBoxTree::collect(const float p[3], float r, std::vector<int>& out) const
{
    if (m_nodes.empty())
        return;
    auto inside = [&](const float* box) {
        for (int a = 0; a < 3; ++a)
            if (!(p[a] >= box[a] - r && p[a] <= box[3 + a] + r))
                return false;
        return true;
    };
    std::vector<int> stack{0};
    while (!stack.empty()) {
        const Node& node = m_nodes[size_t(stack.back())];
        stack.pop_back();
        // A node's box encloses those of its items, so failing here rules out everything below it.
        if (!inside(node.box))
            continue;
        if (node.count == 0) {
            stack.push_back(node.first);
            stack.push_back(node.right);
            continue;
        }
        for (int k = node.first; k < node.first + node.count; ++k) {
            const int item = m_order[size_t(k)];
            const float* b = &m_boxes[6 * size_t(item)];
            if (inside(b))
                out.push_back(item);
        }
    }
}
