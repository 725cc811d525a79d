#pragma once
// 3-D k-d tree over point records (kyKdTreeRecord) for the nearest-node search of a
// calculation net; one tree per part (a forest indexed by part index). A node
// splits on its widest axis at the best-balancing of 14 evenly spaced planes;
// records within 1e-6 of the plane stay in the node. Nodes of fewer than 20
// records, or at depth 30, stay leaves. The tree borrows the records and
// keeps each record's tree-node pointer up to date.

#include "common/kyBox3d.h"

#include <QVector>

#include <cstdint>
#include <vector>

class kyKdTreeRecord;
class kyKdTree;

// Root of the tree of each part, by part index; null where a part has none.
typedef std::vector<kyKdTree*> kyKdTreeForest;

class kyKdTree
{
public:
    explicit kyKdTree(kyKdTree* parent = nullptr);
    ~kyKdTree();
    kyKdTree(const kyKdTree&) = delete;
    kyKdTree& operator=(const kyKdTree&) = delete;

    // Creates the root when the holder is null, then inserts the record.
    static void addPoint(kyKdTree*& root, kyKdTreeRecord* record);
    // Appends the record to this node and extends the box by its position.
    void insert(kyKdTreeRecord* record);
    // Divides the node (once) and then its children, recursively.
    void split();
    // Chooses the axis and the split coordinate of this node.
    void chooseSplit();
    // The record nearest to the point, the first found on ties (1e-6); null
    // when the point or the root is null or the greedy descent meets no record.
    // The search skips every node whose box lies beyond the best distance
    // found so far (plus the tie tolerance), so that points off a surface of
    // records read a few leaves, not every node near a split plane.
    static kyKdTreeRecord* findNearest(const kyKdTree* root, const kyV3d* point);
    // The same answer by the split planes alone: the plain search that the
    // box test above must agree with.
    static kyKdTreeRecord* findNearestByPlanes(const kyKdTree* root, const kyV3d* point);
    // Destroys the children and releases the records of this node.
    void destroy();

    struct Result {
        float best = 0.0f;
        std::vector<kyKdTreeRecord*> ties;
        bool exact = false;
        bool boxes = true; // skip nodes whose box lies beyond the best
    };
    // Greedy descent from this node along the split planes.
    void descendNearest(const kyV3d& point, Result& result) const;
    // Pruned search of this node's subtree with the best distance found so far.
    void searchNearest(const kyV3d& point, Result& result) const;

    kyKdTree* parent = nullptr;
    kyKdTree* left = nullptr;
    kyKdTree* right = nullptr;
    kyBox3d box;
    int depth = 0;
    std::vector<kyKdTreeRecord*> records;
    std::uint8_t axis = 0;
    float splitValue = 0.0f; // the split coordinate on the axis

private:
    static kyKdTreeRecord* findNearest(const kyKdTree* root, const kyV3d* point, bool boxes);
    // Compares the node's own records with the result; true on an exact hit.
    bool compareRecords(const kyV3d& point, Result& result) const;
    kyKdTree* child(bool rightSide);
};

// A forest with n empty slots.
kyKdTreeForest createPartKdTrees(int n);
// Rebuilds every tree of the forest from the records (null entries and
// records whose part index is outside the forest are left out).
void buildPartKdTrees(kyKdTreeForest& forest, const std::vector<kyKdTreeRecord*>& records);
// The same for records of any type derived from kyKdTreeRecord.
template <class T>
void buildPartKdTrees(kyKdTreeForest& forest, const QVector<T*>& records)
{
    buildPartKdTrees(forest, std::vector<kyKdTreeRecord*>(records.begin(), records.end()));
}
// The nearest record of the part, or null when the part index is outside the
// forest, the part has no tree or the search finds nothing.
kyKdTreeRecord* findNearestInPartKdTree(const kyKdTreeForest& forest, const kyV3d& point, int part);
// Deletes every tree and empties the forest.
void deletePartKdTrees(kyKdTreeForest& forest);
