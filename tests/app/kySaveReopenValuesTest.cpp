// Every value that a script statement or an edit dialog sets on a fixture,
// a clamp, a probe, a hole, a stage and a library prototype, at its edge
// values (zero, negative, 1e12, many decimals; names with blanks, commas,
// quotes, letters beyond ASCII, line breaks): set on a generated project,
// then saved in place and opened again. Each either reads back as it was
// set, and the project calculates the same (the same inputs of the solve,
// and for the forces, diameters and positions the same displacements), or
// is refused in words when it is set, and nothing changes.

#include "kyDialogTestSupport.h"
#include "kyOpenedProject.h"
#include "kySceneState.h"
#include "kyTestEnv.h"

#include "assembly/kyClampTerm.h"
#include "assembly/kyDrillTerm.h"
#include "assembly/kyFastenerTerm.h"
#include "assembly/kyFixtureLibrary.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyProbeTerm.h"
#include "assembly/kyStage.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyComplexNode.h"
#include "commands/kyCommandDelHolesSet.h"
#include "commands/kyCommandModFixture.h"
#include "commands/kyCommandModiFixtureSet.h"
#include "common/kyErrorTexts.h"
#include "common/kyNumberText.h"
#include "common/kyPromptService.h"
#include "dialogs/kyLibraryTable.h"
#include "dialogs/kyWinDialogClampUpdate.h"
#include "dialogs/kyWinDialogFFEUpdate.h"
#include "dialogs/kyWinDialogHoleUpdate.h"
#include "dialogs/kyWinDialogLibrary.h"
#include "dialogs/kyWinDialogProbeUpdate.h"
#include "scripting/kyArgumentTexts.h"
#include "scripting/kyPXTScriptManager.h"
#include "scripting/kyScriptEdits.h"
#include "scripting/kyScriptLog.h"
#include "workspace/kyRenameStage.h"

#include <QColor>
#include <QLineEdit>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kytest;

namespace {

// Texts, not floats, are compared throughout, so the form matters: the expected values of the
// cases rely on 1e12f reading as 1e+12 and -3.2f as -3.2.
QString num(float v)
{
    return kyShortestFloatText(v);
}

QString vec(const kyV3d& v)
{
    return num(v.x) + QLatin1Char(' ') + num(v.y) + QLatin1Char(' ') + num(v.z);
}

// A term as the project's files keep it, every value exact.
QString termText(const kyThroughConnectionTerm& t)
{
    // The type goes in first and the name with the vectors in one last arg call, which fills its
    // places in a single pass. A percent sign inside a name is therefore not taken for a place
    // still to be filled.
    QString out = QStringLiteral("%1 \"%2\" n %3 pivot %4").arg(t.type).arg(t.name, vec(t.normal), vec(t.pivotPosition));
    // The part indices set the number of points written. value(i) gives a default vector where a
    // position list is shorter, so uneven lists show as a difference in the text instead of
    // stopping the test.
    for (int i = 0; i < t.partIndices.size(); ++i)
        out += QStringLiteral(" part %1 %2 / %3")
                   .arg(t.partIndices.at(i))
                   .arg(vec(t.startPositions.value(i)), vec(t.endPositions.value(i)));
    if (const auto* f = dynamic_cast<const kyFixtureTerm*>(&t)) {
        // The colour is written in base 16 to a width of 8, so 0xff123456 reads ff123456, and a
        // smaller number is padded with blanks on the left. forceT and rigidity are not part of
        // this text: the cases below expect a statement that sets either to be refused.
        out += QStringLiteral(" d %1 len %2 p %3 th %4 F %5 N %6 color %7 hole %8")
                   .arg(num(f->diameter), num(f->length), num(f->pressure), num(f->thickness), vec(f->force),
                        num(f->forceN))
                   .arg(f->color, 8, 16)
                   .arg(f->holeIndex);
        // A drill carries a list of forces besides the force of a fixture. They follow in list
        // order without a word before them, so the drill made from a fastener of 150 ends in "150
        // 0".
        if (const auto* d = dynamic_cast<const kyDrillTerm*>(f))
            for (float v : d->partForces)
                out += QLatin1Char(' ') + num(v);
    }
    // The clamp case further down cuts this text at the first " th " and expects the rest word for
    // word. Renaming or reordering these pieces means changing that expected text too.
    if (const auto* c = dynamic_cast<const kyClampTerm*>(&t)) {
        out += QStringLiteral(" th %1 result %2").arg(num(c->thickness), num(c->result));
        for (const kyV3d& f : c->forces)
            out += QStringLiteral(" F ") + vec(f);
    }
    return out;
}

// What the project's files keep of the scene: the stages and their terms,
// the holes, the default fasteners of the diameters, the library.
QString keptText(const kyNetScene& s)
{
    // The order of stages, terms, holes, diameters and prototypes is part of the text, so a
    // project that came back with the right values but two holes swapped gives another text.
    // Selection and the placement of holes on the nets are not in it; placedText below covers the
    // placement.
    QStringList out;
    out << QStringLiteral("current stage %1").arg(s.currentStage);
    for (const kyStage* stage : s.stages) {
        out << QStringLiteral("stage \"%1\"").arg(stage->name);
        for (const kyThroughConnectionTerm* t : stage->terms())
            out << termText(*t);
    }
    for (const kyHoleTerm* h : s.holes) {
        // The name, the size and the default fastener go in with one arg call. Chained calls would
        // look for places again inside the inserted name, and one of the cases names a hole "%41
        // 100%".
        QString line = QStringLiteral("hole \"%1\" size %2 default \"%3\"")
                           .arg(h->name, num(h->size), h->defaultFastenerName());
        // The start points stand for the hole here. The end points are compared by placedText,
        // which the placement tests use beside this text.
        for (int i = 0; i < h->partIndices.size(); ++i)
            line += QStringLiteral(" part %1 %2").arg(h->partIndices.at(i)).arg(vec(h->startPositions.value(i)));
        out << line;
    }
    for (const kyDiameterGroup& g : s.diameterGroups)
        out << QStringLiteral("diameter %1 \"%2\"").arg(num(g.diameter), g.defaultFastenerName);
    for (const kyThroughConnectionTerm* t : s.fixtureLibrary.prototypes)
        out << QStringLiteral("prototype ") + termText(*t);
    return out.join(QLatin1Char('\n'));
}

// The displacements of a fresh Calculate, every value exact.
QString calculated(kyNetScene& s)
{
    // The results are marked outdated first, so that the call solves from the present values of
    // the scene and does not hand back displacements of an earlier solve.
    s.setCalcOutdated(true);
    kyCalcNetSet* nets = s.getCalcNetSet();
    // A solve that fails gives a text and no empty string. The placement test looks for the words
    // "no calculation" at its start to stop there, so the two must be changed together.
    if (!nets || !nets->computeNets())
        return QStringLiteral("no calculation: ") + (nets ? nets->lastMessage : QString());
    QString out;
    for (const kyComplexNode& n : s.complexNodes)
        out += vec(n.displacement) + QLatin1Char('\n');
    return out;
}

// The result brings its own quotes, which is why the statement templates below have bare places
// such as ModifyFixture(%1, %2, %3) with no quotes around them.
QString js(const QString& text)
{
    return kyScriptLog::quoted(text);
}

// Fasteners, rivets and drills share the tag Fixture. A fastener turned into a rivet is thus still
// described as a Fixture, and its kind reaches the statement through fixtureTypeName in modify().
QString tagOf(int kind)
{
    switch (kind) {
    case kyTERM_CLAMP: return QStringLiteral("Clamp");
    case kyTERM_PROBE: return QStringLiteral("Probe");
    case kyTERM_HOLE: return QStringLiteral("Hole");
    default: return QStringLiteral("Fixture");
    }
}

// One project of a case: generated, opened, with a script manager and an
// undo stack as the window has them.
struct Project
{
    // Members are destroyed in reverse order: the undo stack with its commands goes first, then
    // the manager with its plain pointer to the scene, and last the opened project that owns the
    // scene. Keep the project declared first.
    OpenedProject p;
    kyPXTScriptManager manager;
    QUndoStack stack;

    // Every project has the same grid, so an index found in one project holds for another opened
    // with the same options. A clamp or probe statement that answers with words counts as a failed
    // open, hence the cases can rely on finding a term of each kind.
    bool open(const QString& tag, const QStringList& options = {})
    {
        if (!p.open(tag, QStringList{QStringLiteral("--grid=9x7")} + options))
            return false;
        // The manager does not own the scene, so this pointer has to be set before the first run()
        // and set again whenever the scene is replaced, as reopen() does.
        manager.scene = p.scene.get();
        // A clamp and a probe beside the generated fasteners.
        for (const char* kind : {"FIXTURE_CLAMP", "FIXTURE_PROBE"})
            if (!run(QStringLiteral("AddClampProbe(%1, 0, %2, %3, %4);")
                         .arg(js(QString::fromLatin1(kind)), js(QStringLiteral("Normal(0, 0, 1)")),
                              js(QStringLiteral("Points(Vector3(20, 20, 0), Vector3(20, 20, 0))")),
                              js(QStringLiteral("Indices(0, 1)"))))
                     .isEmpty())
                return false;
        return true;
    }
    // The reference is good until the next reopen(), which destroys the scene it refers to. Call
    // s() again after a reopen instead of holding on to the earlier reference.
    kyNetScene& s() { return *p.scene; }
    // Returns the words with which the statement was refused; empty means that it was taken. The
    // callers test for exactly that.
    QString run(const QString& statement) { return manager.evaluate(statement, QStringLiteral("test.js")); }
    // Saved in place and opened again; the project goes on as the reopened
    // one.
    bool reopen()
    {
        // The detail of an earlier failure is cleared, so that what a failed assertion prints
        // belongs to this save and open.
        setErrorDetail(QString());
        if (s().saveProject(p.path, 0) != 0)
            return false;
        std::unique_ptr<kyNetScene> fresh = openProject(p.path);
        if (!fresh)
            return false;
        // The setting is carried over by hand, so that the project solves in the same number of
        // dimensions before and after the reopen, whatever the open itself sets.
        fresh->solveSettings.solve3d = s().solveSettings.solve3d;
        // The order matters. The manager and the services are turned to the new scene and the
        // stack drops its commands while the old scene still lives; the move assignment at the end
        // destroys the old scene, after which nothing here may point to it.
        manager.scene = fresh.get();
        p.services.setCurrentScene(fresh.get());
        stack.clear();
        p.scene = std::move(fresh);
        return true;
    }
    // The position counts over stageTermAt, the same numbering that ModifyFixture and the modify
    // command take. modify() and editDialog() use the result without a check for -1, so ask them
    // for a kind the project holds. After a change of kind, search for the new kind.
    int positionOf(int kind)
    {
        for (int i = 0; i < s().stageTermCount(); ++i)
            if (s().stageTermAt(i)->type == kind)
                return i;
        return -1;
    }
    // A hole counts as free while no fixture is installed in it. The edit helpers index the hole
    // list with the result directly, so the project must have such a hole; the hole test asserts
    // this once for the generated project.
    int freeHole()
    {
        for (int i = 0; i < s().holes.size(); ++i)
            if (!s().holes.at(i)->installedFixture)
                return i;
        return -1;
    }
    // ModifyFixture of the first term of the kind with a changed copy.
    // edit: the statement's description as written by hand.
    QString modify(int kind, const std::function<void(kyThroughConnectionTerm&)>& change,
                   const std::function<QString(QString)>& edit = nullptr)
    {
        const int position = positionOf(kind);
        // The change is made on a copy, and the scene's own term is touched by the statement
        // alone. A refused statement must therefore leave the scene exactly as it was, which
        // runCase then checks.
        std::unique_ptr<kyThroughConnectionTerm> t(kyScriptEdits::keptCopy(*s().stageTermAt(position)));
        change(*t);
        // Tag and type name are taken after the change. Setting type to kyTERM_RIVET in the change
        // is thus enough to write a statement that turns the fastener into a rivet, though the
        // copy is still an object of the old class.
        QString description = formatTermDescription(argumentSeparator, t.get(), tagOf(t->type), false);
        if (edit)
            description = edit(description);
        // The position is filled in first and the two quoted texts together at the end, so percent
        // signs in a name or a description are not read as places.
        return run(QStringLiteral("ModifyFixture(%1, %2, %3);")
                       .arg(position)
                       .arg(js(fixtureTypeName(t->type)), js(description)));
    }
    // RollbackFixtureSet of the first hole without a fixture, with a
    // changed copy of its values.
    QString rollbackHole(const std::function<void(kyHoleTerm&)>& change, int hole = -1)
    {
        if (hole < 0)
            hole = freeHole();
        std::unique_ptr<kyThroughConnectionTerm> t(kyScriptEdits::keptCopy(*s().holes.at(hole)));
        change(static_cast<kyHoleTerm&>(*t));
        // The list borrows the pointer and t keeps the ownership, so t has to live until the
        // statement text is built. Unlike the other two arguments, the text of formatTermList goes
        // into the statement as it is, without js().
        const QVector<kyThroughConnectionTerm*> list = {t.get()};
        return run(QStringLiteral("RollbackFixtureSet(%1, %2, %3);")
                       .arg(js(QStringLiteral("FIXTURE_HOLE")),
                            formatTermList(argumentSeparator, list, QStringLiteral("Fixtures"), QStringLiteral("Fixture")),
                            js(QStringLiteral("Indices(%1)").arg(hole))));
    }
    // The edit dialog of the first term of the kind on a copy, the fields
    // filled and OK (or Update) pressed; an applied edit is pushed as the
    // window pushes it. The text of the boxes it showed, empty when none.
    QString editDialog(int kind, const std::function<void(kyFixtureEditDialog&)>& fill)
    {
        // The transcript is shared by the whole test program. Without the clearing, boxes of an
        // earlier edit would be returned as the words of this one.
        unattendedPrompts().clearTranscript();
        const int position = positionOf(kind);
        // The dialog holds a pointer to the copy, so the copy is declared before the dialog and
        // outlives it. The scene's term stays untouched until the command is pushed.
        std::unique_ptr<kyThroughConnectionTerm> copy(kyScriptEdits::keptCopy(*s().stageTermAt(position)));
        std::unique_ptr<kyFixtureEditDialog> dialog;
        if (kind == kyTERM_CLAMP)
            dialog = std::make_unique<kyWinDialogClampUpdate>(copy.get());
        else if (kind == kyTERM_PROBE)
            dialog = std::make_unique<kyWinDialogProbeUpdate>(copy.get());
        else
            dialog = std::make_unique<kyWinDialogFFEUpdate>(copy.get());
        fill(*dialog);
        if (auto* ffe = dynamic_cast<kyWinDialogFFEUpdate*>(dialog.get()))
            ffe->onPressedOK();
        else if (auto* clamp = dynamic_cast<kyWinDialogClampUpdate*>(dialog.get()))
            clamp->onPressedOK();
        else if (auto* probe = dynamic_cast<kyWinDialogProbeUpdate*>(dialog.get()))
            probe->onPressedUpdate();
        // The command is pushed when the dialog ended with Apply and the copy differs from the
        // scene's term. QUndoStack::push runs the command's redo at once, so the scene has changed
        // when this returns. A refused field leaves nothing to push and the words of its box are
        // returned.
        if (dialog->result() == kyFixtureEditDialog::Apply && !kyScriptEdits::sameValues(*copy, *s().stageTermAt(position)))
            stack.push(new kyCommandModFixture(position, *copy));
        return unattendedPrompts().transcript().join(QLatin1Char('\n'));
    }
    QString editHole(const std::function<void(kyWinDialogHoleUpdate&)>& fill, int hole = -1)
    {
        unattendedPrompts().clearTranscript();
        if (hole < 0)
            hole = freeHole();
        // As in editDialog, the dialog works on a copy declared before it.
        std::unique_ptr<kyThroughConnectionTerm> copy(s().holes.at(hole)->clone());
        kyWinDialogHoleUpdate dialog(static_cast<kyHoleTerm*>(copy.get()));
        fill(dialog);
        dialog.onPressedUpdate();
        // The mask says which fields were changed and is handed to the command together with the
        // edited copy. A mask of 0 means that nothing was changed, and then no step appears on the
        // undo stack.
        if (dialog.result() == kyFixtureEditDialog::Apply && dialog.fieldMaskChanged != 0)
            stack.push(new kyCommandModiFixtureSet({hole}, dialog.fieldMaskChanged, static_cast<kyHoleTerm&>(*copy)));
        return unattendedPrompts().transcript().join(QLatin1Char('\n'));
    }
    // A cell of the library's fastener table (its first row) edited, then
    // Apply.
    QString editLibrary(int column, const QString& text)
    {
        unattendedPrompts().clearTranscript();
        kyWinDialogLibrary dialog;
        QTableWidget* table = dialog.fastenerTable;
        // The cell is made the current one before its text is set, as it is when a user types into
        // it. The item must exist already, since setText is called on it directly.
        table->setCurrentCell(0, column);
        table->item(0, column)->setText(text);
        dialog.updateColorsAndOtherParams();
        return unattendedPrompts().transcript().join(QLatin1Char('\n'));
    }
};

// A value of the project as the case reads it.
using Reader = std::function<QString(kyNetScene&)>;

// Searches in the same order as positionOf, so a reader sees the term that modify() or
// editDialog() changed. A missing kind gives "none", which fails the comparison with a readable
// text and no crash.
QString firstOfKind(kyNetScene& s, int kind, const std::function<QString(const kyThroughConnectionTerm&)>& value)
{
    for (int i = 0; i < s.stageTermCount(); ++i)
        if (s.stageTermAt(i)->type == kind)
            return value(*s.stageTermAt(i));
    return QStringLiteral("none");
}

// The outer lambda keeps its own copy of value, because the reader is called long after this
// function has returned. The inner one may hold a reference, as it runs within the call. The cast
// relies on firstOfKind having checked the kind.
Reader fastenerValue(const std::function<QString(const kyFixtureTerm&)>& value)
{
    return [value](kyNetScene& s) {
        return firstOfKind(s, kyTERM_FASTENER,
                           [&](const kyThroughConnectionTerm& t) { return value(static_cast<const kyFixtureTerm&>(t)); });
    };
}

Reader termName(int kind)
{
    return [kind](kyNetScene& s) { return firstOfKind(s, kind, [](const kyThroughConnectionTerm& t) { return t.name; }); };
}

// Vector and single number are read together, so a case fails when either of them is lost. A force
// of 150 along the generated normal reads "0 0 -150 N 150".
QString forceText(const kyFixtureTerm& f)
{
    return vec(f.force) + QStringLiteral(" N ") + num(f.forceN);
}

// The force along the normal as the dialogs and the trees show it.
QString shownForce(const kyFixtureTerm& f)
{
    // Six digits, so 150.123456789 reads 150.123. The dialog cases use this for the expected
    // value; that the saved force is exact is still checked by runCase, which compares keptText
    // before and after.
    return QString::number(double(f.forceN), 'g', 6);
}

// The cases are brace lists filled in this order, so a new field belongs at the end with a
// default, as calculate has. A refused case gives no reader and no expected text; runCase returns
// before it would call the reader.
struct Case
{
    const char* what;
    // Makes the edit; the words the user read (a statement's message, the
    // boxes of a dialog), empty when none.
    std::function<QString(Project&)> edit;
    // Refused: words of the refusal. Taken: empty.
    const char* refusal;
    // The value the edit sets, and what it must read after the edit.
    Reader value;
    QString expected;
    // Whether the displacements of a Calculate are compared too.
    bool calculate = false;
};

// The force vector along the fastener's normal (0, 0, -1) for the force F.
std::function<QString(Project&)> fastenerForce(float f)
{
    return [f](Project& p) {
        return p.modify(kyTERM_FASTENER, [f](kyThroughConnectionTerm& t) {
            auto& x = static_cast<kyFixtureTerm&>(t);
            // Vector and forceN are set together, because a statement in which they disagree is
            // refused. With the normal (0, 0, -1) and f = -150.5 the vector becomes (0, 0, 150.5)
            // and forceN is -150.5 again.
            x.force = t.normal * f;
            x.forceN = x.forceAlong(x.force);
        });
    };
}

std::function<QString(Project&)> fastenerName(const QString& name)
{
    return [name](Project& p) { return p.modify(kyTERM_FASTENER, [name](kyThroughConnectionTerm& t) { t.name = name; }); };
}

std::function<QString(Project&)> holeName(const QString& name)
{
    return [name](Project& p) { return p.rollbackHole([name](kyHoleTerm& h) { h.name = name; }); };
}

// The hole is read by a fixed index and not searched for, so this suits edits that leave the hole
// list in its order.
Reader freeHoleValue(const std::function<QString(const kyHoleTerm&)>& value, int hole)
{
    return [value, hole](kyNetScene& s) { return value(*s.holes.at(hole)); };
}

// Runs one case on a project of its own. A refused edit must give the expected words and leave
// kept text and digest alone. An edit that is taken is read at once, saved, opened as a second
// scene and read again there.
void runCase(const Case& c, int number)
{
    SCOPED_TRACE(c.what);
    Project p;
    // The number makes the project's tag its own. Each test counts from another start (0, 100,
    // 200, 300, 400, 420), so a test that grows must not run into the next range.
    ASSERT_TRUE(p.open(QStringLiteral("save-reopen-%1").arg(number)));
    kyNetScene& s = p.s();
    const QString before = keptText(s);
    const QByteArray digestBefore = s.calculationInputDigest();
    const QString said = c.edit(p);
    if (c.refusal) {
        EXPECT_TRUE(said.contains(QString::fromUtf8(c.refusal))) << said.toStdString();
        EXPECT_TRUE(sameSceneState(before, keptText(s)));
        EXPECT_EQ(s.calculationInputDigest(), digestBefore);
        return;
    }
    EXPECT_TRUE(said.isEmpty()) << said.toStdString();
    // Reading the value before the save tells an edit that was never taken from one that was lost
    // in the file, which the same comparison after the reopen catches.
    EXPECT_EQ(c.value(s).toStdString(), c.expected.toStdString()) << "not taken as set";
    // The text and the digest are taken before the solve, here as in the reopened scene below.
    // What a solve writes into the terms, such as the result of a clamp, thus cannot enter the
    // comparison.
    const QString kept = keptText(s);
    const QByteArray digest = s.calculationInputDigest();
    const QString displacements = c.calculate ? calculated(s) : QString();

    setErrorDetail(QString());
    ASSERT_EQ(s.saveProject(p.p.path, 0), 0) << errorDetail.toStdString();
    // The first scene stays alive in p while the reopened one is a local, so the reference s
    // remains valid to the end. This is unlike Project::reopen(), which replaces the scene.
    std::unique_ptr<kyNetScene> reopened = openProject(p.p.path);
    ASSERT_TRUE(reopened);
    p.p.services.setCurrentScene(reopened.get());
    p.manager.scene = reopened.get();
    EXPECT_EQ(c.value(*reopened).toStdString(), c.expected.toStdString()) << "changed by the save and reopen";
    EXPECT_TRUE(sameSceneState(kept, keptText(*reopened)));
    EXPECT_EQ(reopened->calculationInputDigest(), digest) << "the reopened project solves another problem";
    if (c.calculate) {
        EXPECT_EQ(calculated(*reopened).toStdString(), displacements.toStdString());
    }
    // The reopened scene is a local declared after p and is destroyed before it. The manager and
    // the services are therefore taken off it first; the services get back the scene that p still
    // owns.
    p.manager.scene = nullptr;
    p.p.services.setCurrentScene(p.p.scene.get());
}

// A float cannot hold all these digits; the nearest one is about 150.12346. Expected texts are for
// that reason built with num() from this constant and not written out.
const float manyDecimals = 150.123456789f;

// A generated fastener's force F as forceText shows it: its normal is
// (0, 0, -1).
QString fastenerForceText(float f)
{
    // Multiplies the normal as fastenerForce does instead of writing out zeros, so signed zeros
    // arise in the same way on both sides: 0 times -150.5 is -0 in floating point.
    return vec(kyV3d(0, 0, -1) * f) + QStringLiteral(" N ") + num(f);
}

} // namespace

TEST(SaveReopenValues, FixtureValuesReadBackOrAreRefused)
{
    auto fastener = [](const std::function<void(kyFixtureTerm&)>& change) {
        return [change](Project& p) {
            return p.modify(kyTERM_FASTENER,
                            [change](kyThroughConnectionTerm& t) { change(static_cast<kyFixtureTerm&>(t)); });
        };
    };
    // The generated fastener has the force 150. Changing one half of the pair shows in the
    // refusals: forceN = 300 is measured against the unchanged vector, while force.z = -300 leaves
    // forceN at 150, hence "forceN 150 does not agree" with (0, 0, -300).
    const Case cases[] = {
        // Forces: the vector and forceN together, at the edge values.
        {"force 0", fastenerForce(0.0f), nullptr, fastenerValue(forceText), fastenerForceText(0.0f), true},
        {"force -150.5 (against the normal)", fastenerForce(-150.5f), nullptr, fastenerValue(forceText),
         fastenerForceText(-150.5f), true},
        {"force 1e12", fastenerForce(1e12f), nullptr, fastenerValue(forceText), fastenerForceText(1e12f)},
        {"force with many decimals", fastenerForce(manyDecimals), nullptr, fastenerValue(forceText),
         fastenerForceText(manyDecimals), true},
        {"forceN alone beside the vector",
         fastener([](kyFixtureTerm& f) { f.forceN = 300; }), "forceN 300 does not agree with the force vector",
         nullptr, {}},
        {"forceZ alone", fastener([](kyFixtureTerm& f) { f.force.z = -300; }),
         "forceN 150 does not agree with the force vector (0, 0, -300)", nullptr, {}},
        // The other values of the records.
        {"diameter 0", fastener([](kyFixtureTerm& f) { f.diameter = 0; }), nullptr,
         fastenerValue([](const kyFixtureTerm& f) { return num(f.diameter); }), "0", true},
        {"diameter -3.2", fastener([](kyFixtureTerm& f) { f.diameter = -3.2f; }), nullptr,
         fastenerValue([](const kyFixtureTerm& f) { return num(f.diameter); }), "-3.2", true},
        {"diameter 1e12", fastener([](kyFixtureTerm& f) { f.diameter = 1e12f; }), nullptr,
         fastenerValue([](const kyFixtureTerm& f) { return num(f.diameter); }), "1e+12", true},
        {"length, pressure, thickness with many decimals",
         fastener([](kyFixtureTerm& f) {
             // Three values with no relation to each other are set in one case. The reader packs
             // them into a vector merely to print them in a row with vec().
             f.length = manyDecimals;
             f.pressure = -0.000123456789f;
             f.thickness = 1e12f;
         }),
         nullptr,
         fastenerValue([](const kyFixtureTerm& f) { return vec(kyV3d(f.length, f.pressure, f.thickness)); }),
         QStringLiteral("%1 %2 1e+12").arg(num(manyDecimals), num(-0.000123456789f))},
        {"colour", fastener([](kyFixtureTerm& f) { f.color = 0xff123456u; }), nullptr,
         fastenerValue([](const kyFixtureTerm& f) { return QString::number(f.color, 16); }), "ff123456"},
        {"colour not opaque", fastener([](kyFixtureTerm& f) { f.color = 0x00123456u; }), "is not opaque", nullptr,
         {}},
        {"forceT", fastener([](kyFixtureTerm& f) { f.forceT = 5; }), "forceT 5 cannot be kept", nullptr, {}},
        {"rigidity", fastener([](kyFixtureTerm& f) { f.rigidity = 0.25f; }), "rigidity 0.25 cannot be kept",
         nullptr, {}},
        // Names.
        {"name with an underscore and digits", fastenerName(QStringLiteral("PG_32_1")), nullptr,
         termName(kyTERM_FASTENER), "PG_32_1"},
        {"name with quotes and letters of Latin-1", fastenerName(QString::fromUtf8("\"Größe\"")), nullptr,
         termName(kyTERM_FASTENER), QString::fromUtf8("\"Größe\"")},
        {"name with a blank", fastenerName(QStringLiteral("two words")), "it holds a blank", nullptr, {}},
        {"name with a comma", fastenerName(QStringLiteral("a,b")), "it holds a comma", nullptr, {}},
        {"name with a line break", fastenerName(QStringLiteral("a\nb")), "it holds a line break", nullptr, {}},
        {"name beyond Latin-1", fastenerName(QString::fromUtf8("Крепёж")), "Latin-1", nullptr, {}},
        // Kinds and a drill's forces.
        {"fastener made a rivet", fastener([](kyFixtureTerm& f) { f.type = kyTERM_RIVET; }), nullptr,
         [](kyNetScene& s) { return firstOfKind(s, kyTERM_RIVET, [](const kyThroughConnectionTerm& t) { return forceText(static_cast<const kyFixtureTerm&>(t)); }); },
         fastenerForceText(150.0f), true},
        {"fastener made a drill, colour given",
         fastener([](kyFixtureTerm& f) {
             // The colour given here is not the one expected: the drill reads back as ffaaaa1f,
             // not as ff0000ff, and the statement is still taken without words. Its part forces
             // become 150 and 0, the fastener's force on the first and none on the second.
             f.type = kyTERM_DRILL;
             f.color = 0xff0000ffu;
         }),
         nullptr,
         [](kyNetScene& s) {
             return firstOfKind(s, kyTERM_DRILL, [](const kyThroughConnectionTerm& t) {
                 // The cast is valid because the scene must hold a real kyDrillTerm after the
                 // statement. The copy in modify() had nothing but its type number changed; the
                 // statement builds the term from the description.
                 const auto& d = static_cast<const kyDrillTerm&>(t);
                 QString out = forceText(d) + QStringLiteral(" color ") + QString::number(d.color, 16);
                 for (float v : d.partForces)
                     out += QLatin1Char(' ') + num(v);
                 return out;
             });
         },
         fastenerForceText(150.0f) + QStringLiteral(" color ffaaaa1f 150 0"), true},
        // Clamps and probes.
        {"clamp forces and thickness",
         [](Project& p) {
             return p.modify(kyTERM_CLAMP, [](kyThroughConnectionTerm& t) {
                 auto& c = static_cast<kyClampTerm&>(t);
                 // Both forces must come back in this order. After the cut at " th " the text
                 // reads "-2.5 result 3.4e+38 F 0 0 -1000 F 0.5 0 " and the last value; 3.4e+38 is
                 // the result of a term not yet calculated, as the reader runs before each solve.
                 c.forces = {kyV3d(0, 0, -1000), kyV3d(0.5f, 0, manyDecimals)};
                 c.thickness = -2.5f;
             });
         },
         nullptr,
         [](kyNetScene& s) {
             return firstOfKind(s, kyTERM_CLAMP, [](const kyThroughConnectionTerm& t) { return termText(t).section(QStringLiteral(" th "), 1); });
         },
         QStringLiteral("-2.5 result 3.4e+38 F 0 0 -1000 F 0.5 0 %1").arg(num(manyDecimals)), true},
        {"clamp name with a blank",
         [](Project& p) { return p.modify(kyTERM_CLAMP, [](kyThroughConnectionTerm& t) { t.name = QStringLiteral("Clamp 1"); }); },
         "it holds a blank", nullptr, {}},
        {"probe name",
         [](Project& p) { return p.modify(kyTERM_PROBE, [](kyThroughConnectionTerm& t) { t.name = QString::fromUtf8("Sonde_é"); }); },
         nullptr, termName(kyTERM_PROBE), QString::fromUtf8("Sonde_é")},
        {"probe result",
         // The log writes a probe's result as not computed: a statement
         // written by hand gives another.
         [](Project& p) {
             // The term is left alone and the text of the statement is changed. Should the log
             // write the result in another form, the replacement finds nothing, the statement is
             // taken without words and the case fails for want of the refusal.
             return p.modify(kyTERM_PROBE, [](kyThroughConnectionTerm&) {}, [](QString d) {
                 return d.replace(QStringLiteral("result: 3.4e+38"), QStringLiteral("result: 0.155"));
             });
         },
         "a probe's result is what Calculate finds", nullptr, {}},
    };
    int n = 0;
    for (const Case& c : cases)
        runCase(c, n++);
}

TEST(SaveReopenValues, HoleAndStageValuesReadBackOrAreRefused)
{
    // The holes of the generated project: the case edits the first empty one.
    Project probe;
    // This project is never edited. It supplies the index, the position and the default fastener
    // of the first empty hole, and each case then finds the same hole in its own project,
    // generated with the same options.
    ASSERT_TRUE(probe.open(QStringLiteral("save-reopen-holes")));
    const int hole = probe.freeHole();
    ASSERT_GE(hole, 0);
    const QString group = probe.s().holes.at(hole)->defaultFastenerName();
    auto name = freeHoleValue([](const kyHoleTerm& h) { return h.name; }, hole);
    // Size and default fastener are read together because the one follows from the other. A new
    // size is a diameter without a default fastener, so the expected texts end in a blank with no
    // name after it, as in "0 ".
    auto size = freeHoleValue([](const kyHoleTerm& h) { return num(h.size) + QLatin1Char(' ') + h.defaultFastenerName(); }, hole);
    // The template carries the one value to be set, and the 2 in the statement goes with it. The
    // cases that move holes pass 16 with a template that holds points.
    auto setSize = [hole](float v) {
        return [hole, v](Project& p) {
            kyHoleTerm templ;
            templ.size = v;
            return p.run(QStringLiteral("ModifyFixtureSet(%1, 2, %2, %3);")
                             .arg(js(QStringLiteral("FIXTURE_HOLE")),
                                  js(formatHoleDescription(argumentSeparator, &templ, QStringLiteral("Hole"), false)),
                                  js(QStringLiteral("Indices(%1)").arg(hole))));
        };
    };
    // The bar keeps the names apart and the index, counted from zero, tells the current stage. A
    // third stage that has just been added reads as the last name followed by "current 2".
    auto stageNames = [](kyNetScene& s) {
        QStringList names;
        for (const kyStage* st : s.stages)
            names << st->name;
        return names.join(QLatin1Char('|')) + QStringLiteral(" current %1").arg(s.currentStage);
    };
    const Case cases[] = {
        {"hole name with blanks, a comma, quotes and Latin-1", holeName(QString::fromUtf8("two words, \"Größe\"")),
         nullptr, name, QString::fromUtf8("two words, \"Größe\"")},
        {"hole name with a line break and a tab", holeName(QStringLiteral("a\nb\tc")), nullptr, name,
         QStringLiteral("a\nb\tc")},
        {"hole name holding the hole file's words", holeName(QStringLiteral("HoleSize FastScale ONEPART")), nullptr,
         name, QStringLiteral("HoleSize FastScale ONEPART")},
        {"hole name %41 and a percent", holeName(QStringLiteral("%41 100%")), nullptr, name,
         QStringLiteral("%41 100%")},
        {"empty hole name", holeName(QString()), "it is empty", nullptr, {}},
        {"hole name beyond Latin-1", holeName(QString::fromUtf8("穴")), "Latin-1", nullptr, {}},
        {"hole size 0", setSize(0.0f), nullptr, size, QStringLiteral("0 "), true},
        {"hole size 1e12", setSize(1e12f), nullptr, size, QStringLiteral("1e+12 "), true},
        {"hole size with many decimals", setSize(3.123456789f), nullptr, size,
         num(3.123456789f) + QLatin1Char(' '), true},
        {"hole size -1", setSize(-1.0f), nullptr, size, QStringLiteral("-1 "), true},
        {"hole position with many decimals",
         [](Project& p) {
             // The end point is set to the moved start point, so the hole stays a point. The
             // expected text adds the same vector to the untouched hole in floats, which gives the
             // same rounding.
             return p.rollbackHole([](kyHoleTerm& h) {
                 for (int i = 0; i < h.partIndices.size(); ++i) {
                     h.startPositions[i] += kyV3d(0.123456789f, -0.25f, 0);
                     h.endPositions[i] = h.startPositions[i];
                 }
             });
         },
         nullptr, freeHoleValue([](const kyHoleTerm& h) { return vec(h.startPositions.value(0)); }, hole),
         vec(probe.s().holes.at(hole)->startPositions.value(0) + kyV3d(0.123456789f, -0.25f, 0)), true},
        {"hole default fastener of its diameter",
         [](Project& p) { return p.rollbackHole([](kyHoleTerm& h) { h.setDefaultFastenerName(h.defaultFastenerName()); }); },
         nullptr, size, num(probe.s().holes.at(hole)->size) + QLatin1Char(' ') + group},
        {"hole default fastener other than its diameter's",
         [](Project& p) { return p.rollbackHole([](kyHoleTerm& h) { h.setDefaultFastenerName(QStringLiteral("Other")); }); },
         "its default fastener would be", nullptr, {}},
        // Stages.
        {"new stage named with blanks, commas, quotes and Latin-1",
         [](Project& p) { return p.run(QStringLiteral("NewStage(%1);").arg(js(QString::fromUtf8("Stage 2, \"final\" Größe\nend")))); },
         nullptr, stageNames, QString::fromUtf8("Stage 1|Stage 2|Stage 2, \"final\" Größe\nend current 2")},
        {"stage renamed beyond Latin-1",
         [](Project& p) { return p.run(QStringLiteral("RenameStage(0, %1);").arg(js(QString::fromUtf8("Этап")))); },
         "the stage name \"Этап\" cannot be kept", nullptr, {}},
        {"stage copied and the first made current",
         [](Project& p) {
             // The copy of stage 1 becomes stage 2, is given an empty name, and then the first
             // stage is made current. The expected text therefore has nothing after the second
             // bar: a stage may have an empty name, whereas a hole is refused one. The words of
             // the three statements are joined, so a refusal of any of them shows.
             QString said = p.run(QStringLiteral("CopyStage(1);"));
             said += p.run(QStringLiteral("RenameStage(2, \"\");"));
             return said + p.run(QStringLiteral("SetCurrentStage(0);"));
         },
         nullptr, stageNames, QStringLiteral("Stage 1|Stage 2| current 0")},
    };
    int n = 100;
    for (const Case& c : cases)
        runCase(c, n++);
}

TEST(SaveReopenValues, DialogValuesReadBackOrAreRefused)
{
    auto typed = [](QLineEdit* field, const QString& text) { field->setText(text); };
    // The field is chosen by its name: "name" and "D" have their own fields and any other word
    // means the force. The names are wrapped in QByteArray because == on two char pointers would
    // compare addresses.
    auto ffe = [typed](const char* fieldName, const QString& text) {
        return [typed, fieldName, text](Project& p) {
            return p.editDialog(kyTERM_FASTENER, [&](kyFixtureEditDialog& d) {
                auto& f = static_cast<kyWinDialogFFEUpdate&>(d);
                typed(QByteArray(fieldName) == "name" ? f.m_name : QByteArray(fieldName) == "D" ? f.m_D : f.m_forceNormal,
                      text);
            });
        };
    };
    // The columns used below are 0 for the name, 1 for the diameter, 2 for the length and 3 for
    // the force along the normal.
    auto library = [](int column, const QString& text) {
        return [column, text](Project& p) { return p.editLibrary(column, text); };
    };
    // The edit goes to the first row of the table and this reads the first fastener among the
    // prototypes. The two have to be the same prototype for the library cases to mean anything.
    auto firstPrototype = [](kyNetScene& s) {
        for (const kyThroughConnectionTerm* t : s.fixtureLibrary.prototypes)
            if (t->type == kyTERM_FASTENER)
                return termText(*t);
        return QStringLiteral("none");
    };
    // Takes the word after a label of termText. The field carries a blank before it but none after
    // it, so for " len" the rest begins with a blank, word 0 is empty and word 1 is the value:
    // "... len 10 p 5" gives "10".
    auto prototypeField = [firstPrototype](const QString& field) {
        return [firstPrototype, field](kyNetScene& s) { return firstPrototype(s).section(field, 1).section(QLatin1Char(' '), 1, 1); };
    };
    const Case cases[] = {
        {"fastening dialog: force with many decimals", ffe("force", QStringLiteral("150.123456789")), nullptr,
         fastenerValue(shownForce), QStringLiteral("150.123"), true},
        {"fastening dialog: force 1e12", ffe("force", QStringLiteral("1e12")), nullptr, fastenerValue(shownForce),
         QStringLiteral("1e+12")},
        {"fastening dialog: force -0.5", ffe("force", QStringLiteral("-0.5")), nullptr, fastenerValue(shownForce),
         QStringLiteral("-0.5"), true},
        {"fastening dialog: diameter 0", ffe("D", QStringLiteral("0")), nullptr,
         fastenerValue([](const kyFixtureTerm& f) { return num(f.diameter); }), QStringLiteral("0"), true},
        {"fastening dialog: name with a blank", ffe("name", QStringLiteral("two words")),
         "The field \"Name\" was not changed: the name \"two words\" cannot be kept: it holds a blank", nullptr,
         {}},
        {"fastening dialog: name of Latin-1", ffe("name", QString::fromUtf8("Größe")), nullptr,
         termName(kyTERM_FASTENER), QString::fromUtf8("Größe")},
        {"drill's force in the dialog",
         [](Project& p) {
             // Two edits in a row: a statement makes the fastener a drill, and the dialog is then
             // looked up under the new kind. Typing 25.5 has to reach the vector, forceN and the
             // first part force, so the expected text shows 25.5 three times.
             QString said = p.modify(kyTERM_FASTENER, [](kyThroughConnectionTerm& t) { t.type = kyTERM_DRILL; });
             return said + p.editDialog(kyTERM_DRILL, [](kyFixtureEditDialog& d) {
                 static_cast<kyWinDialogFFEUpdate&>(d).m_forceNormal->setText(QStringLiteral("25.5"));
             });
         },
         nullptr,
         [](kyNetScene& s) {
             return firstOfKind(s, kyTERM_DRILL, [](const kyThroughConnectionTerm& t) {
                 const auto& d = static_cast<const kyDrillTerm&>(t);
                 return forceText(d) + QLatin1Char(' ') + num(d.partForces.value(0));
             });
         },
         fastenerForceText(25.5f) + QStringLiteral(" 25.5"), true},
        {"clamp dialog: name with a comma",
         [](Project& p) {
             return p.editDialog(kyTERM_CLAMP, [](kyFixtureEditDialog& d) {
                 static_cast<kyWinDialogClampUpdate&>(d).m_name->setText(QStringLiteral("a,b"));
             });
         },
         "it holds a comma", nullptr, {}},
        {"clamp dialog: force with many decimals",
         [](Project& p) {
             // The clamp was added with the normal (0, 0, 1), so a typed negative force gives a
             // negative z. For the generated fasteners, whose normal is (0, 0, -1), the sign is
             // the other way round.
             return p.editDialog(kyTERM_CLAMP, [](kyFixtureEditDialog& d) {
                 static_cast<kyWinDialogClampUpdate&>(d).m_forceNormal->setText(QStringLiteral("-150.123456789"));
             });
         },
         nullptr,
         [](kyNetScene& s) {
             return firstOfKind(s, kyTERM_CLAMP, [](const kyThroughConnectionTerm& t) { return vec(static_cast<const kyClampTerm&>(t).forces.value(0)); });
         },
         QStringLiteral("0 0 ") + num(-manyDecimals), true},
        {"probe dialog: name with a tab",
         [](Project& p) {
             return p.editDialog(kyTERM_PROBE, [](kyFixtureEditDialog& d) {
                 static_cast<kyWinDialogProbeUpdate&>(d).m_name->setText(QStringLiteral("a\tb"));
             });
         },
         "it holds a tab", nullptr, {}},
        {"hole dialog: name with blanks",
         [](Project& p) { return p.editHole([](kyWinDialogHoleUpdate& d) { d.m_name->setText(QStringLiteral("Hole A 1")); }); },
         nullptr, [](kyNetScene& s) {
             for (const kyHoleTerm* h : s.holes)
                 if (h->name == QStringLiteral("Hole A 1"))
                     return h->name;
             return QStringLiteral("none");
         },
         QStringLiteral("Hole A 1")},
        {"hole dialog: name beyond Latin-1",
         [](Project& p) { return p.editHole([](kyWinDialogHoleUpdate& d) { d.m_name->setText(QString::fromUtf8("穴")); }); },
         "Latin-1", nullptr, {}},
        {"library: name with a blank", library(0, QStringLiteral("two words")),
         "The field \"Fastening\" was not changed: the name \"two words\" cannot be kept: it holds a blank", nullptr,
         {}},
        {"library: name of Latin-1", library(0, QString::fromUtf8("Écrou_1")), nullptr,
         [firstPrototype](kyNetScene& s) { return firstPrototype(s).section(QLatin1Char('"'), 1, 1); },
         QString::fromUtf8("Écrou_1")},
        {"library: diameter with many decimals", library(1, QStringLiteral("3.123456789")), nullptr,
         prototypeField(QStringLiteral(" d")), num(3.123456789f)},
        {"library: force with many decimals, applied", library(3, QStringLiteral("150.123456789")), nullptr,
         [prototypeField](kyNetScene& s) {
             // The prototype's and the installed fastener's, which Apply gave it.
             return prototypeField(QStringLiteral(" N"))(s) + QLatin1Char(' ')
                    + fastenerValue([](const kyFixtureTerm& f) { return num(f.forceN); })(s);
         },
         num(manyDecimals) + QLatin1Char(' ') + num(manyDecimals), true},
        {"library: force 1e12", library(3, QStringLiteral("1e12")), nullptr, prototypeField(QStringLiteral(" N")),
         QStringLiteral("1e+12")},
        {"library: length 0", library(2, QStringLiteral("0")), nullptr, prototypeField(QStringLiteral(" len")),
         QStringLiteral("0")},
    };
    int n = 200;
    for (const Case& c : cases)
        runCase(c, n++);
}

// The stage rename dialog refuses a name the stages file could not keep and
// stays open; a name it can keep renames the stage.
TEST(SaveReopenValues, StageRenameDialogRefusesWhatTheFileCannotKeep)
{
    Project p;
    ASSERT_TRUE(p.open(QStringLiteral("save-reopen-stage-dialog")));
    unattendedPrompts().clearTranscript();
    kyRenameStage dialog;
    // The dialog learns from stageIndex which stage it renames, so it is set before onNewName() is
    // called.
    dialog.stageIndex = 0;
    dialog.nameEdit()->setText(QString::fromUtf8("Этап"));
    dialog.onNewName();
    // A QDialog that has not been closed has the result Rejected, so this shows that the name was
    // not accepted. The same dialog is then used again with a name that is.
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(unattendedPrompts().transcript().join('\n').contains(QString::fromUtf8("the stage name \"Этап\" cannot be kept")));
    EXPECT_EQ(p.s().stages.at(0)->name, QStringLiteral("Stage 1"));
    dialog.nameEdit()->setText(QString::fromUtf8("Étape 1, \"b\""));
    dialog.onNewName();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(p.s().stages.at(0)->name, QString::fromUtf8("Étape 1, \"b\""));
}

// ---- holes added, deleted and moved ----

namespace {

// Where each hole stands on the nets, every value exact: its parts and
// points, its sub-area, pivot, quadrangle and local coordinates, normal,
// display frames and sub-area in every net.
QString placedText(const kyNetScene& s)
{
    // keptText holds what the files keep, while this text holds what is worked out from it on the
    // nets. Equal kept texts with different placed texts mean that an edit places its holes in
    // another way than the open does.
    QStringList out;
    for (const kyHoleTerm* h : s.holes) {
        QString line = QStringLiteral("hole \"%1\" set %2 pivot %3 at %4 cell %5 uv %6 %7 n %8")
                           .arg(h->name)
                           .arg(h->subAreaIndex)
                           .arg(h->pivotPartIndex)
                           .arg(vec(h->pivotPosition))
                           .arg(h->pivotCellIndex)
                           .arg(num(h->uTexCoord), num(h->vTexCoord), vec(h->normal));
        for (int i = 0; i < h->partIndices.size(); ++i)
            line += QStringLiteral(" part %1 %2 / %3")
                        .arg(h->partIndices.at(i))
                        .arg(vec(h->startPositions.value(i)), vec(h->endPositions.value(i)));
        for (const kyMatrix4x4& m : h->partTransforms)
            for (float e : m.m)
                line += QLatin1Char(' ') + num(e);
        // One number for each net, in the order of the list. A hole that takes another node in a
        // single net already changes the text.
        line += QStringLiteral(" nets");
        for (int n : h->netLocations)
            line += QLatin1Char(' ') + QString::number(n);
        out << line;
    }
    return out.join(QLatin1Char('\n'));
}

// A copy of hole `like` with the change, put at the position of the hole
// list by the statement that undoes a deletion.
QString addHole(Project& p, int position, int like, const std::function<void(kyHoleTerm&)>& change)
{
    // Both indices refer to the list before the insertion. addHole(p, 0, 1, ...) copies hole 1 and
    // puts the copy first, after which the original is hole 2. Without a shift in change the copy
    // lies exactly on the original.
    std::unique_ptr<kyThroughConnectionTerm> t(kyScriptEdits::keptCopy(*p.s().holes.at(like)));
    change(static_cast<kyHoleTerm&>(*t));
    const QVector<kyThroughConnectionTerm*> list = {t.get()};
    return p.run(QStringLiteral("AddHolesSet(%1, %2, %3);")
                     .arg(js(QStringLiteral("FIXTURE_HOLE")), js(QStringLiteral("Indices(%1)").arg(position)),
                          formatTermList(argumentSeparator, list, QStringLiteral("Holes"), QStringLiteral("Hole"))));
}

QString deleteHole(Project& p, int hole)
{
    // The statement names the hole by its index and also carries its values, so the copy is made
    // from the scene before the statement removes the hole.
    std::unique_ptr<kyThroughConnectionTerm> t(kyScriptEdits::keptCopy(*p.s().holes.at(hole)));
    const QVector<kyThroughConnectionTerm*> list = {t.get()};
    return p.run(QStringLiteral("DeleteHolesSet(%1, %2, %3);")
                     .arg(js(QStringLiteral("FIXTURE_HOLE")), js(QStringLiteral("Indices(%1)").arg(hole)),
                          formatTermList(argumentSeparator, list, QStringLiteral("Holes"), QStringLiteral("Hole"))));
}

// Every point of the hole moved by d.
void shifted(kyThroughConnectionTerm& h, const kyV3d& d)
{
    // Start and end points move by the same vector, so the hole keeps its length and direction.
    for (kyV3d& p : h.startPositions)
        p += d;
    for (kyV3d& p : h.endPositions)
        p += d;
}

// The first hole that holds a fixture.
int fastenedHole(Project& p)
{
    // The callers index the hole list with the result, so the project has to hold a fastened hole.
    for (int i = 0; i < p.s().holes.size(); ++i)
        if (p.s().holes.at(i)->installedFixture)
            return i;
    return -1;
}

// Moves the first hole that holds a fixture by `by` in the hole dialog,
// typing the new x of its first part's point.
QString moveFastenedHoleInDialog(Project& p, const kyV3d& by)
{
    const int hole = fastenedHole(p);
    // Just the x of this point is typed below, so by must lie along x, as quarter does; its y and
    // z would have no effect.
    const kyV3d to = p.s().holes.at(hole)->startPositions.at(0) + by;
    return p.editHole(
        [&](kyWinDialogHoleUpdate& d) {
            // The part is chosen before the coordinate is typed. Nine significant digits are
            // enough to give back any float exactly, so the text loses nothing of the sum.
            d.m_comboPartPos->setCurrentIndex(0);
            d.m_posX->setText(QString::number(double(to.x), 'g', 9));
        },
        hole);
}

// Setup and edit return the words the user would read, and the tests demand an empty text from
// both.
struct PlacementCase
{
    const char* what;
    // Run before the save and reopen that the edit starts from (the open
    // then places the holes); none when null.
    std::function<QString(Project&)> setup;
    std::function<QString(Project&)> edit;
};

// Opens a generated three-dimensional project numbered `number` for the
// case, solved in three dimensions; runs the case's setup, if any, and
// reopens the project so that the open places the holes the edit starts from.
void openPlacementCase(Project& p, const PlacementCase& c, int number)
{
    // An ASSERT leaves only the function it stands in. The callers therefore wrap this call in
    // ASSERT_NO_FATAL_FAILURE, without which a case would go on with a project that never opened.
    ASSERT_TRUE(p.open(QStringLiteral("save-reopen-%1").arg(number), {QStringLiteral("--3d")}));
    p.s().solveSettings.solve3d = true;
    if (c.setup) {
        // The reopen after a setup also clears the undo stack, so that the undo test can count on
        // a single command, the one of its edit.
        ASSERT_EQ(c.setup(p).toStdString(), "");
        ASSERT_TRUE(p.reopen()) << errorDetail.toStdString();
    }
}

} // namespace

// Holes added, deleted and moved by every path stand on the nets as a
// reopen of the saved project places them, the fixtures in them with them:
// in three dimensions the solve reads the holes' sub-areas in every net
// (their tangential rows), so a Calculate before and after the save and
// reopen gives the same displacements. The holes of the generated project
// at the middle of a cell are as near to four nodes; a quarter of a
// millimetre decides which one is nearest.
TEST(SaveReopenValues, HolesAddedDeletedOrMovedCalculateAsReopened)
{
    const kyV3d quarter(0.25f, 0.0f, 0.0f);
    // A twin inserted at index 0 stands ahead of the hole it copies and takes the nearest node
    // first; the hole behind it gets another. Where the twin is made in the setup, its deletion
    // must place the later hole anew, as if the twin had never been there.
    const PlacementCase cases[] = {
        {"an empty hole moved by a statement", nullptr,
         [&](Project& p) { return p.rollbackHole([&](kyHoleTerm& h) { shifted(h, quarter); }); }},
        {"a hole that holds a fastener moved in the hole dialog", nullptr,
         [&](Project& p) { return moveFastenedHoleInDialog(p, quarter); }},
        {"a hole added before the others on the place of a hole",
         nullptr, [&](Project& p) { return addHole(p, 0, 1, [](kyHoleTerm& h) { h.name = QStringLiteral("Twin"); }); }},
        {"a hole added on the place of a hole that holds a fastener, which takes another node",
         nullptr,
         [&](Project& p) {
             return addHole(p, 0, fastenedHole(p), [](kyHoleTerm& h) { h.name = QStringLiteral("Twin"); });
         }},
        {"a hole deleted that took the node of a hole after it",
         [&](Project& p) { return addHole(p, 0, 1, [](kyHoleTerm& h) { h.name = QStringLiteral("Twin"); }); },
         [&](Project& p) { return deleteHole(p, 0); }},
        {"a hole deleted that took the node of a hole after it that holds a fastener",
         [&](Project& p) {
             return addHole(p, 0, fastenedHole(p), [](kyHoleTerm& h) { h.name = QStringLiteral("Twin"); });
         },
         [&](Project& p) { return deleteHole(p, 0); }},
        {"a group of holes moved by a statement",
         nullptr,
         [&](Project& p) {
             kyHoleTerm templ;
             // The template takes the points of hole 1 moved by 0.25 * 2 = 0.5 along x, with the
             // ends on the starts. The statement then applies it to holes 1 and 3 together.
             templ.startPositions = p.s().holes.at(1)->startPositions;
             for (kyV3d& q : templ.startPositions)
                 q += quarter * 2.0f;
             templ.endPositions = templ.startPositions;
             return p.run(QStringLiteral("ModifyFixtureSet(%1, 16, %2, %3);")
                              .arg(js(QStringLiteral("FIXTURE_HOLE")),
                                   js(formatHoleDescription(argumentSeparator, &templ, QStringLiteral("Hole"), false)),
                                   js(QStringLiteral("Indices(1, 3)"))));
         }},
        {"a hole moved along its normal", nullptr,
         [&](Project& p) {
             unattendedPrompts().clearTranscript();
             // The move works on the selection, so the hole is selected for this one call and
             // released afterwards. A count other than 1 is turned into words, since the test
             // expects an empty text and prints what it gets.
             p.s().holes.at(0)->selected = true;
             const int moved = p.s().moveSelectedHoles(p.s().holes.at(0)->partIndices.at(0), 0.5f);
             p.s().holes.at(0)->selected = false;
             return moved == 1 ? unattendedPrompts().transcript().join(QLatin1Char('\n'))
                               : QStringLiteral("moved %1 holes").arg(moved);
         }},
    };
    int n = 300;
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.what);
        Project p;
        ASSERT_NO_FATAL_FAILURE(openPlacementCase(p, c, n++));
        // Taken before the edit so that the check after it can prove that something moved. An edit
        // without effect would pass the comparisons with the reopened project and show nothing.
        const QString placedBefore = placedText(p.s());
        ASSERT_EQ(c.edit(p).toStdString(), "");
        EXPECT_NE(placedText(p.s()), placedBefore) << "the edit placed no hole anew";
        const QString placed = placedText(p.s());
        const QString kept = keptText(p.s());
        const QByteArray digest = p.s().calculationInputDigest();
        const QString displacements = calculated(p.s());
        // Two solves that fail with the same message would give equal texts. Stopping here makes
        // sure that the last comparison is one of real displacements.
        ASSERT_FALSE(displacements.startsWith(QStringLiteral("no calculation"))) << displacements.toStdString();

        ASSERT_TRUE(p.reopen()) << errorDetail.toStdString();
        // p.s() now returns the reopened scene, while the texts on the left were taken from the
        // edited one. The placement is compared first, as a hole on another node also changes the
        // digest and the displacements.
        EXPECT_TRUE(sameSceneState(placed, placedText(p.s())));
        EXPECT_TRUE(sameSceneState(kept, keptText(p.s())));
        EXPECT_EQ(p.s().calculationInputDigest(), digest) << "the reopened project solves another problem";
        EXPECT_EQ(calculated(p.s()).toStdString(), displacements.toStdString());
    }
}

// A hole moved or added where the open would not keep it (on no quadrangle
// of the default net, so that a reopen deletes it) is refused in words
// before anything changes: by the statements with "Statement not applied"
// (code 17) and the hole, by the hole dialog with a box, the dialog open
// with what was typed.
TEST(SaveReopenValues, HoleMovedOffTheDefaultNetIsRefused)
{
    const kyV3d far(1000.0f, 0.0f, 0.0f);
    const QString words = QStringLiteral("would lie on no quadrangle of the default net");
    struct Refused
    {
        const char* what;
        std::function<QString(Project&)> edit;
    };
    const Refused cases[] = {
        {"RollbackFixtureSet", [&](Project& p) { return p.rollbackHole([&](kyHoleTerm& h) { shifted(h, far); }); }},
        {"ModifyFixtureSet of the positions",
         [&](Project& p) {
             // Like the template of the group above, but moved by 1000 along x and applied to hole
             // 1 alone.
             kyHoleTerm templ;
             templ.startPositions = p.s().holes.at(1)->startPositions;
             for (kyV3d& q : templ.startPositions)
                 q += far;
             templ.endPositions = templ.startPositions;
             return p.run(QStringLiteral("ModifyFixtureSet(%1, 16, %2, %3);")
                              .arg(js(QStringLiteral("FIXTURE_HOLE")),
                                   js(formatHoleDescription(argumentSeparator, &templ, QStringLiteral("Hole"), false)),
                                   js(QStringLiteral("Indices(1)"))));
         }},
        {"AddHolesSet", [&](Project& p) { return addHole(p, 0, 1, [&](kyHoleTerm& h) { shifted(h, far); }); }},
    };
    int n = 400;
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.what);
        Project p;
        ASSERT_TRUE(p.open(QStringLiteral("save-reopen-%1").arg(n++)));
        const QString kept = keptText(p.s());
        const QString placed = placedText(p.s());
        const QByteArray digest = p.s().calculationInputDigest();
        const QString said = c.edit(p);
        // The words must name the statement as not applied and give the reason. The three
        // comparisons that follow show that the refusal came before any hole was moved or placed.
        EXPECT_TRUE(said.startsWith(QStringLiteral("Statement not applied: "))) << said.toStdString();
        EXPECT_TRUE(said.contains(words)) << said.toStdString();
        EXPECT_TRUE(sameSceneState(kept, keptText(p.s())));
        EXPECT_TRUE(sameSceneState(placed, placedText(p.s())));
        EXPECT_EQ(p.s().calculationInputDigest(), digest);
    }

    // Written out instead of using editHole, because the state of the dialog after the button is
    // what is tested: its result, the text left in the field and the mask.
    SCOPED_TRACE("hole dialog");
    Project p;
    ASSERT_TRUE(p.open(QStringLiteral("save-reopen-%1").arg(n++)));
    const QString kept = keptText(p.s());
    const QString placed = placedText(p.s());
    const int hole = p.freeHole();
    const QString typed = QString::number(double(p.s().holes.at(hole)->startPositions.at(0).x + far.x), 'g', 9);
    unattendedPrompts().clearTranscript();
    std::unique_ptr<kyThroughConnectionTerm> copy(p.s().holes.at(hole)->clone());
    kyWinDialogHoleUpdate dialog(static_cast<kyHoleTerm*>(copy.get()));
    dialog.m_comboPartPos->setCurrentIndex(0);
    dialog.m_posX->setText(typed);
    dialog.onPressedUpdate();
    const QString box = unattendedPrompts().transcript().join(QLatin1Char('\n'));
    EXPECT_TRUE(box.contains(QStringLiteral("\"Position\" was not changed"))) << box.toStdString();
    EXPECT_TRUE(box.contains(words)) << box.toStdString();
    EXPECT_NE(dialog.result(), kyFixtureEditDialog::Apply);
    EXPECT_EQ(dialog.m_posX->text(), typed);
    // With a mask of 0 there would be nothing to push as a command. The copy is compared with the
    // scene's hole as well, so the refused position has not been written into it either.
    EXPECT_EQ(dialog.fieldMaskChanged, 0);
    EXPECT_TRUE(sameSceneState(termText(*p.s().holes.at(hole)), termText(*copy)));
    EXPECT_TRUE(sameSceneState(kept, keptText(p.s())));
    EXPECT_TRUE(sameSceneState(placed, placedText(p.s())));
}

// Undo of a hole edit puts every hole and the fixtures in them back where
// they were, placed as before; Redo places them as the edit did.
TEST(SaveReopenValues, HoleEditsUndoneAndRedonePlaceAsBefore)
{
    const kyV3d quarter(0.25f, 0.0f, 0.0f);
    const PlacementCase cases[] = {
        {"a hole that holds a fastener moved in the hole dialog", nullptr,
         [&](Project& p) { return moveFastenedHoleInDialog(p, quarter); }},
        {"a hole deleted that took the node of a hole after it",
         [&](Project& p) { return addHole(p, 0, 1, [](kyHoleTerm& h) { h.name = QStringLiteral("Twin"); }); },
         [&](Project& p) {
             // The command goes on the stack directly, since the undo below needs it there. push()
             // runs it at once, so the hole is gone when the edit returns, and there are no words
             // to pass on.
             p.stack.push(new kyCommandDelHolesSet({0}));
             return QString();
         }},
    };
    int n = 420;
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.what);
        Project p;
        ASSERT_NO_FATAL_FAILURE(openPlacementCase(p, c, n++));
        // Text and digest are taken before the solve, in the same order as they are compared after
        // the undo.
        const QString placedBefore = placedText(p.s());
        const QString keptBefore = keptText(p.s());
        const QByteArray digestBefore = p.s().calculationInputDigest();
        const QString displacementsBefore = calculated(p.s());
        ASSERT_EQ(c.edit(p).toStdString(), "");
        // Exactly one command, so that the single undo() below takes back the whole edit.
        ASSERT_EQ(p.stack.count(), 1);
        const QString placedAfter = placedText(p.s());
        const QString keptAfter = keptText(p.s());
        const QByteArray digestAfter = p.s().calculationInputDigest();
        EXPECT_NE(placedAfter, placedBefore);
        // Were the inputs of the solve the same before and after the edit, the digest checks after
        // undo and redo could not tell the two states apart.
        EXPECT_NE(digestAfter, digestBefore);

        p.stack.undo();
        EXPECT_TRUE(sameSceneState(placedBefore, placedText(p.s())));
        EXPECT_TRUE(sameSceneState(keptBefore, keptText(p.s())));
        EXPECT_EQ(p.s().calculationInputDigest(), digestBefore);
        EXPECT_EQ(calculated(p.s()).toStdString(), displacementsBefore.toStdString());

        // After the redo the digest stands for the solve: the inputs must be those the edit gave,
        // and no displacements are computed again.
        p.stack.redo();
        EXPECT_TRUE(sameSceneState(placedAfter, placedText(p.s())));
        EXPECT_TRUE(sameSceneState(keptAfter, keptText(p.s())));
        EXPECT_EQ(p.s().calculationInputDigest(), digestAfter);
    }
}
