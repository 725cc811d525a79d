// The rigid-body move of the free part that closes its supports, expressed as
// a change of the right-hand side of its constraints, and its trace file.

#include "kyQuadraticProblemFreePart.h"

#include "common/kySessionLog.h"
#include "common/kyTextFiles.h"

#include <cmath>

namespace {

struct Vec {
    double x, y, z;
};

Vec vec(const kyV3d& v)
{
    return {double(v.x), double(v.y), double(v.z)};
}
Vec operator-(const Vec& a, const Vec& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
double dot(const Vec& a, const Vec& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec cross(const Vec& a, const Vec& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

QString real(double v)
{
    return QString::number(v, 'g', 6);
}

} // namespace

void kyQuadraticProblemFreePart::appendTrace(const QString& text)
{
    if (traceFailed || moveTraceFile.isEmpty())
        return;
    QString error;
    if (!writeTextToFile(text, moveTraceFile, false, &error)) {
        // Reported once per solve; the move goes on without its trace.
        traceFailed = true;
        sessionLog.writeLine(QStringLiteral("The trace of the free part's move could not be written: ") + error);
    }
}

void kyQuadraticProblemFreePart::moveAsRigidBody(const std::vector<int>& supports)
{
    // The whole trace of one call is gathered and appended at once.
    QString trace = QStringLiteral("\t  moveInd : \t");
    for (int s : supports)
        trace += QStringLiteral(" ") + QString::number(s) + QStringLiteral(" ; ");
    trace += QStringLiteral("\r\n");
    if (!m_scene || !m_scene->open) {
        appendTrace(trace);
        return;
    }
    const int m = cnum;
    shiftedGaps.assign(gaps.begin(), gaps.begin() + m);
    // The same change at every variable of the free part that the move
    // carries, also at those no constraint reads (their share of the move
    // goes into the expanded solution).
    variableMove.assign(size_t(std::max(size, 0)), 0.0);
    // Opposite points of the trace, in single precision as the node data.
    std::vector<kyV3d> Q(static_cast<size_t>(m));
    for (int i = 0; i < m; ++i) {
        const int F = freeSide(i);
        if (F == -1)
            continue;
        const kyFreePartSceneData::Node& nd = nodeOfVariable(F);
        Q[size_t(i)] = nd.position + nd.normal * float(gaps[size_t(i)]);
        const float c = nd.normal.dot(Q[size_t(i)] - nd.position);
        trace += QStringLiteral(" i = ") + QString::number(i) + QStringLiteral("  ") + QStringLiteral(" baseNodeInd = ")
                 + QString::number(F) + QStringLiteral("\t; ") + QStringLiteral(" gridID = ")
                 + QString::number(nd.nodeId) + QStringLiteral(";");
        trace += QStringLiteral("   gap=") + real(gaps[size_t(i)]) + QStringLiteral("  ") + real(c)
                 + QStringLiteral("\r\n");
    }
    auto moves = [this](int j, const kyMotionGroup& group) {
        const int F = freeSide(j);
        return F != -1 && blockOf(F) == freeBlock && group.contains(nodeOfVariable(F).subAreaId);
    };
    auto carried = [this](int v, const kyMotionGroup& group) {
        return blockOf(v) == freeBlock && group.contains(nodeOfVariable(v).subAreaId);
    };
    for (size_t k = 0; k < supports.size(); ++k) {
        const int s = supports[k];
        const double u = shiftedGaps[size_t(s)];
        // The move that closes support s, as the free nodes' displacement:
        // each row's right-hand side changes by that move with the row's
        // own side sign.
        const double sign = sideSign(s);
        trace += QStringLiteral(" ____MOVE___ ind = ") + QString::number(s) + QStringLiteral("\t; ")
                 + QStringLiteral("  gap = ") + real(double(float(u))) + QStringLiteral(";");
        // A gap at most moveLimit in size gets no shift records in the
        // trace, but it is closed all the same: a support left open by it
        // would hold the part that far off its place.
        const bool traced = std::fabs(u) > moveLimit;
        if (u == 0.0)
            continue;
        const size_t groupIndex = k / 3;
        if (groupIndex >= freeGroups.size())
            continue;
        const kyMotionGroup& group = freeGroups[groupIndex];
        const int place = int(k % 3);
        if (place == 0) {
            // Translation along the support's normal.
            const kyFreePartSceneData::Node& S = nodeOfVariable(freeSide(s));
            if (traced)
                trace += QStringLiteral("  +++SHIFT___ cIdx = ") + QString::number(freeSide(s)) + QStringLiteral("\t; ")
                         + QStringLiteral(" gridID = ") + QString::number(S.nodeId) + QStringLiteral(";")
                         + QStringLiteral("\r\n");
            for (int j = 0; j < m; ++j) {
                if (!moves(j, group))
                    continue;
                const kyFreePartSceneData::Node& J = nodeOfVariable(freeSide(j));
                const double beta = sideSign(j) * sign * (u * dot(vec(S.normal), vec(J.normal)));
                shiftedGaps[size_t(j)] -= beta;
                const float E = (Q[size_t(j)] - (J.position + J.normal * float(beta))).dot(J.normal);
                Q[size_t(j)] = J.position + J.normal * E;
                if (!traced)
                    continue;
                trace += QStringLiteral("   j=") + QString::number(j) + QStringLiteral(" nodeInd = ")
                         + QString::number(freeSide(j)) + QStringLiteral("\t; ") + QStringLiteral(" gridID = ")
                         + QString::number(J.nodeId) + QStringLiteral(";  ");
                trace += QStringLiteral("   gap=") + real(double(float(shiftedGaps[size_t(j)])))
                         + QStringLiteral("  ") + real(E) + QStringLiteral("\r\n");
            }
            for (int v = 0; v < size; ++v)
                if (carried(v, group))
                    variableMove[size_t(v)] -= sign * u * dot(vec(S.normal), vec(nodeOfVariable(v).normal));
        } else {
            // A rotation that closes the support: about the axis through the
            // first support across the line to the second (place 1), or about
            // the line through the first two supports (place 2). Each node
            // moves by w x (P - O) and its gap by that move along its own
            // normal; the angle is the one that moves this support by u.
            const Vec O = vec(nodeOfVariable(freeSide(supports[k - place])).position);
            Vec axis;
            if (place == 1) {
                const kyFreePartSceneData::Node& A = nodeOfVariable(freeSide(supports[k - 1]));
                axis = cross(O - vec(nodeOfVariable(freeSide(s)).position), vec(A.normal));
            } else {
                axis = O - vec(nodeOfVariable(freeSide(supports[k - 1])).position);
            }
            const kyFreePartSceneData::Node& T = nodeOfVariable(freeSide(s));
            const double reach = dot(vec(T.normal), cross(axis, vec(T.position) - O));
            const double omega = u / reach;
            if (!std::isfinite(omega))
                continue; // supports on one line: no rotation closes this one
            for (int j = 0; j < m; ++j) {
                if (!moves(j, group))
                    continue;
                const kyFreePartSceneData::Node& J = nodeOfVariable(freeSide(j));
                shiftedGaps[size_t(j)] -= sideSign(j) * sign * omega * dot(vec(J.normal), cross(axis, vec(J.position) - O));
            }
            for (int v = 0; v < size; ++v)
                if (carried(v, group)) {
                    const kyFreePartSceneData::Node& V = nodeOfVariable(v);
                    variableMove[size_t(v)] -= sign * omega * dot(vec(V.normal), cross(axis, vec(V.position) - O));
                }
        }
    }
    appendTrace(trace);
}
