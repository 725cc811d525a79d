// Picks in the view that open the real fixture edit dialogs: the dialog is
// answered as a user does (fields typed, a button clicked), the window pushes
// the command the answer asks for, and its undo gives the scene back.

#include "kyDialogTestSupport.h"
#include "kyGeneratedWindow.h"
#include "kySceneState.h"
#include "kyTestPictures.h"

#include "app/kyWinMain.h"
#include "assembly/kyClampTerm.h"
#include "assembly/kyFastenerTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyProbeTerm.h"
#include "assembly/kyNetScene.h"
#include "assembly/kyStage.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyComplexNode.h"
#include "commands/kyCommandAddClampProbe.h"
#include "commands/kyCommandSelectSet.h"
#include "dialogs/kyFixtureEditDialog.h"
#include "view3d/kyGlWidget.h"
#include "workspace/kyToolBar.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

using namespace kytest;

namespace {

// A window over holes H1 (4.8, holding fastener F1) and H2 (6.35), and a
// stage with F1 (position 0) and clamp C1 (position 1).
struct DialogWindow {
    DialogWindow()
    {
        window = new kyWinMain;
        window->setupWindow();
        std::unique_ptr<kyNetScene> made = makeDialogScene();
        scene = made.get();
        addDialogHole(*scene, {0, 1}, 10, 20, 4.8f, QStringLiteral("H1"));
        addDialogHole(*scene, {1, 2}, 30, 40, 6.35f, QStringLiteral("H2"));
        ensureStage(*scene);
        auto* fastener = new kyFastenerTerm;
        fastener->name = QStringLiteral("F1");
        fastener->holeIndex = 0;
        fastener->diameter = 4.8f;
        fastener->forceN = 100;
        fastener->normal = kyV3d(0, 0, 1);
        fastener->force = kyV3d(0, 0, 100);
        fastener->partIndices = {0, 1};
        fastener->startPositions = scene->holes[0]->startPositions;
        fastener->endPositions = scene->holes[0]->endPositions;
        scene->currentStagePtr()->addTerm(fastener);
        scene->holes[0]->installedFixture = fastener;
        auto* clamp = new kyClampTerm;
        clamp->name = QStringLiteral("C1");
        clamp->normal = kyV3d(0, 0, 1);
        clamp->partIndices = {0, 1};
        clamp->startPositions = {kyV3d(50, 50, 0), kyV3d(50, 50, 1)};
        clamp->endPositions = clamp->startPositions;
        clamp->forces = {kyV3d(0, 0, 10), kyV3d(0, 0, 20)};
        scene->currentStagePtr()->addTerm(clamp);
        auto* probe = new kyProbeTerm;
        probe->name = QStringLiteral("P1");
        probe->partIndices = {0};
        probe->startPositions = {kyV3d(60, 60, 0)};
        probe->endPositions = probe->startPositions;
        scene->currentStagePtr()->addTerm(probe);
        window->glWidget->setScene(made.release());
        window->toolBar->onNewScene();
    }
    ~DialogWindow() { delete window; }

    void setModes(int selection, const QVector<int>& selectedTerms)
    {
        kyToolBar* bar = window->toolBar;
        bar->onActionSelectionMode(selection);
        if (bar->checkedModeIndex() != -1)
            bar->modeAction(bar->checkedModeIndex())->trigger();
        for (int t : selectedTerms)
            scene->stageTermAt(t)->selected = true;
    }

    // What the edits can change, in one line.
    QString state() const
    {
        QStringList out;
        for (const kyHoleTerm* h : scene->holes)
            out << QStringLiteral("%1 %2").arg(h->name).arg(double(h->size));
        for (int t = 0; t < scene->stageTermCount(); ++t) {
            const kyThroughConnectionTerm* term = scene->stageTermAt(t);
            QString line = QStringLiteral("%1 type %2").arg(term->name).arg(term->type);
            if (const auto* f = dynamic_cast<const kyFixtureTerm*>(term))
                line += QStringLiteral(" d %1 f %2").arg(double(f->diameter)).arg(double(f->forceN));
            if (const auto* c = dynamic_cast<const kyClampTerm*>(term))
                for (const kyV3d& f : c->forces)
                    line += QStringLiteral(" %1").arg(double(f.z));
            out << line;
        }
        return out.join(QStringLiteral("; "));
    }

    kyWinMain* window;
    kyNetScene* scene;
};

struct Typed {
    const char* field;
    QString text;
};

} // namespace

// Each pick opens its dialog, which is answered; the command pushed (none
// for an Update that changed nothing or a Cancel), the scene after it, and
// the scene after undo (as before the pick).
TEST(PickDialogs, AnsweredDialogPushesItsCommandAndUndoRestores)
{
    struct Case {
        const char* what;
        int selection;
        QVector<int> selectedTerms;
        int pick;
        QVector<Typed> typed;
        const char* button; // null: the dialog is closed
        QString command;    // the undo text; empty: nothing pushed
        QString after;
        const char* firstButton = nullptr; // clicked before the button, the dialog kept open
    };
    const QString before = QStringLiteral("H1 4.8; H2 6.35; F1 type 1 d 4.8 f 100; C1 type 2 10 20; P1 type 3");
    const Case cases[] = {
        {"hole diameter changed", 0, {}, 1, {{"m_D", "5"}}, "m_buttonUpdate", "Modify holes set",
         "H1 4.8; H2 5; F1 type 1 d 4.8 f 100; C1 type 2 10 20; P1 type 3"},
        {"hole Update with nothing changed pushes nothing", 0, {}, 1, {}, "m_buttonUpdate", "", before},
        {"hole closed", 0, {}, 1, {{"m_D", "5"}}, nullptr, "", before},
        {"fastener force set with OK", 0, {}, 10000, {{"m_forceNormal", "500"}}, "m_buttonOK", "",
         "H1 4.8; H2 6.35; F1 type 1 d 4.8 f 500; C1 type 2 10 20; P1 type 3"},
        {"fastener OK with nothing changed pushes nothing", 0, {}, 10000, {}, "m_buttonOK", "", before},
        {"clamp removed", 0, {}, 10001, {}, "m_buttonRemove", "",
         "H1 4.8; H2 6.35; F1 type 1 d 4.8 f 100; P1 type 3"},
        // One edit is one step (OK once pushed an empty one after it).
        {"clamp OK with nothing changed pushes nothing", 0, {}, 10001, {}, "m_buttonOK", "", before},
        {"clamp force by Update, then OK: one step", 0, {}, 10001, {{"m_forceNormal", "50"}}, "m_buttonOK",
         "Modify fixture unit C1", "H1 4.8; H2 6.35; F1 type 1 d 4.8 f 100; C1 type 2 50 20; P1 type 3",
         "m_buttonUpdate"},
        {"probe Update with nothing changed pushes nothing", 0, {}, 10002, {}, "m_buttonUpdate", "", before},
        {"fastener group diameter", 2, {0}, 10000, {{"m_D", "5"}}, "m_buttonOK", "Modify fixture FFE set",
         "H1 4.8; H2 6.35; F1 type 1 d 5 f 100; C1 type 2 10 20; P1 type 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DialogWindow w;
        ModalPrompts modal;
        w.setModes(c.selection, c.selectedTerms);
        ASSERT_EQ(w.state(), before);
        QStringList titles;
        driveModal({[&](QWidget* dialog) {
                        titles << dialog->windowTitle();
                        for (const Typed& t : c.typed) {
                            auto* field = dialog->findChild<QLineEdit*>(QString::fromLatin1(t.field));
                            ASSERT_TRUE(field) << t.field;
                            field->selectAll();
                            QTest::keyClick(field, Qt::Key_Delete);
                            QTest::keyClicks(field, t.text);
                        }
                        if (!c.button) {
                            dialog->close();
                            return;
                        }
                        if (c.firstButton) {
                            auto* first = dialog->findChild<QPushButton*>(QString::fromLatin1(c.firstButton));
                            ASSERT_TRUE(first) << c.firstButton;
                            clickButton(first);
                            ASSERT_TRUE(dialog->isVisible());
                        }
                        auto* button = dialog->findChild<QPushButton*>(QString::fromLatin1(c.button));
                        ASSERT_TRUE(button) << c.button;
                        clickButton(button);
                    }},
                   [&]() { emit w.window->glWidget->selectNode(c.pick); });
        EXPECT_EQ(titles.size(), 1);
        QUndoStack* stack = w.window->undoStack;
        const bool pushed = !c.command.isEmpty() || c.after != before;
        EXPECT_EQ(stack->count(), pushed ? 1 : 0);
        if (!c.command.isEmpty()) {
            EXPECT_EQ(stack->undoText(), c.command);
        }
        EXPECT_EQ(w.state(), c.after);
        if (stack->canUndo())
            stack->undo();
        EXPECT_EQ(w.state(), before);
    }
}

namespace {

// An installed-fixtures block of the kind through the hole (its parts and
// positions) with the normal and the lines after the parts.
QByteArray fixtureBlock(const char* kind, const QString& name, const kyHoleTerm& hole, const char* normal,
                        const QByteArray& tail)
{
    QByteArray b = QByteArray("type=") + kind + "\r\nname=" + name.toLatin1() + "\r\nnormal=" + normal + "\r\n";
    auto vec = [](const kyV3d& v) {
        return QByteArray::number(double(v.x)) + ", " + QByteArray::number(double(v.y)) + ", "
               + QByteArray::number(double(v.z));
    };
    b += "pivotPosition=" + vec(hole.startPositions.value(0)) + "\r\nnumParts="
         + QByteArray::number(hole.partIndices.size()) + "\r\n";
    for (int k = 0; k < hole.partIndices.size(); ++k)
        b += "partIndex=" + QByteArray::number(hole.partIndices.at(k)) + "\r\nposStart="
             + vec(hole.startPositions.at(k)) + "\r\nposEnd=" + vec(hole.endPositions.value(k)) + "\r\n";
    return b + tail;
}

QByteArray fixtureTail(const char* force, int hole)
{
    return QByteArray("force=") + force + "\r\npressure=0.9\r\nthickness=300\r\nlength=20\r\ndiameter=3.2\r\nholeIndex="
           + QByteArray::number(hole) + "\r\ncolor=170, 170, 31\r\n";
}

} // namespace

// Fixtures of every kind with forces across their normals, loaded from an
// installed-fixtures file into a generated project: each edit dialog closed
// with OK (after Update or not) or Cancel without anything typed changes
// nothing, pushes nothing and keeps what Redo had, with the 3-D solve off
// and on; a force typed along the normal keeps the force across it.
TEST(PickDialogs, AnUntouchedDialogChangesNothingAndKeepsRedo)
{
    struct Case {
        const char* what;
        const char* term;      // the name of the term picked
        int selection;         // selection mode; group modes select every term of the group
        bool solve3d;
        QVector<Typed> typed;  // nothing typed: no change expected
        const char* buttons;   // clicked in order ("" closes the window); "Cancel" or the window's close
        const char* force = nullptr; // the force the typed value leaves, as "x y z"
    };
    const Case cases[] = {
        {"fastener OK", "F3d", 0, false, {}, "m_buttonOK"},
        {"fastener Update, OK", "F3d", 0, true, {}, "m_buttonUpdate m_buttonOK"},
        {"fastener Cancel", "F3d", 0, false, {}, "m_buttonCancel"},
        {"fastener closed", "F3d", 0, true, {}, ""},
        {"rivet OK", "R3d", 0, false, {}, "m_buttonOK"},
        {"rivet Cancel", "R3d", 0, true, {}, "m_buttonCancel"},
        {"drill OK", "D3d", 0, false, {}, "m_buttonOK"},
        {"drill Update, OK", "D3d", 0, true, {}, "m_buttonUpdate m_buttonOK"},
        {"drill Cancel", "D3d", 0, false, {}, "m_buttonCancel"},
        {"clamp OK", "C3d", 0, false, {}, "m_buttonOK"},
        {"clamp OK, 3-D solve", "C3d", 0, true, {}, "m_buttonOK"},
        {"clamp Update, OK, 3-D solve", "C3d", 0, true, {}, "m_buttonUpdate m_buttonOK"},
        {"clamp closed", "C3d", 0, false, {}, ""},
        {"probe Update", "P3d", 0, false, {}, "m_buttonUpdate"},
        {"probe closed", "P3d", 0, true, {}, ""},
        // A black-fix fastener has no edit dialog: a pick opens none.
        {"black-fix picked", "B3d", 0, false, {}, nullptr},
        {"fastening group OK", "F3d", 2, false, {}, "m_buttonOK"},
        {"fastening group Cancel", "F3d", 2, true, {}, "m_buttonCancel"},
        {"clamp group OK", "C3d", 4, true, {}, "m_buttonOK"},
        {"probe group closed", "P3d", 3, false, {}, ""},
        // A force typed along the normal: the force across it stays.
        {"fastener force typed", "F3d", 0, false, {{"m_forceNormal", "120"}}, "m_buttonOK", "1.5 -2 -120"},
        {"clamp force typed", "C3d", 0, false, {{"m_forceNormal", "300"}}, "m_buttonOK", "1.23 -2.5 300"},
        {"clamp z typed, 3-D solve", "C3d", 0, true, {{"m_force_Z", "-7"}}, "m_buttonOK", "1.23 -2.5 -7"},
    };
    bool pictured = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kybatchtest::GeneratedWindow w(QStringLiteral("pick-untouched"), {QStringLiteral("--grid=7x5")});
        kyNetScene* scene = w.scene();
        ASSERT_NE(scene, nullptr);
        // Four holes, empty ones first (the file replaces the fixtures of
        // the others).
        QVector<int> empty;
        for (int pass = 0; pass < 2; ++pass)
            for (int h = 0; h < scene->holes.size() && empty.size() < 4; ++h)
                if (!scene->holes.at(h)->installedFixture == (pass == 0))
                    empty.append(h);
        ASSERT_EQ(empty.size(), 4);
        const kyHoleTerm& h0 = *scene->holes.at(empty.at(0));
        QByteArray file = "numFixtures=6\r\n";
        file += fixtureBlock("FASTENER", QStringLiteral("F3d"), h0, "0, 0, -1",
                             fixtureTail("1.5, -2, -150", empty.at(0)));
        file += fixtureBlock("RIVET", QStringLiteral("R3d"), *scene->holes.at(empty.at(1)), "0, 0, -1",
                             fixtureTail("0.5, 0.25, -80.125", empty.at(1)));
        QByteArray drillForces;
        for (int k = 0; k < scene->holes.at(empty.at(2))->partIndices.size(); ++k)
            drillForces += k == 0 ? "force=0.75, -1, -90\r\n" : "force=-0.5, 2, -45.5\r\n";
        QByteArray drillTail = fixtureTail("x", empty.at(2));
        drillTail = drillForces + drillTail.mid(drillTail.indexOf("pressure="));
        drillTail.truncate(drillTail.indexOf("color="));
        file += fixtureBlock("DRILL", QStringLiteral("D3d"), *scene->holes.at(empty.at(2)), "0, 0, -1", drillTail);
        file += fixtureBlock("BLACKFIX", QStringLiteral("B3d"), *scene->holes.at(empty.at(3)), "0, 0, -1",
                             fixtureTail("2, 1, -60", empty.at(3)));
        QByteArray clampForces;
        for (int k = 0; k < h0.partIndices.size(); ++k)
            clampForces += k == 0 ? "force=1.23, -2.5, 250.12\r\n" : "force=-0.4, 0.3, 125.06\r\n";
        file += fixtureBlock("CLAMP", QStringLiteral("C3d"), h0, "0, 0, 1", clampForces + "thickness=1.5\r\n");
        file += fixtureBlock("PROBE", QStringLiteral("P3d"), h0, "0, 0, 1", QByteArray());
        const QString path = w.dir + QStringLiteral("/forces3d.dat");
        kybatchtest::writeFile(path, file);
        w.window->onActionLoadFastenings(path);
        ASSERT_TRUE(w.window->takeFailures().isEmpty());
        int picked = -1;
        for (int t = 0; t < scene->stageTermCount(); ++t)
            if (scene->stageTermAt(t)->name == QLatin1String(c.term))
                picked = t;
        ASSERT_GE(picked, 0);
        if (const auto* f = dynamic_cast<const kyFixtureTerm*>(scene->stageTermAt(picked)))
            if (f->type == kyTERM_FASTENER) {
                ASSERT_EQ(f->force, kyV3d(1.5f, -2.0f, -150.0f));
            }
        scene->solveSettings.solve3d = c.solve3d;
        kyToolBar* bar = w.window->toolBar;
        bar->onActionSelectionMode(c.selection);
        if (bar->checkedModeIndex() != -1)
            bar->modeAction(bar->checkedModeIndex())->trigger();
        for (int k = 0; k < kyGlScene::termKindCount; ++k)
            scene->termsVisible[k] = true;
        if (c.selection != 0)
            for (int t = 0; t < scene->stageTermCount(); ++t) {
                kyThroughConnectionTerm* term = scene->stageTermAt(t);
                const int k = term->type;
                term->selected = c.selection == 2 ? (k == kyTERM_RIVET || k == kyTERM_FASTENER || k == kyTERM_DRILL)
                                                  : k == (c.selection == 3 ? kyTERM_PROBE : kyTERM_CLAMP);
            }
        // A step to redo: the load undone and done again leaves nothing to
        // redo, so a selection is made and undone.
        QUndoStack* stack = w.window->undoStack;
        stack->push(new kyCommandSelectSet({0}, 0, true));
        stack->undo();
        ASSERT_TRUE(stack->canRedo());
        const int index = stack->index(), count = stack->count();
        const QString before = kytest::sceneStateText(*scene, false);

        ModalPrompts modal;
        QStringList titles;
        QList<ModalStep> steps;
        if (c.buttons)
            steps.append([&](QWidget* dialog) {
                titles << dialog->windowTitle();
                for (const Typed& t : c.typed) {
                    auto* field = dialog->findChild<QLineEdit*>(QString::fromLatin1(t.field));
                    ASSERT_TRUE(field) << t.field;
                    ASSERT_TRUE(field->isEnabled()) << t.field;
                    field->selectAll();
                    QTest::keyClick(field, Qt::Key_Delete);
                    QTest::keyClicks(field, t.text);
                }
                if (!pictured && c.selection == 0 && QLatin1String(c.term) == QLatin1String("F3d")) {
                    dialog->grab().save(pictureFolder() + QStringLiteral("/edit_fastening_3d_force.png"), "PNG");
                    pictured = true;
                }
                if (QLatin1String(c.term) == QLatin1String("C3d") && c.typed.isEmpty() && c.selection == 0)
                    dialog->grab().save(pictureFolder() + QStringLiteral("/edit_clamp_3d_force_%1.png")
                                                              .arg(c.solve3d ? QStringLiteral("3d") : QStringLiteral("2d")),
                                        "PNG");
                const QStringList names = QString::fromLatin1(c.buttons).split(' ', Qt::SkipEmptyParts);
                if (names.isEmpty()) {
                    dialog->close();
                    return;
                }
                for (const QString& name : names) {
                    auto* button = dialog->findChild<QPushButton*>(name);
                    ASSERT_TRUE(button) << name.toStdString();
                    clickButton(button);
                }
            });
        driveModal(steps, [&]() { emit w.window->glWidget->selectNode(10000 + picked); });
        EXPECT_EQ(titles.size(), c.buttons ? 1 : 0);
        if (!c.force) {
            EXPECT_TRUE(kytest::sameSceneState(before, kytest::sceneStateText(*scene, false)));
            EXPECT_EQ(stack->index(), index);
            EXPECT_EQ(stack->count(), count);
            EXPECT_TRUE(stack->canRedo());
            continue;
        }
        const kyThroughConnectionTerm* term = scene->stageTermAt(picked);
        kyV3d force;
        if (const auto* f = dynamic_cast<const kyFixtureTerm*>(term))
            force = f->force;
        if (const auto* clamp = dynamic_cast<const kyClampTerm*>(term))
            force = clamp->forces.value(0);
        EXPECT_EQ(QStringLiteral("%1 %2 %3").arg(double(force.x)).arg(double(force.y)).arg(double(force.z)),
                  QString::fromLatin1(c.force));
        EXPECT_EQ(stack->count(), index + 1);
        EXPECT_EQ(stack->undoText(), QStringLiteral("Modify fixture unit %1").arg(QLatin1String(c.term)));
        stack->undo();
        EXPECT_TRUE(kytest::sameSceneState(before, kytest::sceneStateText(*scene, false)));
    }
}

namespace {

// The displacements along the normals at every node: what a label switch
// must leave as the calculation left it.
std::vector<float> displacementsAlongNormals(const kyNetScene& scene)
{
    std::vector<float> out;
    for (const kyComplexNode& n : scene.complexNodes)
        out.push_back(n.displacement.dot(n.normal));
    return out;
}

// What a user's click leaves behind: the window looks at the results again
// once it is done.
void clickDone(kyWinMain* window)
{
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &release);
    QCoreApplication::processEvents();
}

} // namespace

// A label switch of an edit dialog (fastening, clamp, probe, hole, and a
// fastening group) is no edit: ticked and closed with OK or Update, the label
// is shown at once, with no undo step (Redo keeps what it had), the
// Calculate button stays grey and the results stay as calculated; ticked off
// again the same way, the label goes. With a value typed as well, the value
// is one step, whose Undo and Redo leave the label as it is shown.
TEST(PickDialogs, ALabelSwitchIsNoEdit)
{
    struct Case {
        const char* what;
        int kind;          // the kind of item picked
        int selection;     // selection mode; the group mode selects every fixture
        const char* box;   // the label switch
        unsigned bit;      // its bit of the item's fieldMask
        const char* buttons;
        bool taken = true; // false: the dialog is left without taking (Cancel)
    };
    using D = kyFixtureEditDialog;
    const Case cases[] = {
        {"fastener: Show value, OK", kyTERM_FASTENER, 0, "m_checkResult", D::ResultBit, "m_buttonOK"},
        {"fastener: name, Update and OK", kyTERM_FASTENER, 0, "m_checkName", D::NameBit, "m_buttonUpdate m_buttonOK"},
        {"fastener: Show value, Cancel", kyTERM_FASTENER, 0, "m_checkResult", D::ResultBit, "m_buttonCancel", false},
        {"fastener: Show value, Update and Cancel", kyTERM_FASTENER, 0, "m_checkResult", D::ResultBit,
         "m_buttonUpdate m_buttonCancel", false},
        {"clamp: force along the normal, OK", kyTERM_CLAMP, 0, "m_checkNormalForce", D::ForceValuesBit, "m_buttonOK"},
        {"probe: position, Update", kyTERM_PROBE, 0, "m_checkPos", D::PositionBit, "m_buttonUpdate"},
        {"hole: name, Update", kyTERM_HOLE, 0, "m_checkName", D::NameBit, "m_buttonUpdate"},
        {"fastening group: Show value, OK", kyTERM_FASTENER, 2, "m_checkResult", D::ResultBit, "m_buttonOK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kybatchtest::GeneratedWindow w(QStringLiteral("pick-labels"), {QStringLiteral("--grid=7x5")});
        kyNetScene* scene = w.scene();
        ASSERT_NE(scene, nullptr);
        QUndoStack* stack = w.window->undoStack;
        const QVector<int>& nodes = scene->getCalcNetSet()->defaultNet()->nodes;
        stack->push(new kyCommandAddClampProbe(kyTERM_CLAMP, 0, nodes.at(nodes.size() / 3), kyV3d(0, 0, 1)));
        stack->push(new kyCommandAddClampProbe(kyTERM_PROBE, 0, nodes.at(2 * nodes.size() / 3), kyV3d(0, 0, 1)));
        stack->clear();
        w.window->onActionCalculate();
        ASSERT_TRUE(scene->resultsCurrent());
        kyToolBar* bar = w.window->toolBar;
        bar->onActionSelectionMode(c.selection);
        if (bar->checkedModeIndex() != -1)
            bar->modeAction(bar->checkedModeIndex())->trigger();
        for (int k = 0; k < kyGlScene::termKindCount; ++k)
            scene->termsVisible[k] = true;
        // The item picked: a stage term of the kind, or an empty hole.
        int pick = -1;
        kyThroughConnectionTerm* item = nullptr;
        if (c.kind == kyTERM_HOLE) {
            for (int h = 0; h < scene->holes.size() && !item; ++h)
                if (!scene->holes.at(h)->installedFixture) {
                    item = scene->holes[h];
                    pick = h;
                }
        } else {
            for (int t = 0; t < scene->stageTermCount() && !item; ++t)
                if (scene->stageTermAt(t)->type == c.kind) {
                    item = scene->stageTermAt(t);
                    pick = 10000 + t;
                }
        }
        ASSERT_NE(item, nullptr);
        if (c.selection == 2)
            for (int t = 0; t < scene->stageTermCount(); ++t)
                scene->stageTermAt(t)->selected = scene->stageTermAt(t)->type == kyTERM_FASTENER;
        // A step to redo, which a label switch must leave.
        stack->push(new kyCommandSelectSet({0}, 0, true));
        stack->undo();
        ASSERT_TRUE(stack->canRedo());
        const std::vector<float> calculated = displacementsAlongNormals(*scene);
        ASSERT_EQ(item->fieldMask & c.bit, 0u);

        for (const bool on : {true, false}) {
            SCOPED_TRACE(on ? "ticked" : "ticked off");
            ModalPrompts modal;
            driveModal({[&](QWidget* dialog) {
                           auto* box = dialog->findChild<QCheckBox*>(QString::fromLatin1(c.box));
                           ASSERT_TRUE(box) << c.box;
                           ASSERT_EQ(box->isChecked(), !on);
                           clickButton(box);
                           ASSERT_EQ(box->isChecked(), on);
                           for (const QString& name : QString::fromLatin1(c.buttons).split(' ')) {
                               auto* button = dialog->findChild<QPushButton*>(name);
                               ASSERT_TRUE(button) << name.toStdString();
                               clickButton(button);
                           }
                       }},
                       [&]() { emit w.window->glWidget->selectNode(pick); });
            clickDone(w.window);
            EXPECT_EQ(stack->count(), 1) << "an undo step: " << stack->undoText().toStdString();
            EXPECT_TRUE(stack->canRedo());
            EXPECT_TRUE(scene->resultsCurrent());
            EXPECT_EQ(bar->calcState(), 0) << "the Calculate button";
            EXPECT_TRUE(displacementsAlongNormals(*scene) == calculated);
            EXPECT_EQ((item->fieldMask & c.bit) != 0, on && c.taken) << "the label";
            if (!c.taken)
                break;
        }
    }
}

// A label switched with a value typed in the same dialog: the value is one
// step; its Undo and Redo change the value and leave the label shown. A
// label switched after a step leaves that step's Undo to the value alone.
TEST(PickDialogs, UndoOfAnEditLeavesTheLabelsAsShown)
{
    kybatchtest::GeneratedWindow w(QStringLiteral("pick-labels-undo"), {QStringLiteral("--grid=7x5")});
    kyNetScene* scene = w.scene();
    ASSERT_NE(scene, nullptr);
    int at = -1;
    for (int t = 0; t < scene->stageTermCount() && at < 0; ++t)
        if (scene->stageTermAt(t)->type == kyTERM_FASTENER)
            at = t;
    ASSERT_GE(at, 0);
    QUndoStack* stack = w.window->undoStack;
    const float force = static_cast<kyFixtureTerm*>(scene->stageTermAt(at))->forceN;
    auto edit = [&](const char* box, const QString& typed) {
        ModalPrompts modal;
        driveModal({[&](QWidget* dialog) {
                       if (box)
                           clickButton(dialog->findChild<QCheckBox*>(QString::fromLatin1(box)));
                       if (!typed.isEmpty()) {
                           auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("m_forceNormal"));
                           ASSERT_TRUE(field);
                           field->selectAll();
                           QTest::keyClick(field, Qt::Key_Delete);
                           QTest::keyClicks(field, typed);
                       }
                       clickButton(dialog->findChild<QPushButton*>(QStringLiteral("m_buttonOK")));
                   }},
                   [&]() { emit w.window->glWidget->selectNode(10000 + at); });
    };
    auto shown = [&]() { return (scene->stageTermAt(at)->fieldMask & kyFixtureEditDialog::ResultBit) != 0; };
    auto forceN = [&]() { return static_cast<kyFixtureTerm*>(scene->stageTermAt(at))->forceN; };

    edit("m_checkResult", QStringLiteral("321"));
    ASSERT_EQ(stack->count(), 1);
    EXPECT_EQ(stack->undoText(), QStringLiteral("Modify fixture unit %1").arg(scene->stageTermAt(at)->name));
    EXPECT_EQ(forceN(), 321.0f);
    EXPECT_TRUE(shown());
    stack->undo();
    EXPECT_EQ(forceN(), force);
    EXPECT_TRUE(shown()) << "Undo hid the label";
    stack->redo();
    EXPECT_EQ(forceN(), 321.0f);
    EXPECT_TRUE(shown());

    // The label ticked off on its own: no step; Undo of the force keeps it off.
    edit("m_checkResult", QString());
    EXPECT_EQ(stack->count(), 1);
    EXPECT_FALSE(shown());
    stack->undo();
    EXPECT_EQ(forceN(), force);
    EXPECT_FALSE(shown()) << "Undo showed the label again";
    stack->redo();
    EXPECT_FALSE(shown());
}


namespace {

// What the screen shows of the window: the X server's picture, not one the
// window paints anew for the asking.
QImage onScreen(QWidget* window)
{
    return window->screen()->grabWindow(window->winId()).toImage();
}

// The posted updates of the window painted and shown.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

} // namespace

// A label switch of a fixture's edit dialog switched off: the label goes
// from the screen at once, also where it was the label's last field (its
// label then shows nothing) and where a label shrinks to its other field;
// in a group the switch acts on the view while the dialog is open, in a
// single item's dialog at its Update (whose Cancel sets the switch back, as
// a group's does). The screen equals a whole repaint of the window where
// the label stood.
TEST(PickDialogsGl, ALabelSwitchedOffLeavesNothingDrawn)
{
    using D = kyFixtureEditDialog;
    struct Case {
        const char* what;
        int kind;          // the kind of item picked
        int selection;     // selection mode; the group mode selects every fastener
        unsigned bits;     // the label's fields before
        const char* box;   // the switch clicked off
        const char* button;
        unsigned left;     // the label's fields after
        const char* kept;  // the label's text after ("" none), a start of it
        bool update = false; // Update pressed before the button
    };
    const Case cases[] = {
        {"fastener: Show value, its only field", kyTERM_FASTENER, 0, D::ResultBit, "m_checkResult", "m_buttonOK", 0,
         ""},
        {"fastener: Name, its only field", kyTERM_FASTENER, 0, D::NameBit, "m_checkName", "m_buttonOK", 0, ""},
        {"fastener: Show value beside Name", kyTERM_FASTENER, 0, D::ResultBit | D::NameBit, "m_checkResult",
         "m_buttonOK", D::NameBit, " Name="},
        {"clamp: Name, its only field", kyTERM_CLAMP, 0, D::NameBit, "m_checkName", "m_buttonOK", 0, ""},
        {"clamp: Name beside the force along the normal", kyTERM_CLAMP, 0, D::NameBit | D::ForceValuesBit,
         "m_checkName", "m_buttonOK", D::ForceValuesBit, " ForceN="},
        {"fastening group: Show value, its only field", kyTERM_FASTENER, 2, D::ResultBit, "m_checkResult",
         "m_buttonOK", 0, ""},
        // Cancel sets the group's switches back: the labels show again.
        {"fastening group: Show value, Cancel", kyTERM_FASTENER, 2, D::ResultBit, "m_checkResult", "m_buttonCancel",
         D::ResultBit, "Gap="},
        // A single item's Update shows the switch on the view; its Cancel
        // sets it back, its OK keeps it.
        {"fastener: Show value, Update and Cancel", kyTERM_FASTENER, 0, D::ResultBit, "m_checkResult",
         "m_buttonCancel", D::ResultBit, "Gap=", true},
        {"clamp: Name, Update and OK", kyTERM_CLAMP, 0, D::NameBit, "m_checkName", "m_buttonOK", 0, "", true},
    };
    kybatchtest::GeneratedWindow w(QStringLiteral("label-off"), {QStringLiteral("--grid=7x5")});
    kyNetScene* scene = w.scene();
    ASSERT_NE(scene, nullptr);
    const QVector<int>& nodes = scene->getCalcNetSet()->defaultNet()->nodes;
    // A clamp at the end of the grid's first row, where the view has room
    // for its label.
    w.window->undoStack->push(new kyCommandAddClampProbe(kyTERM_CLAMP, 0, nodes.at(6), kyV3d(0, 0, 1)));
    w.window->undoStack->clear();
    w.window->onActionCalculate();
    ASSERT_TRUE(scene->resultsCurrent());
    w.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window));
    kyGlWidget* view = w.window->glWidget;
    kyToolBar* bar = w.window->toolBar;
    for (int k = 0; k < kyGlScene::termKindCount; ++k)
        scene->termsVisible[k] = true;
    scene->fasteningInfoShown = true;
    bool pictured = false, updatePictured = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bar->onActionSelectionMode(c.selection);
        if (bar->checkedModeIndex() != -1)
            bar->modeAction(bar->checkedModeIndex())->trigger();
        // The item: the first term of the kind whose label lies in the view
        // (in a group every term of the kind, each with the same fields).
        const bool group = c.selection == 2;
        for (int t = 0; t < scene->stageTermCount(); ++t) {
            kyThroughConnectionTerm* term = scene->stageTermAt(t);
            term->selected = group && term->type == c.kind;
            term->fieldMask = term->selected ? c.bits : 0;
        }
        int at = -1;
        QRect was; // where the label stands, in the window
        for (int t = 0; t < scene->stageTermCount() && at < 0; ++t) {
            if (scene->stageTermAt(t)->type != c.kind)
                continue;
            scene->stageTermAt(t)->fieldMask = c.bits;
            view->repaint();
            settle();
            const QLabel* label = scene->fasteningInfoLabels.value(t);
            ASSERT_TRUE(label);
            const QRect r(label->mapTo(w.window, QPoint(0, 0)), label->size());
            if (!label->text().isEmpty() && QRect(view->mapTo(w.window, QPoint(0, 0)), view->size()).contains(r)) {
                at = t;
                was = r;
            } else if (!group) {
                scene->stageTermAt(t)->fieldMask = 0;
            }
        }
        ASSERT_GE(at, 0) << "no label of the kind in the view";
        const QImage before = onScreen(w.window);

        ModalPrompts modal;
        QImage whileOpen, updated;
        unsigned maskWhileOpen = 0;
        QString labelAtUpdate;
        driveModal({[&](QWidget* dialog) {
                       auto* box = dialog->findChild<QCheckBox*>(QString::fromLatin1(c.box));
                       ASSERT_TRUE(box) << c.box;
                       ASSERT_TRUE(box->isChecked());
                       clickButton(box);
                       settle();
                       whileOpen = onScreen(w.window);
                       maskWhileOpen = scene->stageTermAt(at)->fieldMask;
                       if (c.update) {
                           clickButton(dialog->findChild<QPushButton*>(QStringLiteral("m_buttonUpdate")));
                           settle();
                           updated = onScreen(w.window);
                           if (const QLabel* label = scene->fasteningInfoLabels.value(at))
                               labelAtUpdate = label->text();
                       }
                       clickButton(dialog->findChild<QPushButton*>(QString::fromLatin1(c.button)));
                   }},
                   [&]() { emit view->selectNode(10000 + at); });
        settle();
        const QImage after = onScreen(w.window);
        EXPECT_EQ(scene->stageTermAt(at)->fieldMask, c.left);
        const QLabel* label = scene->fasteningInfoLabels.value(at);
        ASSERT_TRUE(label);
        if (*c.kept)
            EXPECT_TRUE(label->text().startsWith(QLatin1String(c.kept))) << label->text().toStdString();
        else
            EXPECT_TRUE(label->text().isEmpty()) << label->text().toStdString();
        // The window painted whole: where the label stood it shows what the
        // screen shows, and what it showed before where the label changed.
        w.window->repaint();
        settle();
        const QImage whole = onScreen(w.window);
        if (c.left != c.bits)
            EXPECT_TRUE(before.copy(was) != whole.copy(was)) << "the label was not drawn";
        else
            EXPECT_TRUE(before.copy(was) == whole.copy(was)) << "the label is not as it was";
        EXPECT_TRUE(after.copy(was) == whole.copy(was)) << "the screen keeps what the label showed";
        if (group) {
            // Switched off while the dialog is open: the label goes then.
            EXPECT_TRUE(whileOpen.copy(was) != before.copy(was)) << "the group's switch waits for the dialog";
        }
        if (c.update) {
            // A single item's switch goes on the view at Update, not before
            // (its label's only field here: the label is empty then).
            EXPECT_EQ(maskWhileOpen, c.bits) << "the switch acted before Update";
            EXPECT_TRUE(labelAtUpdate.isEmpty()) << "Update left the label drawn: " << labelAtUpdate.toStdString();
            if (!updatePictured) {
                keepPicture(whileOpen, QStringLiteral("label-switched-off-before-update"));
                keepPicture(updated, QStringLiteral("label-switched-off-at-update"));
                updatePictured = true;
            }
        }
        if (!pictured) {
            keepPicture(before, QStringLiteral("label-switched-off-before"));
            keepPicture(after, QStringLiteral("label-switched-off-after"));
            pictured = true;
        }
    }
}
