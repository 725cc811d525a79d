/*
 * Finds the record nearest to a point with one k-d tree per part. Records are first all gathered
 * in the root of their part's tree, and only then divided among children, so that the planes are
 * chosen from the full set. A search makes one quick descent for a first best distance, then a
 * full walk that uses this distance to skip subtrees. Trees own their nodes but not the records,
 * which carry a link back to the node holding them.
 */
#include "common/kyKdTree.h"

#include "common/kyKdTreeRecord.h"

#include <cmath>
#include <cstdlib>

namespace {

// A node with fewer records than this is not divided: 19 stay together, 20 are split.
constexpr size_t leafSize = 20;
constexpr int maxDepth = 30;
// Shared by building and searching: records this close to a plane stay in the node itself, and the
// pruning tests rely on children lying strictly beyond that band.
constexpr double planeTolerance = 1e-6;

inline float coordinate(const kyV3d& p, int axis)
{
    return axis == 0 ? p.x : (axis == 1 ? p.y : p.z);
}

// True when every record in the box lies farther from the point than best
// by more than the tie tolerance, as compareRecords measures distances: the
// box distance in double, less a relative margin for the rounding of the
// single-precision distance, against best + 1e-6.
inline bool boxBeyond(const kyBox3d& box, const kyV3d& p, float best)
{
    // Distance from a coordinate to an interval, zero inside it: for 2 to 5, a coordinate of 0
    // gives 2, 3 gives 0 and 7 gives 2.
    auto gap = [](float lo, float hi, float c) {
        return c < lo ? double(lo) - double(c) : (c > hi ? double(c) - double(hi) : 0.0);
    };
    const double dx = gap(box.min.x, box.max.x, p.x);
    const double dy = gap(box.min.y, box.max.y, p.y);
    const double dz = gap(box.min.z, box.max.z, p.z);
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz) * (1.0 - 1e-6);
    return d - double(best) > planeTolerance;
}

inline float distance(const kyV3d& a, const kyV3d& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

} // namespace

kyKdTree::kyKdTree(kyKdTree* parentNode) : parent(parentNode)
{
    box.makeEmpty();
    if (parent)
        depth = parent->depth + 1;
}

kyKdTree::~kyKdTree()
{
    destroy();
}

void kyKdTree::addPoint(kyKdTree*& root, kyKdTreeRecord* record)
{
    if (!root)
        root = new kyKdTree(nullptr);
    root->insert(record);
}

// The box only grows. It is not reduced when records later move to children, so it still encloses
// the whole subtree, which the box test in the search depends on.
void kyKdTree::insert(kyKdTreeRecord* record)
{
    records.push_back(record);
    record->kdTreeNode = this;
    if (box.isValid())
        box.extend(record->position);
    else
        box = kyBox3d(record->position, record->position);
}

kyKdTree* kyKdTree::child(bool rightSide)
{
    kyKdTree*& c = rightSide ? right : left;
    if (!c)
        c = new kyKdTree(this);
    return c;
}

// Tries 14 evenly spaced planes across the longest side of the box and takes the one with the
// smallest difference between the record counts on its two sides. For a side from 0 to 15 the
// candidates are 1, 2 and so on to 14; the lowest wins a tie. Equal extents favour x, then y.
void kyKdTree::chooseSplit()
{
    const float ex = std::fabs(box.max.x - box.min.x);
    const float ey = std::fabs(box.max.y - box.min.y);
    const float ez = std::fabs(box.max.z - box.min.z);
    axis = 0;
    float extent = ex;
    if (ey > extent) {
        axis = 1;
        extent = ey;
    }
    if (ez > extent) {
        axis = 2;
        extent = ez;
    }
    const float start = coordinate(box.min, axis);
    const double step = double(extent) / 15.0;

    double position = start;
    float bestCandidate = start;
    long bestBalance = -1;
    for (int k = 1; k <= 14; ++k) {
        position += step;
        const float candidate = float(position);
        long balance = 0;
        for (const kyKdTreeRecord* r : records) {
            const double c = coordinate(r->position, axis);
            if (c - candidate > planeTolerance)
                ++balance;
            else if (candidate - c > planeTolerance)
                --balance;
        }
        balance = std::labs(balance);
        if (bestBalance < 0 || balance < bestBalance) {
            bestBalance = balance;
            bestCandidate = candidate;
        }
    }
    splitValue = bestCandidate;
}

void kyKdTree::split()
{
    if (records.size() < leafSize || depth >= maxDepth)
        return;
    // A node that already has children keeps its plane, since moving it would put their records on
    // the wrong side; a repeated call only descends. If all records share one position, they all
    // stay and no child is made.
    if (!left && !right) {
        chooseSplit();
        std::vector<kyKdTreeRecord*> stay;
        for (kyKdTreeRecord* r : records) {
            const double c = coordinate(r->position, axis);
            if (c - splitValue > planeTolerance) {
                r->kdTreeNode = nullptr;
                child(true)->insert(r);
            } else if (splitValue - c > planeTolerance) {
                r->kdTreeNode = nullptr;
                child(false)->insert(r);
            } else {
                stay.push_back(r);
            }
        }
        records.swap(stay);
    }
    if (left)
        left->split();
    if (right)
        right->split();
}

// Keeps the best distance and the records tied with it; a closer record restarts the list. Returns
// true only on a hit within 1e-6, which ends the whole search.
bool kyKdTree::compareRecords(const kyV3d& point, Result& result) const
{
    for (kyKdTreeRecord* r : records) {
        const float d = distance(r->position, point);
        if (result.ties.empty() || d < result.best) {
            result.best = d;
            result.ties.clear();
            result.ties.push_back(r);
        } else if (std::fabs(d - result.best) <= 1e-6f) {
            result.ties.push_back(r);
        }
        if (d < 1e-6f) {
            result.exact = true;
            return true;
        }
    }
    return false;
}

// Follows one side of each plane down to a missing child, without backtracking. The result is only
// an upper bound for the full walk, as a nearer record may lie across a plane.
void kyKdTree::descendNearest(const kyV3d& point, Result& result) const
{
    const kyKdTree* node = this;
    while (node) {
        if (node->compareRecords(point, result))
            return;
        const double c = coordinate(point, node->axis);
        node = (node->splitValue - c > planeTolerance) ? node->left : node->right;
    }
}

// Starts again at the root, so records met in the descent are compared twice and may appear twice
// among the ties; the first entry is still a nearest one.
void kyKdTree::searchNearest(const kyV3d& point, Result& result) const
{
    if (result.exact)
        return;
    // A node whose box lies beyond the best distance holds no record that
    // could become the best or a tie of it: the plane rule below alone
    // would still open every node within the best distance of a plane,
    // which for a point off a surface of records is most of the tree.
    if (result.boxes && !result.ties.empty() && boxBeyond(box, point, result.best))
        return;
    if (compareRecords(point, result))
        return;
    const double c = coordinate(point, axis);
    const double best = result.best;
    // Records of the right child lie above the plane by more than 1e-6, those
    // of the left child below it: a side farther than the best distance can
    // hold no record within the tie tolerance of the best.
    if (splitValue - (c + best) > planeTolerance) {
        if (left)
            left->searchNearest(point, result);
        return;
    }
    if (right)
        right->searchNearest(point, result);
    // Reads the best distance afresh because the right side may have reduced it. With the plane at
    // 10 and the point at 12, a distance of 3 opens the left side, but one reduced to 1 skips it.
    if (left && !result.exact && !((c - result.best) - splitValue > planeTolerance))
        left->searchNearest(point, result);
}

kyKdTreeRecord* kyKdTree::findNearest(const kyKdTree* root, const kyV3d* point)
{
    return findNearest(root, point, true);
}

kyKdTreeRecord* kyKdTree::findNearestByPlanes(const kyKdTree* root, const kyV3d* point)
{
    return findNearest(root, point, false);
}

kyKdTreeRecord* kyKdTree::findNearest(const kyKdTree* root, const kyV3d* point, bool boxes)
{
    if (!root || !point)
        return nullptr;
    Result result;
    result.boxes = boxes;
    root->descendNearest(*point, result);
    if (result.ties.empty())
        return nullptr;
    if (!result.exact)
        root->searchNearest(*point, result);
    return result.ties.empty() ? nullptr : result.ties.front();
}

// Clears the back links of the records, so they must still exist when their tree is destroyed.
void kyKdTree::destroy()
{
    if (left) {
        delete left;
        left = nullptr;
    }
    if (right) {
        delete right;
        right = nullptr;
    }
    for (kyKdTreeRecord* r : records)
        r->kdTreeNode = nullptr;
    records.clear();
}

kyKdTreeForest createPartKdTrees(int n)
{
    return kyKdTreeForest(size_t(n > 0 ? n : 0), nullptr);
}

void buildPartKdTrees(kyKdTreeForest& forest, const std::vector<kyKdTreeRecord*>& records)
{
    // Old trees go first: deleting one later would clear the links that the new insertions set.
    for (kyKdTree*& root : forest) {
        delete root;
        root = nullptr;
    }
    const int size = int(forest.size());
    for (kyKdTreeRecord* r : records) {
        if (!r)
            continue;
        // A record whose part has no slot is left out: with three trees, indices 0 to 2 are
        // accepted.
        const int p = r->partIndex;
        if (p < 0 || p >= size)
            continue;
        kyKdTree::addPoint(forest[size_t(p)], r);
    }
    for (kyKdTree* root : forest)
        if (root)
            root->split();
}

// A part without records has a null root, for which the search also returns null.
kyKdTreeRecord* findNearestInPartKdTree(const kyKdTreeForest& forest, const kyV3d& point, int part)
{
    if (part < 0 || part >= int(forest.size()))
        return nullptr;
    return kyKdTree::findNearest(forest[size_t(part)], &point);
}

void deletePartKdTrees(kyKdTreeForest& forest)
{
    for (kyKdTree*& root : forest) {
        delete root;
        root = nullptr;
    }
    // Swapping with an empty forest also gives back the storage and leaves no slots, so later
    // lookups return null for each part.
    kyKdTreeForest().swap(forest);
}
