// The gap reset by three points: the pivot part moved rigidly so that three
// measured points reach the slot parts facing it, and the initial gaps on
// both sides of the pivot part replaced by the gaps that motion gives.

#include "kyNetScene.h"

#include "kyRotationSearch.h"

#include "common/kyCounted.h"
#include "common/kyMainServices.h"
#include "common/kyMatrix4x4.h"
#include "common/kyMatrixTransforms.h"
#include "common/kySessionLog.h"

namespace {

// Six significant digits in the shortest form, for the log only: 0.25 shows as "0.25" and
// 0.00001234 as "1.234e-05".
QString real(float v)
{
    return QString::number(double(v), 'g', 6);
}

QString vector(const kyV3d& v)
{
    return real(v.x) + QStringLiteral(", ") + real(v.y) + QStringLiteral(", ") + real(v.z);
}

// A rotation by an angle about an axis through a centre.
struct Rotation {
    kyMatrix4x4 m; // the identity when the axis is too short
    kyV3d centre;

    void set(float angle, const kyV3d& axis)
    {
        // The matrix is reused for the estimated and then the refined angle. Starting from the
        // identity keeps the previous turn out of it, and an axis too short to define a rotation
        // then leaves points where they are.
        m.setIdentity();
        rotationMatrix4x4(m, angle, axis.x, axis.y, axis.z);
    }
    kyV3d apply(const kyV3d& p) const
    {
        // The matrix is stored by columns, so a[0], a[1], a[2] are the image of the x axis: a
        // point at centre + (1, 0, 0) goes to centre + (a[0], a[1], a[2]). The translation
        // elements are not read; the centre is taken off and put back here instead.
        const kyV3d d = p - centre;
        const float* a = m.m;
        return kyV3d(a[0] * d.x + a[4] * d.y + a[8] * d.z, a[1] * d.x + a[5] * d.y + a[9] * d.z,
                     a[2] * d.x + a[6] * d.y + a[10] * d.z)
               + centre;
    }
};

// Refines the angle of the rotation so that the point comes onto the plane
// through the target with the normal: a search in steps of a tenth of the
// angle upwards, then downwards, and 24 bisections of the bracket found.
float refineAngle(float angle, const kyV3d& axis, const kyV3d& centre, const kyV3d& normal, const kyV3d& point,
                  const kyV3d& target)
{
    Rotation r;
    r.centre = centre;
    r.set(angle, axis);
    // Signed offset from the target plane at the unrefined angle, measured along the normal. Both
    // searches and the bisection get the same value as their reference.
    const float start = normal.dot(r.apply(point) - target);
    float lower = 1.0f, upper = 1.0f;
    // The downward search runs only when the upward one fails. When neither succeeds the estimated
    // angle is returned unchanged, so the caller gets a usable angle either way.
    if (!rotationAngleByStepSearch(axis, centre, normal, point, target, &lower, &upper, angle, start, true)
        && !rotationAngleByStepSearch(axis, centre, normal, point, target, &lower, &upper, angle, start, false))
        return angle;
    return rotationAngleByBisection(axis, centre, normal, point, target, &lower, &upper, angle, start);
}

} // namespace

// Finds the point of the facing slot part by shifting the node along its normal by the initial
// gap, as it stands at the time of the call. The node's sub-areas are tried in order and the first
// with the slot part next to the pivot layer decides. With the node at z = 10, normal +z and a gap
// of 0.3, sign 1 gives 10.3 and sign -1 gives 9.7.
kyV3d kyNetScene::pointAcrossGap(int node, int pivotPart, int slotPart, float sign) const
{
    if (node < 0 || node >= complexNodes.size() || complexNodes.at(node).partIndex != pivotPart)
        return kyV3d();
    const kyComplexNode& N = complexNodes.at(node);
    auto partOf = [this](int n) { return n >= 0 && n < complexNodes.size() ? complexNodes.at(n).partIndex : -1; };
    for (int a : N.subAreas) {
        if (a < 0 || a >= subAreas.size())
            continue;
        const kySubArea& s = subAreas.at(a);
        const int layers = s.layerCount();
        // Gap j - 1 lies between layers j - 1 and j, gap j between j and j + 1. Only an inner
        // layer has both, so a stack needs three layers.
        if (layers < 3)
            continue;
        int j = -1;
        for (int l = 1; l <= layers - 2 && j < 0; ++l)
            if (partOf(s.nodeAt(l)) == pivotPart)
                j = l;
        if (j < 0)
            continue;
        float g = 0.0f;
        // The lower neighbour is tested first and wins if the slot part lies on both sides. The
        // gap list may be shorter than the layers call for, hence the size tests.
        if (partOf(s.nodeAt(j - 1)) == slotPart && j - 1 < s.gaps.size())
            g = s.gaps.at(j - 1).initialGap;
        else if (partOf(s.nodeAt(j + 1)) == slotPart && j < s.gaps.size())
            g = s.gaps.at(j).initialGap;
        else
            continue;
        return N.position + N.normal * (sign * g);
    }
    return kyV3d();
}

// Builds one rigid motion from the three measured points, a shift followed by two rotations about
// the shifted first point, then applies it to the pivot node of each matching sub-area and splits
// that sub-area's gap anew.
bool kyNetScene::resetGapBy3Points(int method, int pointLines, QString* why)
{
    auto refuse = [why](const QString& text) {
        sessionLog.writeLine(QStringLiteral("Gap reset by three points: ") + text
                             + QStringLiteral("; no gap was changed."));
        if (why)
            *why = text;
        return false;
    };
    // A template without point lines asks for no reset.
    if (method < 1 || (pointLines <= 0 && resetPoints.isEmpty()))
        return false;
    if (resetPoints.size() != 3 || pointLines != 3)
        return refuse(QStringLiteral("%1 reset points (numPoints %2), where three are needed")
                          .arg(resetPoints.size())
                          .arg(pointLines));
    const kyResetPoint* rp = resetPoints.constData();
    const int P = rp[2].pivotPart;
    const int S1 = rp[0].slotPart;
    int S2 = -1;
    // The first slot part that differs from S1: slot parts 4, 4, 7 give S1 = 4 and S2 = 7.
    for (int k = 1; k < 3 && S2 < 0; ++k)
        if (rp[k].slotPart != S1)
            S2 = rp[k].slotPart;
    // Both sides of the pivot part are needed.
    if (S2 < 0)
        return refuse(QStringLiteral("the points name one slot part only"));
    for (int k = 0; k < 3; ++k)
        if (rp[k].node < 0 || rp[k].node >= complexNodes.size())
            return refuse(QStringLiteral("a point has no contact node"));

    kyV3d A[3], B[3], T[3], X[3];
    for (int k = 0; k < 3; ++k) {
        A[k] = pointAcrossGap(rp[k].node, rp[k].pivotPart, S1, 1.0f);
        B[k] = pointAcrossGap(rp[k].node, rp[k].pivotPart, S2, -1.0f);
        // The target is on the side the point was measured against: slot parts 4, 4, 7 give A[0],
        // A[1], B[2].
        T[k] = (k == 0 || rp[k].slotPart == S1) ? A[k] : B[k];
        X[k] = rp[k].position;
    }
    // The shift t brings the first point exactly onto C. Both rotations are centred there, so
    // neither moves it off its target again.
    const kyV3d C = A[0];
    const kyV3d t = A[0] - X[0];
    kyV3d moved[3];
    for (int k = 0; k < 3; ++k)
        moved[k] = X[k] + t;

    // First rotation: the second point onto its target's direction.
    Rotation R1;
    R1.centre = C;
    const kyV3d v = moved[1] - C;
    const kyV3d u = T[1] - C;
    kyV3d a1 = v.cross(u);
    // Parallel directions give a zero cross product, which cannot be normalized; the zero axis is
    // kept and yields no rotation.
    if (a1.squaredLength() > 0.0f)
        a1.normalize();
    float theta1 = v.angleTo(u);
    R1.set(theta1, a1);
    // The angle between v and u only aligns directions. As the two lengths can differ, the point
    // may still be off the target plane, and the refinement closes that distance.
    theta1 = refineAngle(theta1, a1, C, rp[1].normal, moved[1], T[1]);
    R1.set(theta1, a1);

    // Second rotation, about the line from the centre to the second target:
    // the third point towards its target, turned the way that brings it there.
    Rotation R2;
    R2.centre = C;
    kyV3d a2 = T[1] - C;
    if (a2.squaredLength() > 0.0f)
        a2.normalize();
    const kyV3d third = R1.apply(moved[2]);
    // Crossing with the axis drops the part along it, so the angle between w1 and w2 is the turn
    // about a2 alone.
    const kyV3d w1 = (third - C).cross(a2);
    const kyV3d w2 = (T[2] - C).cross(a2);
    float theta2 = w2.angleTo(w1);
    // The triple product supplies the sense of the turn. With a2 = (0, 0, 1), third - C = (1, 0,
    // 0) and T[2] - C = (0, 1, 0), w1 = (0, -1, 0) and w2 = (1, 0, 0); the product is 1 and the
    // angle stays positive.
    if (w1.cross(w2).dot(a2) < 0.0f)
        theta2 = -theta2;
    R2.set(theta2, a2);
    theta2 = refineAngle(theta2, a2, C, rp[2].normal, third, T[2]);
    R2.set(theta2, a2);

    // The order is fixed: C is a position after the shift, and the second angle was measured on
    // the point already turned by R1.
    auto F = [&](const kyV3d& p) { return R2.apply(R1.apply(p + t)); };

    for (int k = 0; k < 3; ++k) {
        const kyComplexNode& N = complexNodes.at(rp[k].node);
        if (N.partIndex != P)
            continue;
        const kyV3d Z = F(N.position);
        // Signed distances along the normal: with A at 10.3, B at 9.7 and the moved node at 10.1
        // they are 0.2 and 0.4. This loop only logs.
        const float gapPrev = N.normal.dot(A[k] - Z);
        const float gapNext = N.normal.dot(Z - B[k]);
        sessionLog.writeLine(QStringLiteral("gapPrev = ") + real(gapPrev) + QStringLiteral(", gapNext = ")
                             + real(gapNext) + QStringLiteral(", gapFull = ") + real(gapPrev + gapNext)
                             + QStringLiteral(", ID = ") + QString::number(rp[k].node) + QStringLiteral("\r\n")
                             + QStringLiteral("pos = [") + vector(N.position) + QStringLiteral("]\r\n"));
    }
    sessionLog.writeLine(QStringLiteral("Pivot part = ") + QString::number(P) + QStringLiteral(", slotPartsInd: ")
                         + QString::number(S1) + QStringLiteral(" .. ") + QString::number(S2)
                         + QStringLiteral("\r\n") + QStringLiteral("Center = [") + vector(C) + QStringLiteral("]\r\n")
                         + QStringLiteral("Gap offset = [") + vector(t) + QStringLiteral("]\r\n")
                         + QStringLiteral("Rotation axis 1 = [") + vector(a1) + QStringLiteral("]\r\n")
                         + QStringLiteral("Rotation axis 2 = [") + vector(a2) + QStringLiteral("]\r\n"));

    auto partOf = [this](int n) { return n >= 0 && n < complexNodes.size() ? complexNodes.at(n).partIndex : -1; };
    auto isSlot = [&](int part) { return part == rp[0].slotPart || part == rp[1].slotPart || part == rp[2].slotPart; };
    int replaced = 0;
    int skipped = 0;
    for (kySubArea& s : subAreas) {
        const int layers = s.layerCount();
        if (layers < 3 || s.gaps.size() < layers - 1)
            continue;
        int pivot = -1;
        for (int j = 1; j <= layers - 2; ++j) {
            if (partOf(s.nodeAt(j)) != P)
                continue;
            if (!isSlot(partOf(s.nodeAt(j - 1))) || !isSlot(partOf(s.nodeAt(j + 1))))
                break;
            pivot = j;
        }
        if (pivot < 0)
            continue;
        const int j = pivot;
        const int nodeIndex = s.nodeAt(j);
        const kyComplexNode& N = complexNodes.at(nodeIndex);
        // Taken before the gaps are overwritten, for the gapDiff value in the log.
        const float old = s.gaps.at(j - 1).initialGap + s.gaps.at(j).initialGap;
        const bool lowerIsS1 = partOf(s.nodeAt(j - 1)) == S1;
        const int id1 = lowerIsS1 ? s.nodeAt(j - 1) : s.nodeAt(j + 1);
        const int id2 = lowerIsS1 ? s.nodeAt(j + 1) : s.nodeAt(j - 1);
        // Must precede the writes below, because pointAcrossGap reads the initial gaps they
        // replace.
        const kyV3d Av = pointAcrossGap(nodeIndex, P, S1, 1.0f);
        const kyV3d Bv = pointAcrossGap(nodeIndex, P, S2, -1.0f);
        const kyV3d Z = F(N.position);
        // The sum g1 + g2 does not depend on Z, so the motion only shifts gap from one side to the
        // other. Values are not clamped: a node moved past a slot surface gets a negative gap.
        const float g1 = N.normal.dot(Av - Z);
        const float g2 = N.normal.dot(Z - Bv);
        // The points across the gap are taken towards S1 along the normal and
        // towards S2 against it: only a stack with S1 below the pivot layer
        // fits that, others keep their gaps.
        if (!lowerIsS1 || partOf(s.nodeAt(j + 1)) != S2) {
            ++skipped;
            continue;
        }
        s.gaps[j - 1].initialGap = g1;
        s.setLayerGap(j - 1, -1.0f);
        s.gaps[j].initialGap = g2;
        s.setLayerGap(j, -1.0f);
        // Counts gaps, two for each sub-area changed.
        replaced += 2;
        sessionLog.writeLine(QStringLiteral("\r\nID = ") + QString::number(nodeIndex) + QStringLiteral("\r\n")
                             + QStringLiteral("id1 = ") + QString::number(id1) + QStringLiteral(", g1 = ") + real(g1)
                             + QStringLiteral("\r\n") + QStringLiteral("id2 = ") + QString::number(id2)
                             + QStringLiteral(", g2 = ") + real(g2) + QStringLiteral("\r\n")
                             + QStringLiteral("gapFull = ") + real(g1 + g2) + QStringLiteral(", gapDiff = ")
                             + real(old - (g1 + g2)) + QStringLiteral("\r\n") + QStringLiteral("pos = [")
                             + vector(N.position) + QStringLiteral("]\r\n"));
    }
    if (skipped > 0)
        sessionLog.writeLine(QStringLiteral("Gap reset by three points: %1 with the slot part %2 above the pivot "
                                            "part %3 %4 gaps.")
                                 .arg(counted(skipped, QStringLiteral("sub-area")), QString::number(S1),
                                      skipped == 1 ? QStringLiteral("keeps") : QStringLiteral("keep"),
                                      skipped == 1 ? QStringLiteral("its") : QStringLiteral("their")));
    sessionLog.writeLine(QStringLiteral("Number of Replace Nodes = ") + QString::number(replaced));
    setCalcOutdated(true);
    if (replaced == 0)
        return refuse(QStringLiteral("no sub-area holds the pivot part between its slot parts %1 (below) and %2")
                          .arg(S1)
                          .arg(S2));
    return true;
}
