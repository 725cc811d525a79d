#pragma once
// The edits and dialogs that picks in the 3-D view and in the workspace
// trees ask for, in one place: the main window's selection code decides what
// a click means and calls these. Each edit pushes its undoable command on the
// main window's undo stack (which performs it); each dialog is one of the
// fixture edit and choice dialogs, run through the prompt service (unattended:
// not shown, answered Cancel). Tests put a recording subclass in their place.

#include <QString>
#include <QVector>

#include <memory>

class QUndoCommand;
class kyFixtureEditDialog;
class kyHoleTerm;
class kyThroughConnectionTerm;
class kyV3d;
class kyWinMain;

class kyPickEdits
{
public:
    // Dialog results.
    enum Result { Cancel = 0, Remove = 1, Ok = 2, Clear = 3 };
    // What a set modification changes: holes (hole indices), clamps or
    // fixtures and probes (current-stage positions).
    enum SetKind { HoleSet, ClampSet, FixtureSet };

    explicit kyPickEdits(kyWinMain* window);
    virtual ~kyPickEdits() = default;

    // Edits. Indices are hole indices in selection mode 1 and current-stage
    // positions otherwise; terms passed are copies the callee copies again.
    virtual void selectSet(const QVector<int>& indices, int selectionMode, bool select);
    // The library fixture on every selected hole; null for the default
    // fasteners of the holes' diameter groups.
    virtual void addFixtureToSelected(const kyThroughConnectionTerm* prototype);
    virtual void addFixture(const kyThroughConnectionTerm& term, int hole, int libraryIndex);
    virtual void modifyFixture(int position, const kyThroughConnectionTerm& edited);
    // Deletes the fixture, or clears the hole, that the term stands for.
    virtual void deleteFixture(const kyThroughConnectionTerm& term);
    virtual void modifyFixtureSet(SetKind kind, const QVector<int>& indices, int mask,
                                  const kyThroughConnectionTerm& edited);
    virtual void clearHolesSet(const QVector<int>& holes);
    virtual void deleteHolesSet(const QVector<int>& holes);
    virtual void deleteFixtureSet(const QVector<int>& positions);
    // A clamp (kind 2) or probe (3) at a node of a calculation net.
    virtual void addClampProbe(int kind, int net, int node, const kyV3d& normal);

    // Dialogs, run modally on the window; results as above.
    // The edit of one hole (a copy); mask receives the changed fields.
    virtual int execHoleEdit(kyHoleTerm& hole, int& mask);
    // The edit of one fixture, clamp or probe (a copy, whose kind may change),
    // with the installed item whose label shows the switches of an Update.
    virtual int execTermEdit(kyThroughConnectionTerm& term, kyThroughConnectionTerm* installed);
    // The group edit of terms of one kind; `edited` starts as a copy of the
    // first and receives the settings chosen, mask the changed fields.
    virtual int execGroupEdit(const QVector<kyThroughConnectionTerm*>& terms, kyThroughConnectionTerm& edited,
                              int& mask);
    // The choice of a library fixture of a kind for holes of at least the
    // size: non-zero with the index chosen (-1 for none).
    virtual int execFixtureSelect(float size, int kind, int& libraryIndex);
    // The default-fasteners dialog: 0 when accepted.
    virtual int execDefaultFasteners();
    // An information box on the window.
    virtual void information(const QString& title, const QString& text);

protected:
    kyWinMain* window;
    // The edit dialog of the term's kind on the window (none for a hole or
    // another kind).
    std::unique_ptr<kyFixtureEditDialog> termEditDialog(kyThroughConnectionTerm& term) const;
    // The group edit dialog of terms of the kind on the window (none for
    // another kind).
    std::unique_ptr<kyFixtureEditDialog> groupEditDialog(const QVector<kyThroughConnectionTerm*>& terms,
                                                         int kind) const;
    // What an accepted group dialog hands back: its change mask, and its
    // template's values in `edited` (whose kind changes only with the kind
    // bit).
    static void takeGroupEdit(const kyFixtureEditDialog& dialog, kyThroughConnectionTerm& edited, int& mask);

private:
    // A fixture edit dialog's result code as one of ours.
    static int editResult(int dialogResult);
    // Pushes on the window's undo stack (deletes the command without one).
    void push(QUndoCommand* command);
};
