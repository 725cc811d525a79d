// The calculation-net structure file: contact nodes and quadrangles.

#include "kyCalcNet.h"

#include "kyCalcAssembly.h"
#include "kyCalcNetTokens.h"
#include "kyCalcQuad.h"
#include "kyComplexNode.h"
#include "kyContactModel.h"

#include "common/kyKdTree.h"
#include "common/kyMainServices.h"
#include "common/kyProjectDescription.h"
#include "common/kySessionLog.h"

#include <QHash>
#include <QSet>

#include <cmath>
#include <memory>

namespace {

// Logs why the file was refused and keeps it, naming the file, for the
// message the user sees.
int failure(const QString& fileName, int code, QString* said, const QString& why)
{
    // The user's text joins path and reason with a comma when the reason opens with "line ", and
    // with a colon otherwise.
    sessionLog.writeLine(QStringLiteral("Calculation-net structure ") + fileName + QStringLiteral(": ")
                         + why);
    *said = shownPath(fileName) + (why.startsWith(QLatin1String("line ")) ? QStringLiteral(", ") : QStringLiteral(": "))
            + why;
    return code;
}

// Both halves pass through quint32, so a negative id is not sign-extended over the part in the
// upper 32 bits. Part 2 with id 5 gives 0x0000000200000005.
quint64 nodeKey(int part, int id)
{
    return (quint64(quint32(part)) << 32) | quint32(id);
}

// Crosses the y axis with the normal, and takes the z axis instead once |n.y| reaches 0.9, where
// the first product shrinks towards zero. The normal (0, 1, 0) gives (-1, 0, 0); a zero normal
// gives a zero tangent.
kyV3d tangentFromNormal(const kyV3d& n)
{
    kyV3d t = std::fabs(n.y) < 0.9f ? kyV3d(n.z, 0.0f, -n.x) : kyV3d(-n.y, n.x, 0.0f);
    if (t.squaredLength() > 0.0f)
        t.normalize();
    return t;
}

// Progress in steps of 1/256 at most.
class kyProgress
{
public:
    kyProgress() { mainServices().loadingProgress(0, 0); }
    // Runs on each way out of the reader once the object exists, refusals included, so the closing
    // call is not missed.
    ~kyProgress() { mainServices().loadingProgress(1, 0); }
    void set(qint64 done, qint64 total)
    {
        // 200 of 800 gives 63. Since m_last starts at -1, a first value of 0 is sent too, while
        // repeats are not.
        const int v = total > 0 ? int(done * 255 / total) : 0;
        if (v != m_last) {
            m_last = v;
            mainServices().loadingProgress(2, v);
        }
    }

private:
    int m_last = -1;
};

} // namespace

// Checks the node table, merges its nodes into a copy of the model's, reads the quadrangle blocks
// against them, derives areas and inner quadrangles, then commits. Returns 0 on success, 1 when
// the file cannot be read, 3 for a bad layout or value and 7 when a grid names an unknown node;
// lastReadError then holds the reason.
int kyCalcNet::readStructure(const QString& fileName, int netCount)
{
    kyCalcNetTokens t;
    QString why;
    lastReadError.clear();
    if (!t.read(fileName, &why)) {
        sessionLog.writeLine(why);
        lastReadError = why;
        return 1;
    }
    const int tokenCount = t.count();
    // The count test has to come first, because equals() does not check its index.
    if (tokenCount < 3 || !t.equals(0, "NumNodes") || !t.equals(2, "NodeCoordinates"))
        return failure(fileName, 3, &lastReadError,
                       QStringLiteral("the file does not start with \"NumNodes = N\" and \"NodeCoordinates\""));
    bool hasTau = false;
    bool has3D = false;
    for (int i = 3; i < tokenCount; ++i) {
        hasTau = hasTau || t.equals(i, "Tau_X");
        has3D = has3D || t.equals(i, "3D_flag");
    }
    const qint64 n = t.toInt(1);
    // A plain row has 10 tokens: id, position (3), normal (3), sub-area id, second number and
    // part. With a tangent and the 3D flag it has 14, and the column header grows from 7 to 11.
    const int headerLength = 7 + (hasTau ? 3 : 0) + (has3D ? 1 : 0);
    const int rowLength = 10 + (hasTau ? 3 : 0) + (has3D ? 1 : 0);
    // The product is formed in 64 bits, so a huge node count cannot wrap past this test. The row
    // loops below read without further bounds checks because of it.
    if (n < 0 || 3 + headerLength + n * rowLength > tokenCount)
        return failure(fileName, 3, &lastReadError, QStringLiteral("the file ends inside the node table"));
    // A new node's netValues must have a slot at m_index, even if the caller passes a smaller
    // count.
    if (netCount < m_index + 1)
        netCount = m_index + 1;

    // Everything is built on copies and committed at the end, so a failed
    // read leaves the model and the net as they were.
    QVector<kyComplexNode> work = m_model->complexNodes;
    QHash<quint64, int> sceneIndex;
    sceneIndex.reserve(work.size() + int(n));
    for (int i = 0; i < work.size(); ++i) {
        const quint64 key = nodeKey(work.at(i).partIndex, work.at(i).nodeId);
        // When the model holds the same part and id twice, the first entry wins.
        if (!sceneIndex.contains(key))
            sceneIndex.insert(key, i);
    }
    QVector<int> newNodes;
    newNodes.reserve(int(n));
    QVector<kyCalcQuad*> newQuads;
    // Deletes the finished quadrangles on an early return. It is declared after newQuads and so is
    // destroyed before it; the commit empties the list, which leaves nothing to delete.
    struct QuadOwner {
        QVector<kyCalcQuad*>* list;
        ~QuadOwner() { qDeleteAll(*list); }
    } owner{&newQuads};

    // Every coordinate, normal and tangent must be a finite number: a "nan"
    // would spread through the whole net's geometry.
    const int firstRow = 3 + headerLength;
    for (qint64 i = 0; i < n; ++i) {
        const int row = firstRow + int(i * rowLength);
        // Offset 0 is the id; 1 to 6 are position and normal, 7 to 9 the tangent.
        for (int k = 1; k <= (hasTau ? 9 : 6); ++k)
            if (t.nonFinite(row + k))
                return failure(fileName, 3, &lastReadError,
                               QStringLiteral("line %1: the value \"%2\" of node %3 is no finite number")
                                                .arg(t.lineOf(row + k))
                                                .arg(QString::fromLatin1(t.data(row + k), t.length(row + k)))
                                                .arg(t.toInt(row)));
    }

    kyProgress progress;
    int pos = firstRow;
    for (qint64 i = 0; i < n; ++i) {
        kyComplexNode c;
        c.nodeId = t.toInt(pos++);
        c.position = kyV3d(t.toFloat(pos), t.toFloat(pos + 1), t.toFloat(pos + 2));
        pos += 3;
        c.normal = kyV3d(t.toFloat(pos), t.toFloat(pos + 1), t.toFloat(pos + 2));
        pos += 3;
        if (c.normal.squaredLength() > 0.0f)
            c.normal.normalize();
        if (hasTau) {
            c.tangent = kyV3d(t.toFloat(pos), t.toFloat(pos + 1), t.toFloat(pos + 2));
            pos += 3;
            if (c.tangent.squaredLength() > 0.0f)
                c.tangent.normalize();
        } else {
            c.tangent = tangentFromNormal(c.normal);
        }
        c.subAreaId = t.toInt(pos++);
        c.fileNumber2 = t.toInt(pos++);
        c.partIndex = t.toInt(pos++);
        if (has3D)
            c.is3D = t.toInt(pos++) != 0;
        const quint64 key = nodeKey(c.partIndex, c.nodeId);
        auto it = sceneIndex.constFind(key);
        int index;
        // A node already known by part and id keeps its stored position, normal and other data;
        // only its area slot for this net is reset. A row repeated in the file also ends here, so
        // newNodes can hold an index twice.
        if (it == sceneIndex.constEnd()) {
            c.netValues = QVector<double>(netCount, 0.0);
            index = work.size();
            work.append(c);
            sceneIndex.insert(key, index);
        } else {
            index = it.value();
            kyComplexNode& shared = work[index];
            if (shared.netValues.size() <= m_index)
                shared.netValues.resize(m_index + 1);
            shared.netValues[m_index] = 0.0;
        }
        newNodes.append(index);
        progress.set(i, 3 * n);
    }

    // Net-node look-up by id (first match in net order), as findNetNode.
    QHash<int, QVector<int>> idPositions;
    for (int i = 0; i < newNodes.size(); ++i)
        idPositions[work.at(newNodes.at(i)).nodeId].append(i);
    // Ids may repeat between parts, so the part decides among the nodes sharing an id; a node with
    // a negative part index matches whichever part is asked for.
    auto findNode = [&](int part, int id) -> int {
        const auto it = idPositions.constFind(id);
        if (it == idPositions.constEnd())
            return -1;
        for (int position : it.value()) {
            const int node = newNodes.at(position);
            const int p = work.at(node).partIndex;
            if (p == part || p < 0)
                return node;
        }
        return -1;
    };

    // Quadrangle blocks.
    std::unique_ptr<kyCalcQuad> quad;
    // Not reset between blocks: a block without its own PartId takes the last one read.
    int part = -1;
    int keysAfterLinks = -1; // -1 until "QuadLinks" was seen in the block
    qint64 gridCount = 0;
    bool inGrid = false;
    auto valueAt = [&](int p) { return p < tokenCount ? t.toInt(p) : 0; };
    while (pos < tokenCount) {
        progress.set(pos, tokenCount);
        // There is no continue here, so the same token goes on to the key tests below, which drop
        // the unfinished grid and open the new block.
        if (inGrid && quad && t.contains(pos, "QuadrangleId")) {
            inGrid = false; // the next block starts before this grid is complete
        } else if (inGrid && quad) {
            const int id = t.toInt(pos++);
            const int node = findNode(part, id);
            if (node < 0)
                return failure(fileName, 7, &lastReadError,
                               QStringLiteral("line %1: quadrangle %2 names node %3, which is not in the net")
                                   .arg(t.lineOf(pos - 1))
                                   .arg(quad->id)
                                   .arg(id));
            quad->appendNode(node);
            work[node].quadList.append(quad.get());
            // Counts grid tokens read. Once complete, the quadrangle passes from the unique_ptr to
            // newQuads, so a non-null quad means an unfinished one.
            if (--gridCount == 0) {
                newQuads.append(quad.release());
                inGrid = false;
            }
            continue;
        }
        const int k = pos++;
        auto countKey = [&]() {
            // The grid starts after the second counted key behind QuadLinks, with pos already past
            // that key's value. RedDivision 4 and BlueDivision 3 there give 5 * 4 = 20 node ids to
            // read.
            if (keysAfterLinks >= 0 && ++keysAfterLinks == 2 && quad) {
                // Each count can reach 1000001, so the product needs 64 bits.
                gridCount = qint64(quad->redCount) * quad->blueCount;
                if (gridCount > tokenCount - pos) {
                    // No node refers to this quadrangle yet, so it can go without cleaning any
                    // quadList.
                    quad.reset(); // cannot be complete: not added
                } else {
                    inGrid = gridCount > 0;
                    if (!inGrid) // an empty grid is complete at once
                        newQuads.append(quad.release());
                }
            }
        };
        if (t.contains(k, "QuadrangleId")) {
            // The nodes' pointers must go before reset() below deletes the quadrangle, or they
            // would dangle.
            if (quad) { // the previous grid is incomplete: drop it from the nodes
                for (int node : quad->nodes)
                    work[node].quadList.removeAll(quad.get());
            }
            quad.reset(new kyCalcQuad);
            quad->net = this;
            quad->id = valueAt(pos++);
            quad->partId = part;
            keysAfterLinks = -1;
        } else if (t.contains(k, "QuadSet") || t.contains(k, "isRight")) {
            ++pos;
            countKey();
        } else if (t.contains(k, "PartId")) {
            part = valueAt(pos++);
            if (quad)
                quad->partId = part;
            countKey();
        } else if (t.contains(k, "QuadLinks")) {
            // All six values are consumed even without an open quadrangle, so that they are not
            // scanned as keys.
            for (int l = 0; l < 6; ++l) {
                const int v = valueAt(pos++);
                if (quad)
                    quad->links[l] = v;
            }
            keysAfterLinks = 0;
        } else if (t.contains(k, "QuadParts")) {
            if (pos >= tokenCount)
                return failure(fileName, 3, &lastReadError,
                               QStringLiteral("line %1: the file ends after QuadParts, before its count")
                                   .arg(t.lineOf(k)));
            const int count = valueAt(pos++);
            // Checked before the skip, so pos can neither move backwards nor overflow.
            if (count < 0 || count > tokenCount - pos)
                return failure(fileName, 3, &lastReadError,
                               QStringLiteral("line %1: QuadParts count %2 runs past the end")
                                   .arg(t.lineOf(pos - 1))
                                   .arg(count));
            pos += count;
        } else if (t.contains(k, "RedDivision") || t.contains(k, "BlueDivision")) {
            const bool red = t.contains(k, "RedDivision");
            const int v = valueAt(pos++);
            if (v < 0 || v > 1000000)
                return failure(fileName, 3, &lastReadError,
                               QStringLiteral("line %1: division %2 out of range").arg(t.lineOf(pos - 1)).arg(v));
            // Divisions count cells and the grid counts nodes: 4 divisions make 5 nodes, and 0
            // make 1.
            if (quad)
                (red ? quad->redCount : quad->blueCount) = v + 1;
            countKey();
        }
    }
    // The last block gets the same clean-up when the text ends before its grid is full.
    if (quad) {
        for (int node : quad->nodes)
            work[node].quadList.removeAll(quad.get());
        quad.reset();
    }

    // Node areas in this net: the tributary quarter of every cell the node
    // touches (a corner takes one quarter of one cell, an edge node two
    // quarters, an inner node four), so a quadrangle's node areas sum to
    // its area.
    QVector<bool> done(work.size(), false);
    for (int node : newNodes) {
        // An index that stands twice in newNodes is worked out once.
        if (done.at(node))
            continue;
        done[node] = true;
        kyComplexNode& c = work[node];
        double area = 0.0;
        for (const kyCalcQuad* q : c.quadList) {
            if (q->net != this || q->redCount < 2 || q->blueCount < 2)
                continue;
            const int R = q->redCount;
            const int B = q->blueCount;
            const int j = q->nodes.indexOf(node);
            // The second test guards the access to node R, the first node of the second row.
            if (j < 0 || R >= q->nodes.size())
                continue;
            const kyV3d g0 = work.at(q->nodes.at(0)).position;
            const kyV3d g1 = work.at(q->nodes.at(1)).position;
            const kyV3d gR = work.at(q->nodes.at(R)).position;
            // The parallelogram at the first corner stands for every cell of the grid.
            const double cell = (g1 - g0).cross(gR - g0).length();
            const int col = j % R;
            const int row = j / R;
            const bool colEdge = col == 0 || col == R - 1;
            const bool rowEdge = row == 0 || row == B - 1;
            // In a 5 x 4 grid the weights sum to 4 * 1 + 10 * 2 + 6 * 4 = 48 quarters, which are
            // its 12 cells.
            const int w = (!colEdge && !rowEdge) ? 4 : (colEdge && rowEdge ? 1 : 2);
            area += 0.25 * cell * w;
        }
        if (c.netValues.size() <= m_index)
            c.netValues.resize(m_index + 1);
        // A node without area here takes its area in net 0, or 0 if it has none.
        c.netValues[m_index] = area > 0.0 ? area : c.netValues.value(0);
    }

    // Inner quadrangles.
    QSet<int> ids;
    for (const kyCalcQuad* q : newQuads)
        ids.insert(q->id);
    QVector<int> inner;
    for (const kyCalcQuad* q : newQuads) {
        bool all = true;
        // Only the four links within the layer count. A link to 7 when no quadrangle 7 was read
        // makes this one a border quadrangle.
        for (int l = 0; l < 4 && all; ++l)
            all = q->links[l] < 0 || ids.contains(q->links[l]);
        if (all && !inner.contains(q->id))
            inner.append(q->id);
    }

    // Commit.
    m_model->complexNodes = work;
    nodes = newNodes;
    qDeleteAll(quads);
    quads = newQuads;
    // Without this the owner would delete the quadrangles the net has just taken over.
    newQuads.clear();
    innerQuadIds = inner;
    rebuildNodeIndex();
    clearTrees();
    int partCount = m_model->assembly()->projectDescription().partCount;
    // Nets of 100 rows or fewer, or a project without parts, get no search trees.
    if (n > 100 && partCount > 0) {
        kdTrees = createPartKdTrees(partCount);
        for (int node : nodes) {
            // The trees work on copies, and netPosition leads from a copy back to the model's
            // node.
            kyComplexNode* record = new kyComplexNode(m_model->complexNodes.at(node));
            record->quadList.clear();
            record->netPosition = node;
            treeRecords.append(record);
        }
        buildPartKdTrees(kdTrees, treeRecords);
    }
    return 0;
}
