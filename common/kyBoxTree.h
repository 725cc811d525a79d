#pragma once
// A static bounding-volume tree over axis-aligned boxes (one box per item,
// item i being the i-th box given to build). It answers "which items' boxes
// contain this point" and visits items in order of growing distance from a
// point, so that a search near a point reads a few boxes instead of all.

#include <queue>
#include <utility>
#include <vector>

class kyBoxTree
{
public:
    // Six values per item: min x, y, z, then max x, y, z. Replaces any earlier
    // content.
    void build(std::vector<float> boxes);
    void clear();
    int size() const { return int(m_boxes.size() / 6); }

    // Appends to out every item whose box, widened by r on every side,
    // contains p (bounds included); in no particular order.
    void collect(const float p[3], float r, std::vector<int>& out) const;

    // Euclidean distance of p from the item's box (0 inside it).
    double itemDistance(int item, const float p[3]) const { return boxDistance(&m_boxes[6 * size_t(item)], p); }

    // Visits the items in order of growing box distance from p: visit(item,
    // boxDistance) returns the bound beyond which no item is wanted any more
    // (typically the best true distance found so far); the walk ends when
    // every item left lies farther than that bound.
    template <class Visit>
    void visitNearest(const float p[3], double bound, Visit&& visit) const
    {
        visitNearest(p, bound, visit, [](int) { return true; });
    }
    // The same, passing over every node for which keep(node) is false (with
    // everything below it): a user that knows per node that none of its
    // items can be wanted (see the node access below) saves the walk.
    template <class Visit, class Keep>
    void visitNearest(const float p[3], double bound, Visit&& visit, Keep&& keep) const;

    // The nodes, for data a user keeps per node: node 0 is the root when the
    // tree holds items; an inner node has two children, a leaf its items.
    int nodeCount() const { return int(m_nodes.size()); }
    bool isLeaf(int node) const { return m_nodes[size_t(node)].count > 0; }
    int leftChild(int node) const { return m_nodes[size_t(node)].first; }
    int rightChild(int node) const { return m_nodes[size_t(node)].right; }
    int leafSize(int node) const { return m_nodes[size_t(node)].count; }
    int leafItem(int node, int k) const { return m_order[size_t(m_nodes[size_t(node)].first + k)]; }
    // The box of a node's items (six values).
    const float* nodeBox(int node) const { return m_nodes[size_t(node)].box; }

private:
    struct Node {
        float box[6];   // min x, y, z, max x, y, z
        int first = 0;  // leaf: first position in m_order; inner: left child
        int count = 0;  // leaf: item count; inner: 0
        int right = 0;  // inner: right child
    };
    int buildNode(int first, int count, std::vector<float>& centres);
    static double boxDistance(const float* box, const float p[3]);

    std::vector<float> m_boxes;
    std::vector<int> m_order;
    std::vector<Node> m_nodes;
};

template <class Visit, class Keep>
void kyBoxTree::visitNearest(const float p[3], double bound, Visit&& visit, Keep&& keep) const
{
    if (m_nodes.empty() || !keep(0))
        return;
    using Entry = std::pair<double, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
    queue.emplace(boxDistance(m_nodes[0].box, p), 0);
    while (!queue.empty()) {
        const Entry top = queue.top();
        queue.pop();
        if (top.first > bound)
            break;
        const Node& node = m_nodes[size_t(top.second)];
        if (node.count > 0) {
            for (int k = node.first; k < node.first + node.count; ++k) {
                const int item = m_order[size_t(k)];
                const double d = itemDistance(item, p);
                if (d <= bound)
                    bound = visit(item, d);
            }
            continue;
        }
        for (int child : {node.first, node.right}) {
            const double d = boxDistance(m_nodes[size_t(child)].box, p);
            if (d <= bound && keep(child))
                queue.emplace(d, child);
        }
    }
}
