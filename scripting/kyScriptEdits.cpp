/*
 * Changes the holes of a scene and the terms of its current stage in place, and takes such changes
 * back from copies or flags kept earlier. Terms are addressed by position, in scene.holes for
 * holes and in the current stage for the rest. A change of kind replaces the term object, so
 * pointers taken before it must not be used afterwards. Edits that copy values settle the forces
 * next, and edits that may leave a hole with an outdated fixture end with relinkHolesToStage.
 * restoreStageTerm and restoreHole leave that relink to their caller.
 */
#include "kyScriptEdits.h"

#include "kyArgumentTexts.h"

#include "assembly/kyClampTerm.h"
#include "assembly/kyDrillTerm.h"
#include "assembly/kyFixtureTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "assembly/kyStage.h"
#include "assembly/kyTermFunctions.h"
#include "common/kyMainServices.h"

#include <algorithm>
#include <memory>

namespace kyScriptEdits {

namespace {

// One flag per target: whether the index list holds its position.
QVector<bool> listedMask(int targetCount, const QVector<int>& indices)
{
    // Duplicates collapse and positions out of range drop out: {2, 2, 9} over 4 targets marks
    // position 2 alone. Walking the mask gives target order, whatever the order of the list.
    QVector<bool> listed(targetCount, false);
    for (int i : indices)
        if (i >= 0 && i < targetCount)
            listed[i] = true;
    return listed;
}

bool isHoleFixtureKind(int kind)
{
    return kind == kyTERM_RIVET || kind == kyTERM_FASTENER || kind == kyTERM_DRILL;
}

// A hole changes its size with its diameter group and its display. A hole
// that stays in its group is not taken out: the last hole of a group would
// take the group, and its default fastener, with it.
void resizeHole(kyNetScene& scene, kyHoleTerm* hole, float size)
{
    // The old size is needed after hole->size is overwritten, for the group test and for the
    // display scale.
    const float old = hole->size;
    // Two sizes that both lack a group give equal indices below zero. The second test keeps that
    // from counting as the same group, so the hole is still added to one.
    const bool sameGroup = scene.diameterGroupIndex(old) == scene.diameterGroupIndex(size)
                           && scene.diameterGroupIndex(old) >= 0;
    if (!sameGroup)
        scene.removeHoleFromDiameterGroup(hole);
    hole->size = size;
    // The display is scaled by the ratio, so going from 4 to 6 scales by 1.5. An old size of zero
    // has no ratio and is skipped.
    if (old > 0.0f && size != old)
        hole->updateDisplayGeometry(size / old);
    if (!sameGroup)
        scene.addHoleToDiameterGroup(hole);
}

// A term that took values: its force settled as the records keep it (a
// rivet's or fastener's forceN from its vector, a drill's from its per-part
// forces). A drill made from a rivet or fastener without per-part forces of
// its own takes the force on its first part, as an install gives it.
void settleForces(kyThroughConnectionTerm* t, bool madeDrill = false)
{
    // The drill test comes first because a drill can also be seen as a kyFixtureTerm and would
    // otherwise take the fixture branch.
    if (auto* drill = dynamic_cast<kyDrillTerm*>(t)) {
        if (madeDrill)
            drill->takeForceOnFirstPart();
        else
            drill->settleForces();
    } else if (auto* f = dynamic_cast<kyFixtureTerm*>(t)) {
        f->settleForces();
    }
}

} // namespace

void assignTerm(kyThroughConnectionTerm& target, const kyThroughConnectionTerm& source)
{
    copyEveryValue(target, source);
}

kyThroughConnectionTerm* keptCopy(const kyThroughConnectionTerm& term)
{
    kyThroughConnectionTerm* copy = exactCopy(term);
    if (!copy)
        return nullptr;
    // The copy may outlive the fixture that the hole holds now, since a change of kind deletes the
    // old term. Without the link it cannot point at a deleted one.
    if (auto* hole = dynamic_cast<kyHoleTerm*>(copy))
        hole->installedFixture = nullptr;
    return copy;
}

QList<kyThroughConnectionTerm*> keptStageTerms(const kyNetScene& scene)
{
    // Empty entries and terms that could not be copied are left out, so the list holds no null but
    // may be shorter than the stage. Nothing here deletes the copies.
    QList<kyThroughConnectionTerm*> out;
    if (const kyStage* stage = scene.currentStagePtr())
        for (const kyThroughConnectionTerm* t : stage->terms())
            if (kyThroughConnectionTerm* copy = t ? keptCopy(*t) : nullptr)
                out.append(copy);
    return out;
}

void replaceStageTerms(kyNetScene& scene, const QList<kyThroughConnectionTerm*>& terms)
{
    kyStage* stage = scene.currentStagePtr();
    if (!stage)
        return;
    // The holes are relinked right after the clearing so that they let go of the removed terms
    // before new ones are inserted.
    stage->clearTerms();
    scene.relinkHolesToStage();
    // The position is the current count, so terms are appended in list order and a refused one
    // leaves no gap. The entries must not be null, which holds for a list from keptStageTerms.
    for (const kyThroughConnectionTerm* t : terms)
        restoreStageTerm(scene, scene.stageTermCount(), *t);
    scene.relinkHolesToStage();
}

bool sameValues(const kyThroughConnectionTerm& a, const kyThroughConnectionTerm& b)
{
    // Both terms are written out under the same tag and the texts compared, so a difference that
    // does not show in the description does not count.
    const QString tag = QStringLiteral("Term");
    return a.type == b.type
           && formatTermDescription(argumentSeparator, &a, tag, false)
                  == formatTermDescription(argumentSeparator, &b, tag, false);
}

bool restoreHole(kyNetScene& scene, int position, const kyThroughConnectionTerm& hole)
{
    // A term of another type is refused before the insert, so the scene is untouched in that case.
    if (hole.type != kyTERM_HOLE || !scene.insertTermAt(&hole, position))
        return false;
    if (const auto* source = dynamic_cast<const kyHoleTerm*>(&hole))
        scene.holeAt(position)->shift = source->shift;
    return true;
}

// ---- selection ----

QVector<kyThroughConnectionTerm*> selectionTargets(const kyNetScene& scene, int mode)
{
    // Mode 1 selects among the holes; any other mode means the terms of the current stage, or an
    // empty list without a stage. The positions used by the selection functions below index this
    // list.
    if (mode == 1) {
        QVector<kyThroughConnectionTerm*> out;
        out.reserve(scene.holes.size());
        for (kyHoleTerm* h : scene.holes)
            out.append(h);
        return out;
    }
    const kyStage* stage = scene.currentStagePtr();
    return stage ? stage->terms() : QVector<kyThroughConnectionTerm*>();
}

int listedTargetCount(const kyNetScene& scene, int mode, const QVector<int>& indices)
{
    // Counts distinct valid positions, which is the number of flags setSelected returns: {0, 0, 5}
    // over 3 targets gives 1.
    const QVector<bool> listed = listedMask(selectionTargets(scene, mode).size(), indices);
    return int(std::count(listed.begin(), listed.end(), true));
}

QVector<bool> setSelected(kyNetScene& scene, int mode, const QVector<int>& indices, bool select)
{
    const QVector<kyThroughConnectionTerm*> targets = selectionTargets(scene, mode);
    const QVector<bool> listed = listedMask(targets.size(), indices);
    // The old flags are collected in target order, not in the order of the indices: for {3, 1} the
    // flag of position 1 comes first. restoreSelected reads them back the same way.
    QVector<bool> old;
    for (int i = 0; i < targets.size(); ++i) {
        if (!listed.at(i))
            continue;
        old.append(targets.at(i)->selected);
        targets.at(i)->selected = select;
    }
    return old;
}

void restoreSelected(kyNetScene& scene, int mode, const QVector<int>& indices, const QVector<bool>& flags)
{
    const QVector<kyThroughConnectionTerm*> targets = selectionTargets(scene, mode);
    const QVector<bool> listed = listedMask(targets.size(), indices);
    // k advances on listed targets only, which pairs flags with targets as setSelected stored
    // them. That needs the same mode, the same indices and an unchanged target list; with {3, 1}
    // and flags {true, false}, position 1 gets true and position 3 false.
    int k = 0;
    for (int i = 0; i < targets.size() && k < flags.size(); ++i)
        if (listed.at(i))
            targets.at(i)->selected = flags.at(k++);
}

void applySelectionMode(kyNetScene& scene, int mode)
{
    scene.selectionMode = mode;
    mainServices().showSelectionMode(mode);
}

// ---- finding ----

int findHole(const kyNetScene& scene, const kyThroughConnectionTerm& like)
{
    // With several equal holes the lowest position is returned.
    for (int i = 0; i < scene.holes.size(); ++i)
        if (scene.holes.at(i)->sameValues(like))
            return i;
    return -1;
}

// ---- single terms ----

bool kindChangeAllowed(int from, int to)
{
    // Rivets, fasteners and drills may turn into one another, while a clamp, for example, can only
    // stay a clamp.
    return from == to || (isHoleFixtureKind(from) && isHoleFixtureKind(to));
}

kyThroughConnectionTerm* changeStageTermKind(kyNetScene& scene, int position, int kind)
{
    // Returns the term now at the position, which callers must use in place of their old pointer.
    // If no term of the new kind can be made, the old one stays and is returned; null means that
    // the position holds no term.
    kyThroughConnectionTerm* old = scene.stageTermAt(position);
    if (!old)
        return nullptr;
    if (old->type == kind)
        return old;
    kyThroughConnectionTerm* made = createTerm(kind);
    if (!made)
        return old;
    // The type is set after the copying, because the copied values come from a term of the old
    // kind.
    assignTerm(*made, *old);
    made->type = kind;
    settleForces(made, kind == kyTERM_DRILL);
    // The new term takes the position before the old one is deleted, so the stage does not list a
    // deleted term.
    scene.setStageTermAt(position, made);
    delete old;
    // The hole held the old term.
    scene.relinkHolesToStage();
    return made;
}

namespace {

// Every value of the source; a fixture stays in its own hole.
void copyKeepingHole(kyThroughConnectionTerm* t, const kyThroughConnectionTerm& source)
{
    // holeIndex is read before the copying overwrites it. The -1 for other terms is not written
    // back.
    auto* f = dynamic_cast<kyFixtureTerm*>(t);
    const int hole = f ? f->holeIndex : -1;
    assignTerm(*t, source);
    if (f)
        f->holeIndex = hole;
}

} // namespace

bool modifyStageTerm(kyNetScene& scene, int position, const kyThroughConnectionTerm& value, bool keepIndex)
{
    kyThroughConnectionTerm* t = scene.stageTermAt(position);
    if (!t || !kindChangeAllowed(t->type, value.type))
        return false;
    // Has to be worked out before the change of kind, after which t->type already equals
    // value.type.
    const bool madeDrill = t->type != kyTERM_DRILL && value.type == kyTERM_DRILL;
    t = changeStageTermKind(scene, position, value.type);
    const int index = t->index;
    copyKeepingHole(t, value);
    const auto* drill = dynamic_cast<const kyDrillTerm*>(t);
    // The part forces are tested after the values are copied. If the value brought forces per
    // part, these are settled as they are; only a new drill without them takes the force on its
    // first part.
    settleForces(t, madeDrill && drill && drill->partForces.isEmpty());
    if (keepIndex)
        t->index = index;
    scene.relinkHolesToStage();
    return true;
}

bool restoreStageTerm(kyNetScene& scene, int position, const kyThroughConnectionTerm& term)
{
    // Holes are refused here because they belong to scene.holes and go through restoreHole.
    if (term.type == kyTERM_HOLE || !scene.insertTermAt(&term, position))
        return false;
    // The insert gives a fixture the hole's geometry and force direction;
    // the term's own values are what is restored.
    assignTerm(*scene.stageTermAt(position), term);
    settleForces(scene.stageTermAt(position));
    return true;
}

void removeHoleFixtures(kyNetScene& scene, const QVector<int>& holes)
{
    // The stage position is looked up anew for each hole, since removing a term shifts those
    // behind it. The hole positions stay valid, as only stage terms are removed.
    for (int i : holes) {
        const kyHoleTerm* h = scene.holeAt(i);
        const int position = h ? scene.indexOfStageTerm(h->installedFixture) : -1;
        if (position >= 0)
            scene.removeStageTermAt(position);
    }
}

// ---- sets ----

int setTargetCount(const kyNetScene& scene, int setKind)
{
    // The bound for the positions in an index list, not the number of terms of that kind: a stage
    // with 3 rivets and 2 clamps gives 5 for clamps.
    return setKind == kyTERM_HOLE ? scene.holes.size() : scene.stageTermCount();
}

void modifyTermSet(kyNetScene& scene, int setKind, unsigned mask, const kyThroughConnectionTerm& templ,
                   const QVector<int>& indices)
{
    // The three hole fixture kinds share one branch, so a set listed as rivets may also contain
    // fasteners and drills. Other terms in the list are passed over.
    if (isHoleFixtureKind(setKind)) {
        const auto* fixtureTemplate = dynamic_cast<const kyFixtureTerm*>(&templ);
        if (!fixtureTemplate)
            return;
        const auto* drillTemplate = dynamic_cast<const kyDrillTerm*>(&templ);
        for (int index : indices) {
            kyThroughConnectionTerm* t = scene.stageTermAt(index);
            if (!t || !t->isHoleFixture())
                continue;
            // The kind changes first because it replaces the term; the diameter and force below
            // must land on the new object.
            if ((mask & maskKind) && isHoleFixtureKind(templ.type) && templ.type != t->type)
                t = changeStageTermKind(scene, index, templ.type);
            auto* f = dynamic_cast<kyFixtureTerm*>(t);
            if (!f)
                continue;
            if (mask & maskDiameter)
                f->diameter = fixtureTemplate->diameter;
            if (mask & maskForce) {
                if (auto* drill = dynamic_cast<kyDrillTerm*>(f)) {
                    if (drillTemplate) {
                        // Forces are matched by part, not by place in the list. If the drill has
                        // parts {4, 7} and the template {7, 9}, part 7 takes the template's first
                        // force and part 4 keeps its own.
                        for (int j = 0; j < drill->partForces.size() && j < drill->partIndices.size(); ++j) {
                            const int k = drillTemplate->partIndices.indexOf(drill->partIndices.at(j));
                            if (k >= 0 && k < drillTemplate->partForces.size())
                                drill->partForces[j] = drillTemplate->partForces.at(k);
                        }
                    }
                    drill->settleForces();
                } else {
                    // The force along the normal changes; the force across
                    // it stays.
                    f->setForceAlongNormal(fixtureTemplate->forceN);
                }
            }
        }
    } else if (setKind == kyTERM_CLAMP) {
        const auto* clampTemplate = dynamic_cast<const kyClampTerm*>(&templ);
        // Force is the one value a clamp set can change, so without maskForce there is nothing to
        // do. maskForceAlongNormal merely refines it and has no effect alone.
        if (!clampTemplate || !(mask & maskForce))
            return;
        for (int index : indices) {
            auto* clamp = dynamic_cast<kyClampTerm*>(scene.stageTermAt(index));
            if (!clamp)
                continue;
            for (int j = 0; j < clamp->forces.size() && j < clamp->partIndices.size(); ++j) {
                const int k = clampTemplate->partIndices.indexOf(clamp->partIndices.at(j));
                // A part the template does not know keeps its force.
                if (k < 0 || k >= clampTemplate->forces.size())
                    continue;
                // The amount is read along the template's normal and applied along the clamp's
                // own, as the two may face different ways. A template normal of (0, 0, 1) with
                // force (1, 0, -50) gives -50.
                if (mask & maskForceAlongNormal)
                    clamp->forces[j] = withForceAlong(clamp->forces.at(j), clamp->normal,
                                                      clampTemplate->normal.dot(clampTemplate->forces.at(k)));
                else
                    clamp->forces[j] = clampTemplate->forces.at(k);
            }
        }
    } else if (setKind == kyTERM_HOLE) {
        const auto* holeTemplate = dynamic_cast<const kyHoleTerm*>(&templ);
        if (!holeTemplate)
            return;
        for (int index : indices) {
            kyHoleTerm* h = scene.holeAt(index);
            if (!h)
                continue;
            if (mask & maskName)
                h->name = holeTemplate->name;
            // Goes through resizeHole rather than a plain assignment, so that the diameter group
            // and the display follow the size.
            if (mask & maskDiameter)
                resizeHole(scene, h, holeTemplate->size);
            if (mask & maskPosition) {
                // The template's start positions set how many parts are visited, and each array is
                // bounded separately. With 3 in the template and 2 in the hole, the third is
                // ignored and no array grows.
                for (int k = 0; k < holeTemplate->startPositions.size(); ++k) {
                    if (k < h->startPositions.size())
                        h->startPositions[k] = holeTemplate->startPositions.at(k);
                    if (k < h->endPositions.size() && k < holeTemplate->endPositions.size())
                        h->endPositions[k] = holeTemplate->endPositions.at(k);
                    // Elements 12 to 14 alone are taken over; the rest of the hole's transform
                    // stays as it was.
                    if (k < h->partTransforms.size() && k < holeTemplate->partTransforms.size())
                        for (int e = 12; e < 15; ++e)
                            h->partTransforms[k].m[e] = holeTemplate->partTransforms.at(k).m[e];
                }
            }
        }
    }
    scene.relinkHolesToStage();
}

void rollbackTermSet(kyNetScene& scene, const QVector<int>& indices,
                     const QVector<const kyThroughConnectionTerm*>& copies)
{
    // Indices and copies are paired by place, and the shorter list ends the loop. A null copy
    // leaves its target as it is, and if a position is listed twice the later copy wins.
    for (int k = 0; k < indices.size() && k < copies.size(); ++k) {
        const kyThroughConnectionTerm* copy = copies.at(k);
        if (!copy)
            continue;
        // The copy's type decides whether the index means a hole or a stage position.
        if (copy->type == kyTERM_HOLE) {
            kyHoleTerm* h = scene.holeAt(indices.at(k));
            const auto* holeCopy = dynamic_cast<const kyHoleTerm*>(copy);
            if (!h || !holeCopy)
                continue;
            // The old size is kept for the display ratio, and the hole leaves its diameter group
            // before the copy overwrites that size. Going back from 6 to 4 scales the display by
            // about 0.67.
            const float old = h->size;
            scene.removeHoleFromDiameterGroup(h);
            assignTerm(*h, *holeCopy);
            // The fixture a hole holds is the stage's business: the relink
            // below sets it.
            h->installedFixture = nullptr;
            if (old > 0.0f && h->size != old)
                h->updateDisplayGeometry(h->size / old);
            scene.addHoleToDiameterGroup(h);
            continue;
        }
        kyThroughConnectionTerm* t = scene.stageTermAt(indices.at(k));
        if (!t || !kindChangeAllowed(t->type, copy->type))
            continue;
        // A new drill first gets the force on its first part, then the copy overwrites it with its
        // own values, so the forces are settled from the copy.
        t = changeStageTermKind(scene, indices.at(k), copy->type);
        copyKeepingHole(t, *copy);
        settleForces(t);
    }
    // One relink after the loop covers the fixture links cleared above and the terms replaced by a
    // change of kind.
    scene.relinkHolesToStage();
}

} // namespace kyScriptEdits
