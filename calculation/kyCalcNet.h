#pragma once
// One calculation net: its quadrangles, its contact nodes and sub-areas (as
// indices into the contact model's lists), its k-d trees, gravity data and per-part
// vertex maps. The structure, gap and gravity files of the net are read here
// (kyCalcNetStructure.cpp, kyCalcNetGapFile.cpp, kyCalcNetGravity.cpp).

#include "calculation/kyGravityMatrix.h"
#include "common/kyV3d.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

struct kyCalcFixture;
class kyCalcQuad;
class kyComplexNode;
class kyContactModel;
class kyFixtureNodes;
class kyGapFileLayout;
class kyKdTree;
class kyNearestPointIndex;
class kyQuadraticProblem;
class kyStlMesh;

class kyCalcNet
{
public:
    kyCalcNet(int index, kyContactModel* model);
    ~kyCalcNet();
    kyCalcNet(const kyCalcNet&) = delete;
    kyCalcNet& operator=(const kyCalcNet&) = delete;

    int index() const { return m_index; }
    kyContactModel* model() const { return m_model; }

    // ---- Elements.
    int subAreaCount() const { return subAreas.size(); }
    int subAreaIndex(int i) const { return subAreas.at(i); }
    void appendQuad(kyCalcQuad* quad) { quads.append(quad); }
    void appendInnerQuadId(int id) { innerQuadIds.append(id); }
    // Positions in the quadrangle list of the part's quadrangles.
    QVector<int> getPartQuads(int part) const;

    // ---- Node look-ups (first match in net order).
    // The first net node with this id whose part is part or negative; -1 when none.
    int findNetNode(int part, int nodeId) const;
    // Position in the sub-area list of the first sub-area with this id that
    // holds findNetNode(part, nodeId); -1 when none.
    int findSubAreaPosition(int subAreaId, int part, int nodeId) const;
    // The net's nodes of the part in net order; with perDof a 3-D node three times.
    QVector<int> getPartDofNodes(int part, bool perDof) const;

    // ---- Calculation nodes (the unknowns of the net's problems).
    QVector<kyComplexNode> getNodePtrs() const;
    // Model indices of the nodes getNodePtrs copies, in the same order.
    QVector<int> calcNodeIndices() const;
    QVector<int> getDofNodes(bool all) const;
    // Nodes not on a fixed part (halved in relative mode), or with perDof
    // the unknowns of those nodes (3 for a 3-D node).
    int countFreeNodes(bool perDof) const;
    // Per contact node of the model: 1 for a node of this net, else 0.
    std::vector<unsigned char> nodeMask() const;
    // Whether a gap record joining the two nodes is a record of the net
    // whose nodeMask is mask: one of its nodes is a node of the net. A
    // further net's copies of the default net's sub-areas also hold records
    // of nodes the net does not have: they are no row of its problem, get
    // no result from its solve (their gap reads -1) and are in none of its
    // gap lists.
    static bool joinsNetNode(const std::vector<unsigned char>& mask, int node1, int node2)
    {
        auto in = [&mask](int n) { return n >= 0 && size_t(n) < mask.size() && mask[size_t(n)] != 0; };
        return in(node1) || in(node2);
    }

    // ---- Building.
    // Structure file: 0, 1 cannot open, 3 format (also a file that ends
    // early), 7 a grid id names no node. A failed read leaves net and model
    // as they were, and lastReadError names the file (and the line) and
    // says why.
    int readStructure(const QString& fileName, int netCount);
    // Gives this net its own copies of the default net's sub-areas.
    void copySubAreasFromDefaultNet();
    // Initial-gap file: 0, 1 cannot open, 3 a row of fewer than three
    // tokens, 7 a row names no node of the net. A failed read leaves net and
    // model as they were, and lastReadError names the file (and the line)
    // and says why.
    int readInitialGap(const QString& fileName, void (*progress)(int, int) = nullptr);
    // Writes prefix + "_initgap_net"/"_net" + index + ".txt"/".dat".
    bool writeGap(const QString& prefix, bool initial, bool text) const;
    // The name and the bytes writeGap writes.
    QString gapFileName(const QString& prefix, bool initial, bool text) const;
    QByteArray gapFileContent(bool initial) const;
    // The bytes with the value of every row given by value(sub-area index in
    // the model's list, gap record). Calls after one on this thread (of
    // either form) with the net and model unchanged may run on several
    // threads at once.
    QByteArray gapFileContent(const std::function<float(int area, int layer)>& value) const;

    // Appends one vertex map for a part mesh (vertices stored as y, z, x):
    // per vertex the position in the quadrangle list of the first
    // quadrangle of the part whose outline holds the point, -1 where none.
    void buildPartNodeMap(const kyStlMesh& mesh, int part);

    // ---- Stacks of quadrangles.
    bool quadStackTouchesParts(const kyCalcQuad* quad, QVector<int> partList) const;
    bool quadStackInPartSet(const kyCalcQuad* quad, int setIndex) const;
    // First quadrangle of the list with this id; null when none.
    kyCalcQuad* quadById(int id) const;

    // ---- Gravity.
    // 0 when names first..end-1 were all read, 1 at the first failure (the
    // list is then as it was before the call); then failedAt (when given)
    // is the index of the name that failed and why says why, naming its
    // file.
    int readGravityMatrices(int first, int end, const QStringList& names, int* failedAt = nullptr,
                            QString* why = nullptr);
    bool findGravityValues(int part, int nodeId, QVector<float>& values) const;
    // Subtracts factor x the gravity values from the problem's loads; 7 when
    // a calculation node has none.
    int gravityForces(kyQuadraticProblem* problem, float factor) const;
    // Whether gravityForces, in the dimensions given (three: the 3-D
    // problem's matrices), subtracts a value that is not 0: whether the
    // external load of a stage switched on changes what a solve of the net
    // in those dimensions reads.
    bool gravityLoadsSomething(bool threeD) const;
    // The contact-node index of the first calculation node that has no
    // gravity values in the dimensions in force (the node gravityForces
    // stops at), -1 when every one has them.
    int firstNodeWithoutGravity() const;

    // ---- Nearest-node search.
    // The nearest net node of the part (k-d tree above 100 nodes, else a
    // linear scan); -1 when the part has no node.
    int nearestNode(const kyV3d& point, int part) const;
    bool hasKdTrees() const { return !kdTrees.empty(); }
    int findNearestNode(const kyV3d& point, int part) const { return nearestNode(point, part); }
    // The node of the part nearest to the point among the contact-node
    // indices of list (the first of equally near ones in list order) and,
    // unless subAreaId is -1, among the nodes of that sub-area id; -1 when
    // none.
    int findNearestNodeInList(const kyV3d& point, int part, const QVector<int>& list,
                              int subAreaId) const;
    // Of the n + 1 calculation nodes of the part nearest to the point
    // (nearest first, equally near ones in net order), those whose sub-area
    // in this net has an initial gap other than -5000 at layer: at most
    // n + 1 nodes; an n beyond the net's calculation nodes takes them all.
    // The n + 1 nearest come from a k-d tree of the part's calculation
    // nodes, built at the first search and kept while the calculation-node
    // list stays the same (node positions do not change once the net is
    // read), so a caller that widens n step by step pays O(n log nodes) per
    // step. Not for concurrent calls.
    QVector<int> nearestNodesWithGap(int n, const kyV3d& point, int part, int layer) const;

    // ---- Fixture loads (kyCalcNetFixtures.cpp).
    // Turns every term of the current stage into applied forces on the net's
    // nodes. A term that cannot be attached is skipped (its name and stage
    // position, "NAME (stage position T)", are appended to unattached, and
    // why is logged) and the others are still attached; false
    // when any term was skipped. A load and its reaction are applied together
    // or not at all.
    bool attachFixtures(QStringList* unattached = nullptr);
    kyFixtureNodes findTermNodes(const kyCalcFixture& term, int part, const kyV3d& point, int s);
    kyFixtureNodes findTermNearestNodes(const kyCalcFixture& term, int part, const kyV3d& point, int s);
    // ---- Gap lists (kyCalcNetGapLists.cpp); only the trial sub-areas
    // while the trial-point selection is on.
    // Appends the current gap of every layer pair of the net (joinsNetNode)
    // none of whose nodes lies on leaveOut.
    void collectGaps(QVector<float>& list, int leaveOut) const;
    // Replaces the lists: the gap of every pair of the net whose nodes both
    // have a part and, in a 3-D calculation for a 3-D first node, the
    // sub-area's largest relative tangential displacement.
    void collectGapStatistics(QVector<float>& gaps, QVector<float>& tangential) const;

    // Zero applied forces (resp. forces) at every node of the net.
    void resetNodeFixtureData();
    void resetNodeResults();

    bool active = false;
    QVector<int> nodes;             // complex-node indices, structure-file order
    QVector<int> subAreas;          // sub-area indices, creation order
    QVector<kyCalcQuad*> quads;     // owned; the position is the quadrangle index
    QVector<int> innerQuadIds;      // quadrangles whose neighbour links all resolve
    QVector<kyGravityMatrix> gravityMatrices;
    QVector<QVector<int>> partVertexMaps; // per call: quadrangle position per mesh vertex
    QVector<float> holeForces;      // per hole
    QVector<float> holeForceSums;   // per hole
    QVector<float> holeMaxForces;   // per hole
    QVector<int> holeForceCounts;   // per hole
    QVector<float> nodeForces;      // forces in nodes, empty until computed
    // Mean and maximum force per hole loaded from a force results file.
    QVector<float> meanHoleForces;
    QVector<float> maxHoleForces;
    // Why the last readInitialGap refused its file.
    QString lastReadError;
    // Per-part k-d trees over the tree records (nets of more than 100 nodes).
    std::vector<kyKdTree*> kdTrees;
    QVector<kyComplexNode*> treeRecords; // owned copies, net position = node index

private:
    // The calculation nodes of one part and the search over their positions.
    struct PartSearch {
        QVector<int> nodes;
        std::shared_ptr<const kyNearestPointIndex> index;
    };
    const PartSearch& partSearch(int part) const;

    void rebuildNodeIndex();
    void clearTrees();
    // Walks what gravityForces subtracts: visit(entry, value) for each load
    // entry of each calculation node in turn, until visit gives false. False
    // at the first node without gravity values, whose contact-node index
    // goes to missingNode.
    template <class Visit>
    bool walkGravityValues(bool threeD, Visit&& visit, int* missingNode) const;

    int m_index;
    kyContactModel* m_model;
    // The gap file's text around its values, kept between writes.
    mutable std::unique_ptr<kyGapFileLayout> m_gapLayout;
    // The searches of nearestNodesWithGap per part, for the calculation-node
    // list they were built from.
    mutable QVector<int> m_searchNodes;
    mutable QHash<int, PartSearch> m_partSearches;
    // Node id -> positions in nodes, ascending (first-match look-ups).
    QHash<int, QVector<int>> m_idPositions;
};
