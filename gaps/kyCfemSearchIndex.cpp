/*
 * Copies a finite-element model into flat arrays and builds the trees and cones that let a point
 * search pass over distant parts. The constructor does all the work in a fixed order: nodes, then
 * elements, whose boxes need the node positions, then the two trees, then one cone per node of the
 * element tree, merged from the leaves up. Searches afterwards walk the trees and ask the cone
 * test whether a subtree can hold a projection of the point. The copies do not follow later
 * changes to the model, so a changed model needs a new index.
 */
#include "gaps/kyCfemSearchIndex.h"

#include "fem/kyBdfModel.h"
#include "fem/kyBdfNode.h"
#include "fem/kyBdfReader.h"
#include "fem/kyFemElement.h"

#include <algorithm>
#include <cmath>

kyCfemSearchIndex::kyCfemSearchIndex(const kyBdfModel* m) : model(m)
{
    // The leading 0 makes the element count 0 for a null model and gives element 0 its start.
    elementStart.push_back(0);
    if (!model)
        return;
    const int nodeCount = model->nodes.size();
    nodes.reserve(size_t(nodeCount));
    bulkIds.reserve(size_t(nodeCount));
    const int* table = model->reader ? model->reader->idMaps[kySPEC_GRID] : nullptr;
    const int tableCount = model->reader ? model->reader->idMapCounts[kySPEC_GRID] : 0;
    std::vector<float> nodeBoxes;
    nodeBoxes.reserve(6 * size_t(nodeCount));
    for (const kyBdfNode* n : model->nodes) {
        nodes.emplace_back(n->x, n->y, n->z);
        const int slot = n->id - 1;
        // Table entries are two ints wide with the bulk id first: node id 5 has slot 4 and reads
        // table[8].
        bulkIds.push_back(!table ? -2 : (slot >= 0 && slot < tableCount ? table[2 * slot] : -1));
        nodeBoxes.insert(nodeBoxes.end(), {n->x, n->y, n->z, n->x, n->y, n->z});
    }
    // An inverted box lets the first element set both ends. If no element takes part it stays
    // inverted, and the range check in findNearestElement then fails on all axes.
    for (int a = 0; a < 3; ++a) {
        modelBox[a] = INFINITY;
        modelBox[3 + a] = -INFINITY;
    }
    std::vector<float> widened;
    for (const kyFemElement* e : model->elements) {
        const size_t start = elementNodes.size();
        bool valid = true;
        // Ids are 1-based positions in the model's node list. A single id out of range drops the
        // whole element, not just that corner.
        auto add = [&](int id) {
            if (id < 1 || id > nodeCount)
                valid = false;
            else
                elementNodes.push_back(id - 1);
        };
        for (unsigned k = 0; k < e->cornerCount; ++k)
            add(e->corners[k]);
        for (unsigned k = 0; k < e->extraCount; ++k)
            if (e->extras[k] != 0)
                add(e->extras[k]);
        if (!valid || elementNodes.size() == start) {
            // An element naming a node the model does not hold takes no part.
            elementNodes.resize(start);
        }
        // A dropped element still gets an entry, of size 0. Element numbers thus stay equal to
        // positions in model->elements, and elementCount() matches the model's count, which
        // kyCfemModel::searchIndex() compares to decide on a rebuild.
        elementStart.push_back(int(elementNodes.size()));
        float box[6] = {INFINITY, INFINITY, INFINITY, -INFINITY, -INFINITY, -INFINITY};
        const int c = elementStart.back() - int(start);
        for (int k = 0; k < c; ++k) {
            const kyV3d& v = nodes[size_t(elementNodes[start + size_t(k)])];
            const float xyz[3] = {v.x, v.y, v.z};
            for (int a = 0; a < 3; ++a) {
                box[a] = std::min(box[a], xyz[a]);
                box[3 + a] = std::max(box[3 + a], xyz[a]);
            }
            // The modulo includes the closing edge from the last node to the first. longestEdge
            // sets the reach of the edge search, so an edge left out here could make that search
            // miss a match.
            const kyV3d& w = nodes[size_t(elementNodes[start + size_t((k + 1) % c)])];
            longestEdge = std::max(longestEdge, (w - v).length());
        }
        if (c == 0) {
            // An empty box that contains nothing and lies nowhere near.
            std::fill(box, box + 3, INFINITY);
            std::fill(box + 3, box + 6, INFINITY);
        }
        elementBoxes.insert(elementBoxes.end(), box, box + 6);
        float grow = 0.0f;
        // Empty elements must stay out of modelBox, or their infinite box would stretch it without
        // limit.
        if (c > 0) {
            for (int a = 0; a < 3; ++a) {
                modelBox[a] = std::min(modelBox[a], box[a]);
                modelBox[3 + a] = std::max(modelBox[3 + a], box[3 + a]);
                grow = std::max(grow, box[3 + a] - box[a]);
            }
            // The largest extent widens all three axes, so a flat element gets some thickness: one
            // 10 long grows by 0.5001 on each side.
            grow = 0.05f * grow + 1e-4f;
        }
        for (int a = 0; a < 3; ++a)
            widened.push_back(box[a] - grow);
        for (int a = 0; a < 3; ++a)
            widened.push_back(box[3 + a] + grow);
    }
    nodeTree.build(std::move(nodeBoxes));
    elementTree.build(std::move(widened));
    buildCones();
}

namespace {

double length3(const double v[3])
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// The angle between the lines of two unit vectors (0 .. pi/2).
double lineAngle(const double a[3], const double b[3])
{
    // The absolute value makes opposite normals count as the same line. Rounding can lift the
    // product just above 1, where acos would give NaN, hence the cap.
    const double c = std::fabs(a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
    return std::acos(std::min(1.0, c));
}

// Cones are kept while their angle stays below this; beyond it the bound
// would hardly ever pass over a node.
const double maxConeAngle = 1.4;

} // namespace

// Gives the bound for one element. The result keeps its negative radius for sizes other than 3 and
// 4, and its negative tanAngle when no usable normal exists, so that the element is then visited
// rather than skipped.
kyCfemSearchIndex::Cone kyCfemSearchIndex::elementCone(int e) const
{
    Cone cone;
    const int c = elementSize(e);
    if (c != 3 && c != 4)
        return cone;
    double P[4][3];
    for (int k = 0; k < c; ++k) {
        const kyV3d& v = corner(e, k);
        P[k][0] = v.x;
        P[k][1] = v.y;
        P[k][2] = v.z;
    }
    for (int a = 0; a < 3; ++a) {
        double sum = 0.0;
        for (int k = 0; k < c; ++k)
            sum += P[k][a];
        cone.centre[a] = sum / c;
    }
    double R = 0.0, shortest = INFINITY;
    for (int k = 0; k < c; ++k) {
        const double d[3] = {P[k][0] - cone.centre[0], P[k][1] - cone.centre[1], P[k][2] - cone.centre[2]};
        R = std::max(R, length3(d));
        const double* q = P[(k + 1) % c];
        const double edge[3] = {q[0] - P[k][0], q[1] - P[k][1], q[2] - P[k][2]};
        shortest = std::min(shortest, length3(edge));
    }
    // The plane of the test: c0 c1 c2 for a triangle, c3 c0 c1 for a
    // quadrangle.
    const double* o = c == 3 ? P[0] : P[3];
    const double* a = c == 3 ? P[1] : P[0];
    const double* b = c == 3 ? P[2] : P[1];
    const double u[3] = {a[0] - o[0], a[1] - o[1], a[2] - o[2]};
    const double w[3] = {b[0] - o[0], b[1] - o[1], b[2] - o[2]};
    double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    const double twiceArea = length3(n);
    // How far outside its outline the test still lets a foot lie: the
    // triangle test's 0.001 on products of doubled areas, the quadrangle
    // test's tolerance on doubled areas of its own scale; with a share for
    // the single-precision rounding of the tests.
    if (!(twiceArea > 0.0) || !(shortest > 0.0)) {
        cone.radius = 2.0 * R;
        return cone;
    }
    for (double& x : n)
        x /= twiceArea;
    // With legs of 3 and 4 this is 0.001 / (12 * 3), about 0.00003. With two legs of 0.1 it is
    // 0.001 / (0.01 * 0.1) = 1, far above R of about 0.075, so that triangle gets no bound on its
    // normal.
    double tolerance = 0.001 / (twiceArea * shortest);
    if (c == 4) {
        // The quadrangle test measures against the in-plane distance of the
        // corners' centre from c3.
        double diagonal = 0.0;
        for (int k = 0; k < 2; ++k) {
            const double d[3] = {P[k + 2][0] - P[k][0], P[k + 2][1] - P[k][1], P[k + 2][2] - P[k][2]};
            diagonal = std::max(diagonal, length3(d));
        }
        const double d[3] = {cone.centre[0] - o[0], cone.centre[1] - o[1], cone.centre[2] - o[2]};
        const double normal = d[0] * n[0] + d[1] * n[1] + d[2] * n[2];
        const double inPlane = std::sqrt(std::max(0.0, d[0] * d[0] + d[1] * d[1] + d[2] * d[2] - normal * normal));
        tolerance = 4e-5 * diagonal / (inPlane * shortest);
    }
    const double slack = tolerance + 1e-3 * R;
    cone.radius = 2.0 * R + slack;
    // Also catches the infinite or NaN tolerance that arises when inPlane is 0.
    if (!std::isfinite(slack) || !(slack < R))
        return cone;
    std::copy(n, n + 3, cone.axis);
    // One element has one test plane, so its axis is exact and the angle is 0; angles grow when
    // cones are merged.
    cone.tanAngle = 0.0;
    return cone;
}

// Needs elementTree to be built already, since the cones are stored by its node numbers.
void kyCfemSearchIndex::buildCones()
{
    const int count = elementTree.nodeCount();
    elementCones.assign(size_t(count), Cone());
    // Children come after their parents: from the last node back, every
    // node's children are done when it is reached.
    auto merge = [](Cone& into, const Cone& c) {
        if (c.radius < 0.0)
            return;
        if (into.radius < 0.0) {
            into = c;
            return;
        }
        const double mid[3] = {0.5 * (into.centre[0] + c.centre[0]), 0.5 * (into.centre[1] + c.centre[1]),
                               0.5 * (into.centre[2] + c.centre[2])};
        auto reach = [&mid](const Cone& k) {
            const double d[3] = {k.centre[0] - mid[0], k.centre[1] - mid[1], k.centre[2] - mid[2]};
            return length3(d) + k.radius;
        };
        const double radius = std::max(reach(into), reach(c)) * (1.0 + 1e-12);
        double tanAngle = -1.0;
        if (into.tanAngle >= 0.0 && c.tanAngle >= 0.0) {
            // The merged cone keeps the axis of "into", so c's angle counts from there: axes 0.3
            // apart and a c angle of 0.1 need 0.4. Once one side has no bound, the result has none
            // either.
            const double angle = std::max(std::atan(into.tanAngle), lineAngle(into.axis, c.axis) + std::atan(c.tanAngle));
            if (angle < maxConeAngle)
                tanAngle = std::tan(angle) * (1.0 + 1e-9) + 1e-9;
        }
        std::copy(mid, mid + 3, into.centre);
        into.radius = radius;
        into.tanAngle = tanAngle;
    };
    for (int node = count - 1; node >= 0; --node) {
        Cone cone;
        if (elementTree.isLeaf(node)) {
            for (int k = 0; k < elementTree.leafSize(node); ++k)
                merge(cone, elementCone(elementTree.leafItem(node, k)));
        } else {
            merge(cone, elementCones[size_t(elementTree.leftChild(node))]);
            merge(cone, elementCones[size_t(elementTree.rightChild(node))]);
        }
        elementCones[size_t(node)] = cone;
    }
}

// True means only that a projection is possible. With radius 2, tanAngle 0.5 and p 10 along and 5
// across the axis, 5 - 2 = 3 is below 0.5 * (10 + 2) = 6, so the node is read; with tanAngle 0 it
// is passed over.
bool kyCfemSearchIndex::mayProjectInto(int node, const float p[3]) const
{
    const Cone& c = elementCones[size_t(node)];
    if (c.radius < 0.0)
        return false;
    if (c.tanAngle < 0.0)
        return true;
    const double w[3] = {double(p[0]) - c.centre[0], double(p[1]) - c.centre[1], double(p[2]) - c.centre[2]};
    const double along = w[0] * c.axis[0] + w[1] * c.axis[1] + w[2] * c.axis[2];
    const double across[3] = {w[0] - along * c.axis[0], w[1] - along * c.axis[1], w[2] - along * c.axis[2]};
    // The tests run in single precision, at the point's distance.
    const double margin = 1e-5 * (length3(w) + c.radius + length3(c.centre));
    return length3(across) - c.radius <= c.tanAngle * (std::fabs(along) + c.radius) + margin;
}
