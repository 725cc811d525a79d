#pragma once
// Chosen settings of a set of fixtures, clamps or holes take the values of a
// template (the group edit dialogs, the force actions). The change mask says
// which: 0x2 diameter or hole size, 0x4 fixture kind, 0x10 hole positions,
// 0x40 hole name, 0x200 forces; other bits are carried and change nothing.
// Moved holes stand on the nets as a reopen places them, with the fixtures
// in them; undo puts every hole and fixture back as it was placed.

#include "kyUndoCommand.h"

#include "assembly/kyClampTerm.h"
#include "assembly/kyDrillTerm.h"
#include "assembly/kyHolePlacementChange.h"
#include "assembly/kyHoleTerm.h"

#include <QVector>

class kyFixtureTerm;

class kyCommandModiFixtureSet : public kyUndoCommand
{
public:
    // Stage positions of rivets, fasteners and drills ("Modify fixture FFE
    // set").
    kyCommandModiFixtureSet(const QVector<int>& indices, int mask, const kyFixtureTerm& fixtureTemplate);
    // Stage positions of clamps ("Modify fixture clamp set").
    kyCommandModiFixtureSet(const QVector<int>& indices, int mask, const kyClampTerm& clampTemplate);
    // Hole indices ("Modify holes set").
    kyCommandModiFixtureSet(const QVector<int>& indices, int mask, const kyHoleTerm& holeTemplate);
    ~kyCommandModiFixtureSet() override;

    void undo() override;
    void redo() override;

    // 0 for a fixture set, 2 for a clamp set, 5 for a hole set.
    int setKind() const { return m_setKind; }

private:
    const kyThroughConnectionTerm& activeTemplate() const;
    void clearCopies();

    QVector<int> m_indices; // sorted ascending
    int m_mask;
    int m_setKind;
    kyDrillTerm m_fixtureTemplate;
    kyClampTerm m_clampTemplate;
    kyHoleTerm m_holeTemplate;
    QVector<int> m_changed;                     // the indices of the last redo that exist
    QVector<kyThroughConnectionTerm*> m_copies; // owned, parallel to m_changed
    // What placing the holes again changed in the last redo (holes moved).
    kyHolePlacementChange m_placement;
};
