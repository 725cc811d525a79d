// Picks in the 3-D view and edit requests from the workspace: what each
// combination of selection mode, mouse tool and picked item asks of the
// window's pick edits (the command it pushes and the dialogs it opens), sent
// through the view's own signals to a set-up main window.

#include "kyTestEnv.h"
#include "app/kyPickEdits.h"
#include "app/kyWinMain.h"
#include "assembly/kyClampTerm.h"
#include "assembly/kyDrillTerm.h"
#include "assembly/kyFastenerTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "assembly/kyProbeTerm.h"
#include "assembly/kyRivetTerm.h"
#include "assembly/kyStage.h"
#include "common/kyPromptService.h"
#include "view3d/kyGlWidget.h"
#include "workspace/kyToolBar.h"

#include "kyGenTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QStringList>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace {

QString list(const QVector<int>& v)
{
    QStringList out;
    for (int i : v)
        out << QString::number(i);
    return QLatin1Char('[') + out.join(QLatin1Char(',')) + QLatin1Char(']');
}

// The selection mode, then the mouse tool (-1: none checked), as the
// toolbar's buttons set them.
void setToolBarModes(kyToolBar* bar, int selection, int tool)
{
    bar->onActionSelectionMode(selection);
    if (bar->checkedModeIndex() != -1)
        bar->modeAction(bar->checkedModeIndex())->trigger();
    if (tool >= 0)
        bar->modeAction(tool)->trigger();
}

// Writes down every edit and dialog as a line, answering the dialogs from
// its settings.
struct Recorder : kyPickEdits {
    explicit Recorder(kyWinMain* w)
        : kyPickEdits(w)
    {
    }
    void selectSet(const QVector<int>& indices, int mode, bool select) override
    {
        log << QStringLiteral("select %1 %2 %3").arg(mode).arg(list(indices)).arg(select ? "on" : "off");
    }
    void addFixtureToSelected(const kyThroughConnectionTerm* prototype) override
    {
        log << QStringLiteral("addSelected ") + (prototype ? prototype->name : QStringLiteral("default"));
    }
    void addFixture(const kyThroughConnectionTerm& term, int hole, int library) override
    {
        log << QStringLiteral("add %1 type %2 index %3 hole %4 library %5")
                   .arg(term.name)
                   .arg(term.type)
                   .arg(term.index)
                   .arg(hole)
                   .arg(library);
    }
    void modifyFixture(int position, const kyThroughConnectionTerm& edited) override
    {
        log << QStringLiteral("modify %1 %2 type %3").arg(position).arg(edited.name).arg(edited.type);
    }
    void deleteFixture(const kyThroughConnectionTerm& term) override
    {
        log << QStringLiteral("delete type %1").arg(term.type);
    }
    void modifyFixtureSet(SetKind kind, const QVector<int>& indices, int mask, const kyThroughConnectionTerm&) override
    {
        static const char* const names[] = {"holes", "clamps", "fixtures"};
        log << QStringLiteral("modifySet %1 %2 mask %3").arg(names[kind]).arg(list(indices)).arg(mask);
    }
    void clearHolesSet(const QVector<int>& holes) override { log << QStringLiteral("clearHoles ") + list(holes); }
    void deleteHolesSet(const QVector<int>& holes) override { log << QStringLiteral("deleteHoles ") + list(holes); }
    void deleteFixtureSet(const QVector<int>& p) override { log << QStringLiteral("deleteSet ") + list(p); }
    void addClampProbe(int kind, int net, int node, const kyV3d&) override
    {
        log << QStringLiteral("addClampProbe %1 net %2 node %3").arg(kind).arg(net).arg(node);
    }
    int execHoleEdit(kyHoleTerm&, int& mask) override
    {
        log << QStringLiteral("dialog hole");
        mask = answerMask;
        return answer;
    }
    int execTermEdit(kyThroughConnectionTerm& term, kyThroughConnectionTerm* /*installed*/) override
    {
        log << QStringLiteral("dialog term %1").arg(term.type);
        if (newKind >= 0)
            term.type = newKind;
        return answer;
    }
    int execGroupEdit(const QVector<kyThroughConnectionTerm*>& terms, kyThroughConnectionTerm& edited,
                      int& mask) override
    {
        log << QStringLiteral("dialog group %1 of %2").arg(edited.type).arg(terms.size());
        mask = answerMask;
        return answer;
    }
    int execFixtureSelect(float size, int kind, int& library) override
    {
        log << QStringLiteral("dialog choice kind %1 size %2").arg(kind).arg(double(size), 0, 'g', 7);
        library = answerLibrary;
        return answer;
    }
    int execDefaultFasteners() override
    {
        log << QStringLiteral("dialog defaults");
        return 1;
    }
    void information(const QString& title, const QString& text) override
    {
        log << QStringLiteral("info ") + title + QLatin1Char(' ') + text.trimmed();
    }

    QStringList log;
    int answer = Cancel;
    int answerMask = 0;
    int answerLibrary = -1;
    int newKind = -1;
};

// A window over a scene of six holes (sizes 4, 4, 5, 4.000005, 6, 4; hole 5
// holds fastener 0) and a current stage with fastener, fastener, clamp,
// drill and probe at positions 0 to 4. Library: rivet "R4" (0), fastener
// "F4" (1). Diameter groups 4 (default "F4"), 5 (none), 6 ("X": not in the
// library).
struct Window {
    Window()
    {
        unattendedPrompts().clearAnswers();
        window = new kyWinMain;
        window->setupWindow();
        recorder = new Recorder(window);
        delete window->pickEdits;
        window->pickEdits = recorder;
        scene = new kyNetScene(window->glWidget);
        const float sizes[] = {4.0f, 4.0f, 5.0f, 4.000005f, 6.0f, 4.0f};
        for (float size : sizes) {
            auto* hole = new kyHoleTerm;
            hole->size = size;
            scene->holes.append(hole);
        }
        kyStage* stage = scene->createStage(QStringLiteral("s"));
        for (kyThroughConnectionTerm* term : std::initializer_list<kyThroughConnectionTerm*>{
                 new kyFastenerTerm, new kyFastenerTerm, new kyClampTerm, new kyDrillTerm, new kyProbeTerm}) {
            term->name = QStringLiteral("T") + QString::number(stage->termCount());
            stage->addTerm(term);
        }
        scene->holes[5]->installedFixture = stage->termAt(0);
        auto* rivet = new kyRivetTerm;
        rivet->name = QStringLiteral("R4");
        auto* fastener = new kyFastenerTerm;
        fastener->name = QStringLiteral("F4");
        scene->fixtureLibrary.prototypes = {rivet, fastener};
        scene->diameterGroups.clear();
        auto group = [&](float d, const char* name, QVector<int> holes) {
            kyDiameterGroup g;
            g.diameter = d;
            g.defaultFastenerName = QString::fromLatin1(name);
            g.holeIndices = holes;
            scene->diameterGroups.append(g);
        };
        group(4.0f, "F4", {0, 1, 3, 5});
        group(5.0f, "", {2});
        group(6.0f, "X", {4});
        window->glWidget->setScene(scene);
        window->toolBar->onNewScene();
    }
    ~Window() { delete window; }

    // Selection mode, then the tool (-1 none), then the pick.
    void setModes(int selection, int tool)
    {
        kyToolBar* bar = window->toolBar;
        setToolBarModes(bar, selection, tool);
        // Finish group is a one-shot: the scene keeps it, no tool stays checked.
        if (tool == 14)
            ASSERT_EQ(scene->editMode, 14);
        else
            ASSERT_EQ(bar->checkedModeIndex(), tool);
    }
    void select(std::initializer_list<int> holes, std::initializer_list<int> terms)
    {
        for (kyHoleTerm* h : scene->holes)
            h->selected = false;
        for (int t = 0; t < scene->stageTermCount(); ++t)
            scene->stageTermAt(t)->selected = false;
        for (int h : holes)
            scene->holes[h]->selected = true;
        for (int t : terms)
            scene->stageTermAt(t)->selected = true;
    }

    kyWinMain* window;
    Recorder* recorder;
    kyNetScene* scene;
};

struct Row {
    const char* what;
    int selection;
    int tool;
    std::initializer_list<int> selectedHoles;
    std::initializer_list<int> selectedTerms;
    int pick;
    int answer;
    int mask;
    int library;
    int newKind;
    QStringList expected;
};

} // namespace

// The decision table of a click in the view: selection mode x tool x picked
// item, with the dialogs' answers, against the dialogs opened and the edits
// asked for (an empty list: nothing at all).
TEST(PickSelection, ClickDecisionTable)
{
    Window w;
    const int C = kyPickEdits::Cancel, R = kyPickEdits::Remove, K = kyPickEdits::Ok, X = kyPickEdits::Clear;
    const Row rows[] = {
        // Hole groups.
        {"select single hole", 1, 10, {}, {}, 2, C, 0, -1, -1, {"select 1 [2] on"}},
        {"unselect single hole", 1, 11, {}, {}, 2, C, 0, -1, -1, {"select 1 [2] off"}},
        {"select identical: size within 1e-5, clicked hole twice", 1, 8, {}, {}, 0, C, 0, -1, -1,
         {"select 1 [0,0,1,3,5] on"}},
        {"unselect identical", 1, 9, {}, {}, 4, C, 0, -1, -1, {"select 1 [4,4] off"}},
        {"a term is no hole", 1, 10, {}, {}, 10000, C, 0, -1, -1, {}},
        {"fastener tool, defaults named", 1, 0, {0, 1}, {}, 3, C, 0, -1, -1, {"addSelected default"}},
        {"fastener tool, a default missing: dialog, pushed anyway", 1, 0, {0, 2}, {}, 0, C, 0, -1, -1,
         {"dialog defaults", "addSelected default"}},
        {"rivet tool: smallest selected size", 1, 1, {2, 3}, {}, 2, K, 0, 0, -1,
         {"dialog choice kind 0 size 4.000005", "addSelected R4"}},
        {"rivet tool cancelled", 1, 1, {2}, {}, 2, C, 0, 0, -1, {"dialog choice kind 0 size 5"}},
        {"rivet tool, no fixture chosen", 1, 1, {2}, {}, 2, K, 0, -1, -1, {"dialog choice kind 0 size 5"}},
        {"group edit of selected holes: OK with nothing changed pushes nothing", 1, -1, {2, 3}, {}, 3, K, 0, -1, -1,
         {"dialog group 5 of 2"}},
        {"group edit of selected holes: OK with a change", 1, -1, {2, 3}, {}, 3, K, 2, -1, -1,
         {"dialog group 5 of 2", "modifySet holes [2,3] mask 2"}},
        {"group edit: clear", 1, -1, {2, 3}, {}, 2, X, 0, -1, -1, {"dialog group 5 of 2", "clearHoles [2,3]"}},
        {"group edit: remove", 1, -1, {2, 3}, {}, 2, R, 0, -1, -1, {"dialog group 5 of 2", "deleteHoles [2,3]"}},
        {"group edit only on a selected hole", 1, -1, {2, 3}, {}, 1, K, 0, -1, -1, {}},
        {"finish group tool", 1, 14, {1}, {}, 1, C, 0, -1, -1, {"dialog group 5 of 1"}},
        // Fixture, probe and clamp groups.
        {"select a fastener", 2, 10, {}, {}, 10001, C, 0, -1, -1, {"select 2 [1] on"}},
        {"a clamp is not of the fixture group", 2, 10, {}, {}, 10002, C, 0, -1, -1, {}},
        {"a hole is not of the fixture group", 2, 10, {}, {}, 1, C, 0, -1, -1, {}},
        {"unselect identical fasteners", 2, 9, {}, {}, 10000, C, 0, -1, -1, {"select 2 [0,1] off"}},
        {"group edit of selected fixtures", 2, -1, {}, {0, 3}, 10003, K, 6, -1, -1,
         {"dialog group 1 of 2", "modifySet fixtures [0,3] mask 6"}},
        // The label switches act on the terms at once: no set command.
        {"group OK with only the label switches set", 2, -1, {}, {0, 3}, 10003, K, 0x808, -1, -1,
         {"dialog group 1 of 2"}},
        {"group remove", 2, -1, {}, {0, 3}, 10000, R, 0, -1, -1, {"dialog group 1 of 2", "deleteSet [0,3]"}},
        {"clear does nothing for fixtures", 2, -1, {}, {0, 3}, 10000, X, 0, -1, -1, {"dialog group 1 of 2"}},
        {"group edit only on a selected fixture", 2, -1, {}, {0}, 10001, K, 0, -1, -1, {}},
        {"clamp group", 4, -1, {}, {2}, 10002, K, 0x200, -1, -1,
         {"dialog group 2 of 1", "modifySet clamps [2] mask 512"}},
        {"select a clamp", 4, 10, {}, {}, 10002, C, 0, -1, -1, {"select 4 [2] on"}},
        {"probe group, nothing changed", 3, -1, {}, {4}, 10004, K, 0, -1, -1, {"dialog group 3 of 1"}},
        {"select a probe", 3, 10, {}, {}, 10004, C, 0, -1, -1, {"select 3 [4] on"}},
        // Single mode: holes.
        {"hole edit OK with a change", 0, -1, {}, {}, 1, K, 4, -1, -1, {"dialog hole", "modifySet holes [1] mask 4"}},
        {"hole edit OK without change", 0, -1, {}, {}, 1, K, 0, -1, -1, {"dialog hole"}},
        {"hole edit remove", 0, -1, {}, {}, 1, R, 0, -1, -1, {"dialog hole", "delete type 5"}},
        {"hole edit clear", 0, -1, {}, {}, 1, X, 0, -1, -1, {"dialog hole"}},
        {"point explore opens nothing", 0, 5, {}, {}, 1, K, 4, -1, -1, {}},
        {"select tools do nothing in single mode", 0, 10, {}, {}, 1, K, 4, -1, -1, {"dialog hole", "modifySet holes [1] mask 4"}},
        {"a hole holding a fixture", 0, -1, {}, {}, 5, K, 4, -1, -1, {}},
        {"fastener tool: the group's default", 0, 0, {}, {}, 1, C, 0, -1, -1, {"add F4 type 1 index 5 hole 1 library 1"}},
        {"fastener tool: default missing", 0, 0, {}, {}, 2, C, 0, -1, -1, {"dialog defaults"}},
        {"fastener tool: default not in the library", 0, 0, {}, {}, 4, C, 0, -1, -1, {}},
        {"rivet tool: chosen", 0, 1, {}, {}, 2, K, 0, 0, -1,
         {"dialog choice kind 0 size 5", "add R4 type 0 index 5 hole 2 library 0"}},
        {"drill tool: cancelled", 0, 2, {}, {}, 2, C, 0, 0, -1, {"dialog choice kind 4 size 5"}},
        {"a fixture tool on a term", 0, 1, {}, {}, 10000, K, 0, -1, -1, {}},
        // Single mode: terms.
        {"term edit OK with nothing changed pushes nothing", 0, -1, {}, {}, 10001, K, 0, -1, -1, {"dialog term 1"}},
        {"term edit remove", 0, -1, {}, {}, 10003, R, 0, -1, -1, {"dialog term 4", "delete type 4"}},
        {"term edit cancel", 0, -1, {}, {}, 10003, C, 0, -1, -1, {"dialog term 4"}},
        {"fastener made a rivet", 0, -1, {}, {}, 10001, K, 0, -1, 0, {"dialog term 1", "modify 1 Reset_T1 type 0"}},
        {"fastener made a drill: refused", 0, -1, {}, {}, 10001, K, 0, -1, 4,
         {"dialog term 1", "info NOTIFICATION: Rivet or fastener can't be transformed into a drill"}},
        {"clamp tool on an installed term opens its edit (nothing changed: nothing pushed)", 0, 3, {}, {}, 10002, K,
         0, -1, -1, {"dialog term 2"}},
        {"point explore on a term", 0, 5, {}, {}, 10002, K, 0, -1, -1, {}},
        {"beyond the stage", 0, -1, {}, {}, 10005, K, 0, -1, -1, {}},
        {"beyond the holes", 0, -1, {}, {}, 6, K, 0, -1, -1, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        w.setModes(row.selection, row.tool);
        w.select(row.selectedHoles, row.selectedTerms);
        w.recorder->log.clear();
        w.recorder->answer = row.answer;
        w.recorder->answerMask = row.mask;
        w.recorder->answerLibrary = row.library;
        w.recorder->newKind = row.newKind;
        emit w.window->glWidget->selectNode(row.pick);
        EXPECT_EQ(w.recorder->log, row.expected);
    }
}

// Hidden kinds take no click edit; the workspace's edit request acts in the
// single mode only, keeps a changed kind as chosen (a drill too, no
// "Reset_"), highlights the fixture of a hole that holds one and, with a
// fixture tool, installs nothing.
TEST(PickSelection, HiddenKindsAndTreeEdits)
{
    Window w;
    Recorder& r = *w.recorder;
    w.setModes(0, -1);
    w.scene->termsVisible[kyTERM_HOLE] = false;
    w.scene->termsVisible[kyTERM_DRILL] = false;
    r.answer = kyPickEdits::Ok;
    r.answerMask = 1;
    emit w.window->glWidget->selectNode(1);
    emit w.window->glWidget->selectNode(10003);
    EXPECT_TRUE(r.log.isEmpty());
    w.scene->termsVisible[kyTERM_HOLE] = true;
    w.scene->termsVisible[kyTERM_DRILL] = true;

    r.newKind = kyTERM_DRILL;
    w.scene->stageTermAt(4)->highlighted = true;
    w.window->editTermByTreeIndex(10000);
    EXPECT_EQ(r.log, QStringList({"dialog term 1", "modify 0 T0 type 4"}));
    EXPECT_FALSE(w.scene->stageTermAt(4)->highlighted);
    r.newKind = -1;

    r.log.clear();
    w.window->editTermByTreeIndex(5);
    EXPECT_TRUE(r.log.isEmpty());
    EXPECT_TRUE(w.scene->stageTermAt(0)->highlighted);

    w.setModes(0, 1);
    w.window->editTermByTreeIndex(2);
    EXPECT_TRUE(r.log.isEmpty());

    w.setModes(1, -1);
    w.window->editTermByTreeIndex(10000);
    w.window->editTermByTreeIndex(1);
    EXPECT_TRUE(r.log.isEmpty());
}

// Hovering: in the fixture-group mode a selected fastener lights up every
// selected rivet, fastener and drill, an unselected one only itself; in the
// hole-group mode a selected hole lights up every selected hole.
TEST(PickSelection, HoverHighlights)
{
    Window w;
    kyNetScene* s = w.scene;
    auto lit = [s] {
        QVector<int> out;
        for (int h = 0; h < s->holes.size(); ++h)
            if (s->holes[h]->highlighted)
                out << h;
        for (int t = 0; t < s->stageTermCount(); ++t)
            if (s->stageTermAt(t)->highlighted)
                out << 10000 + t;
        return out;
    };
    w.setModes(2, -1);
    w.select({}, {0, 2, 3});
    emit w.window->glWidget->highlightNode(10000);
    EXPECT_EQ(lit(), QVector<int>({10000, 10003}));
    emit w.window->glWidget->highlightNode(10001);
    EXPECT_EQ(lit(), QVector<int>({10001}));
    w.setModes(4, -1);
    emit w.window->glWidget->highlightNode(10002);
    EXPECT_EQ(lit(), QVector<int>({10002}));
    w.setModes(1, -1);
    w.select({1, 3}, {});
    emit w.window->glWidget->highlightNode(3);
    EXPECT_EQ(lit(), QVector<int>({1, 3}));
    emit w.window->glWidget->highlightNode(2);
    EXPECT_EQ(lit(), QVector<int>({2}));
    w.setModes(0, -1);
    emit w.window->glWidget->highlightNode(3);
    EXPECT_EQ(lit(), QVector<int>({3}));
}

// The default-fastener check: a negative index answers false at once; named
// holes answer true without a dialog; otherwise the dialog runs and the
// answer is whether every hole now has a default. Rectangles select nothing
// in the single mode.
TEST(PickSelection, DefaultFastenersAndRectangles)
{
    Window w;
    Recorder& r = *w.recorder;
    const int negative[] = {0, -1, 2};
    EXPECT_FALSE(w.window->ensureDefaultFasteners(negative, 3, false));
    EXPECT_TRUE(r.log.isEmpty());
    const int named[] = {0, 1, 3, 4};
    EXPECT_TRUE(w.window->ensureDefaultFasteners(named, 4, false));
    EXPECT_TRUE(r.log.isEmpty());
    const int unnamed[] = {2};
    EXPECT_FALSE(w.window->ensureDefaultFasteners(unnamed, 1, false));
    EXPECT_FALSE(w.window->ensureDefaultFasteners(nullptr, 0, true));
    EXPECT_EQ(r.log, QStringList({"dialog defaults", "dialog defaults"}));

    r.log.clear();
    w.setModes(0, -1);
    w.scene->editMode = 12;
    emit w.window->glWidget->selectRect(-1e6f, -1e6f, 1e6f, 1e6f);
    EXPECT_TRUE(r.log.isEmpty());
}

// ---------------------------------------------------------------------------
// Real picks: mouse events sent to the shown view of a main window over a
// generated project, aimed at the projected screen positions of its holes
// and fasteners. The window's own pick edits push the commands.

namespace {

struct ProjectWindow {
    bool open(const QString& tag, const QStringList& args)
    {
        QString dir;
        if (!kytest::generateProject(tag, args, dir))
            return false;
        unattendedPrompts().clearAnswers();
        window = std::make_unique<kyWinMain>();
        window->setupWindow();
        window->resize(1100, 800);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get(), kytest::eventWaitMs))
            return false;
        window->onActionOpenProject(dir + QStringLiteral("/proj.kvr"));
        scene = window->currentScene();
        view = window->glWidget;
        QApplication::processEvents();
        return scene && view->context() && view->context()->isValid();
    }

    // The view's pixel of a model point of the view frame; (-1, -1) off the view.
    QPoint pixel(const kyV3dDouble& p) const
    {
        double x = -1, y = -1;
        if (!view->camera().projectPoint(p, x, y))
            return QPoint(-1, -1);
        return QPoint(int(std::lround(x)), int(std::lround(y)));
    }
    // Where hole h's marker on its first part stands.
    QPoint holePixel(int h) const
    {
        const float* m = scene->holes[h]->partTransforms.at(0).m;
        return pixel(kyV3dDouble(m[12], m[13], m[14]));
    }

    void send(QEvent::Type type, const QPoint& at, Qt::MouseButton button, Qt::MouseButtons held) const
    {
        QMouseEvent event(type, at, view->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    }
    // The pointer moved over the point, then a left click there.
    void click(const QPoint& at) const
    {
        send(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
        send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        QApplication::processEvents();
    }
    // A rubber band dragged from a to b.
    void drag(const QPoint& a, const QPoint& b) const
    {
        send(QEvent::MouseMove, a, Qt::NoButton, Qt::NoButton);
        send(QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, (a + b) / 2, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseMove, b, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton);
        QApplication::processEvents();
    }

    void setModes(int selection, int tool) { setToolBarModes(window->toolBar, selection, tool); }
    void unselectAll()
    {
        for (kyHoleTerm* h : scene->holes)
            h->selected = false;
        for (int t = 0; t < scene->stageTermCount(); ++t)
            scene->stageTermAt(t)->selected = false;
    }
    QVector<int> selectedHoles() const
    {
        QVector<int> out;
        for (int h = 0; h < scene->holes.size(); ++h)
            if (scene->holes[h]->selected)
                out << h;
        return out;
    }
    QVector<int> selectedTerms() const
    {
        QVector<int> out;
        for (int t = 0; t < scene->stageTermCount(); ++t)
            if (scene->stageTermAt(t)->selected)
                out << t;
        return out;
    }

    std::unique_ptr<kyWinMain> window;
    kyNetScene* scene = nullptr;
    kyGlWidget* view = nullptr;
};

// The stage position of the hole fixture installed in hole h, -1 for none.
int fixtureOfHole(const kyNetScene& scene, int h)
{
    const kyThroughConnectionTerm* fixture = scene.holes[h]->installedFixture;
    return fixture ? scene.indexOfStageTerm(fixture) : -1;
}

} // namespace

// Clicks at holes and fasteners with the select tools of the hole and the
// fixture group modes, a fastener installed by a click with the fastener
// tool, a clamp and a probe placed by a click on a plate, and clicks on
// nothing: each pushes the command the table asks for (or nothing), and the
// scene shows its effect.
TEST(PickSelectionGl, ClicksInTheView)
{
    ProjectWindow p;
    ASSERT_TRUE(p.open(QStringLiteral("realpicks"), {QStringLiteral("--grid=9x7")}));
    kyNetScene& s = *p.scene;
    QUndoStack* stack = p.window->undoStack;
    ASSERT_GE(s.holes.size(), 4);
    // A free hole and one that holds a fastener, both on the view.
    int free = -1, held = -1;
    for (int h = 0; h < s.holes.size(); ++h) {
        if (p.holePixel(h).x() < 0)
            continue;
        if (fixtureOfHole(s, h) >= 0 && held < 0)
            held = h;
        else if (fixtureOfHole(s, h) < 0 && free < 0)
            free = h;
    }
    ASSERT_GE(free, 0);
    ASSERT_GE(held, 0);
    QVector<int> sameSize;
    for (int h = 0; h < s.holes.size(); ++h)
        if (std::fabs(s.holes[h]->size - s.holes[free]->size) < 1e-5f)
            sameSize << h;
    ASSERT_GT(sameSize.size(), 1);
    const QPoint corner(3, 3);

    struct Row {
        const char* what;
        int selection;
        int tool;
        bool preselect; // every hole and term selected before the click
        QPoint at;
        bool pushed;
        QVector<int> holes; // selected afterwards
        QVector<int> terms;
    };
    const Row rows[] = {
        {"select a hole", 1, 10, false, p.holePixel(free), true, {free}, {}},
        {"unselect a hole", 1, 11, true, p.holePixel(free), true, {}, {}},
        {"select the holes of its size", 1, 8, false, p.holePixel(free), true, sameSize, {}},
        {"select a fastener", 2, 10, false, p.holePixel(held), true, {}, {fixtureOfHole(s, held)}},
        {"a hole is not of the fixture group", 2, 10, false, p.holePixel(free), false, {}, {}},
        {"nothing under the pointer", 1, 10, false, corner, false, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        p.setModes(row.selection, row.tool);
        p.unselectAll();
        if (row.preselect) {
            for (kyHoleTerm* h : s.holes)
                h->selected = true;
        }
        const int before = stack->index();
        p.click(row.at);
        EXPECT_EQ(stack->index(), before + (row.pushed ? 1 : 0));
        QVector<int> holes = row.holes;
        if (row.preselect) {
            holes.clear();
            for (int h = 0; h < s.holes.size(); ++h)
                if (!row.holes.contains(h) && h != free)
                    holes << h;
        }
        EXPECT_EQ(p.selectedHoles(), holes);
        EXPECT_EQ(p.selectedTerms(), row.terms);
    }

    // The fastener tool on a free hole installs the group's default there.
    p.unselectAll();
    p.setModes(0, 0);
    int before = stack->index();
    const int terms = s.stageTermCount();
    p.click(p.holePixel(free));
    ASSERT_EQ(stack->index(), before + 1);
    ASSERT_EQ(s.stageTermCount(), terms + 1);
    EXPECT_GE(fixtureOfHole(s, free), 0);
    stack->undo();
    EXPECT_EQ(fixtureOfHole(s, free), -1);

    // Clamp and probe tools: a click on the plate between the hole rows
    // places one at the nearest node; on nothing, none.
    const QPoint plate(p.view->width() / 2, p.view->height() / 2);
    for (const int tool : {3, 4}) {
        SCOPED_TRACE(tool == 3 ? "clamp" : "probe");
        p.setModes(0, tool);
        before = stack->index();
        const int count = s.stageTermCount();
        p.click(corner);
        EXPECT_EQ(stack->index(), before);
        p.click(plate);
        ASSERT_EQ(stack->index(), before + 1);
        ASSERT_EQ(s.stageTermCount(), count + 1);
        EXPECT_EQ(s.stageTermAt(count)->type, tool == 3 ? kyTERM_CLAMP : kyTERM_PROBE);
        stack->undo();
        EXPECT_EQ(s.stageTermCount(), count);
    }
}

// Rubber bands dragged over the view: in the hole group mode the holes whose
// markers lie inside are selected (several by one band), the unselect band
// clears them; in the fixture group mode the fasteners inside are selected.
TEST(PickSelectionGl, RectanglesInTheView)
{
    ProjectWindow p;
    ASSERT_TRUE(p.open(QStringLiteral("realrects"), {QStringLiteral("--grid=11x7")}));
    kyNetScene& s = *p.scene;
    QUndoStack* stack = p.window->undoStack;
    // A vertical cut through the widest gap between the holes' columns near
    // the middle: the band covers everything left of it.
    QVector<int> xs;
    for (int h = 0; h < s.holes.size(); ++h) {
        ASSERT_GE(p.holePixel(h).x(), 0) << h;
        xs << p.holePixel(h).x();
    }
    std::sort(xs.begin(), xs.end());
    int cut = -1, widest = 0;
    for (int i = xs.size() / 4; i + 1 < xs.size() * 3 / 4 + 1; ++i)
        if (xs[i + 1] - xs[i] > widest) {
            widest = xs[i + 1] - xs[i];
            cut = (xs[i] + xs[i + 1]) / 2;
        }
    ASSERT_GT(widest, 16);
    QVector<int> left, leftFixtures;
    for (int h = 0; h < s.holes.size(); ++h)
        if (p.holePixel(h).x() < cut) {
            left << h;
            if (fixtureOfHole(s, h) >= 0)
                leftFixtures << fixtureOfHole(s, h);
        }
    std::sort(leftFixtures.begin(), leftFixtures.end());
    ASSERT_GE(left.size(), 2);
    ASSERT_LT(left.size(), s.holes.size());
    ASSERT_GE(leftFixtures.size(), 2);
    const QPoint topLeft(2, 2), bottomCut(cut, p.view->height() - 3);

    p.setModes(1, 12);
    p.unselectAll();
    p.drag(topLeft, bottomCut);
    ASSERT_EQ(stack->index(), 1);
    EXPECT_EQ(p.selectedHoles(), left);
    // Dragged the other way round, the unselect band clears the same holes.
    for (kyHoleTerm* h : s.holes)
        h->selected = true;
    p.setModes(1, 13);
    p.drag(bottomCut, topLeft);
    ASSERT_EQ(stack->index(), 2);
    QVector<int> right;
    for (int h = 0; h < s.holes.size(); ++h)
        if (!left.contains(h))
            right << h;
    EXPECT_EQ(p.selectedHoles(), right);

    p.unselectAll();
    p.setModes(2, 12);
    p.drag(topLeft, bottomCut);
    ASSERT_EQ(stack->index(), 3);
    EXPECT_EQ(p.selectedTerms(), leftFixtures);
    EXPECT_TRUE(p.selectedHoles().isEmpty());

    // A band over no hole pushes nothing.
    p.setModes(1, 12);
    p.drag(QPoint(2, 2), QPoint(6, 6));
    EXPECT_EQ(stack->index(), 3);
}
