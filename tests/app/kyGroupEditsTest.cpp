// Group edits in the window over clamps, drills, probes and fasteners with
// forces across their normals and three parts each: the group dialog is
// answered as a user does (a part row chosen, a value typed, Update, OK),
// each term after OK changed only where a value was typed (at the part
// chosen, along its own normal), undo and redo give each side back, and the
// session's script log, run on a fresh copy of the project, gives saved
// files equal to the session's byte for byte. The fastener tool over
// selected holes of two sizes replays in the same order too.

#include "kyBatchTestSupport.h"
#include "kyDialogTestSupport.h"
#include "kyGenProject.h"
#include "kyOpenedProject.h"
#include "kySceneInvariants.h"
#include "kySceneState.h"
#include "kyTestEnv.h"
#include "kyTestServices.h"

#include "app/kyPickEdits.h"
#include "app/kyWinMain.h"
#include "assembly/kyClampTerm.h"
#include "assembly/kyDrillTerm.h"
#include "assembly/kyFixtureTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "common/kyNumberText.h"
#include "common/kyPromptService.h"
#include "scripting/kyPXTScriptManager.h"
#include "view3d/kyGlWidget.h"
#include "workspace/kyToolBar.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <memory>

using namespace kytest;
using kybatchtest::readFile;
using kybatchtest::writeFile;

namespace {

// The real window over a generated project whose opening starts a script
// log, and a copy of the project as generated for the log's replay.
struct LoggedWindow {
    LoggedWindow(const QString& tag, const QStringList& args)
    {
        unattendedPrompts().clearAnswers();
        gen = kybatchtest::generate(tag, args, dir);
        fresh = freshDir(tag + QStringLiteral("-fresh"));
        QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString target = fresh + file.mid(dir.size());
            QDir().mkpath(QFileInfo(target).path());
            QFile::copy(file, target);
        }
        window = new kyWinMain;
        window->setupWindow();
        window->tempFolder = freshDir(tag + QStringLiteral("-temp"));
        window->scriptLogEnabled = true;
        if (gen)
            window->onActionOpenProject(dir + QStringLiteral("/proj.kvr"));
    }
    ~LoggedWindow()
    {
        unattendedPrompts().clearAnswers();
        delete window;
    }
    LoggedWindow(const LoggedWindow&) = delete;
    LoggedWindow& operator=(const LoggedWindow&) = delete;

    kyNetScene* scene() const { return window ? window->currentScene() : nullptr; }

    int position(const QString& name) const
    {
        for (int t = 0; t < scene()->stageTermCount(); ++t)
            if (scene()->stageTermAt(t)->name == name)
                return t;
        return -1;
    }

    void setModes(int selection, int tool)
    {
        kyToolBar* bar = window->toolBar;
        bar->onActionSelectionMode(selection);
        if (bar->checkedModeIndex() != -1)
            bar->modeAction(bar->checkedModeIndex())->trigger();
        if (tool >= 0)
            bar->modeAction(tool)->trigger();
    }

    // The project saved by the window, the log run on the fresh copy and
    // saved there: the files that differ, by name (the calculation's caches
    // and the initial-gap files, which hold the displacements the window's
    // solves wrote, left out), or what failed. The window is gone after it.
    QStringList replayDifferences()
    {
        unattendedPrompts().queueAnswer(int(kyPromptService::Yes));
        window->onActionSaveProject();
        if (!window->takeFailures().isEmpty())
            return {QStringLiteral("the session's save failed")};
        const QString logPath = window->scriptLog.filePath();
        delete window;
        window = nullptr;
        const QStringList lines =
            QString::fromLatin1(readFile(logPath)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        kyTestServices services;
        kyPXTScriptManager manager;
        std::unique_ptr<kyNetScene> replayed;
        services.openForScript = [&](const QString&) {
            replayed = openProject(fresh + QStringLiteral("/proj.kvr"));
            services.setCurrentScene(replayed.get());
            manager.scene = replayed.get();
        };
        for (int k = 1; k < lines.size(); ++k) {
            const QString message = manager.evaluate(lines.at(k), logPath);
            if (!message.isEmpty())
                return {QStringLiteral("line %1 %2: %3").arg(k).arg(lines.at(k).left(200), message)};
        }
        if (!replayed || replayed->saveProject(fresh + QStringLiteral("/proj.kvr"), 0) != 0)
            return {QStringLiteral("the replay did not open or save")};
        services.setCurrentScene(static_cast<kyNetScene*>(nullptr));
        manager.scene = nullptr;
        replayed.reset();
        QStringList out;
        QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString name = file.mid(dir.size() + 1);
            if (name.startsWith(QStringLiteral("calc_tmp/")) || name.endsWith(QStringLiteral(".log"))
                || name.contains(QStringLiteral("_initgap")))
                continue;
            if (readFile(file) != readFile(fresh + QLatin1Char('/') + name))
                out.append(name);
        }
        return out;
    }

    std::unique_ptr<kyGenProject> gen;
    QString dir;
    QString fresh;
    kyWinMain* window = nullptr;
};

QString vectorText(const kyV3d& v)
{
    return QStringLiteral("%1 %2 %3").arg(double(v.x)).arg(double(v.y)).arg(double(v.z));
}

// The forces of a term: a clamp's vector per part, a drill's force per
// part, a rivet's or fastener's force vector and force along its normal.
QString forcesText(const kyThroughConnectionTerm& t)
{
    QStringList out;
    if (const auto* c = dynamic_cast<const kyClampTerm*>(&t))
        for (const kyV3d& f : c->forces)
            out << vectorText(f);
    else if (const auto* d = dynamic_cast<const kyDrillTerm*>(&t))
        for (float f : d->partForces)
            out << QString::number(double(f));
    else if (const auto* f = dynamic_cast<const kyFixtureTerm*>(&t))
        out << vectorText(f->force) << QString::number(double(f->forceN));
    return out.join(QStringLiteral(", "));
}

// The map as lines "name: forces", for messages that read.
std::string linesOf(const QMap<QString, QString>& m)
{
    QStringList out;
    for (auto it = m.begin(); it != m.end(); ++it)
        out << it.key() + QStringLiteral(": ") + it.value();
    return out.join(QLatin1Char('\n')).toStdString();
}

// Every term of the stage by name with its forces and diameter.
QMap<QString, QString> stageForces(const kyNetScene& s)
{
    QMap<QString, QString> out;
    for (int t = 0; t < s.stageTermCount(); ++t) {
        const kyThroughConnectionTerm* term = s.stageTermAt(t);
        QString text = forcesText(*term);
        if (const auto* f = dynamic_cast<const kyFixtureTerm*>(term))
            text += QStringLiteral("; d %1").arg(double(f->diameter));
        out.insert(term->name, text);
    }
    return out;
}

QByteArray vec(const kyV3d& v)
{
    return QByteArray::number(double(v.x)) + ", " + QByteArray::number(double(v.y)) + ", "
           + QByteArray::number(double(v.z));
}

// An installed-fixtures block of the kind through the hole (its parts and
// positions), the normal, a force line per part and the lines after them.
QByteArray block(const char* kind, const char* name, const kyHoleTerm& hole, const char* normal,
                 const QVector<kyV3d>& perPart, const QByteArray& tail)
{
    QByteArray b = QByteArray("type=") + kind + "\r\nname=" + name + "\r\nnormal=" + normal
                   + "\r\npivotPosition=" + vec(hole.startPositions.value(0))
                   + "\r\nnumParts=" + QByteArray::number(hole.partIndices.size()) + "\r\n";
    for (int k = 0; k < hole.partIndices.size(); ++k)
        b += "partIndex=" + QByteArray::number(hole.partIndices.at(k)) + "\r\nposStart="
             + vec(hole.startPositions.at(k)) + "\r\nposEnd=" + vec(hole.endPositions.value(k)) + "\r\n";
    for (const kyV3d& f : perPart)
        b += "force=" + vec(f) + "\r\n";
    return b + tail;
}

QByteArray fixtureTail(int hole, bool withColor)
{
    return "pressure=0.9\r\nthickness=300\r\nlength=20\r\ndiameter=3.2\r\nholeIndex=" + QByteArray::number(hole)
           + "\r\n" + (withColor ? QByteArray("color=170, 170, 31\r\n") : QByteArray());
}

// The stage of the group tests: clamps C1 (normal up) and C2 (normal
// down) with forces across their normals, drills D1 and D2, fasteners F1
// and F2 with forces across their normals, probes P1 and P2; three parts
// each. Per part k the forces along the normals are C1 40 + 20k, C2
// 45 + 15k, D1 10, 11, 12, D2 70, 75, 12.
QByteArray groupStage(const kyNetScene& s)
{
    const kyHoleTerm& h0 = *s.holes.at(0);
    const kyHoleTerm& h1 = *s.holes.at(1);
    QVector<kyV3d> c1, c2;
    for (int k = 0; k < 3; ++k) {
        c1.append(kyV3d(1.25f + k, -2.5f, 40.0f + 20 * k));
        c2.append(kyV3d(7.0f - k, 3.0f, -(45.0f + 15 * k)));
    }
    QByteArray file = "numFixtures=8\r\n";
    file += block("CLAMP", "C1", h0, "0, 0, 1", c1, "thickness=1\r\n");
    file += block("CLAMP", "C2", h1, "0, 0, -1", c2, "thickness=1\r\n");
    file += block("DRILL", "D1", *s.holes.at(2), "0, 0, 1", {kyV3d(0, 0, 10), kyV3d(0, 0, 11), kyV3d(0, 0, 12)},
                  fixtureTail(2, false));
    file += block("DRILL", "D2", *s.holes.at(3), "0, 0, 1", {kyV3d(0, 0, 70), kyV3d(0, 0, 75), kyV3d(0, 0, 12)},
                  fixtureTail(3, false));
    file += block("FASTENER", "F1", *s.holes.at(4), "0, 0, -1", {kyV3d(1.5f, -2, -150)}, fixtureTail(4, true));
    file += block("FASTENER", "F2", *s.holes.at(5), "0, 0, -1", {kyV3d(0.5f, 0.25f, -80)}, fixtureTail(5, true));
    file += block("PROBE", "P1", h0, "0, 0, 1", {}, QByteArray());
    file += block("PROBE", "P2", h1, "0, 0, 1", {}, QByteArray());
    return file;
}

// One look at the group dialog: the part row chosen (-1: left as it
// opened), the force field's text and state then, a value typed (none when
// null) and the button pressed (null: the dialog closed).
struct Visit {
    int row;
    const char* shown;
    bool enabled;
    const char* typed;
    const char* button;
};

} // namespace

TEST(GroupEdits, OnlyTheValueTypedChangesAtThePartChosenAndTheLogReplays)
{
    struct Case {
        const char* what;
        int selection;        // 2 fixtures, 3 probes, 4 clamps
        QStringList members;  // selected; the first is clicked
        QVector<Visit> visits;
        QMap<QString, QString> changed; // the terms that change, their forces after
    };
    // The clamps open at row 0 (their common "Applied to" row); the drills
    // and fasteners with no part to drill.
    const Case cases[] = {
        {"clamps, nothing typed", 4, {"C1", "C2"}, {{-1, "???", true, nullptr, "m_buttonOK"}}, {}},
        {"clamps, 300 at the first part: along each clamp's own normal, the rest kept",
         4,
         {"C1", "C2"},
         {{-1, "???", true, "300", "m_buttonOK"}},
         {{"C1", "1.25 -2.5 300, 2.25 -2.5 60, 3.25 -2.5 80"}, {"C2", "7 3 -300, 6 3 -60, 5 3 -75"}}},
        {"clamps, 300 at the third part by Update, 90 at the common second",
         4,
         {"C2", "C1"},
         {{2, "???", true, "300", "m_buttonUpdate"}, {1, "60", true, "90", "m_buttonOK"}},
         {{"C1", "1.25 -2.5 40, 2.25 -2.5 90, 3.25 -2.5 300"}, {"C2", "7 3 -45, 6 3 -90, 5 3 -300"}}},
        {"clamps, a value typed and the dialog closed", 4, {"C1", "C2"}, {{1, "60", true, "5", nullptr}}, {}},
        {"drills without a part: nothing to type into", 2, {"D1", "D2"}, {{-1, "", false, nullptr, "m_buttonOK"}},
         {}},
        {"drills, 300 at the first part",
         2,
         {"D1", "D2"},
         {{0, "???", true, "300", "m_buttonOK"}},
         {{"D1", "300, 11, 12; d 3.2"}, {"D2", "300, 75, 12; d 3.2"}}},
        {"drills, the common third part", 2, {"D2", "D1"}, {{2, "12", true, "5", "m_buttonOK"}},
         {{"D1", "10, 11, 5; d 3.2"}, {"D2", "70, 75, 5; d 3.2"}}},
        {"fasteners, 300: each keeps its force across the normal",
         2,
         {"F1", "F2"},
         {{-1, "???", true, "300", "m_buttonOK"}},
         {{"F1", "1.5 -2 -300, 300; d 3.2"}, {"F2", "0.5 0.25 -300, 300; d 3.2"}}},
        {"fasteners and drills, 300 at the second part",
         2,
         {"F1", "D1", "F2", "D2"},
         {{1, "???", true, "300", "m_buttonOK"}},
         {{"F1", "1.5 -2 -300, 300; d 3.2"},
          {"F2", "0.5 0.25 -300, 300; d 3.2"},
          {"D1", "10, 300, 12; d 3.2"},
          {"D2", "70, 300, 12; d 3.2"}}},
        {"fasteners and drills, a diameter alone", 2, {"D1", "F2"}, {{-1, "80", true, nullptr, nullptr}}, {}},
        {"probes: the group has nothing to update", 3, {"P1", "P2"}, {{-1, nullptr, false, nullptr, nullptr}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoggedWindow w(QStringLiteral("group-edits"), {QStringLiteral("--plates=3"), QStringLiteral("--grid=7x5")});
        ASSERT_NE(w.scene(), nullptr);
        kyNetScene* s = w.scene();
        ASSERT_GE(s->holes.size(), 6);
        ASSERT_EQ(s->holes.at(0)->partIndices.size(), 3);
        const QString stageFile = freshDir(QStringLiteral("group-stage")) + QStringLiteral("/stage.dat");
        writeFile(stageFile, groupStage(*s));
        w.window->onActionRemoveFastenings();
        w.window->onActionLoadFastenings(stageFile);
        ASSERT_TRUE(w.window->takeFailures().isEmpty());
        ASSERT_EQ(s->stageTermCount(), 8);
        for (int k = 0; k < kyGlScene::termKindCount; ++k)
            s->termsVisible[k] = true;

        // The group selected with the select tool's edit, then clicked.
        w.setModes(c.selection, -1);
        QVector<int> members;
        for (const QString& name : c.members)
            members.append(w.position(name));
        ASSERT_FALSE(members.contains(-1));
        w.window->pickEdits->selectSet(members, c.selection, true);
        QUndoStack* stack = w.window->undoStack;
        const QMap<QString, QString> before = stageForces(*s);
        const QString beforeState = sceneStateText(*s, false);
        const int index = stack->index();

        ModalPrompts modal;
        QStringList titles;
        const bool diameterOnly = QLatin1String(c.what).contains(QLatin1String("diameter"));
        driveModal({[&](QWidget* dialog) {
                        titles << dialog->windowTitle();
                        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("m_forceNormal"));
                        auto* rows = dialog->findChild<QComboBox*>(QStringLiteral("m_comboForce"));
                        if (!rows)
                            rows = dialog->findChild<QComboBox*>(QStringLiteral("m_comboPartToDrill"));
                        for (const Visit& v : c.visits) {
                            if (!field) {
                                // The probe group: Update off, only Remove.
                                auto* update = dialog->findChild<QPushButton*>(QStringLiteral("m_buttonUpdate"));
                                ASSERT_TRUE(update);
                                EXPECT_FALSE(update->isEnabled());
                                savePicture(*dialog, QStringLiteral("group_edit_probes_window"));
                                dialog->close();
                                return;
                            }
                            if (v.row >= 0) {
                                ASSERT_TRUE(rows);
                                rows->setCurrentIndex(v.row);
                            }
                            EXPECT_EQ(field->text().toStdString(), v.shown);
                            EXPECT_EQ(field->isEnabled(), v.enabled);
                            if (v.typed && QLatin1String(v.shown) == QLatin1String("???"))
                                savePicture(*dialog, QStringLiteral("group_edit_%1_window").arg(c.selection));
                            if (v.typed) {
                                field->selectAll();
                                QTest::keyClick(field, Qt::Key_Delete);
                                QTest::keyClicks(field, QString::fromLatin1(v.typed));
                            }
                            if (diameterOnly) {
                                auto* d = dialog->findChild<QLineEdit*>(QStringLiteral("m_D"));
                                ASSERT_TRUE(d);
                                // The common diameter, in the user's locale's form.
                                EXPECT_EQ(d->text(), kyShownNumber(3.2));
                                d->selectAll();
                                QTest::keyClicks(d, QStringLiteral("4"));
                                clickButton(dialog->findChild<QPushButton*>(QStringLiteral("m_buttonOK")));
                                return;
                            }
                            if (!v.button) {
                                dialog->close();
                                return;
                            }
                            auto* button = dialog->findChild<QPushButton*>(QString::fromLatin1(v.button));
                            ASSERT_TRUE(button) << v.button;
                            clickButton(button);
                        }
                    }},
                   [&]() { emit w.window->glWidget->selectNode(10000 + members.first()); });
        ASSERT_EQ(titles.size(), 1);

        QMap<QString, QString> expected = before;
        for (auto it = c.changed.begin(); it != c.changed.end(); ++it)
            expected[it.key()] = it.value();
        if (diameterOnly)
            for (const QString& name : c.members)
                expected[name] = QString(before.value(name)).replace(QStringLiteral("d 3.2"), QStringLiteral("d 4"));
        EXPECT_EQ(linesOf(stageForces(*s)), linesOf(expected));
        const bool pushed = expected != before;
        EXPECT_EQ(stack->index(), index + (pushed ? 1 : 0));
        EXPECT_EQ(checkInvariants(*s), "");
        if (pushed) {
            const QString after = sceneStateText(*s, false);
            stack->undo();
            EXPECT_TRUE(sameSceneState(beforeState, sceneStateText(*s, false)));
            stack->redo();
            EXPECT_TRUE(sameSceneState(after, sceneStateText(*s, false)));
        }
        EXPECT_EQ(w.replayDifferences().join(QStringLiteral("; ")).toStdString(), "");
    }
}

// The fastener tool over every hole after the first was enlarged to the
// size of the last ones: the stage holds the fasteners in hole order, and
// the log, which names each run of one fastener kind, replays to the same
// stage files.
TEST(GroupEdits, FastenersIntoSelectedHolesOfTwoSizesReplayInTheirOrder)
{
    LoggedWindow w(QStringLiteral("fill-two-sizes"), {QStringLiteral("--grid=9x7")});
    kyNetScene* s = w.scene();
    ASSERT_NE(s, nullptr);
    w.window->onActionRemoveFastenings();
    ASSERT_EQ(s->stageTermCount(), 0);
    const int holes = s->holes.size();
    ASSERT_GE(holes, 4);
    const float small = s->holes.first()->size, large = s->holes.last()->size;
    ASSERT_LT(small, large);

    // The first hole enlarged in its edit dialog.
    w.setModes(0, -1);
    ModalPrompts modal;
    driveModal({[&](QWidget* dialog) {
                   auto* d = dialog->findChild<QLineEdit*>(QStringLiteral("m_D"));
                   ASSERT_TRUE(d);
                   d->selectAll();
                   QTest::keyClicks(d, QString::number(double(large)));
                   clickButton(dialog->findChild<QPushButton*>(QStringLiteral("m_buttonUpdate")));
               }},
               [&]() { emit w.window->glWidget->selectNode(0); });
    ASSERT_EQ(s->holes.first()->size, large);

    // Every hole selected, then the fastener tool clicked on one.
    w.setModes(1, -1);
    w.window->toolBar->onActionSelectAll();
    for (const kyHoleTerm* h : s->holes)
        ASSERT_TRUE(h->selected);
    w.setModes(1, 0);
    emit w.window->glWidget->selectNode(holes - 1);
    ASSERT_EQ(s->stageTermCount(), holes);
    QStringList order, expected;
    for (int t = 0; t < holes; ++t) {
        order << s->stageTermAt(t)->name;
        expected << s->holes.at(t)->defaultFastenerName();
    }
    EXPECT_EQ(order, expected);
    EXPECT_EQ(order.first(), order.last());
    EXPECT_NE(order.at(1), order.first());
    EXPECT_EQ(w.replayDifferences().join(QStringLiteral("; ")).toStdString(), "");
}
