/*
 * Draws undo commands at random from the scene as it stands and drives an undo stack with them.
 * randomStep chooses between pushing, undoing and redoing; for a push, randomKind picks a weighted
 * kind and randomCommand builds it, with arguments from someOf, someName, editedCopy and
 * modifySet. Indices and pointers are read from the scene at that moment, so a command should be
 * pushed before the scene changes again. The draws share the one kyRand sequence, so adding or
 * reordering a draw changes the sessions that a given seed produces.
 */
#include "kyRandomEdits.h"

#include "assembly/kyClampTerm.h"
#include "assembly/kyDrillTerm.h"
#include "assembly/kyFixtureTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyKeptValues.h"
#include "assembly/kyNetScene.h"
#include "assembly/kyTermFunctions.h"
#include "calculation/kyCalcNetSet.h"
#include "commands/kyCommandAddClampProbe.h"
#include "commands/kyCommandAddFFE.h"
#include "commands/kyCommandAddFFEToSelected.h"
#include "commands/kyCommandAddFFEToSet.h"
#include "commands/kyCommandClearHolesSet.h"
#include "commands/kyCommandDelAllFixtures.h"
#include "commands/kyCommandDelFixture.h"
#include "commands/kyCommandDelFixtureSet.h"
#include "commands/kyCommandDelHolesSet.h"
#include "commands/kyCommandModFixture.h"
#include "commands/kyCommandModiFixtureSet.h"
#include "commands/kyCommandSelectSet.h"
#include "common/kyRandom.h"

#include <QUndoStack>

#include <memory>

namespace kytest {

namespace {

int r(int n)
{
    // Zero or less gives 0 without drawing, so a list's size can be passed unchecked. For an empty
    // list that 0 is no valid index, so code that reads the element needs a non-empty list.
    return n > 0 ? kyRand() % n : 0;
}

float real(float low, float high)
{
    // A draw of 0 gives low and one of 32767 gives high: real(2, 7) with a draw of 16384 is about
    // 4.5.
    return low + (high - low) * float(kyRand()) / 32767.0f;
}

// A few positions in 0 .. count, the last one past the list now and then,
// repeats possible.
QVector<int> someOf(int count)
{
    QVector<int> out;
    const int n = 1 + r(4);
    // With a count of 5 an index is drawn from 0 to 4, and one time in eight from 0 to 5. With a
    // count of 0 the result is still one to four zeros, all past the end, so the commands also
    // meet indices into an empty list.
    for (int i = 0; i < n; ++i)
        out.append(r(count + (r(8) == 0 ? 1 : 0)));
    return out;
}

// A name for a term or a hole: plain, or one of the hostile names that the
// project's files keep for that kind (the others are refused, see
// kyKeptValues).
QString someName(bool hole)
{
    if (r(3) == 0)
        return QStringLiteral("Plain%1").arg(r(100));
    // at() needs an entry, so at least one hostile name has to pass each of the two name checks.
    const QStringList& names = hole ? keptHoleNames() : keptTermNames();
    return names.at(r(names.size()));
}

// An edited copy of a term: a new name and, for a fixture, new values or a
// new kind among rivet, fastener and drill.
kyThroughConnectionTerm* editedCopy(const kyThroughConnectionTerm& t)
{
    // The caller owns the copy. A third of the hole fixtures redraw their kind, which may give the
    // same one again; other terms keep theirs, so a clamp stays a clamp.
    int kind = t.type;
    if (t.isHoleFixture() && r(3) == 0) {
        const int kinds[3] = {kyTERM_RIVET, kyTERM_FASTENER, kyTERM_DRILL};
        kind = kinds[r(3)];
    }
    kyThroughConnectionTerm* e = createTerm(kind);
    e->copyFrom(t);
    // Set after copyFrom, so that the type matches the class createTerm made even if copyFrom
    // brings over the source's type.
    e->type = kind;
    e->name = someName(false);
    e->selected = r(2) == 0;
    // The casts follow the object created, not the source term, and are tried one after another,
    // so a term that is several of these classes gets the values of each.
    if (auto* f = dynamic_cast<kyFixtureTerm*>(e)) {
        f->diameter = real(2.0f, 7.0f);
        // The force along the normal, the force across it kept: the vector
        // and forceN agree, as a save keeps them.
        f->setForceAlongNormal(real(0.0f, 900.0f));
    }
    if (auto* d = dynamic_cast<kyDrillTerm*>(e))
        d->partForces = {real(0, 500), real(0, 500)};
    if (auto* c = dynamic_cast<kyClampTerm*>(e)) {
        for (kyV3d& force : c->forces)
            force = kyV3d(real(-5, 5), real(-5, 5), real(0, 400));
        c->thickness = real(0, 3);
    }
    return e;
}

QUndoCommand* modifySet(const kyNetScene& s)
{
    switch (r(3)) {
    case 0: {
        const QVector<kyThroughConnectionTerm*>& library = s.fixtureLibrary.prototypes;
        if (library.isEmpty())
            return nullptr;
        // The copy is freed when this function returns, so the command must have taken what it
        // needs from it by then. The static_cast below relies on the library's prototypes being
        // fixture terms.
        std::unique_ptr<kyThroughConnectionTerm> e(editedCopy(*library.at(r(library.size()))));
        auto* drill = dynamic_cast<kyDrillTerm*>(e.get());
        if (drill) {
            drill->partIndices = {0, 1};
            drill->partForces = {real(0, 300), real(0, 300)};
        }
        const int masks[4] = {0x2, 0x4, 0x200, 0x2 | 0x4 | 0x200 | 0x10};
        return new kyCommandModiFixtureSet(someOf(s.stageTermCount()), masks[r(4)],
                                           *static_cast<kyFixtureTerm*>(e.get()));
    }
    case 1: {
        kyClampTerm templ;
        templ.partIndices = {0, 1, 2};
        templ.forces = {kyV3d(0, 0, real(0, 500)), kyV3d(real(-1, 1), 0, real(0, 500)), kyV3d()};
        // The group edit's form (forces along each clamp's own normal) or
        // that of older logs (the template's vectors).
        templ.normal = kyV3d(0, 0, r(2) ? 1.0f : -1.0f);
        return new kyCommandModiFixtureSet(someOf(s.stageTermCount()),
                                           0x200 | (r(2) ? 0x2 : 0) | (r(2) ? 0x1000 : 0), templ);
    }
    default: {
        kyHoleTerm templ;
        const float sizes[4] = {3.2f, 4.8f, 6.35f, 2.5f};
        templ.size = sizes[r(4)];
        templ.name = someName(true);
        // Two parts, each with a start that equals its end and a transform built from the same
        // point.
        for (int k = 0; k < 2; ++k) {
            const kyV3d p(real(0, 100), real(0, 100), real(-5, 5));
            templ.startPositions.append(p);
            templ.endPositions.append(p);
            kyMatrix4x4 m;
            m.m[12] = p.y;
            m.m[13] = p.z;
            m.m[14] = p.x;
            templ.partTransforms.append(m);
        }
        const int masks[4] = {0x2, 0x10, 0x40, 0x2 | 0x10 | 0x40};
        return new kyCommandModiFixtureSet(someOf(s.holes.size()), masks[r(4)], templ);
    }
    }
}

} // namespace

const QStringList& keptTermNames()
{
    // Built once, on the first call, by running the hostile names through the project's own name
    // check, so the list follows that check when its rules change.
    static const QStringList names = [] {
        QStringList kept;
        for (const QString& name : hostileNames())
            if (kyKeptValues::fixtureNameProblem(name).isEmpty())
                kept.append(name);
        return kept;
    }();
    return names;
}

const QStringList& keptHoleNames()
{
    // The same filter with the check for hole names, which may keep a different subset.
    static const QStringList names = [] {
        QStringList kept;
        for (const QString& name : hostileNames())
            if (kyKeptValues::holeNameProblem(name).isEmpty())
                kept.append(name);
        return kept;
    }();
    return names;
}

const QStringList& hostileNames()
{
    static const QStringList names = {
        QStringLiteral("quote\"d"),
        QStringLiteral("back\\slash\\n"),
        QStringLiteral("comma, space"),
        QStringLiteral("paren(s))"),
        QStringLiteral("diameter: 9, name: x"),
        QStringLiteral("Normal(1, 2, 3)"),
        QStringLiteral("x\"); DeleteAllFixtures(); (\""),
        QStringLiteral("%2C%25"),
        QStringLiteral("Gr\u00f6\u00dfe \u00e9t\u00e9"),
        QStringLiteral("\u041a\u0440\u0435\u043f\u0451\u0436 \u4e2d"),
        QStringLiteral(" padded "),
        QString(),
    };
    return names;
}

QUndoCommand* randomCommand(const kyNetScene& s, int kind)
{
    // The result may be null when the scene lacks what the kind needs, for example no terms for
    // kind 6 or an empty library for kind 2. Kinds outside 0 to 10 end in modifySet.
    const int terms = s.stageTermCount();
    const int holes = s.holes.size();
    switch (kind) {
    case 0: {
        // One more than the number of nets, so the index may lie one past the last; without a net
        // set only 0 can come out.
        const int nets = (s.getCalcNetSet() ? s.getCalcNetSet()->netCount() : 0) + 1;
        return new kyCommandAddClampProbe(r(2) ? kyTERM_CLAMP : kyTERM_PROBE, r(nets), r(s.complexNodes.size()),
                                          kyV3d(0, 0, 1));
    }
    case 1: {
        // Mode 1 draws its indices from the holes, the other modes from the stage's terms.
        const int mode = r(5);
        return new kyCommandSelectSet(someOf(mode == 1 ? holes : terms), mode, r(3) != 0);
    }
    case 2: {
        if (s.fixtureLibrary.prototypes.isEmpty() || holes == 0)
            return nullptr;
        const int library = r(s.fixtureLibrary.prototypes.size());
        return new kyCommandAddFFE(*s.fixtureLibrary.termAt(library), r(holes), library);
    }
    case 3: {
        const QVector<kyThroughConnectionTerm*>& library = s.fixtureLibrary.prototypes;
        if (r(2) == 0 || library.isEmpty())
            return new kyCommandAddFFEToSelected(nullptr);
        return new kyCommandAddFFEToSelected(library.at(r(library.size())));
    }
    case 4:
        return new kyCommandAddFFEToSet(someOf(holes));
    case 5:
        // Two draws in three take a term if there is one. The rest fall through to a hole, and
        // give null when there are no holes, even if terms exist.
        if (terms > 0 && r(3) != 0)
            return new kyCommandDelFixture(s.stageTermAt(r(terms)));
        return holes > 0 ? new kyCommandDelFixture(s.holes.at(r(holes))) : nullptr;
    case 6: {
        if (terms == 0)
            return nullptr;
        const int i = r(terms);
        // The edited copy lives only until the return, so the command cannot keep a reference to
        // it.
        std::unique_ptr<kyThroughConnectionTerm> e(editedCopy(*s.stageTermAt(i)));
        return new kyCommandModFixture(i, *e);
    }
    case 7:
        return new kyCommandDelFixtureSet(someOf(terms));
    case 8: {
        // One or two holes: a session should not run out of them.
        QVector<int> some = someOf(holes);
        return new kyCommandDelHolesSet(some.mid(0, 1 + r(2)));
    }
    case 9:
        return new kyCommandClearHolesSet(someOf(holes));
    case 10:
        return new kyCommandDelAllFixtures;
    default:
        return modifySet(s);
    }
}

int randomKind()
{
    // Deleting holes and whole stages less often than the rest, so that a
    // session keeps something to work on.
    static const int weights[randomCommandKinds] = {2, 2, 3, 2, 3, 2, 3, 2, 1, 2, 1, 3};
    int total = 0;
    for (int w : weights)
        total += w;
    // Each weight is taken off x until x falls inside one. The weights add up to 26; an x of 5
    // becomes 3, then 1, which is below the third weight of 3, so kind 2 is chosen.
    int x = r(total);
    for (int k = 0; k < randomCommandKinds; ++k) {
        if (x < weights[k])
            return k;
        x -= weights[k];
    }
    return 0;
}

char randomStep(const kyNetScene& scene, QUndoStack& stack, int holeFloor)
{
    // A deep stack, or a scene that has lost many of its holes or all its
    // fixtures, is undone more often than it grows.
    const bool sparse = scene.holes.size() < holeFloor || scene.stageTermCount() == 0;
    // Actions below 5 push, 5 and 6 undo, the rest redo. A deep stack shifts the range to 2 to 11,
    // leaving three pushes in ten; a sparse scene shifts it to 3 to 12, leaving two. With both it
    // starts at 5, so nothing is pushed until one of the conditions ends.
    const int action = r(10) + (stack.index() > 12 ? 2 : 0) + (sparse ? 3 : 0);
    if (action < 5) {
        QUndoCommand* c = randomCommand(scene, randomKind());
        if (!c)
            return '-';
        // The push runs the command, hands it to the stack and drops the commands undone before
        // it, so there is nothing to redo right after.
        stack.push(c);
        return 'p';
    }
    // A redo with nothing to redo becomes an undo, so straight after a push seven actions in ten
    // undo.
    if (action < 7 || !stack.canRedo()) {
        if (!stack.canUndo())
            return '-';
        stack.undo();
        return 'u';
    }
    if (!stack.canRedo())
        return '-';
    stack.redo();
    return 'r';
}

} // namespace kytest
