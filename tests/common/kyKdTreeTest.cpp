/*
 * Tests the per-part kd-trees and their nearest-record search against answers worked out by hand
 * and against a plain scan of the records. A forest is built from pointers into a vector of nodes,
 * queried by position and part, and then deleted. Trees and records refer to each other: a tree
 * node holds pointers to the caller's records, and a held record's kdTreeNode points back to its
 * holder. The vectors must therefore neither reallocate nor be destroyed while a forest built from
 * them is in use. Both random tests seed the generator first, so a failing query can be repeated.
 */
#include "calculation/kyComplexNode.h"
#include "common/kyKdTree.h"
#include "common/kyRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

kyComplexNode makeNode(float x, float y, float z, int part, int netPosition)
{
    kyComplexNode n;
    n.position = kyV3d(x, y, z);
    n.partIndex = part;
    n.netPosition = netPosition;
    return n;
}

// Both sides of the distance checks go through this one float formula, which is why those checks
// can ask for exact equality instead of a tolerance.
float dist(const kyV3d& a, const kyV3d& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Strictly nearest record of the part, first on ties; null when none.
const kyComplexNode* bruteNearest(const std::vector<kyComplexNode>& nodes, const kyV3d& p, int part)
{
    const kyComplexNode* best = nullptr;
    float bestD = 0;
    for (const kyComplexNode& n : nodes) {
        if (n.partIndex != part)
            continue;
        const float d = dist(n.position, p);
        // The !best test lets the first record of the part in at any distance; the strict
        // comparison then keeps the earlier record when a later one is equally near.
        if (!best || d < bestD) {
            best = &n;
            bestD = d;
        }
    }
    return best;
}

// The list keeps the vector's order, on which the expected winner of a tie depends. The pointers
// go stale if the vector grows afterwards, so it is filled completely first.
QVector<kyComplexNode*> pointers(std::vector<kyComplexNode>& nodes)
{
    QVector<kyComplexNode*> out;
    for (kyComplexNode& n : nodes)
        out.push_back(&n);
    return out;
}

// Linear in kyRand(): a draw of 0 gives lo and a draw of 32767 gives hi.
float uniform(float lo, float hi)
{
    return lo + (hi - lo) * float(kyRand()) / 32767.0f;
}

// An absent child counts 0, so a result of 1 means that the root is a leaf.
int countNodes(const kyKdTree* t)
{
    return t ? 1 + countNodes(t->left) + countNodes(t->right) : 0;
}

} // namespace

TEST(KdTree, RecordDefaultsAndCopies)
{
    const kyComplexNode n;
    EXPECT_TRUE(n.name.isEmpty());
    EXPECT_EQ(n.nodeId, -1);
    EXPECT_EQ(n.subAreaId, -1);
    EXPECT_EQ(n.fileNumber2, -1);
    EXPECT_EQ(n.partIndex, -1);
    EXPECT_EQ(n.netPosition, -1);
    EXPECT_EQ(n.position, kyV3d());
    EXPECT_EQ(n.force, kyV3d());
    EXPECT_EQ(n.pressure, 0.0f);
    EXPECT_FALSE(n.is3D);
    EXPECT_TRUE(n.subAreas.isEmpty());
    EXPECT_TRUE(n.netValues.isEmpty());
    EXPECT_TRUE(n.quadrangles().isEmpty());
    EXPECT_EQ(n.kdTreeNode, nullptr);

    kyComplexNode a = makeNode(1, 2, 3, 4, 5);
    a.subAreas = {7, 8};
    kyComplexNode b = a;
    // b must own its list after the copy: it grows to three entries while a keeps its two.
    b.subAreas.push_back(9);
    EXPECT_EQ(a.subAreas.size(), 2);
    EXPECT_EQ(b.position, kyV3d(1, 2, 3));
    EXPECT_EQ(b.netPosition, 5);
}

TEST(KdTree, LeafSizeAndCoincidentRecords)
{
    // The two sizes on either side of the split limit: 19 records stay in one leaf, 20 are
    // divided.
    for (int n : {19, 20}) {
        std::vector<kyComplexNode> nodes;
        for (int i = 0; i < n; ++i)
            nodes.push_back(makeNode(float(i), float(i % 3), 0, 0, i));
        kyKdTreeForest forest = createPartKdTrees(1);
        buildPartKdTrees(forest, pointers(nodes));
        ASSERT_NE(forest[0], nullptr);
        if (n == 19) {
            EXPECT_EQ(countNodes(forest[0]), 1);
            EXPECT_EQ(forest[0]->records.size(), 19u);
        } else {
            EXPECT_GT(countNodes(forest[0]), 1);
            EXPECT_EQ(forest[0]->axis, 0); // x is the widest axis
            // x runs from 0 to 19 and y only from 0 to 2. The split at 19 * 7 / 15, about 8.87,
            // puts the 9 records with x of 0 to 8 on one side and the 11 with x of 9 to 19 on the
            // other.
            EXPECT_FLOAT_EQ(forest[0]->splitValue, 19.0f * 7 / 15); // the balanced candidate
        }
        deletePartKdTrees(forest);
        EXPECT_TRUE(forest.empty());
    }
    // All records at one position: nothing moves, the root stays a leaf.
    std::vector<kyComplexNode> same(60, makeNode(1, 2, 3, 0, 0));
    kyKdTreeForest forest = createPartKdTrees(1);
    buildPartKdTrees(forest, pointers(same));
    EXPECT_EQ(countNodes(forest[0]), 1);
    EXPECT_EQ(forest[0]->records.size(), 60u);
    // All 60 records are equally far from the query, so the first one of the list has to win.
    EXPECT_EQ(findNearestInPartKdTree(forest, kyV3d(5, 5, 5), 0), &same[0]);
    deletePartKdTrees(forest);
}

TEST(KdTree, ExactHitsTiesAndMissingParts)
{
    std::vector<kyComplexNode> nodes = {
        makeNode(1, 0, 0, 0, 10), makeNode(-1, 0, 0, 0, 11), makeNode(0, 3, 0, 0, 12),
        makeNode(0, 0, 0, 2, 13), makeNode(5, 5, 5, 7, 14), makeNode(5, 5, 5, -1, 15),
    };
    QVector<kyComplexNode*> list = pointers(nodes);
    // A null entry in the list must be passed over without disturbing the records around it.
    list.insert(2, nullptr);
    kyKdTreeForest forest = createPartKdTrees(3);
    buildPartKdTrees(forest, list);
    // No record has part 1, so its slot holds no tree, and the search for that part below returns
    // null.
    EXPECT_EQ(forest[1], nullptr);
    // Two records at the same distance: the first one found.
    EXPECT_EQ(findNearestInPartKdTree(forest, kyV3d(0, 0, 0), 0), &nodes[0]);
    // A coincident query point.
    EXPECT_EQ(findNearestInPartKdTree(forest, kyV3d(0, 3, 0), 0), &nodes[2]);
    // Part 2 has a single record, which is the answer however far away the query lies.
    EXPECT_EQ(findNearestInPartKdTree(forest, kyV3d(9, 9, 9), 2), &nodes[3]);
    EXPECT_EQ(findNearestInPartKdTree(forest, kyV3d(0, 0, 0), 1), nullptr);
    // Part 3 is one past the last slot of a forest of three and -1 lies before the first; both
    // give null instead of an index out of range.
    EXPECT_EQ(findNearestInPartKdTree(forest, kyV3d(0, 0, 0), 3), nullptr);
    EXPECT_EQ(findNearestInPartKdTree(forest, kyV3d(0, 0, 0), -1), nullptr);
    // Records outside the forest stay out of every tree.
    EXPECT_EQ(nodes[4].kdTreeNode, nullptr);
    EXPECT_EQ(nodes[5].kdTreeNode, nullptr);
    EXPECT_EQ(nodes[0].kdTreeNode, forest[0]);
    EXPECT_EQ(kyKdTree::findNearest(forest[0], nullptr), nullptr);
    EXPECT_EQ(kyKdTree::findNearest(nullptr, &nodes[0].position), nullptr);
    deletePartKdTrees(forest);
    // The nodes outlive the trees, so deleting the forest has to clear their back pointers.
    EXPECT_EQ(nodes[0].kdTreeNode, nullptr);
}

TEST(KdTree, DescentWithoutRecordsFindsNothing)
{
    kyComplexNode rec = makeNode(-3, 0, 0, 0, 1);
    // A tree linked by hand: the root splits at x = 0, its left leaf holds the only record and
    // there is no right child.
    kyKdTree* root = new kyKdTree(nullptr);
    root->axis = 0;
    root->splitValue = 0;
    root->left = new kyKdTree(root);
    root->left->insert(&rec);
    EXPECT_EQ(root->left->depth, 1);
    const kyV3d right(4, 0, 0);
    const kyV3d left(-4, 0, 0);
    // x = 4 lies on the side without a child, so the search ends with null although the left leaf
    // holds a record. A null result thus does not prove that the tree is empty.
    EXPECT_EQ(kyKdTree::findNearest(root, &right), nullptr);
    EXPECT_EQ(kyKdTree::findNearest(root, &left), &rec);
    // Only the root is deleted here; the record sits in the left leaf, and it too must be left
    // without a pointer into the tree.
    delete root;
    EXPECT_EQ(rec.kdTreeNode, nullptr);
}

TEST(KdTree, AgreesWithBruteForceOnRandomClouds)
{
    kySrand(99);
    const int parts = 3;
    for (int round = 0; round < 6; ++round) {
        std::vector<kyComplexNode> nodes;
        // From 500 records in round 0 up to 4000 in round 5.
        const int n = 500 + round * 700;
        nodes.reserve(size_t(n) * 2);
        for (int i = 0; i < n; ++i) {
            const int part = i % parts;
            if (round % 2 == 0) {
                // A curved sheet, as contact surfaces are.
                const float u = uniform(0, 100), v = uniform(0, 40);
                // The three parts are sheets of the same shape, 0.5 apart in z, so a search in the
                // wrong part's tree would find a close but wrong record.
                nodes.push_back(makeNode(u, v, 0.002f * u * u + part * 0.5f, part, i));
            } else {
                // A coarse grid: shared coordinates and planes.
                nodes.push_back(makeNode(float(kyRand() % 20), float(kyRand() % 20), float(kyRand() % 3), part, i));
            }
        }
        // Duplicate points, some of them many times.
        for (int i = 0; i < n / 4; ++i) {
            kyComplexNode copy = nodes[size_t(kyRand() % n)];
            // Numbers from n up for the copies and from 2 * n up for the records below keep
            // netPosition unique, since n / 4 copies never reach 2 * n.
            copy.netPosition = n + i;
            nodes.push_back(copy);
        }
        // Forty records at one point of part 1 are more than the 19 a leaf was seen to hold, yet
        // no plane can separate them.
        for (int i = 0; i < 40; ++i)
            nodes.push_back(makeNode(7, 7, 1, 1, 2 * n + i));

        kyKdTreeForest forest = createPartKdTrees(parts);
        buildPartKdTrees(forest, pointers(nodes));
        for (const kyComplexNode& r : nodes) {
            // The link is checked in both directions: each record names a tree node, and that
            // node's list contains the record.
            ASSERT_NE(r.kdTreeNode, nullptr);
            const auto& held = r.kdTreeNode->records;
            ASSERT_NE(std::find(held.begin(), held.end(), &r), held.end());
        }
        int found = 0;
        for (int q = 0; q < 600; ++q) {
            // Every fifth query sits exactly on a record, though perhaps one of another part; the
            // others reach beyond the cloud on all sides.
            kyV3d p = q % 5 == 0 ? nodes[size_t(kyRand() % int(nodes.size()))].position
                                 : kyV3d(uniform(-10, 110), uniform(-10, 50), uniform(-5, 25));
            const int part = q % parts;
            const kyComplexNode* got =
                static_cast<const kyComplexNode*>(findNearestInPartKdTree(forest, p, part));
            const kyComplexNode* want = bruteNearest(nodes, p, part);
            if (!got)
                continue; // the callers fall back to a linear search
            ++found;
            ASSERT_EQ(got->partIndex, part);
            // Distances are compared and not records, because among duplicates the tree and the
            // scan may rightly pick different ones.
            ASSERT_EQ(dist(got->position, p), dist(want->position, p))
                << "round " << round << " query " << q;
        }
        // Limits the skipped queries: at most 9 of the 600 may end without a record.
        EXPECT_GT(found, 590);
        deletePartKdTrees(forest);
        for (const kyComplexNode& r : nodes)
            ASSERT_EQ(r.kdTreeNode, nullptr);
    }
}

TEST(KdTree, RebuildReplacesTheTrees)
{
    std::vector<kyComplexNode> a, b;
    for (int i = 0; i < 100; ++i) {
        a.push_back(makeNode(float(i), 0, 0, 0, i));
        b.push_back(makeNode(0, float(i), 0, 1, i));
    }
    kyKdTreeForest forest = createPartKdTrees(2);
    buildPartKdTrees(forest, pointers(a));
    EXPECT_NE(forest[0], nullptr);
    // Built again without deleting first: the old tree of part 0 must go, and the records of a,
    // still alive, must lose their pointers to it.
    buildPartKdTrees(forest, pointers(b));
    EXPECT_EQ(forest.size(), 2u);
    EXPECT_EQ(forest[0], nullptr);
    ASSERT_NE(forest[1], nullptr);
    EXPECT_EQ(a[5].kdTreeNode, nullptr);
    // b[41] is 0.2 away and b[42] is 0.8 away.
    EXPECT_EQ(findNearestInPartKdTree(forest, kyV3d(0, 41.2f, 0), 1), &b[41]);
    deletePartKdTrees(forest);
}

// Skipping nodes by their boxes must give the plain search's record itself,
// ties included: a regular grid on a sheet (many equal distances) and a
// curved sheet, with points on them, above and below them and far off.
TEST(KdTree, BoxSkippingGivesThePlaneSearchRecord)
{
    kySrand(7);
    for (int layout = 0; layout < 2; ++layout) {
        std::vector<kyComplexNode> nodes;
        for (int i = 0; i < 60; ++i)
            for (int j = 0; j < 40; ++j) {
                // Layout 0 is the regular grid of 60 by 40 points at z = 0, layout 1 the random
                // curved sheet.
                const float u = layout == 0 ? float(i) : uniform(0, 60), v = layout == 0 ? float(j) : uniform(0, 40);
                nodes.push_back(makeNode(u, v, layout == 0 ? 0.0f : 0.01f * u * u, 0, int(nodes.size())));
            }
        kyKdTreeForest forest = createPartKdTrees(1);
        buildPartKdTrees(forest, pointers(nodes));
        for (int q = 0; q < 3000; ++q) {
            const float heights[] = {0.0f, 0.5f, 3.0f, 40.0f, -7.0f, 1000.0f};
            // Every third query lies halfway between two grid columns and on a row: u = 10.5 is
            // equally far from columns 10 and 11. These have q % 6 of 0 or 3, so they are tried at
            // heights 0 and 40.
            const float u = q % 3 == 0 ? float(kyRand() % 61) + 0.5f : uniform(-20, 80);
            const float v = q % 3 == 0 ? float(kyRand() % 41) : uniform(-20, 60);
            const kyV3d p(u, v, (layout == 0 ? 0.0f : 0.01f * u * u) + heights[q % 6]);
            const kyKdTreeRecord* fast = kyKdTree::findNearest(forest[0], &p);
            const kyKdTreeRecord* plain = kyKdTree::findNearestByPlanes(forest[0], &p);
            // The same pointer is required, not just the same distance, so skipping boxes must not
            // change which record wins a tie.
            ASSERT_EQ(fast, plain) << "layout " << layout << " query " << q;
            // Two null results would pass the comparison above.
            ASSERT_NE(fast, nullptr);
            ASSERT_EQ(dist(fast->position, p), dist(bruteNearest(nodes, p, 0)->position, p));
        }
        deletePartKdTrees(forest);
    }
}
