// Removal of the rigid shift and rotation of a buttstrap part from the
// displayed results of a three-dimensional solve, and their restoration.

#include "kyProblemSet.h"

#include "kyCalcAssembly.h"
#include "kyCalcHole.h"
#include "kyCalcNet.h"
#include "kyCalcNetSet.h"
#include "kyComplexNode.h"
#include "kyContactModel.h"
#include "kySubArea.h"

#include "common/kyProjectDescription.h"
#include "common/kySessionLog.h"
#include "common/kyTextFiles.h"
#include "solver/kyDenseMatrix.h"
#include "solver/kyQuadraticProblem.h"

#include <QHash>
#include <QSet>

namespace {

// Takes the mean displacement and a fitted small rotation of one part's hole nodes out of the node
// displacements already stored, and adds to the part's contact forces what its stiffness block
// gives for that motion. The removal runs in a fixed order: collect the nodes, average, choose a
// centre, fit the rotation, subtract, multiply by the block. Displacements change at the collected
// hole nodes, while forces may change at all of the part's unknowns. Restoring does not reverse
// this arithmetic; it copies back the displacements and forces held in the part's buttstrap
// record.
kyV3d tangentialPart(const kyComplexNode& c)
{
    // Leaves the in-plane share only if the normal has unit length.
    return c.displacement - c.normal * c.normal.dot(c.displacement);
}

QString axisLine(const kyV3d& w)
{
    return QString::number(double(w.x), 'g', 6) + QLatin1String("  ") + QString::number(double(w.y), 'g', 6)
        + QLatin1String("  ") + QString::number(double(w.z), 'g', 6) + QLatin1String("\r\n");
}

// Appends a line to a side file of the project's folder; a failed write
// (or no folder) is logged and otherwise ignored.
void appendSideLine(const QString& folder, const QString& fileName, const QString& line)
{
    if (folder.isEmpty()) {
        sessionLog.writeLine(QStringLiteral("%1 is not written: no data folder is set").arg(fileName));
        return;
    }
    QString error;
    if (!writeTextToFile(line, folder + QLatin1Char('/') + fileName, false, &error))
        sessionLog.writeLine(QStringLiteral("Could not write %1: %2").arg(fileName, error));
}

} // namespace

// The first record with the name wins; -1 if there is none.
int kyProblemSet::findButtstrapPart(const QString& name) const
{
    for (int i = 0; i < buttstrapParts.size(); ++i)
        if (buttstrapParts.at(i)->partName == name)
            return i;
    return -1;
}

// The strict comparison keeps the earlier node on a tie. The result is -1 for an empty list or
// when no tangential length lies below 1000.
int kyProblemSet::minTangentialNode(const QVector<int>& list) const
{
    int best = -1;
    float bound = 1000.0f;
    for (int n : list) {
        if (n < 0 || n >= m_model->complexNodes.size())
            continue;
        const float l = tangentialPart(m_model->complexNodes.at(n)).length();
        if (l < bound) {
            bound = l;
            best = n;
        }
    }
    return best;
}

// The bound starts at 0, so nodes without tangential displacement are never chosen; if all are
// such, the result is -1 and the automatic centre falls back to the centroid.
int kyProblemSet::maxTangentialNode(const QVector<int>& list) const
{
    int best = -1;
    float bound = 0.0f;
    for (int n : list) {
        if (n < 0 || n >= m_model->complexNodes.size())
            continue;
        const float l = tangentialPart(m_model->complexNodes.at(n)).length();
        if (l > bound) {
            bound = l;
            best = n;
        }
    }
    return best;
}

// Returns an empty list when the record, net or problem is absent, one zero vector when the part
// has no usable hole node, and otherwise the mean shift. The fitted rotation is not returned, only
// written to the side file.
QList<kyV3d> kyProblemSet::removeRigidMotion(int part, int netIndex)
{
    QList<kyV3d> result;
    const kyCalcNet* net = m_model->netSet ? m_model->netSet->netByIndex(netIndex) : nullptr;
    kyQuadraticProblem* P = findProblem(netIndex, 0, true, 0);
    const int recordIndex = findButtstrapPart(m_model->assembly()->projectDescription().partName(part));
    if (!net || !P || recordIndex < 0) {
        sessionLog.writeLine(QStringLiteral("Rigid motion not removed: no buttstrap record or no "
                                            "three-dimensional problem of net %1")
                                 .arg(netIndex));
        return result;
    }
    const ButtstrapRecord* record = buttstrapParts.at(recordIndex);
    QVector<kyComplexNode>& nodes = m_model->complexNodes;
    const QVector<int> calcNodes = net->getDofNodes(false);
    const QSet<int> calcSet(calcNodes.begin(), calcNodes.end());

    // Hole nodes of the part, the centre node and the mean shift.
    QVector<int> list;
    int centreNode = -1;
    kyV3d centre(0.0f, 0.0f, 0.0f);
    kyV3d sum(0.0f, 0.0f, 0.0f);
    int count = 0;
    for (const kyCalcHole& hole : m_model->assembly()->calcHoles()) {
        // The part's position in the hole's part list is also the index of its node in the hole's
        // sub-area.
        const int k = hole.partIndices.indexOf(part);
        if (k < 0 || netIndex >= hole.netLocations.size())
            continue;
        const int s = hole.netLocations.at(netIndex);
        if (s < 0 || s >= m_model->subAreas.size())
            continue;
        const int n = m_model->subAreas.at(s).nodes.value(k, -1);
        if (n < 0 || n >= nodes.size() || !calcSet.contains(n) || !nodes.at(n).is3D)
            continue;
        if (!automaticRotationCentre && hole.number == record->holeIndex) {
            centreNode = n;
            centre = nodes.at(n).position;
        }
        list.append(n);
        sum += nodes.at(n).displacement;
        ++count;
    }
    if (count == 0) {
        // Nothing to fit: the results stay as they are.
        result.append(kyV3d(0.0f, 0.0f, 0.0f));
        return result;
    }
    const kyV3d mean = sum * (1.0f / float(count));
    result.append(mean);

    kyV3d residual(0.0f, 0.0f, 0.0f);
    // With the shift taken off, a chosen centre node usually still has some displacement of its
    // own. That residual is set aside so the fit sees the centre at rest: with a mean of 1.0 and a
    // centre displacement of 1.2, it is 0.2.
    if (removeShift) {
        for (int n : list)
            nodes[n].displacement -= mean;
        if (centreNode >= 0)
            residual = nodes.at(centreNode).displacement;
    }
    if (automaticRotationCentre) {
        residual = kyV3d(0.0f, 0.0f, 0.0f);
        centreNode = -1;
        const int o = minTangentialNode(list);
        const int r = maxTangentialNode(list);
        bool found = false;
        if (o >= 0 && r >= 0 && o != r) {
            const kyV3d tO = tangentialPart(nodes.at(o));
            const kyV3d tR = tangentialPart(nodes.at(r));
            const kyV3d pO = nodes.at(o).position;
            const kyV3d pR = nodes.at(r).position;
            // In a plane rotation each displacement is perpendicular to its radius, so the centre
            // lies on cy = p.y - s * (cx - p.x) with s = t.x / t.y, and two nodes fix it.
            // Positions (1,1) and (2,-2) with displacements along (-1,1) and (2,2) give slopes -1
            // and 1 and the centre (0,0). A zero t.y has no slope, and equal slopes give no single
            // crossing.
            if (tO.y != 0.0f && tR.y != 0.0f) {
                const double sO = double(tO.x) / double(tO.y);
                const double sR = double(tR.x) / double(tR.y);
                if (sR != sO) {
                    const double cx = (double(pR.y) - double(pO.y) - sO * double(pO.x) + sR * double(pR.x))
                        / (sR - sO);
                    const double cy = double(pO.y) - sO * (cx - double(pO.x));
                    // The crossing fixes x and y only, so z is taken midway between the two nodes.
                    const double cz = 0.5 * (double(pR.z) + double(pO.z));
                    centre = kyV3d(float(cx), float(cy), float(cz));
                    found = true;
                }
            }
        }
        if (!found) {
            // No intersection: rotate about the centroid of the hole nodes.
            kyV3d c(0.0f, 0.0f, 0.0f);
            for (int n : list)
                c += nodes.at(n).position;
            centre = c * (1.0f / float(list.size()));
        }
    }
    for (int n : list)
        nodes[n].displacement -= residual;

    // Rotation fit; nodes at the centre give no estimate.
    kyV3d wSum(0.0f, 0.0f, 0.0f);
    int used = 0;
    for (int n : list) {
        if (n == centreNode)
            continue;
        const kyV3d r = nodes.at(n).position - centre;
        const float r2 = r.dot(r);
        if (r2 == 0.0f)
            continue;
        // For a displacement w x r with w perpendicular to r, this returns w exactly: r = (2,0,0)
        // and displacement (0,0.02,0) give 0.04 / 4 = 0.01 about z. A share of w along r leaves no
        // trace in the displacement.
        const kyV3d w = r.cross(nodes.at(n).displacement) * (1.0f / r2);
        wSum.z += w.z;
        // The x and y sums stay 0 here, so the mean axis is along z, though the side file still
        // gets the full estimate of each node.
        if (!rotationAboutZOnly) {
            wSum.x += w.x;
            wSum.y += w.y;
        }
        ++used;
        appendSideLine(projectFolder(), QStringLiteral("rotAxis.txt"), axisLine(w));
    }
    const kyV3d omega = used > 0 ? wSum * (1.0f / float(used)) : kyV3d(0.0f, 0.0f, 0.0f);
    appendSideLine(projectFolder(), QStringLiteral("finRotAxis.txt"), axisLine(omega));

    QHash<int, kyV3d> rigid;
    for (int n : list) {
        if (removeRotation) {
            const kyV3d rot = omega.cross(nodes.at(n).position - centre);
            nodes[n].displacement -= rot;
            rigid.insert(n, rot + mean);
        } else {
            rigid.insert(n, mean);
        }
    }
    // Putting the residual back keeps it out of the net change, as it served the fit only. The
    // displacements are final from here on, even if the force correction below is skipped.
    for (int n : list)
        nodes[n].displacement += residual;

    // Contact forces of the removed rigid displacement: f = K v.
    const QVector<int> dof = net->getPartDofNodes(part, true);
    QSet<int> lowerParts;
    for (int n : calcNodes)
        if (n >= 0 && n < nodes.size() && nodes.at(n).partIndex < part && !m_model->isNodeOfFixedPart(n))
            lowerParts.insert(nodes.at(n).partIndex);
    // The block index is the number of distinct non-fixed parts of lower index in the net: with
    // parts 0, 2 and 3 and part 0 fixed, part 3 takes block 1.
    const size_t block = size_t(lowerParts.size());
    const kyDenseMatrix* K = block < P->blocks.size() ? P->blocks[block] : nullptr;
    // The product below reads the block as a full square, row by row, so its size must match the
    // part's unknowns exactly.
    if (!K || K->rows != dof.size() || K->cols != dof.size()
        || K->data.size() != size_t(dof.size()) * size_t(dof.size())) {
        sessionLog.writeLine(QStringLiteral("Rigid motion: no stiffness block of part %1 in net %2; "
                                            "contact forces not corrected")
                                 .arg(part)
                                 .arg(netIndex));
        return result;
    }
    const int64_t m = dof.size();
    std::vector<double> v(size_t(m), 0.0);
    QHash<int, int> first;
    // A 3D node fills three successive entries; the first is its normal unknown and the next two
    // its tangential ones.
    for (int j = 0; j < m; ++j)
        if (!first.contains(dof.at(j)))
            first.insert(dof.at(j), j);
    for (int n : list) {
        const int j = first.value(n, -1);
        if (j < 0 || j + 2 >= m)
            continue;
        const kyComplexNode& c = nodes.at(n);
        const kyV3d d = rigid.value(n);
        // The normal entry stays 0, so only the tangential share of the rigid motion produces
        // forces.
        v[size_t(j + 1)] = double(c.tangent.dot(d));
        v[size_t(j + 2)] = double(c.normal.cross(c.tangent).dot(d));
    }
    std::vector<double> f(size_t(m), 0.0);
    // Nodes outside the hole list have v = 0 but can still receive force through their rows.
    for (int64_t i = 0; i < m; ++i) {
        const double* row = K->data.data() + i * m;
        double acc = 0.0;
        for (int64_t j = 0; j < m; ++j)
            acc += row[j] * v[size_t(j)];
        f[size_t(i)] = acc;
    }
    for (int64_t k = 0; k < m;) {
        kyComplexNode& c = nodes[dof.at(int(k))];
        // The step must follow the layout of the unknowns, three for a 3D node and one otherwise,
        // or later forces would land on the wrong nodes.
        if (c.is3D && k + 2 < m) {
            c.force += c.normal * float(f[size_t(k)]) + c.tangent * float(f[size_t(k + 1)])
                + c.normal.cross(c.tangent) * float(f[size_t(k + 2)]);
            k += 3;
        } else {
            c.force += c.normal * float(f[size_t(k)]);
            k += 1;
        }
    }
    return result;
}

// The saved lists carry no node numbers, so they must be in the order of the net's node list. For
// part nodes a (3D), b (not 3D) and c (3D), the displacements are read as a, c and the forces as
// a, b, c, hence two counters. Nodes beyond the end of a list keep their present values.
void kyProblemSet::restoreRigidMotion(int part, int netIndex)
{
    const kyCalcNet* net = m_model->netSet ? m_model->netSet->netByIndex(netIndex) : nullptr;
    const int recordIndex = findButtstrapPart(m_model->assembly()->projectDescription().partName(part));
    if (!net || recordIndex < 0)
        return;
    const ButtstrapRecord* r = buttstrapParts.at(recordIndex);
    int di = 0, fi = 0;
    for (int n : net->getDofNodes(false)) {
        if (n < 0 || n >= m_model->complexNodes.size())
            continue;
        kyComplexNode& c = m_model->complexNodes[n];
        if (c.partIndex != part)
            continue;
        if (c.is3D && di < r->displacements.size())
            c.displacement = r->displacements.at(di++);
        if (fi < r->forces.size())
            c.force = r->forces.at(fi++);
    }
}
