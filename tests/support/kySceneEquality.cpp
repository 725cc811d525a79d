/*
 * Walks two scenes side by side and stops at the first difference, which it names together with
 * the index where there is one. For each list the sizes are compared before the elements, so the
 * loops can index the second scene by the first one's range. Objects held by pointer are compared
 * by content, files by name without folder, and numbers exactly, with no tolerance. Lists are
 * compared in order, so the same items in another order count as a difference. A field added to
 * the scene is not covered until it is compared here.
 */
#include "kySceneEquality.h"

#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "calculation/kyPartRecord.h"
#include "assembly/kyStage.h"
#include "assembly/kyThroughConnectionTerm.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "view3d/kyMonitorPointBase.h"
#include "gaps/kyStencil.h"

#include <QFileInfo>

#include <algorithm>

namespace kytest {

namespace {

QString fileName(const QString& path)
{
    // Works on the text alone and does not need the file to exist: /a/net.txt and /b/net.txt both
    // give net.txt.
    return QFileInfo(path).fileName();
}

QStringList fileNames(const QStringList& paths)
{
    // Order and length are kept, so a missing or swapped file still shows as a difference.
    QStringList out;
    for (const QString& p : paths)
        out.append(fileName(p));
    return out;
}

bool sameV3d(const kyV3d& a, const kyV3d& b)
{
    // Exact comparison: a value that changes in its last bit on the way through a file is a
    // difference, and a NaN is unequal even to itself.
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

bool sameStencil(const kyStencil& a, const kyStencil& b)
{
    // The two counts are settled here, before the loops read b with indices counted from a.
    if (a.part1 != b.part1 || a.part2 != b.part2 || a.pointCount() != b.pointCount()
        || a.masterIndices != b.masterIndices || a.slaveIndices != b.slaveIndices
        || a.quadrangleCount() != b.quadrangleCount())
        return false;
    for (int i = 0; i < a.pointCount(); ++i) {
        const kyStgPoint p = a.pointAt(i), q = b.pointAt(i);
        if (p.id != q.id || p.x != q.x || p.y != q.y || p.z != q.z || p.name != q.name || p.value != q.value)
            return false;
    }
    for (int i = 0; i < a.quadrangleCount(); ++i) {
        const kyStgQuadrangle p = a.quadrangle(i), q = b.quadrangle(i);
        // The corners are a plain array of four, which != would compare by address, hence
        // std::equal over the elements.
        if (p.number != q.number || p.knownCorners != q.knownCorners
            || !std::equal(p.corners, p.corners + 4, q.corners))
            return false;
    }
    return true;
}

bool sameTerms(const QVector<kyThroughConnectionTerm*>& a, const QVector<kyThroughConnectionTerm*>& b)
{
    // Equal sizes come first, since the loop reads b at a's indices. The entries are dereferenced
    // and must not be null.
    if (a.size() != b.size())
        return false;
    // The name is checked beside the terms' own operator==, so a renamed term is a difference
    // whatever that operator covers.
    for (int i = 0; i < a.size(); ++i)
        if (!(*a.at(i) == *b.at(i)) || a.at(i)->name != b.at(i)->name)
            return false;
    return true;
}

} // namespace

::testing::AssertionResult scenesEqual(const kyNetScene& a, const kyNetScene& b)
{
    // An index of -1 means the difference concerns a whole list or setting and is left out of the
    // text; with one, the text reads like "scenes differ in hole at 3".
    auto differ = [](const char* what, int index = -1) {
        auto r = ::testing::AssertionFailure() << "scenes differ in " << what;
        if (index >= 0)
            r << " at " << index;
        return r;
    };
    const kyProjectDescription& pa = a.project;
    const kyProjectDescription& pb = b.project;
    if (pa.partCount != pb.partCount)
        return differ("part count");
    // The shared part count bounds the loop, so both projects need that many names and files.
    for (int i = 0; i < pa.partCount; ++i)
        if (pa.partNames[i] != pb.partNames[i] || fileName(pa.partFiles[i]) != fileName(pb.partFiles[i]))
            return differ("part", i);
    if (a.partRecords.size() != b.partRecords.size())
        return differ("part-record count");
    // Records are compared field by field through their accessors and members, as the lists hold
    // pointers that differ between two scenes.
    for (int i = 0; i < a.partRecords.size(); ++i) {
        const kyPartRecord* x = a.partRecords.at(i);
        const kyPartRecord* y = b.partRecords.at(i);
        if (x->name() != y->name() || x->kind != y->kind || x->members != y->members || x->groups != y->groups
            || x->number != y->number || x->lineGeometry != y->lineGeometry || x->motionWord() != y->motionWord())
            return differ("part record", i);
    }
    if (a.fixedParts != b.fixedParts || a.freePartIndex != b.freePartIndex)
        return differ("fixed or free parts");
    if (pa.absoluteDisplacements != pb.absoluteDisplacements || pa.netCount != pb.netCount
        || pa.assemblyCount != pb.assemblyCount || pa.subAreaCount != pb.subAreaCount)
        return differ("project counts or displacement mode");
    // The lists are reduced to bare names before they are compared; the matrix counts beside them
    // are compared as they are.
    if (fileNames(pa.netStructureFiles) != fileNames(pb.netStructureFiles)
        || fileNames(pa.rigidityMatrixFiles) != fileNames(pb.rigidityMatrixFiles)
        || fileNames(pa.rigidityMatrix3dFiles) != fileNames(pb.rigidityMatrix3dFiles)
        || fileNames(pa.relativeMatrixFiles) != fileNames(pb.relativeMatrixFiles)
        || fileNames(pa.netFlexFiles) != fileNames(pb.netFlexFiles)
        || fileNames(pa.monitorMatrixFiles) != fileNames(pb.monitorMatrixFiles)
        || fileNames(pa.gravityMatrixFiles) != fileNames(pb.gravityMatrixFiles)
        || pa.monitorMatrixCounts != pb.monitorMatrixCounts || pa.gravityMatrixCounts != pb.gravityMatrixCounts
        || a.netPlainMatrixCounts != b.netPlainMatrixCounts)
        return differ("matrix files");
    if (fileName(pa.coordinateGridFile) != fileName(pb.coordinateGridFile)
        || fileName(pa.initGapStencilFile) != fileName(pb.initGapStencilFile)
        || fileName(pa.fictitiousFixationsFile) != fileName(pb.fictitiousFixationsFile))
        return differ("input file names");
    if (!sameV3d(a.quadTolerance, b.quadTolerance) || a.solveSettings.stiffness != b.solveSettings.stiffness
        || a.firstBulkDataId != b.firstBulkDataId)
        return differ("settings");

    // The default net counts as one more, so three nets and a default give 4. A scene without a
    // net set gives 0, the same as an empty set without a default net.
    const int netsA = a.getCalcNetSet() ? a.getCalcNetSet()->netCount() + (a.getCalcNetSet()->defaultNet() ? 1 : 0) : 0;
    const int netsB = b.getCalcNetSet() ? b.getCalcNetSet()->netCount() + (b.getCalcNetSet()->defaultNet() ? 1 : 0) : 0;
    if (netsA != netsB)
        return differ("net count");
    if (a.complexNodes.size() != b.complexNodes.size())
        return differ("contact-node count");
    // The sizes are equal by now, so i is valid in both lists. Position and normal have to match
    // exactly.
    for (int i = 0; i < a.complexNodes.size(); ++i) {
        const kyComplexNode& x = a.complexNodes.at(i);
        const kyComplexNode& y = b.complexNodes.at(i);
        if (x.nodeId != y.nodeId || x.partIndex != y.partIndex || x.subAreaId != y.subAreaId
            || !sameV3d(x.position, y.position) || !sameV3d(x.normal, y.normal) || x.subAreas != y.subAreas)
            return differ("contact node", i);
    }
    if (a.subAreas.size() != b.subAreas.size())
        return differ("sub-area count");
    for (int i = 0; i < a.subAreas.size(); ++i) {
        const kySubArea& x = a.subAreas.at(i);
        const kySubArea& y = b.subAreas.at(i);
        // The two scenes hold separate net objects, so the nets are matched by their index, with
        // -1 standing for a sub-area without one. The number of gaps is checked here for the loop
        // below.
        if (x.id != y.id || x.nodes != y.nodes || x.parts != y.parts || x.gaps.size() != y.gaps.size()
            || (x.net ? x.net->index() : -1) != (y.net ? y.net->index() : -1))
            return differ("sub-area", i);
        // The index reported is that of the sub-area, not of the gap within it.
        for (int g = 0; g < x.gaps.size(); ++g)
            if (x.gaps.at(g).node1 != y.gaps.at(g).node1 || x.gaps.at(g).node2 != y.gaps.at(g).node2
                || x.gaps.at(g).initialGap != y.gaps.at(g).initialGap)
                return differ("initial gap of sub-area", i);
    }

    if (a.holes.size() != b.holes.size())
        return differ("hole count");
    // Sub-area and list index are compared beside the holes' operator==, so a hole that moved in
    // the list or changed its sub-area is found even if that operator passes over it.
    for (int i = 0; i < a.holes.size(); ++i)
        if (!(*a.holes.at(i) == *b.holes.at(i)) || a.holes.at(i)->subAreaIndex != b.holes.at(i)->subAreaIndex
            || a.holes.at(i)->index != b.holes.at(i)->index)
            return differ("hole", i);
    if (a.stages.size() != b.stages.size() || a.currentStage != b.currentStage)
        return differ("stages");
    // Only the stage's index is reported; a difference in one of its terms has to be looked for
    // within that stage.
    for (int i = 0; i < a.stages.size(); ++i)
        if (a.stages.at(i)->name != b.stages.at(i)->name || !sameTerms(a.stages.at(i)->terms(), b.stages.at(i)->terms()))
            return differ("stage", i);
    if (a.diameterGroups.size() != b.diameterGroups.size())
        return differ("diameter-group count");
    // Hole indices are compared in their stored order, so a group with the same holes listed
    // differently is not equal.
    for (int i = 0; i < a.diameterGroups.size(); ++i) {
        const kyDiameterGroup& x = a.diameterGroups.at(i);
        const kyDiameterGroup& y = b.diameterGroups.at(i);
        if (x.diameter != y.diameter || x.defaultFastenerName != y.defaultFastenerName || x.holeIndices != y.holeIndices)
            return differ("diameter group", i);
    }
    // Prototypes are matched by position, which matters because commands may refer to one by its
    // index in the library.
    if (!sameTerms(a.fixtureLibrary.prototypes, b.fixtureLibrary.prototypes))
        return differ("fixture library");
    if (a.monitorPoints.count() != b.monitorPoints.count())
        return differ("monitor points");
    for (int i = 0; i < a.monitorPoints.count(); ++i) {
        // The cast is unchecked and relies on the entries of the list being kyMonitorPointBase
        // objects.
        const auto* x = static_cast<const kyMonitorPointBase*>(a.monitorPoints.at(i));
        const auto* y = static_cast<const kyMonitorPointBase*>(b.monitorPoints.at(i));
        if (x->type != y->type || x->name != y->name || x->part != y->part || x->id != y->id
            || x->flag != y->flag || x->netNodeCount != y->netNodeCount
            || !(x->position.x == y->position.x && x->position.y == y->position.y
                 && x->position.z == y->position.z)
            || x->coefficients != y->coefficients || x->values != y->values)
            return differ("monitor point", i);
    }
    // The flags are compared as a whole and share the message of the count.
    if (a.stencils.size() != b.stencils.size() || a.stencilFlags != b.stencilFlags)
        return differ("stencil count");
    // Stencils are held by pointer, so their contents are compared, point by point and quadrangle
    // by quadrangle.
    for (int i = 0; i < a.stencils.size(); ++i)
        if (!sameStencil(*a.stencils.at(i), *b.stencils.at(i)))
            return differ("stencil", i);
    return ::testing::AssertionSuccess();
}

} // namespace kytest
