// The scene's fixture, hole and link operations on the current stage, their
// look-ups and the display geometry that depends on the holes.

#include "kyNetScene.h"

#include "kyClampTerm.h"
#include "kyFixtureTerm.h"
#include "kyHoleTerm.h"
#include "kyStage.h"
#include "kyTermFunctions.h"

#include "common/kyMainServices.h"
#include "common/kyPromptService.h"
#include "view3d/kyGlCone.h"
#include "view3d/kyGlGeoLine.h"
#include "view3d/kyGlLine.h"
#include "view3d/kyGlSphere.h"

#include <QColor>

#include <cmath>
#include <memory>

namespace {
// The type test makes the downcast valid, so a term must answer isHoleFixture() with true only
// when it really is a kyFixtureTerm. Null goes in and comes out as null, which lets callers pass a
// term on unchecked.
kyFixtureTerm* asHoleFixture(kyThroughConnectionTerm* t)
{
    return (t && t->isHoleFixture()) ? static_cast<kyFixtureTerm*>(t) : nullptr;
}
} // namespace

// ---- look-ups ----

kyHoleTerm* kyNetScene::holeAt(int index) const
{
    // An index outside the list, such as the -1 of a failed look-up, gives null; callers test the
    // pointer instead of checking the range themselves.
    return (index >= 0 && index < holes.size()) ? holes.at(index) : nullptr;
}

// Positions count within the current stage, so the same number means another term once the current
// stage changes. No current stage gives null.
kyThroughConnectionTerm* kyNetScene::stageTermAt(int position) const
{
    const kyStage* stage = currentStagePtr();
    if (!stage || position < 0 || position >= stage->termCount())
        return nullptr;
    return stage->termAt(position);
}

int kyNetScene::stageTermCount() const
{
    const kyStage* stage = currentStagePtr();
    return stage ? stage->termCount() : 0;
}

// Compares addresses, so a clone with equal values is not found here; indexOfEqualTerm() is the
// search by value.
int kyNetScene::indexOfStageTerm(const kyThroughConnectionTerm* term) const
{
    const kyStage* stage = currentStagePtr();
    if (!stage)
        return -1;
    for (int i = 0; i < stage->termCount(); ++i)
        if (stage->termAt(i) == term)
            return i;
    return -1;
}

int kyNetScene::indexOfHole(const kyHoleTerm* hole) const
{
    for (int i = 0; i < holes.size(); ++i)
        if (holes.at(i) == hole)
            return i;
    return -1;
}

// The first term whose values match wins, so with duplicates in the stage the lowest position is
// returned.
int kyNetScene::indexOfEqualTerm(const kyThroughConnectionTerm& term) const
{
    const kyStage* stage = currentStagePtr();
    if (!stage)
        return -1;
    for (int i = 0; i < stage->termCount(); ++i)
        if (stage->termAt(i)->sameValues(term))
            return i;
    return -1;
}

// The output runs parallel to the input: entry k belongs to terms[k], and a term that is not in
// the current stage leaves -1 in its place instead of being skipped.
void kyNetScene::stageIndicesOfTerms(const QVector<kyThroughConnectionTerm*>& terms,
                                     QVector<int>& out) const
{
    out.clear();
    for (const kyThroughConnectionTerm* t : terms)
        out.append(indexOfStageTerm(t));
}

void kyNetScene::holeIndicesOfHoles(const QVector<kyHoleTerm*>& list, QVector<int>& out) const
{
    out.clear();
    for (const kyHoleTerm* h : list)
        out.append(indexOfHole(h));
}

// Looks through each hole's whole netLocations list, whereas holeBySubAreaId() compares the single
// subAreaIndex of the hole. In both, the first hole in list order wins.
kyHoleTerm* kyNetScene::holeContainingSubArea(int subAreaIndex) const
{
    for (kyHoleTerm* h : holes)
        if (h->netLocations.contains(subAreaIndex))
            return h;
    return nullptr;
}

kyHoleTerm* kyNetScene::holeBySubAreaId(int subAreaIndex) const
{
    for (kyHoleTerm* h : holes)
        if (h->subAreaIndex == subAreaIndex)
            return h;
    return nullptr;
}

// Mode 2 takes the selected terms that sit in holes, 3 the probes and 4 the clamps; with another
// mode every selected term is taken. The pointers still belong to the stage.
QVector<kyThroughConnectionTerm*> kyNetScene::selectedTermsOfType(int mode) const
{
    QVector<kyThroughConnectionTerm*> result;
    const kyStage* stage = currentStagePtr();
    if (!stage)
        return result;
    for (kyThroughConnectionTerm* t : stage->terms()) {
        if (!t->selected)
            continue;
        bool take = true;
        if (mode == 2)
            take = t->isHoleFixture();
        else if (mode == 3)
            take = t->type == kyTERM_PROBE;
        else if (mode == 4)
            take = t->type == kyTERM_CLAMP;
        if (take)
            result.append(t);
    }
    return result;
}

QVector<kyHoleTerm*> kyNetScene::selectedHoles() const
{
    QVector<kyHoleTerm*> result;
    for (kyHoleTerm* h : holes)
        if (h->selected)
            result.append(h);
    return result;
}

// The index must be valid, as it is used unchecked. Matches are appended to what the list already
// holds, and the given hole is among them because it equals itself.
bool kyNetScene::holesOfSameDiameter(int holeIndex, QVector<int>& out) const
{
    const float size = holes.at(holeIndex)->size;
    for (int i = 0; i < holes.size(); ++i)
        if (std::fabs(holes.at(i)->size - size) <= 1e-5f)
            out.append(i);
    return true;
}

// Fills the list with the stage positions of terms alike to the one given, which itself counts as
// a match. The return value is true even for a position outside the stage; the empty list is what
// tells.
bool kyNetScene::termsLikeTerm(int position, QVector<int>& out) const
{
    out.clear();
    const kyStage* stage = currentStagePtr();
    if (!stage || position < 0 || position >= stage->termCount())
        return true;
    const kyThroughConnectionTerm* t = stage->termAt(position);
    for (int i = 0; i < stage->termCount(); ++i) {
        const kyThroughConnectionTerm* u = stage->termAt(i);
        bool like = false;
        if (t->type == kyTERM_PROBE) {
            like = u->type == kyTERM_PROBE;
        } else if (t->isHoleFixture()) {
            // Types must agree first, so a rivet is not like a fastener of the same size. The
            // tolerances then absorb rounding: diameters 4.8 and 4.8004 are alike, 4.8 and 4.801
            // are not.
            if (u->type == t->type) {
                const kyFixtureTerm* a = static_cast<const kyFixtureTerm*>(t);
                const kyFixtureTerm* b = static_cast<const kyFixtureTerm*>(u);
                like = std::fabs(a->diameter - b->diameter) <= 0.0005f
                    && std::fabs(a->forceN - b->forceN) <= 0.005f
                    && std::fabs(a->forceT - b->forceT) <= 0.005f
                    && std::fabs(a->rigidity - b->rigidity) <= 0.0005f;
            }
        } else if (t->type == kyTERM_CLAMP && u->type == kyTERM_CLAMP) {
            const kyClampTerm* a = static_cast<const kyClampTerm*>(t);
            const kyClampTerm* b = static_cast<const kyClampTerm*>(u);
            like = true;
            // Forces are compared slot by slot as vectors, so a differing direction counts as much
            // as a differing size. The bound test stands first to keep at(k) from reading past the
            // end of the other list.
            for (int k = 0; k < b->forces.size(); ++k)
                if (k >= a->forces.size() || (b->forces.at(k) - a->forces.at(k)).length() > 1e-5f) {
                    like = false;
                    break;
                }
        }
        if (like)
            out.append(i);
    }
    return true;
}

QVector<int> kyNetScene::fastenersOfHoleDiameter(float diameter) const
{
    QVector<int> result;
    const kyStage* stage = currentStagePtr();
    if (!stage)
        return result;
    for (int i = 0; i < stage->termCount(); ++i) {
        const kyThroughConnectionTerm* t = stage->termAt(i);
        if (t->type != kyTERM_FASTENER)
            continue;
        // The diameter compared is the hole's size, not the fastener's own diameter. A fastener
        // whose hole index leads to no hole is left out.
        const kyHoleTerm* h = holeAt(static_cast<const kyFixtureTerm*>(t)->holeIndex);
        if (h && std::fabs(h->size - diameter) <= 1e-6f)
            result.append(i);
    }
    return result;
}

QVector<int> kyNetScene::fastenersNamed(const QString& name) const
{
    QVector<int> result;
    const kyStage* stage = currentStagePtr();
    if (!stage)
        return result;
    for (int i = 0; i < stage->termCount(); ++i) {
        const kyThroughConnectionTerm* t = stage->termAt(i);
        if (t->type == kyTERM_FASTENER && t->name == name)
            result.append(i);
    }
    return result;
}

namespace {

// Smallest and largest value (of a stage position and its term) over the
// rivets, fasteners and black fixtures of a stage; (3.4e38, -3.4e38) when
// there are none.
template <typename Value>
void fixtureValueRange(const kyStage* stage, Value value, float& minimum, float& maximum)
{
    // The range starts inverted so that the first value replaces both ends. A caller recognises an
    // empty result by the minimum being larger than the maximum.
    minimum = 3.4e38f;
    maximum = -3.4e38f;
    if (!stage)
        return;
    for (int i = 0; i < stage->termCount(); ++i) {
        const kyThroughConnectionTerm* t = stage->termAt(i);
        if (t->type != kyTERM_RIVET && t->type != kyTERM_FASTENER && t->type != kyTERM_BLACKFIX)
            continue;
        // The three types let through above are what makes this cast valid. The position is passed
        // along with the term because some values are looked up by position.
        const float v = value(i, static_cast<const kyFixtureTerm*>(t));
        minimum = std::min(minimum, v);
        maximum = std::max(maximum, v);
    }
}

} // namespace

void kyNetScene::diameterRange(float& minimum, float& maximum) const
{
    fixtureValueRange(currentStagePtr(), [](int, const kyFixtureTerm* t) { return t->diameter; },
                      minimum, maximum);
}

void kyNetScene::forceRange(float& minimum, float& maximum) const
{
    // The values are those that shownFastenerForce() gives for a stage position, not the forceN
    // stored in the term.
    fixtureValueRange(currentStagePtr(), [this](int i, const kyFixtureTerm*) { return shownFastenerForce(i); },
                      minimum, maximum);
}

// Each pair of holes is measured once, as j starts behind i. With fewer than two holes the start
// value 3.4e38 comes back. The work grows with the square of the number of holes.
float kyNetScene::minHoleDistance() const
{
    float best = 3.4e38f;
    for (int i = 0; i < holes.size(); ++i)
        for (int j = i + 1; j < holes.size(); ++j)
            best = std::min(best, (holes.at(i)->pivotPosition - holes.at(j)->pivotPosition).length());
    return best;
}

// Among the parts both holes go through, takes the longest vector from hole j to hole i.
// Differences of length 20 and 20.5 on two shared parts give the second one. Without a shared
// part, or when the points coincide on all of them, the result stays at 3.4e36 in each component.
// Both indices must be valid.
kyV3d kyNetScene::holeToHoleVector(int i, int j) const
{
    kyV3d result(3.4e36f, 3.4e36f, 3.4e36f);
    float longest = 0.0f;
    const kyHoleTerm* a = holes.at(i);
    const kyHoleTerm* b = holes.at(j);
    for (int k = 0; k < a->partIndices.size(); ++k) {
        const int p = a->partIndices.at(k);
        for (int m = 0; m < b->partIndices.size(); ++m) {
            if (b->partIndices.at(m) != p)
                continue;
            const kyV3d d = a->startPositions.value(k) - b->startPositions.value(m);
            if (d.length() > longest) {
                longest = d.length();
                result = d;
            }
        }
    }
    return result;
}

// Returns a position in the two parallel lists, not a hole index; a marker of -1 means the
// position is free. With markers -1, 3, -1 and gaps 0.2, 0.9, 0.5 the result is 2 and the gap 0.5.
// Equal gaps keep the earlier position.
int kyNetScene::freePositionWithMaxHoleGap(const QVector<int>& candidateHoles,
                                           const QVector<int>& markers, float& gap) const
{
    // This start value is also the lower limit: a hole with a gap of -10 or less is not chosen,
    // and -10 with result -1 means nothing was found.
    gap = -10.0f;
    int result = -1;
    for (int k = 0; k < markers.size(); ++k) {
        if (markers.at(k) != -1)
            continue;
        const kyHoleTerm* h = holeAt(candidateHoles.value(k, -1));
        if (h && h->gap > gap) {
            gap = h->gap;
            result = k;
        }
    }
    return result;
}

// ---- changes ----

void kyNetScene::attachFixtureToHole(kyFixtureTerm* fixture, int holeIndex)
{
    // The index is used unchecked and an earlier fixture would be overwritten, so callers first
    // make sure that the hole exists and is empty.
    kyHoleTerm* hole = holes.at(holeIndex);
    // The link has two ends, this pointer and the fixture's holeIndex. Both must be set together,
    // because look-ups go either way and removal compares them.
    hole->installedFixture = fixture;
    fixture->holeIndex = holeIndex;
    fixture->subAreaIndex = hole->subAreaIndex;
    copyHoleGeometryToTerm(fixture, hole);
    // The net's axis order is the hole's turned by one place: a hole normal (0, 0, 1) becomes (1,
    // 0, 0) here. It has to be set before the force vector that is built from it.
    fixture->normal = kyV3d(hole->normal.z, hole->normal.x, hole->normal.y);
    // The force along the hole's normal; forceN is then what the vector
    // gives, as a reopen derives it (a drill's comes from its part forces).
    fixture->setForceVector(fixture->normal * fixture->forceN);
    // A copied prototype may bring a tangential force; with the force laid along the normal none
    // is left.
    fixture->forceT = 0.0f;
}

// Installs a copy in an empty hole and leaves the prototype with the caller. It refuses, changing
// nothing, when there is no stage or hole, when the hole is taken, or when the prototype is not a
// hole fixture.
bool kyNetScene::installFixtureInHole(const kyThroughConnectionTerm* prototype, int holeIndex)
{
    kyStage* stage = currentStagePtr();
    kyHoleTerm* hole = holeAt(holeIndex);
    if (!stage || !hole || hole->installedFixture || !prototype || !prototype->isHoleFixture())
        return false;
    kyFixtureTerm* fixture = static_cast<kyFixtureTerm*>(createTerm(prototype->type));
    fixture->copyFrom(*prototype);
    // Attaching comes after the copy, so that the hole index, normal and force direction of this
    // hole replace those the prototype brought.
    attachFixtureToHole(fixture, holeIndex);
    // Read before the term is added, the count equals the new term's position: in a stage of five
    // terms it gets index 5.
    fixture->index = stage->termCount();
    stage->addTerm(fixture);
    setCalcOutdated(true);
    return true;
}

bool kyNetScene::installDefaultFastener(int index, int holeIndex)
{
    kyStage* stage = currentStagePtr();
    kyHoleTerm* hole = holeAt(holeIndex);
    if (!stage || !hole || hole->installedFixture)
        return false;
    kyFixtureTerm* fixture = static_cast<kyFixtureTerm*>(createTerm(kyTERM_FASTENER));
    // When the library has no fixture of that name, the fastener keeps the values createTerm()
    // gave it and is installed all the same.
    if (const kyThroughConnectionTerm* p = fixtureLibrary.findByName(hole->defaultFastenerName()))
        fixture->copyFrom(*p);
    attachFixtureToHole(fixture, holeIndex);
    // Set outside the library branch, so the fastener carries the hole's default name even when
    // nothing was copied.
    fixture->name = hole->defaultFastenerName();
    fixture->index = index;
    stage->addTerm(fixture);
    setCalcOutdated(true, true);
    return true;
}

// The position counts in the hole list for a hole and in the current stage for other terms; one
// equal to the count appends. The caller keeps its term, since a clone is inserted.
bool kyNetScene::insertTermAt(const kyThroughConnectionTerm* term, int position)
{
    if (!term)
        return false;
    kyStage* stage = currentStagePtr();
    // The smart pointer owns the clone until release() hands it on, so each refusal below frees
    // it.
    std::unique_ptr<kyThroughConnectionTerm> copy(term->clone());
    if (!copy)
        return false;
    if (copy->type == kyTERM_HOLE) {
        if (position < 0 || position > holes.size())
            return false;
        kyHoleTerm* hole = static_cast<kyHoleTerm*>(copy.release());
        // A new hole holds no fixture yet, whatever the source held. It keeps
        // the source's default fastener, which a group made for it takes
        // (a hole put back after a delete brings its group back whole).
        hole->installedFixture = nullptr;
        if (const auto* source = dynamic_cast<const kyHoleTerm*>(term))
            hole->setDefaultFastenerName(source->defaultFastenerName());
        // Every stored index at or after the position moves up with the list.
        shiftStoredHoleIndices(position - 1, 1);
        // The shift moves indices greater than its first argument, hence position - 1: inserting
        // at 2 turns a stored 2 into 3 and leaves 1 alone.
        holes.insert(position, hole);
        // Joining the group after the shift keeps the new hole's own index from being moved by it.
        addHoleToDiameterGroup(hole);
        // The copy has no display geometry of its own.
        buildHoleCones(hole);
    } else {
        // Only this branch needs a stage, as holes belong to the scene and can be inserted without
        // one.
        if (!stage || position < 0 || position > stage->termCount())
            return false;
        if (kyFixtureTerm* fixture = asHoleFixture(copy.get())) {
            // A fixture goes only into an existing, empty hole.
            const kyHoleTerm* hole = holeAt(fixture->holeIndex);
            if (!hole || hole->installedFixture)
                return false;
            attachFixtureToHole(fixture, fixture->holeIndex);
        }
        stage->insertTerm(position, copy.release());
    }
    setCalcOutdated(true);
    return true;
}

bool kyNetScene::addTermCopy(const kyThroughConnectionTerm* term)
{
    if (!term)
        return false;
    kyStage* stage = currentStagePtr();
    std::unique_ptr<kyThroughConnectionTerm> copy(term->clone());
    if (!copy)
        return false;
    if (copy->type == kyTERM_HOLE) {
        copy->setNumberedName(holes.size() + 1);
        copy->index = stageTermCount();
        kyHoleTerm* hole = static_cast<kyHoleTerm*>(copy.release());
        hole->installedFixture = nullptr;
        holes.append(hole);
    } else {
        if (!stage)
            return false;
        // Unlike insertTermAt(), this sets the link alone: the fixture keeps the geometry, normal
        // and forces of its source.
        if (kyFixtureTerm* fixture = asHoleFixture(copy.get())) {
            // Two fixtures of one stage never share a hole.
            kyHoleTerm* hole = holeAt(fixture->holeIndex);
            if (!hole || hole->installedFixture)
                return false;
            hole->installedFixture = fixture;
        }
        // Names count from 1 and indices from 0: the fifth term gets number 5 and index 4. Both
        // are taken before the term is added.
        copy->setNumberedName(stage->termCount() + 1);
        copy->index = stage->termCount();
        stage->addTerm(copy.release());
    }
    setCalcOutdated(true);
    return true;
}

// The stage is given the pointer itself, not a clone as in insertTermAt().
void kyNetScene::setStageTermAt(int position, kyThroughConnectionTerm* term)
{
    kyStage* stage = currentStagePtr();
    if (stage)
        stage->setTermAt(position, term);
}

bool kyNetScene::setFastenerForce(int position, float force)
{
    kyThroughConnectionTerm* t = stageTermAt(position);
    if (!t || t->type != kyTERM_FASTENER)
        return false;
    kyFixtureTerm* f = static_cast<kyFixtureTerm*>(t);
    // The force is given as a vector along the fastener's stored normal, as on installing, so the
    // tangential part is cleared with it.
    f->setForceVector(f->normal * force);
    f->forceT = 0.0f;
    setCalcOutdated(true);
    return true;
}

// Goes by the index stored in the fixtures of the current stage, not by the hole's
// installedFixture, which can point to a term outside that stage.
int kyNetScene::stagePositionOfHoleFixture(int holeIndex) const
{
    const kyStage* stage = currentStagePtr();
    if (!stage)
        return -1;
    for (int i = 0; i < stage->termCount(); ++i) {
        const kyFixtureTerm* f = asHoleFixture(stage->termAt(i));
        if (f && f->holeIndex == holeIndex)
            return i;
    }
    return -1;
}

// Fastening a hole that already holds a fixture keeps that fixture and still returns true.
// Releasing an empty hole returns false and leaves the results as they were.
bool kyNetScene::setHoleFastened(int holeIndex, bool fastened)
{
    kyHoleTerm* hole = holeAt(holeIndex);
    if (!hole)
        return false;
    if (fastened) {
        if (!hole->installedFixture)
            installDefaultFastener(stageTermCount(), holeIndex);
    } else {
        if (!hole->installedFixture)
            return false;
        const int position = indexOfStageTerm(hole->installedFixture);
        if (position >= 0)
            removeStageTermAt(position, true);
        // Removing the term clears the link already; this covers an installed fixture that is not
        // in the current stage, where the position is -1 and nothing was removed.
        hole->installedFixture = nullptr;
    }
    setCalcOutdated(true, true);
    return true;
}

bool kyNetScene::removeStageTermAt(int position, bool red)
{
    kyStage* stage = currentStagePtr();
    if (!stage || position < 0 || position >= stage->termCount())
        return false;
    kyThroughConnectionTerm* t = stage->termAt(position);
    if (kyFixtureTerm* f = asHoleFixture(t)) {
        kyHoleTerm* hole = holeAt(f->holeIndex);
        // The hole is emptied only when it points at this very term, so a link to another fixture
        // survives the removal.
        if (hole && hole->installedFixture == t)
            hole->installedFixture = nullptr;
    }
    // The stencil update gets a position, so it has to run while the term still stands there.
    if (solveSettings.stiffness > 0.0f)
        updateStencilForTerm(position);
    stage->removeTermAt(position);
    setCalcOutdated(true, red);
    return true;
}

// Searches all stages, not just the current one, because deleting a hole would affect the fixtures
// of each.
bool kyNetScene::holeUsedByAnyStage(int holeIndex) const
{
    for (const kyStage* stage : stages)
        for (const kyThroughConnectionTerm* t : stage->terms())
            if (t->isHoleFixture() && static_cast<const kyFixtureTerm*>(t)->holeIndex == holeIndex)
                return true;
    return false;
}

// Keeps stored hole indices in step with the hole list. In the groups, deleting hole 2 (from 2,
// delta -1) turns 1, 2, 3, 5 into 1, 2, 4; inserting at 2 (from 1, delta 1) turns 1, 2, 3 into 1,
// 3, 4.
void kyNetScene::shiftStoredHoleIndices(int from, int delta)
{
    for (kyStage* stage : stages)
        stage->shiftHoleIndices(from, delta);
    for (kyDiameterGroup& group : diameterGroups) {
        QVector<int> kept;
        for (int k : group.holeIndices) {
            if (delta < 0 && k == from)
                continue;
            kept.append(k > from ? k + delta : k);
        }
        group.holeIndices = kept;
    }
}

// On true the hole is destroyed and the caller's pointer must not be used again; on false nothing
// has changed.
bool kyNetScene::deleteHole(kyHoleTerm* hole)
{
    const int i = indexOfHole(hole);
    if (i < 0)
        return false;
    // A hole that a fixture of any stage sits in is kept: the fixture would
    // be left with no hole.
    if (holeUsedByAnyStage(i))
        return false;
    removeHoleFromDiameterGroup(hole);
    holes.remove(i);
    // Runs with the index the hole had before its removal, since the stored indices still refer to
    // the old list.
    shiftStoredHoleIndices(i, -1);
    // A group left empty by the shift goes with its flag.
    for (int g = diameterGroups.size() - 1; g >= 0; --g)
        if (diameterGroups.at(g).holeIndices.isEmpty()) {
            // Walking from the last group to the first lets a group be removed without skipping
            // its neighbour. The list of visibility flags may be shorter, so it is checked
            // separately.
            diameterGroups.remove(g);
            if (g < diameterGroupsVisible.size())
                diameterGroupsVisible.remove(g);
        }
    delete hole;
    setCalcOutdated(true);
    return true;
}

void kyNetScene::sortHoleParts()
{
    for (kyHoleTerm* h : holes)
        h->sortPartsAscending();
}

// ---- display geometry ----

void kyNetScene::buildHoleCones(kyHoleTerm* h)
{
    const float diagonal = sceneBox.isValid() ? (sceneBox.max - sceneBox.min).length() : 0.0f;
    // The radius follows both the scene and the hole: a diagonal of 5000, a scale of 1 and a size
    // of 6 give 30. An invalid scene box gives 0.
    const float r = diagonal * 0.001f * holeScale * h->size;
    for (int k = 0; k < h->partIndices.size(); ++k) {
        // One cone per part slot. Missing ones are added and existing ones reshaped, so repeated
        // calls do not pile up cones.
        if (h->partCones.size() <= k)
            h->partCones.append(new kyGlCone);
        if (auto* cone = qobject_cast<kyGlCone*>(h->partCones.at(k)))
            kyHoleTerm::buildCone(*cone, r);
    }
}

void kyNetScene::createHoleMarkers(float scale)
{
    if (!ballSphere)
        ballSphere = new kyGlSphere;
    if (!markerSphere)
        markerSphere = new kyGlSphere;
    // Stored before the loop because buildHoleCones() reads the scale from the scene, also later
    // for a single inserted hole.
    holeScale = scale;
    const float diagonal = sceneBox.isValid() ? (sceneBox.max - sceneBox.min).length() : 0.0f;
    for (kyHoleTerm* h : holes)
        buildHoleCones(h);
    // The two spheres are shared, so their radius leaves out the hole size: a diagonal of 5000 at
    // scale 1 gives 50.
    const float radius = diagonal * 0.01f * scale;
    for (kyGlSphere* sphere : {ballSphere, markerSphere})
        if (sphere->build(radius, 16))
            sphere->buildPickTriangles();
}

namespace {

// The hole's point on the part at slot b moved by distance along its
// normal, with the translation of its display frame there.
void moveHoleAlongNormal(kyThroughConnectionTerm& hole, kyHoleTerm* withFrames, int b, float distance)
{
    // A trial move passes null here and shifts just the stored points; the frames matter only for
    // holes that are displayed.
    if (withFrames && b < withFrames->partTransforms.size()) {
        float* m = withFrames->partTransforms[b].m;
        m[12] += distance * hole.normal.x;
        m[13] += distance * hole.normal.y;
        m[14] += distance * hole.normal.z;
    }
    // The frame moves along the normal in x, y, z order, the stored points in the net's order. A
    // normal (0, 0, 1) and distance 2 shift the frame by 2 in z and the points by 2 in their first
    // component.
    const kyV3d netNormal(hole.normal.z, hole.normal.x, hole.normal.y);
    if (b < hole.startPositions.size())
        hole.startPositions[b] += netNormal * distance;
    if (b < hole.endPositions.size())
        hole.endPositions[b] += netNormal * distance;
}

} // namespace

// Returns how many holes moved. It works in two passes, a trial on clones and then the real move,
// so that one refused hole leaves all of them in place.
int kyNetScene::moveSelectedHoles(int partIndex, float distance)
{
    if (std::fabs(distance) < 1e-5f)
        return 0;
    const QVector<kyHoleTerm*> selected = selectedHoles();
    if (selected.isEmpty()) {
        prompts().message(mainServices().dialogParent(), kyPromptService::Warning,
                          QStringLiteral("Warning"), QStringLiteral("No holes are selected"),
                          kyPromptService::Ok, kyPromptService::Ok);
        return 0;
    }
    // Every hole moves only when each stands where a reopen keeps it.
    for (const kyHoleTerm* h : selected) {
        // A selected hole that does not go through this part is skipped in both passes; it neither
        // blocks the move nor counts as moved.
        const int b = h->partIndices.indexOf(partIndex);
        if (b < 0)
            continue;
        const std::unique_ptr<kyThroughConnectionTerm> moved(h->clone());
        moveHoleAlongNormal(*moved, nullptr, b, distance);
        const QString why = holePlacementProblem(*moved);
        if (!why.isEmpty()) {
            prompts().message(mainServices().dialogParent(), kyPromptService::Warning, QStringLiteral("Warning"),
                              QStringLiteral("No hole was moved: ") + why + QLatin1Char('.'), kyPromptService::Ok,
                              kyPromptService::Ok);
            return 0;
        }
    }
    int moved = 0;
    for (kyHoleTerm* h : selected) {
        const int b = h->partIndices.indexOf(partIndex);
        if (b < 0)
            continue;
        moveHoleAlongNormal(*h, h, b, distance);
        ++moved;
    }
    // The holes stand on the nets where a reopen puts them, the fixtures in
    // them with them.
    if (moved > 0)
        placeHolesAsReopened();
    return moved;
}

void kyNetScene::buildLineTube(kyGlGeoLine* shape, float radius)
{
    shape->colourFlag = 1;
    kyGlLine& tube = shape->line();
    // The counts below belong to this number: two rings of 8 vertices make 16, and 8 sides of two
    // triangles make 16. Change them together.
    tube.segments = 8;
    kyGlGeoCounts counts;
    counts.vertices = 16;
    counts.triangles = 16;
    if (tube.allocate(counts))
        tube.buildTube(shape->start, shape->end, radius, radius);
    shape->setLineColor(&gridColour);
}

// The factor 10 is the one used when the lines are loaded, so a width equal to the grid scale
// gives the same tubes again.
void kyNetScene::rebuildPartLines(float width)
{
    for (const kyPartLineObject& object : partLineObjects)
        if (object.line)
            buildLineTube(object.line, 10.0f * width);
}
