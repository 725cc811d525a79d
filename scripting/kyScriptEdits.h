#pragma once
// The scene changes that script statements name and that both the undo
// commands and the native script functions make, so that a statement logged
// by a command replays, through its native, to the same scene. Each works on
// the scene through its own operations; indices are expected to be valid
// (the natives check them first, the commands take them from the scene).

#include <QList>
#include <QVector>

class kyHolePlacementChange;
class kyNetScene;
class kyThroughConnectionTerm;

namespace kyScriptEdits {

// Every value of the source goes into the target: the term's own copy and
// what it leaves (a fixture's colour, force magnitude, part index and
// visibility, a drill's per-part forces as they are, a hole's shift and
// default fastener).
void assignTerm(kyThroughConnectionTerm& target, const kyThroughConnectionTerm& source);
// A copy of the term for keeping, with every value (assignTerm); a hole
// copy refers to no fixture.
kyThroughConnectionTerm* keptCopy(const kyThroughConnectionTerm& term);
// Copies with every value (keptCopy) of the current stage's terms, in order;
// none without a stage. The caller owns them.
QList<kyThroughConnectionTerm*> keptStageTerms(const kyNetScene& scene);
// The current stage's terms replaced by copies of the given ones, each put
// at the end in order as the statement "RestoreAllFixtures" puts them, and
// the holes linked to them.
void replaceStageTerms(kyNetScene& scene, const QList<kyThroughConnectionTerm*>& terms);
// Whether two terms hold the same values, every value a statement carries.
bool sameValues(const kyThroughConnectionTerm& a, const kyThroughConnectionTerm& b);
// Inserts a copy of the hole at the position of the hole list with every
// value (its diameter group takes it back); false when refused. The holes
// are not placed again: the caller does, once its holes are in.
bool restoreHole(kyNetScene& scene, int position, const kyThroughConnectionTerm& hole);

// ---- selection ----

// The items a selection mode addresses: the holes in mode 1 (hole group),
// the terms of the current stage in every other mode (none without one).
QVector<kyThroughConnectionTerm*> selectionTargets(const kyNetScene& scene, int mode);
// The number of targets whose position the index list holds (each counted
// once, however often it is listed).
int listedTargetCount(const kyNetScene& scene, int mode, const QVector<int>& indices);
// Sets the selected flag of every listed target; returns the former flags of
// the listed targets, in target order.
QVector<bool> setSelected(kyNetScene& scene, int mode, const QVector<int>& indices, bool select);
// Gives the k-th listed target, in target order, the k-th flag.
void restoreSelected(kyNetScene& scene, int mode, const QVector<int>& indices, const QVector<bool>& flags);
// Makes the mode the scene's selection mode; the toolbar and cursor follow.
void applySelectionMode(kyNetScene& scene, int mode);

// ---- finding a term by its text ----

// The first hole that agrees with the term's values
// (kyThroughConnectionTerm::sameValues); -1 when none does. A term of the
// current stage is found so by kyNetScene::indexOfEqualTerm.
int findHole(const kyNetScene& scene, const kyThroughConnectionTerm& like);

// ---- changes of single terms ----

// True when a term of kind `from` may become one of kind `to`: the same
// kind, or two of rivet, fastener and drill.
bool kindChangeAllowed(int from, int to);
// Puts at the stage position a new term of the kind with every setting of
// the term that was there (deleted); returns it. The holes are relinked.
kyThroughConnectionTerm* changeStageTermKind(kyNetScene& scene, int position, int kind);
// The stage term at the position takes every value of `value` (its own index
// kept when asked), after a change of kind when the kinds differ; false,
// changing nothing, when the kinds cannot change into each other. The holes
// are relinked.
bool modifyStageTerm(kyNetScene& scene, int position, const kyThroughConnectionTerm& value, bool keepIndex);

// Inserts a copy of the term at the stage position with every value of the
// term (a rivet, fastener or drill goes into the hole its holeIndex names,
// which must be empty); false, changing nothing, when the scene refuses.
bool restoreStageTerm(kyNetScene& scene, int position, const kyThroughConnectionTerm& term);

// Removes the fixture installed in each listed hole (holes without one, and
// indices outside the hole list, are skipped).
void removeHoleFixtures(kyNetScene& scene, const QVector<int>& holes);

// ---- changes of sets ----

// The change mask bits a set modification applies.
enum : unsigned {
    maskDiameter = 0x2,
    maskKind = 0x4,
    maskPosition = 0x10,
    maskName = 0x40,
    maskForce = 0x200,
    // With maskForce on a clamp set: each force the template lists is read
    // as its component along the template's normal, and each clamp takes
    // that component along its own normal at the part, keeping its own
    // force across the normal (the group edit writes it; without it a
    // clamp takes the template's force vector, as older logs replay).
    maskForceAlongNormal = 0x1000
};

// The targets of a set modification of the kind: the stage terms of the
// indices for a fixture set (kinds 0, 1, 4) and a clamp set (2), the holes
// for a hole set (5); the stage or hole list size for the range check.
int setTargetCount(const kyNetScene& scene, int setKind);
// Applies the template's values chosen by the mask to the listed terms:
// a fixture set changes kind (0x4, keeping every other setting and the
// hole), diameter (0x2) and force (0x200: the force along the normal of
// rivets and fasteners, the per-part forces of drills for the parts the
// template lists); a clamp set the per-part forces of the parts the template
// lists (0x200: the template's vector, or with 0x1000 its component along
// the normal, set along each clamp's own normal); a hole set name (0x40),
// size (0x2, with its diameter group and display) and positions (0x10;
// then every hole is placed on the nets again, kyNetScene::
// placeHolesAsReopened, what that changed recorded in `placement` when one
// is given). Terms of other kinds are left alone.
// The holes are relinked.
void modifyTermSet(kyNetScene& scene, int setKind, unsigned mask, const kyThroughConnectionTerm& templ,
                   const QVector<int>& indices, kyHolePlacementChange* placement = nullptr);
// The positions a hole set's template gives (0x10): the k-th start and end
// point of the hole, and the translation of its k-th display frame, for
// each part k of the template.
void moveHoleToTemplate(kyThroughConnectionTerm& hole, const kyThroughConnectionTerm& templ);
// The k-th target (the hole at index k when copy k is a hole, else the stage
// term there) takes every value of copy k, after a change of kind when the
// kinds differ; a hole changes its diameter group and display with its size.
// The holes are relinked; they are not placed again (a command's undo puts
// back the placement its redo changed, a statement places them).
void rollbackTermSet(kyNetScene& scene, const QVector<int>& indices,
                     const QVector<const kyThroughConnectionTerm*>& copies);

} // namespace kyScriptEdits
