/*
 * Places a clamp or probe at a contact node as an undoable change to the stage. The constructor
 * prepares the term; redo fills in its geometry from the scene, has the scene add it and notes its
 * stage position, and undo removes the term at that position. The position is -1 unless the last
 * redo added something, which is how undo knows whether to act.
 */
#include "kyCommandAddClampProbe.h"

#include "kyCommandArguments.h"

#include "assembly/kyNetScene.h"
#include "assembly/kyTermFunctions.h"
#include "assembly/kyThroughConnectionTerm.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "scripting/kyArgumentTexts.h"

// Any kind other than a probe makes a clamp.
kyCommandAddClampProbe::kyCommandAddClampProbe(int kind, int netIndex, int nodeIndex, const kyV3d& normal)
    : kyUndoCommand(QStringLiteral("Add clamp/probe"))
    , m_term(createTerm(kind == kyTERM_PROBE ? kyTERM_PROBE : kyTERM_CLAMP))
    , m_net(netIndex)
    , m_node(nodeIndex)
{
    m_term->name = kind == kyTERM_PROBE ? QStringLiteral("ProbeNew") : QStringLiteral("ClampNew");
    m_term->normal = normal;
}

kyCommandAddClampProbe::~kyCommandAddClampProbe() = default;

void kyCommandAddClampProbe::redo()
{
    // Reset first, so that each early return below leaves nothing for undo to remove.
    m_stageIndex = -1;
    kyNetScene* s = scene();
    if (!s || m_node < 0 || m_node >= s->complexNodes.size())
        return;
    // A place that already holds a term of this kind gets no second one.
    for (int i = 0; i < s->stageTermCount(); ++i) {
        const kyThroughConnectionTerm* t = s->stageTermAt(i);
        if (t->type == m_term->type && t->netLocations.contains(m_node))
            return;
    }
    const kyComplexNode& node = s->complexNodes.at(m_node);
    kyThroughConnectionTerm& t = *m_term;
    // The scene's normal replaces the one given to the constructor. The lists are emptied because
    // the same term is filled again on every redo.
    t.normal = node.normal;
    t.partIndices.clear();
    t.startPositions.clear();
    t.endPositions.clear();
    for (int a : node.subAreas) {
        if (a < 0 || a >= s->subAreas.size())
            continue;
        const kySubArea& sub = s->subAreas.at(a);
        // Only layers of the chosen net count, even when the node also lies in sub-areas of
        // others.
        if (!sub.net || sub.net->index() != m_net)
            continue;
        for (int layer = 0; layer < sub.nodes.size() && layer < sub.parts.size(); ++layer) {
            const int n = sub.nodes.at(layer);
            if (n < 0 || n >= s->complexNodes.size())
                continue;
            // Start and end coincide at the layer's node, and the three lists grow together, one
            // entry per layer.
            t.startPositions.append(s->complexNodes.at(n).position);
            t.endPositions.append(s->complexNodes.at(n).position);
            t.partIndices.append(sub.parts.at(layer));
        }
    }
    // One entry more than there are nets. With two nets, net 1 and node 40, the list becomes {-1,
    // 40, -1}.
    const int nets = (s->getCalcNetSet() ? s->getCalcNetSet()->netCount() : 0) + 1;
    t.netLocations = QVector<int>(nets, -1);
    if (m_net >= 0 && m_net < nets)
        t.netLocations[m_net] = m_node;
    if (!s->addTermCopy(&t))
        return;
    // The new term is taken to be the last of the stage.
    m_stageIndex = s->stageTermCount() - 1;
    rebuildTrees(StageTree | FastenerTree | ProbeTree);
    const QString& sep = argumentSeparator;
    log(QStringLiteral("AddClampProbe(") + quotedFixtureTypeName(t.type) + sep + QString::number(m_stageIndex) + sep
        + formatVector3(sep, t.normal, QStringLiteral("Normal"), true) + sep
        + formatPointsArgument(sep, t.startPositions, QStringLiteral("Points"), true) + sep
        + formatIndexList(sep, t.partIndices, QStringLiteral("Indices"), true) + sep
        + formatIndexList(sep, t.netLocations, QStringLiteral("NetLocations"), true) + QStringLiteral(");"));
    markOutdated(s);
    repaint();
}

void kyCommandAddClampProbe::undo()
{
    kyNetScene* s = scene();
    // A redo that added nothing wrote nothing: nothing to take back.
    if (!s || m_stageIndex < 0)
        return;
    s->removeStageTermAt(m_stageIndex);
    rebuildTrees(StageTree | FastenerTree | ProbeTree);
    log(QStringLiteral("DeleteClampProbe(") + QString::number(m_stageIndex) + QStringLiteral(");"));
    markOutdated(s);
    repaint();
    m_stageIndex = -1;
}
