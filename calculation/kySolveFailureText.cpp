/*
 * Turns the recorded outcome of a solve into a message and, where a row or an unknown is recorded,
 * adds the nodes it belongs to. The words come from kySolveFailure; the nodes are looked up
 * through the net's primal problem, whose unknowns getDofNodes() maps to nodes. A lookup that
 * fails leaves the message without its location.
 */
#include "kySolveFailureText.h"

#include "kyCalcNet.h"
#include "kyCalcNetSet.h"
#include "kyComplexNode.h"
#include "kyContactModel.h"
#include "kyProblemSet.h"

#include "solver/kySolveFailure.h"

#include <QStringList>

QString kySolveFailureText(const kyContactModel& model, int netIndex, const kyQuadraticProblem& Q,
                           const kyPairList* primalRows)
{
    QString text = kySolveFailure::words(Q);
    if (text.isEmpty())
        return text;
    const bool d = model.solveSettings.solve3d;
    const kyQuadraticProblem* P = model.problemSet ? model.problemSet->findProblem(netIndex, 0, d, 0) : nullptr;
    const kyCalcNet* net = model.netSet ? model.netSet->netByIndex(netIndex) : nullptr;
    if (!P || !net)
        return text;
    const kySolveFailure failure = kySolveFailure::of(Q);
    const kyPairList& rows = primalRows ? *primalRows : P->pairs;
    const QVector<int> L = net->getDofNodes(d);
    // "node 100081 of part 1" for an unknown of the primal problem.
    auto node = [&](int u) -> QString {
        if (u < 0 || u >= L.size() || L.at(u) < 0 || L.at(u) >= model.complexNodes.size())
            return QString();
        const kyComplexNode& c = model.complexNodes.at(L.at(u));
        return QStringLiteral("node %1 of part %2").arg(c.nodeId).arg(c.partIndex);
    };
    // Rows lie in the order contact, tangential, target. With 80 contact rows and 10 extra rows in
    // 3-D, row 79 is a contact row, row 85 tangential and row 90 a target row; in 2-D the
    // tangential range is empty, so row 80 is already a target row.
    const int base = P->cnum, tangential = base + (d ? P->extraCount : 0);
    // A row outside the list falls through to the unknown, if one is recorded.
    if (failure.row >= 0 && failure.row < int(rows.size())) {
        const kyConstraintPair& pr = rows[size_t(failure.row)];
        QStringList sides;
        for (int u : {pr.first, pr.second}) {
            const QString n = node(u);
            if (!n.isEmpty())
                sides.append(n);
        }
        const QString kind = failure.row < base ? QStringLiteral("contact row")
                             : failure.row < tangential ? QStringLiteral("tangential row")
                                                       : QStringLiteral("target row");
        if (!sides.isEmpty())
            text += QStringLiteral(" (row %1 is the %2 of %3)").arg(failure.row).arg(kind, sides.join(QStringLiteral(" and ")));
    } else if (failure.unknown >= 0) {
        const QString n = node(failure.unknown);
        if (!n.isEmpty())
            text += QStringLiteral(" (unknown %1 is %2)").arg(failure.unknown).arg(n);
    }
    return text;
}

