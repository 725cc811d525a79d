// Exports of the contact state of the current net: the contact-zone file,
// contact forces as FORCE* cards, the contact constraints as small-field
// bulk data and the set-id file of that bulk data.

#include "assembly/kyNetScene.h"

#include "calculation/kyPartRecord.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyCalcQuad.h"
#include "calculation/kyProblemSet.h"
#include "common/kyErrorTexts.h"
#include "common/kyLocal8Bit.h"
#include "common/kySafeFileWriter.h"
#include "fem/kyBdfCardWriter.h"
#include "fem/kyBdfModel.h"
#include "fem/kyBdfNode.h"
#include "fem/kyFemConnectorMPC.h"
#include "solver/kyQuadraticProblem.h"

#include <QFileInfo>
#include <QHash>
#include <QMultiHash>
#include <QSet>
#include <QIODevice>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Set identifiers of the contact bulk data.
constexpr int kMpcAddSet = 3;
constexpr int kSpcAddSet = 2;
// Same number as the set id spelled out in the LOAD line of exportContactForces, so a change here
// has to be made there as well.
constexpr int kLoadSet = 54;
constexpr int kDummyForceSet = 50;
constexpr int kSpc1SetAll = 52;
// Combined with kSpc1SetAll by the SPCADD card. exportContactNastran reports this set, not the
// other, as sidSPC1.
constexpr int kSpc1SetNormal = 8;
constexpr float kDeflection = 55.55f;

// One constraint of the contact bulk data.
struct ContactMpc {
    int gridA = 0;
    int gridB = 0;
    // Extra grid made for this constraint alone. Its displacement enters the MPC equation as the
    // last term, and the SPCD cards prescribe it.
    int gridC = 0;
    kyV3d position;
    kyV3d direction;
    // Relative motion d . (uB - uA) that the constraint imposes along direction. The SPCD card
    // carries it with the opposite sign.
    float value = 0.0f;
    // Displacement component of gridC that takes the value: 3 for the normal constraint, 1 and 2
    // for the two tangential ones.
    int component = 3;
};

// Six significant digits, not six decimals: 0.0001234567 gives 0.000123457 and 1234567 gives
// 1.23457e+06.
QString g6(double v)
{
    return QString::number(v, 'g', 6);
}

// "%-8s" and "%-8d" (a longer text is kept whole; the writer checks the ids
// against the field width before it writes anything).
QByteArray s8(const char* text)
{
    return QByteArray(text).leftJustified(8, ' ');
}

QByteArray d8(qint64 v)
{
    return QByteArray::number(v).leftJustified(8, ' ');
}

// An integer that an 8-character field holds.
bool fits8(qint64 v)
{
    // The lower bound has one digit less because the minus sign takes a character of the field.
    return v >= -9999999 && v <= 99999999;
}

// One grid, component and coefficient triple of an MPC card, three fields in a row.
QByteArray term(int grid, int component, float coefficient)
{
    QByteArray t = d8(grid) + d8(component);
    writeBdfReal8(t, coefficient);
    return t;
}

// The nodes of a bulk-data model at a point within the relative tolerance:
// |p - N| < tolerance x |p|; for points within 1 of the origin the tolerance
// is taken as absolute, so that a point at the origin can match. The model's
// nodes are hashed into cubes of the largest tolerance, so a look-up visits
// the 27 cubes around the point only.
class NodesNear
{
public:
    // Keeps a reference to the model, which must outlive this object and keep its nodes unchanged.
    // largestNorm must be no smaller than the length of any point passed to find, because the cell
    // size comes from it. With tolerance 1e-5 and largestNorm 2000 the cells are 0.02 wide. The
    // 1e-30 floor keeps cellOf from dividing by zero when the tolerance is 0.
    NodesNear(const kyBdfModel& model, float tolerance, double largestNorm)
        : m_model(model)
        , m_tolerance(tolerance)
        , m_cell(std::max(1e-30, double(tolerance) * std::max(1.0, largestNorm)))
    {
        // Null entries are left out of the hash, so find can dereference each position it gets
        // back.
        for (int k = 0; k < model.nodes.size(); ++k)
            if (const kyBdfNode* n = model.nodes.at(k))
                m_cells.insert(key(cellOf(n->x), cellOf(n->y), cellOf(n->z)), k);
    }
    // Returns the ids of all matching nodes, possibly none or several. The caller decides what an
    // ambiguous match means.
    QVector<int> find(const kyV3d& p) const
    {
        QVector<int> positions;
        const double limit = m_tolerance * std::max(1.0, double(p.length()));
        const qint64 cx = cellOf(p.x), cy = cellOf(p.y), cz = cellOf(p.z);
        // The limit does not exceed the cell width, so a match differs by at most one cell along
        // each axis. One step either way is enough, however close the point lies to a cell face.
        for (qint64 i = cx - 1; i <= cx + 1; ++i)
            for (qint64 j = cy - 1; j <= cy + 1; ++j)
                for (qint64 k = cz - 1; k <= cz + 1; ++k) {
                    auto it = m_cells.constFind(key(i, j, k));
                    // Several nodes can share a cell. QMultiHash keeps equal keys next to each
                    // other, so the walk ends at the first different key.
                    for (; it != m_cells.constEnd() && it.key() == key(i, j, k); ++it) {
                        const kyBdfNode* n = m_model.nodes.at(it.value());
                        const double dx = double(n->x) - p.x, dy = double(n->y) - p.y, dz = double(n->z) - p.z;
                        if (std::sqrt(dx * dx + dy * dy + dz * dz) < limit)
                            positions.append(it.value());
                    }
                }
        std::sort(positions.begin(), positions.end()); // model order
        QVector<int> ids;
        for (int k : positions)
            ids.append(m_model.nodes.at(k)->id);
        return ids;
    }

private:
    // floor, not truncation: -0.5 cells must give -1. Truncation would merge the cells on both
    // sides of zero into one of double width.
    qint64 cellOf(float v) const { return qint64(std::floor(double(v) / m_cell)); }
    // The three cell indices as 24 raw bytes. Distinct cells give distinct keys, so a hit needs no
    // further check of the cell, only of the distance.
    static QByteArray key(qint64 i, qint64 j, qint64 k)
    {
        QByteArray b(24, Qt::Uninitialized);
        std::memcpy(b.data(), &i, 8);
        std::memcpy(b.data() + 8, &j, 8);
        std::memcpy(b.data() + 16, &k, 8);
        return b;
    }

    const kyBdfModel& m_model;
    float m_tolerance;
    double m_cell;
    QMultiHash<QByteArray, int> m_cells;
};

// A short write counts as a failure, as does the -1 that QIODevice returns on an error.
bool writeAll(QIODevice* device, const QByteArray& bytes)
{
    return device->write(bytes) == bytes.size();
}

} // namespace

// ---------------------------------------------------------------------------
// Contact-zone file.

bool kyNetScene::exportContactNodes(const QString& path)
{
    QString text = QStringLiteral("index_Complex_Node , full_Calculated_Gap\r\n"
                                  "\t bdfID \t  position ( x y z ) \t normal ( Nx Ny Nz ) \t gapInit\r\n");
    // First-layer nodes already handled. Sub-areas are walked from the last to the first, so of
    // several that share a first node the one with the highest index is used.
    QSet<int> taken;
    // The inner quad ids of each net are turned into a set once, on first use, as many sub-areas
    // can refer to the same net.
    QHash<const kyCalcNet*, QSet<int>> innerIds;
    for (int i = subAreas.size() - 1; i >= 0; --i) {
        const kySubArea& sa = subAreas.at(i);
        const int first = sa.nodeAt(0);
        if (taken.contains(first))
            continue;
        const kyCalcNet* net = sa.net;
        if (!net || !net->active)
            continue;
        auto ids = innerIds.find(net);
        if (ids == innerIds.end()) {
            QSet<int> set;
            for (int id : net->innerQuadIds)
                set.insert(id);
            ids = innerIds.insert(net, set);
        }
        bool inner = false;
        if (first >= 0 && first < complexNodes.size())
            for (const kyCalcQuad* q : complexNodes.at(first).quadList)
                if (q && ids->contains(q->id)) {
                    inner = true;
                    break;
                }
        if (!inner)
            continue;
        // Marked only after the net and inner-quad tests, so a sub-area that fails those does not
        // block an earlier one with the same first node. One that passes them but has too few
        // layers or no closed gap does block it.
        taken.insert(first);
        const int layers = sa.layerCount();
        if (layers < 2)
            continue;
        // Tells whether gap number pair, between layers pair and pair + 1, is closed. An index
        // outside the list counts as open, which lets the layer loop ask for k - 1 at the first
        // layer and k at the last.
        auto closed = [&](int pair) {
            return pair >= 0 && pair < sa.gaps.size() && std::fabs(sa.gaps.at(pair).gap) < 1e-5f;
        };
        bool any = false;
        // The sum covers all gaps of the stack, open ones included, while a single closed gap is
        // enough for the sub-area to be written.
        float sum = 0.0f;
        for (int k = 0; k < sa.gaps.size(); ++k) {
            any = any || closed(k);
            sum += sa.gaps.at(k).gap;
        }
        if (!any)
            continue;
        text += QStringLiteral(" cNodeInd = ") + QString::number(sa.id) + QStringLiteral(",  gap = ") + g6(sum)
                + QStringLiteral(":\r\n");
        // A layer is written if the gap below or above it is closed. With three layers and gaps 0
        // and 0.2, layers 0 and 1 are written and layer 2 is not, and the heading shows gap = 0.2.
        for (int k = 0; k < layers; ++k) {
            if (!closed(k - 1) && !closed(k))
                continue;
            const int n = sa.nodeAt(k);
            if (n < 0 || n >= complexNodes.size())
                continue;
            const kyComplexNode& c = complexNodes.at(n);
            // The initial gap towards the next layer. The last layer has none and gets 0.
            const float gapInit = k < sa.gaps.size() && k + 1 < layers ? sa.gaps.at(k).initialGap : 0.0f;
            text += QStringLiteral("\t ") + QString::number(c.nodeId) + QStringLiteral("   ") + QStringLiteral("   ")
                    + QString::number(c.position.x, 'e', 6) + QStringLiteral(", ")
                    + QString::number(c.position.y, 'e', 6) + QStringLiteral(", ")
                    + QString::number(c.position.z, 'e', 6) + QStringLiteral("   ")
                    + QString::number(c.normal.x, 'e', 5) + QStringLiteral(", ")
                    + QString::number(c.normal.y, 'e', 5) + QStringLiteral(", ")
                    + QString::number(c.normal.z, 'e', 5) + QStringLiteral("   ") + g6(gapInit)
                    + QStringLiteral("\r\n");
        }
    }
    QString error;
    if (!kySafeFileWriter::writeFile(path, kyToLocal8Bit(text), &error)) {
        errorDetail = path;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Contact forces.

QByteArray kyNetScene::exportContactForces() const
{
    // The coupling's model is not held by the scene yet.
    return exportContactForces(nullptr);
}

// Writes one FORCE* card per loaded node of the current net, with the force -(10 x appliedForce +
// force): an applied 1 and a force of 2 along x give -12. Without a model or a current net the
// result is empty. If no node qualifies, it holds the LOAD line alone.
QByteArray kyNetScene::exportContactForces(const kyBdfModel* model) const
{
    if (!model || !netSet || !netSet->currentNet())
        return QByteArray();
    // Set 54 scales load set 1 by 1, and set 1 is the set id that the FORCE* cards below carry.
    QByteArray out = "LOAD     54      1.      1.       1\r\n";
    const kyCalcNet* net = netSet->currentNet();
    const QVector<int> list = net->getDofNodes(false);
    // Taken over the same nodes that are looked up below, which meets the precondition of
    // NodesNear on the largest norm.
    double largest = 0.0;
    for (int n : list)
        if (n >= 0 && n < complexNodes.size())
            largest = std::max(largest, double(complexNodes.at(n).position.length()));
    const NodesNear nodesNear(*model, 1e-5f, largest);
    for (int n : list) {
        if (n < 0 || n >= complexNodes.size())
            continue;
        const kyComplexNode& c = complexNodes.at(n);
        if (c.appliedForce.length() == 0.0f && c.force.length() == 0.0f)
            continue;
        const QVector<int> near = nodesNear.find(c.position);
        // A force is written only for an unambiguous match. With no node or several within the
        // tolerance, the complex node is skipped without an error.
        if (near.size() != 1)
            continue;
        // 0 - 10 x load - force, so that a zero component is 0, never -0.
        const kyV3d F = kyV3d() - c.appliedForce * 10.0f - c.force;
        out += QString::asprintf("%-8s%-16i%-16i%-16i%-16.1f", "FORCE*", 1, near.first(), 0, 1.0).toLatin1();
        out += "\r\n*       ";
        writeBdfReal16(out, F.x);
        writeBdfReal16(out, F.y);
        writeBdfReal16(out, F.z);
        out += "\r\n";
    }
    return out;
}

// ---------------------------------------------------------------------------
// Contact bulk data.

bool kyNetScene::writeContactBulkData(QIODevice* device)
{
    // The coupling's model is not held by the scene yet: no connectors.
    return writeContactBulkData(device, nullptr);
}

// Works in three stages: collect the constraints, check every id range, then build the whole text
// in memory and write it at once. A refused id therefore leaves the device untouched. Returning
// false without a current net sets no errorDetail.
bool kyNetScene::writeContactBulkData(QIODevice* device, const kyBdfModel* model)
{
    if (!device || !netSet || !netSet->currentNet())
        return false;
    const int netIndex = netSet->currentNet()->index();
    const kyCalcNet* net = netSet->netByIndex(netIndex);
    if (!net)
        return false;
    const QVector<int> dof = net->getDofNodes(solveSettings.solve3d);
    // Maps a node to its first place in the dof list. The code below reads the solution at that
    // place plus 1 and plus 2 for the two tangential directions, so list and solution must have
    // the same order.
    const QHash<int, int> dofPosition = kyProblemSet::firstPositions(dof);
    const kyQuadraticProblem* P3 =
        solveSettings.solve3d && problemSet ? problemSet->findProblem(netIndex, 0, true, 0) : nullptr;
    const float L = float(solveSettings.tangentialGapLimit);

    // Collection of the constraints.
    QVector<ContactMpc> records;
    // Counted in 64 bits so that a large start value cannot overflow before the range check. The
    // ids run without holes from firstBulkDataId, which the THRU ranges at the end rely on.
    qint64 nextId = firstBulkDataId;
    qint64 largestGrid = 0;
    auto partName = [&](const kySubArea& sa, int layer) {
        const int p = layer < sa.parts.size() ? sa.parts.at(layer) : -1;
        return p >= 0 && p < partRecords.size() && partRecords.at(p) ? partRecords.at(p)->name() : QString();
    };
    for (const kySubArea& sa : subAreas) {
        if (!sa.net || sa.net->index() != netIndex || sa.layerCount() < 2)
            continue;
        for (const kyLayerGap& g : sa.gaps) {
            // Written as a negated comparison so that a NaN gap is rejected too.
            if (!(std::fabs(g.gap) <= 1e-5f))
                continue;
            if (g.node1 < 0 || g.node1 >= complexNodes.size() || g.node2 < 0 || g.node2 >= complexNodes.size())
                continue;
            const kyComplexNode& A = complexNodes.at(g.node1);
            const kyComplexNode& B = complexNodes.at(g.node2);
            const int iA = dofPosition.value(g.node1, -1);
            const int iB = dofPosition.value(g.node2, -1);
            // The tangential directions need the 3-D solution at both nodes;
            // without it the pair gets its normal constraint only.
            const bool threeD = solveSettings.solve3d && A.is3D && B.is3D && P3 && iA >= 0 && iB >= 0
                                && size_t(std::max(iA, iB) + 2) < P3->solution.size();
            // k = 0 is the normal, k = 1 the tangent and k = 2 their cross product.
            for (int k = 0; k < (threeD ? 3 : 1); ++k) {
                double rel = 0.0;
                if (k > 0) {
                    // A tangential constraint is made only where the relative motion has reached
                    // the limit L in either direction. With L = 0.5, a rel of 0.499995 passes and
                    // 0.4 does not.
                    rel = P3->solution[size_t(iA + k)] - P3->solution[size_t(iB + k)];
                    if (!(std::fabs(std::fabs(rel) - L) <= 1e-5))
                        continue;
                }
                kyV3d a = k == 0 ? A.normal : k == 1 ? A.tangent : A.normal.cross(A.tangent);
                kyV3d b = k == 0 ? B.normal : k == 1 ? B.tangent : B.normal.cross(B.tangent);
                kyV3d m = (a + b) * 0.5f;
                if (m.length() > 0.0f)
                    m.normalize();
                kyV3d dir = m;
                // With only the normal constraint, the normal of a side whose part name contains
                // "wing" replaces the mean direction, as stored and without normalizing. Layer 0
                // is asked first and wins if both names match.
                if (!threeD) {
                    if (partName(sa, 0).contains(QLatin1String("wing")))
                        dir = a;
                    else if (partName(sa, 1).contains(QLatin1String("wing")))
                        dir = b;
                }
                ContactMpc r;
                // Grid ids in the bulk data are the node ids plus one. exportContactNastran
                // applies the same shift.
                r.gridA = A.nodeId + 1;
                r.gridB = B.nodeId + 1;
                largestGrid = std::max({largestGrid, qint64(A.nodeId) + 1, qint64(B.nodeId) + 1});
                // The clamp only keeps the conversion to int defined. A clamped id has more than
                // eight digits, so the check below refuses the export before it is written.
                r.gridC = int(std::min<qint64>(nextId, std::numeric_limits<int>::max()));
                ++nextId;
                r.position = A.position + dir * 10.0f;
                r.direction = dir;
                r.component = k == 0 ? 3 : k;
                // rel is A minus B while value is B minus A, hence the swapped sign. For L = 0.5
                // and rel = 0.5 the value is -0.5, and the SPCD card then prescribes +0.5.
                r.value = k == 0 ? g.initialGap : rel > 0 ? -L : rel < 0 ? L : 0.0f;
                records.append(r);
            }
        }
    }
    // No closed contact is a success, and nothing is written to the device.
    if (records.isEmpty())
        return true;

    // MPC sets: the model's own multipoint constraints, then one per record.
    QVector<const kyFemConnector*> connectors;
    qint64 largestConnector = 0;
    if (model)
        for (const kyFemConnectorMPC* c : model->mpcs)
            if (c) {
                connectors.append(c);
                largestConnector = std::max<qint64>(largestConnector, c->id);
            }
    // New MPC sets are numbered after the largest connector id so that the two cannot collide.
    // With 120 as the largest and three records they get 121, 122 and 123.
    const qint64 base = std::max<qint64>(1, largestConnector + 1);
    // Ids are consecutive within their ranges, so testing the ends covers everything between.
    // Connector ids have no such order and are tested one by one.
    const qint64 n = records.size();
    // Every id must fit its 8-character field: a cut id would name another grid.
    for (qint64 id : {base + n - 1, nextId - 1, largestGrid, qint64(firstBulkDataId)})
        if (!fits8(id) || id <= 0) {
            errorDetail = QStringLiteral("Contact bulk data not written: the id %1 does not fit an 8-character field")
                              .arg(id);
            return false;
        }
    for (const kyFemConnector* c : connectors)
        if (!fits8(c->id)) {
            errorDetail = QStringLiteral("Contact bulk data not written: the connector id %1 does not fit an "
                                         "8-character field")
                              .arg(c->id);
            return false;
        }

    QByteArray out = "$ Multipoint Constraints of Group : \r\n";
    out += "MPCADD  " + d8(kMpcAddSet);
    // Fields 1 and 2 of the line, the card name and the set id, are already filled.
    int field = 2;
    auto entry = [&](qint64 id) {
        out += d8(id);
        // Field 9 is the last data field of a small-field line. The first line thus holds seven
        // ids, and each continuation, which starts with a blank field 1, holds eight.
        if (++field == 9) {
            out += "\r\n        ";
            field = 1;
        }
    };
    for (const kyFemConnector* c : connectors)
        entry(c->id);
    for (qint64 j = 0; j < n; ++j)
        entry(base + j);
    out += "\r\n";
    for (const kyFemConnector* c : connectors)
        c->writeCard(out);

    out += "$ MPC Constraints for Points : \r\n";
    // The line break plus blank fields 1 and 2: the terms on an MPC continuation line start in
    // field 3.
    const QByteArray cont = "\r\n" + QByteArray(16, ' ');
    for (qint64 j = 0; j < n; ++j) {
        const ContactMpc& r = records.at(int(j));
        const kyV3d& d = r.direction;
        // 0 - v, so that a zero coefficient is written as 0, never -0.
        const float coefficient[4] = {0.0f, 0.0f - d.x, 0.0f - d.y, 0.0f - d.z};
        // The first term of an MPC card is the dependent one, and Nastran wants a non-zero
        // coefficient there, so the order follows the direction. For component 3, d = (0, 0.6,
        // 0.8) puts z of grid A first with -0.8, while d = (0, 1, 0) puts y first with -1.
        int order[3] = {1, 2, 3};
        if (r.component == 3) {
            if (std::fabs(d.z) > 1e-5f)
                order[0] = 3, order[1] = 2, order[2] = 1;
            else
                order[0] = 2, order[1] = 3, order[2] = 1;
        } else if (r.component == 2) {
            if (std::fabs(d.y) > 1e-5f)
                order[0] = 2, order[1] = 3, order[2] = 1;
            else
                order[0] = 3, order[1] = 2, order[2] = 1;
        } else if (std::fabs(d.x) <= 1e-5f) {
            order[0] = 3, order[1] = 1, order[2] = 2;
        }
        // The card states -d . uA + d . uB + uC = 0, with uC the record's component of grid C. As
        // the SPCD cards set uC to -value, d . (uB - uA) becomes value.
        out += s8("MPC") + d8(base + j);
        out += term(r.gridA, order[0], coefficient[order[0]]);
        out += term(r.gridA, order[1], coefficient[order[1]]);
        out += cont;
        out += term(r.gridA, order[2], coefficient[order[2]]);
        // Adding 0 turns a -0 into 0, as the subtraction does for the coefficients of grid A.
        out += term(r.gridB, 1, d.x + 0.0f);
        out += cont;
        out += term(r.gridB, 2, d.y + 0.0f);
        out += term(r.gridB, 3, d.z + 0.0f);
        out += cont;
        out += d8(r.gridC) + d8(r.component) + s8(" 1.") + "\r\n";
    }

    out += "$ Additional nodes for MPC : \r\n";
    QSet<int> written;
    for (const ContactMpc& r : records) {
        if (written.contains(r.gridC))
            continue;
        written.insert(r.gridC);
        // The blank field leaves the coordinate system at its default, the basic one.
        out += s8("GRID") + d8(r.gridC) + s8(" ");
        writeBdfReal8(out, r.position.x);
        writeBdfReal8(out, r.position.y);
        writeBdfReal8(out, r.position.z);
        out += "\r\n";
    }

    out += "$ Loads for Load Case : MPC\r\n";
    out += s8("SPCADD") + d8(kSpcAddSet) + d8(kSpc1SetNormal) + d8(kSpc1SetAll) + "\r\n";
    out += "$ Dummy Force Required to Activate the Enforced Displacements\r\n";
    // The sixteen characters span two fields: a blank coordinate system and the magnitude 0. The
    // direction (.57735, .57735, .57735) is a unit vector, but the force itself is zero.
    out += s8("FORCE") + d8(kDummyForceSet) + d8(firstBulkDataId) + QByteArray("0.").rightJustified(16, ' ');
    out += s8(".57735") + s8(".57735") + s8(".57735") + "\r\n";

    out += "$ Enforced Displacements for Load Set : MPC\r\n";
    written.clear();
    for (const ContactMpc& r : records) {
        if (written.contains(r.gridC))
            continue;
        written.insert(r.gridC);
        // Only the record's own component gets a displacement. Component 3 with value 0.2 gives 0,
        // 0 and -0.2.
        auto D = [&](int c) { return c == r.component ? 0.0f - r.value : 0.0f; };
        // An SPCD card takes two grid and component pairs, so three components need two cards.
        out += s8("SPCD") + d8(kLoadSet) + d8(r.gridC) + d8(1);
        writeBdfReal8(out, D(1));
        out += d8(r.gridC) + d8(2);
        writeBdfReal8(out, D(2));
        out += "\r\n";
        out += s8("SPCD") + d8(kLoadSet) + d8(r.gridC) + d8(3);
        writeBdfReal8(out, D(3));
        out += "\r\n";
    }

    out += "$ Displacement Constraints of Load Set : MPC\r\n";
    const qint64 first = firstBulkDataId;
    const qint64 last = nextId - 1;
    // THRU needs a second id above the first, so a single extra grid is listed by itself.
    if (n == 1) {
        out += s8("SPC1") + d8(kSpc1SetAll) + s8("123456") + d8(first) + "\r\n";
        out += s8("SPC1") + d8(kSpc1SetNormal) + s8("123456") + d8(first);
    } else {
        out += s8("SPC1") + d8(kSpc1SetAll) + s8("123456") + d8(first) + s8("THRU") + d8(last) + "\r\n";
        out += s8("SPC1") + d8(kSpc1SetNormal) + s8("  3   ") + d8(first) + s8("THRU") + d8(last);
    }
    out += "\r\nENDDATA\r\n";
    // The text goes out in a single call, after all checks have passed.
    if (!writeAll(device, out)) {
        errorDetail = QStringLiteral("Contact bulk data: the write failed");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Set-id file.

QString kyNetScene::contactSetIdFileName(const QString& path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // Cut from the path as given, so the caller's separators and relative parts stay as they are.
    const QString folderPart = path.left(path.size() - name.size());
    // Only the last extension goes: dir/model.v2.bdf gives dir/model.v2.ntc. A name whose only dot
    // comes first, such as .model, is kept whole and becomes .model.ntc.
    const QString base = dot > 0 ? name.left(dot) : name;
    return folderPart + base + QStringLiteral(".ntc");
}

// Writes beside the given path under the name from contactSetIdFileName, not to the path itself.
// With no closed gap the file is still written, with the header and a count of 0.
bool kyNetScene::exportContactNastran(const QString& path)
{
    const QString fileName = contactSetIdFileName(path);
    if (!netSet || !netSet->currentNet())
        return false;
    const int netIndex = netSet->currentNet()->index();
    // Collected ahead of the header, because the header states the number of entries.
    QString entries;
    int e = 0;
    qint64 nextId = firstBulkDataId;
    // One line with id, part index, position and vector. The same layout serves both contact nodes
    // and the extra point.
    auto row = [](qint64 id, int part, const kyV3d& p, const kyV3d& v) {
        return QString::number(id) + QStringLiteral("   ") + QString::number(part) + QStringLiteral("   ") + g6(p.x)
               + QStringLiteral("  ") + g6(p.y) + QStringLiteral("  ") + g6(p.z) + QStringLiteral("  ") + g6(v.x)
               + QStringLiteral("  ") + g6(v.y) + QStringLiteral("  ") + g6(v.z) + QStringLiteral("\r\n");
    };
    for (const kySubArea& sa : subAreas) {
        if (!sa.net || sa.net->index() != netIndex || sa.layerCount() < 2)
            continue;
        for (const kyLayerGap& g : sa.gaps) {
            if (!(std::fabs(g.gap) <= 1e-5f))
                continue;
            if (g.node1 < 0 || g.node1 >= complexNodes.size() || g.node2 < 0 || g.node2 >= complexNodes.size())
                continue;
            const kyComplexNode& N1 = complexNodes.at(g.node1);
            const kyComplexNode& N2 = complexNodes.at(g.node2);
            kyV3d d = N2.position - N1.position;
            // Nodes that practically coincide give no usable direction, so the normal of the first
            // node stands in. The length test after it avoids normalizing a zero vector.
            if (d.length() < 1e-5f)
                d = N1.normal;
            if (d.length() > 0.0f)
                d.normalize();
            // For N1 at the origin and N2 at (0, 0, 0.2), d is (0, 0, 1) and the point is (0, 0,
            // 55.55). The header states the same distance as deflection.
            const kyV3d P3 = N1.position + d * kDeflection;
            const qint64 id3 = nextId++;
            ++e;
            entries += QString::number(e) + QStringLiteral("   ") + QStringLiteral("gapInit = ") + g6(g.initialGap)
                       + QStringLiteral("\r\n");
            entries += row(qint64(N1.nodeId) + 1, N1.partIndex, N1.position, N1.normal);
            entries += row(qint64(N2.nodeId) + 1, N2.partIndex, N2.position, N2.normal);
            // The extra point belongs to no part, so its part index is -1.
            entries += row(id3, -1, P3, d);
        }
    }
    QString text = QStringLiteral("sidMPCADD = %1\r\nsidSPCADD = %2\r\nsidLOAD = %3\r\nsidFORCE = %4\r\n"
                                  "sidSPC1 = %5\r\ndeflection = ")
                       .arg(kMpcAddSet)
                       .arg(kSpcAddSet)
                       .arg(kLoadSet)
                       .arg(kDummyForceSet)
                       .arg(kSpc1SetNormal)
                   + g6(kDeflection) + QStringLiteral("\r\n");
    text += QStringLiteral("lastIndexMPC = ") + QString::number(e) + QStringLiteral("\r\n");
    text += QStringLiteral("firstIndMPC = ") + QString::number(3 - 3 * e) + QStringLiteral("\r\n");
    text += entries;
    if (!kySafeFileWriter::writeFile(fileName, kyToLocal8Bit(text))) {
        errorDetail = fileName;
        return false;
    }
    return true;
}
