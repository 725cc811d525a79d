// Picks in the view that open the real fixture edit dialogs: the dialog is
// answered as a user does (fields typed, a button clicked), the window pushes
// the command the answer asks for, and its undo gives the scene back.

#include "kyDialogTestSupport.h"

#include "app/kyWinMain.h"
#include "assembly/kyClampTerm.h"
#include "assembly/kyFastenerTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyProbeTerm.h"
#include "assembly/kyNetScene.h"
#include "assembly/kyStage.h"
#include "view3d/kyGlWidget.h"
#include "workspace/kyToolBar.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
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
