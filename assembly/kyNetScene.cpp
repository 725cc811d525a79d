/*
 * Sets up and tears down the scene of one project and answers questions about its part table. That
 * table, `partRecords`, mixes parts, assemblies and sub-areas, told apart by `kind`, and its
 * records refer to each other by their index in it. The neighbour queries go from a part through
 * `groups` to the group records and back down through `members`, skipping group indices outside
 * the table. The queries change nothing, while the destructor deletes what the scene owns before
 * the base classes are destroyed.
 */
#include "kyNetScene.h"

#include "kyHoleTerm.h"
#include "kyStage.h"

#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyPartRecord.h"
#include "calculation/kyProblemSet.h"
#include "common/kyMainServices.h"
#include "common/kyPendingWrites.h"
#include "common/kyStlMesh.h"
#include "gaps/kyCfemModel.h"
#include "gaps/kyStencil.h"

#include <QFileInfo>

#include <algorithm>

kyNetScene::kyNetScene(kyGlWidget* view)
    : kyGlScene(view), kyContactModel(this)
{
    setObjectName("kyNetScene");
    gapScale = defaultGapScale();
    mainServices().setCalcState(1);
}

kyNetScene::~kyNetScene()
{
    // The project closes: writes from now on are noted in no project's
    // record folder.
    if (!projectFilePath.isEmpty()
        && kyPendingWrites::home() == kyPendingWrites::rootFor(QFileInfo(projectFilePath).absoluteFilePath()))
        kyPendingWrites::setHome(QString());
    // The base scene holds the holes and stages but leaves them to us.
    qDeleteAll(stages);
    // The lists are emptied after their objects are deleted, so that the base classes, destroyed
    // later, find no dangling pointers.
    stages.clear();
    qDeleteAll(holes);
    holes.clear();
    delete cfemModel;
    cfemModel = nullptr;
    qDeleteAll(stencils);
    stencils.clear();
    stencilFlags.clear();
    clearCoordinateGrid();
    clearTestViewLines();
    // The contact model's part (part records, nodes, sub-areas, nets,
    // problems) goes with its base class.
}

void kyNetScene::setStencilShown(int i, bool shown)
{
    if (i >= 0 && i < stencilFlags.size())
        stencilFlags[i] = shown;
}

// The scene takes ownership. No shown flag is added here: until addStencilFlag() is called for it,
// setStencilShown() ignores the new stencil's index.
void kyNetScene::addStencil(kyStencil* stencil)
{
    stencils.append(stencil);
}

kyPartRecord* kyNetScene::partByName(const QString& name) const
{
    const int i = partIndexByName(name);
    return i < 0 ? nullptr : partRecords.at(i);
}

namespace {
void appendOnce(QVector<int>& list, int value)
{
    if (!list.contains(value))
        list.append(value);
}
} // namespace

// Lists the parts that share a group with this one, each once, in the order met. With group
// members 4, 7, 2, 9, part 7 gets 4, 2, 9.
QVector<int> kyNetScene::neighbourParts(int part) const
{
    QVector<int> result;
    if (part < 0 || part >= partRecords.size())
        return result;
    for (int group : partRecords.at(part)->groups) {
        if (group < 0 || group >= partRecords.size())
            continue;
        for (int member : partRecords.at(group)->members)
            if (member != part)
                appendOnce(result, member);
    }
    return result;
}

// Takes only the direct neighbours in each group's member order, so that order matters here. With
// members 4, 7, 2, 9, part 7 gets 4 and 2, returned sorted as 2, 4.
QVector<int> kyNetScene::adjacentParts(int part) const
{
    QVector<int> result;
    if (part < 0 || part >= partRecords.size())
        return result;
    for (int group : partRecords.at(part)->groups) {
        if (group < 0 || group >= partRecords.size())
            continue;
        const QVector<int>& members = partRecords.at(group)->members;
        const int k = members.indexOf(part);
        if (k < 0)
            continue;
        if (k > 0)
            appendOnce(result, members.at(k - 1));
        if (k + 1 < members.size())
            appendOnce(result, members.at(k + 1));
    }
    std::sort(result.begin(), result.end());
    return result;
}

// Only groups holding both parts count: members 4, 7, 2, 9 give 4 and 9 for parts 7 and 2. Without
// a common group the result is empty.
QVector<int> kyNetScene::otherPartsInCommonGroup(int part, int other) const
{
    QVector<int> result;
    if (part < 0 || part >= partRecords.size())
        return result;
    for (int group : partRecords.at(part)->groups) {
        if (group < 0 || group >= partRecords.size())
            continue;
        const QVector<int>& members = partRecords.at(group)->members;
        if (!members.contains(other))
            continue;
        for (int member : members)
            if (member != part && member != other)
                appendOnce(result, member);
    }
    return result;
}

int kyNetScene::subAreaRecordCount() const
{
    int count = 0;
    for (const kyPartRecord* r : partRecords)
        if (r->kind == kyPartRecord::SUBAREA)
            ++count;
    return count;
}

// Returns the number of the record, not its table index. Numbers are tried upwards from 0, so the
// lowest match wins wherever it stands in the table. The record may hold further parts besides
// those asked for, and an empty list matches the first record found.
int kyNetScene::subAreaRecordWithParts(const QVector<int>& parts) const
{
    const int count = subAreaRecordCount();
    for (int n = 0; n < count; ++n) {
        for (const kyPartRecord* r : partRecords) {
            if (r->kind != kyPartRecord::SUBAREA || r->number != n)
                continue;
            bool all = true;
            for (int p : parts)
                if (!r->members.contains(p)) {
                    all = false;
                    break;
                }
            if (all)
                return n;
            // Only the first record with this number is examined; the search goes on with the next
            // number.
            break;
        }
    }
    return -1;
}

// Each part that is not fixed counts as one body, and an assembly joins its members into one. Four
// free parts with an assembly of three of them give 4 + (1 - 3) = 2.
int kyNetScene::countFreeBodies() const
{
    int bodies = 0;
    for (int i = 0; i < partRecords.size(); ++i) {
        const kyPartRecord* r = partRecords.at(i);
        if (r->kind == kyPartRecord::PART && !fixedParts.contains(i))
            ++bodies;
        else if (r->kind == kyPartRecord::ASSEMBLY)
            bodies += 1 - r->members.size();
    }
    return bodies;
}

kyCalcNet* kyNetScene::netByIndex(int k) const
{
    return netSet ? netSet->netByIndex(k) : nullptr;
}

