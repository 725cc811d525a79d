// The edit commands on generated projects: what each redo and undo changes,
// the statements they log, and the cases where a plain reading of the
// commands would lose or corrupt data (a delete that cannot delete, a tool
// that stops half-way, an undo that puts a term back elsewhere).

#ifdef KYLN_HAVE_PROJGEN

#include "kyOpenedProject.h"
#include "kySceneInvariants.h"
#include "kySceneState.h"
#include "kyTestEnv.h"

#include "assembly/kyClampTerm.h"
#include "assembly/kyDrillTerm.h"
#include "assembly/kyFastenerTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyRivetTerm.h"
#include "assembly/kyStage.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcSolveRun.h"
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
#include "commands/kyCommandReplaceHoleFixtures.h"
#include "commands/kyCommandReplaceStageTerms.h"
#include "commands/kyCommandSelectSet.h"
#include "common/kyPromptService.h"
#include "scripting/kyPXTScriptManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUndoStack>

#include <gtest/gtest.h>

using namespace kytest;

namespace {

// The holes that hold a fixture / hold none.
QVector<int> holesWith(const kyNetScene& s, bool fixture)
{
    QVector<int> out;
    for (int i = 0; i < s.holes.size(); ++i)
        if ((s.holes.at(i)->installedFixture != nullptr) == fixture)
            out.append(i);
    return out;
}

QStringList stageNames(const kyNetScene& s)
{
    QStringList out;
    for (int i = 0; i < s.stageTermCount(); ++i)
        out.append(s.stageTermAt(i)->name);
    return out;
}

// The first contact node of the default net.
int firstNetNode(const kyNetScene& s)
{
    for (int n = 0; n < s.complexNodes.size(); ++n)
        for (int a : s.complexNodes.at(n).subAreas)
            if (a >= 0 && a < s.subAreas.size() && s.subAreas.at(a).net && s.subAreas.at(a).net->index() == 0)
                return n;
    return -1;
}

struct CommandTest : public ::testing::Test
{
    OpenedProject p;
    QUndoStack stack;

    void SetUp() override { ASSERT_TRUE(p.open(QStringLiteral("commands"), {QStringLiteral("--grid=13x7")})); }
    kyNetScene& s() { return *p.scene; }
    const QStringList& log() const { return p.services.statements; }

    // The statements logged from the first given on, run on the project
    // opened anew: the scene after each group of statements (the groups
    // end at the given counts) as state texts.
    QStringList replay(int from, const QVector<int>& ends)
    {
        std::unique_ptr<kyNetScene> fresh = openProject(p.path);
        QStringList states;
        if (!fresh)
            return states;
        const QStringList statements = log();
        p.services.setCurrentScene(fresh.get());
        kyPXTScriptManager manager;
        manager.scene = fresh.get();
        int k = from;
        for (int end : ends) {
            for (; k < end; ++k)
                EXPECT_EQ(manager.evaluate(statements.at(k), QStringLiteral("replay.js")).toStdString(), "")
                    << statements.at(k).left(300).toStdString();
            states.append(sceneStateText(*fresh));
        }
        p.services.setCurrentScene(p.scene.get());
        return states;
    }
};

} // namespace

TEST_F(CommandTest, FixtureSetGoesBackToItsPositions)
{
    // Stage positions 3, 1 and 2 (given unsorted) of the fasteners.
    ASSERT_GE(s().stageTermCount(), 4);
    const QString before = sceneStateText(s());
    const QStringList names = stageNames(s());
    stack.push(new kyCommandDelFixtureSet({3, 1, 2}));
    EXPECT_EQ(stageNames(s()), QStringList({names.at(0)}) + names.mid(4));
    ASSERT_EQ(log().size(), 1);
    EXPECT_TRUE(log().last().startsWith(QStringLiteral("DeleteFixtureSet(\"FixtureTypes(FIXTURE_FASTENER, "
                                                       "FIXTURE_FASTENER, FIXTURE_FASTENER)\", \"Indices(1, 2, 3)\", "
                                                       "\"Fixtures(Fixture(diameter: ")))
        << log().last().toStdString();
    EXPECT_EQ(checkInvariants(s()), "");
    stack.undo();
    EXPECT_TRUE(log().last().startsWith(QStringLiteral("AddFixtureSet(\"FixtureTypes(")));
    EXPECT_TRUE(sameSceneState(before, sceneStateText(s())));
    // Positions past the stage are skipped, not read.
    stack.push(new kyCommandDelFixtureSet({0, 999}));
    EXPECT_TRUE(log().last().contains(QStringLiteral("\"Indices(0)\"")));
    stack.undo();
    EXPECT_TRUE(sameSceneState(before, sceneStateText(s())));
}

TEST_F(CommandTest, ClampsAtANodeOnceEachKindAndBuiltAgainOnRedo)
{
    const int node = firstNetNode(s());
    ASSERT_GE(node, 0);
    const int count = s().stageTermCount();
    auto* clamp = new kyCommandAddClampProbe(kyTERM_CLAMP, 0, node, kyV3d(0, 0, 1));
    stack.push(clamp);
    ASSERT_EQ(s().stageTermCount(), count + 1);
    const QString first = sceneStateText(s());
    const kyThroughConnectionTerm* t = s().stageTermAt(count);
    EXPECT_EQ(t->type, kyTERM_CLAMP);
    EXPECT_EQ(t->name, QStringLiteral("Clamp%1").arg(count + 1, 2, 10, QLatin1Char('0')));
    EXPECT_EQ(t->partIndices, QVector<int>({0, 1}));
    EXPECT_EQ(t->normal, s().complexNodes.at(node).normal);
    EXPECT_EQ(t->netLocations.value(0), node);
    EXPECT_TRUE(log().last().startsWith(QStringLiteral("AddClampProbe(\"FIXTURE_CLAMP\", %1, \"Normal(").arg(count)));
    stack.undo();
    EXPECT_EQ(log().last(), QStringLiteral("DeleteClampProbe(%1);").arg(count));
    stack.redo();
    EXPECT_TRUE(sameSceneState(first, sceneStateText(s())));

    // A second clamp at the node adds nothing and logs nothing, nor does its
    // undo; a probe there is a term of another kind.
    const int logged = log().size();
    stack.push(new kyCommandAddClampProbe(kyTERM_CLAMP, 0, node, kyV3d(0, 0, 1)));
    EXPECT_EQ(s().stageTermCount(), count + 1);
    stack.undo();
    EXPECT_EQ(log().size(), logged);
    stack.push(new kyCommandAddClampProbe(kyTERM_PROBE, 0, node, kyV3d(0, 0, 1)));
    EXPECT_EQ(s().stageTermCount(), count + 2);
    EXPECT_EQ(s().stageTermAt(count + 1)->type, kyTERM_PROBE);
    // A node outside the table adds nothing.
    stack.push(new kyCommandAddClampProbe(kyTERM_CLAMP, 0, s().complexNodes.size(), kyV3d(0, 0, 1)));
    EXPECT_EQ(s().stageTermCount(), count + 2);
    EXPECT_EQ(checkInvariants(s()), "");
}

TEST_F(CommandTest, SelectionChangesEachItemOnceAndUndoGivesEachItsOwnFlag)
{
    s().holes[1]->selected = true;
    const QString before = sceneStateText(s());
    // Hole 2 listed twice; hole 1 already selected; an index past the list.
    stack.push(new kyCommandSelectSet({2, 1, 2, 99}, 1, true));
    EXPECT_TRUE(s().holes[1]->selected && s().holes[2]->selected);
    EXPECT_EQ(p.services.shownSelectionMode, 1);
    EXPECT_EQ(s().selectionMode, 1);
    EXPECT_EQ(log().last(), QStringLiteral("SelectSet(\"SELECTION_MODE_HOLE_GROUP\", \"Select\", "
                                           "\"SelectedIndicies(2, 1, 2, 99)\", \"OldSelectedStates(true, false)\");"));
    stack.undo();
    EXPECT_EQ(log().last(), QStringLiteral("DeselectSet(\"SELECTION_MODE_HOLE_GROUP\", \"Select\", "
                                           "\"DeselectedIndicies(2, 1, 2, 99)\", \"OldSelectedStates(true, false)\");"));
    EXPECT_TRUE(sameSceneState(before, sceneStateText(s())));
    // Other modes select the terms of the current stage.
    stack.push(new kyCommandSelectSet({0}, 2, true));
    EXPECT_TRUE(s().stageTermAt(0)->selected);
    EXPECT_FALSE(s().holes[0]->selected);
}

TEST_F(CommandTest, ToolsOverHolesChangeNothingWhenALibraryFastenerIsMissing)
{
    const QVector<int> empty = holesWith(s(), false);
    ASSERT_GE(empty.size(), 3);
    const QString before = sceneStateText(s());
    // The third hole's group names a fastener the library does not hold.
    for (kyDiameterGroup& g : s().diameterGroups)
        if (g.holeIndices.contains(empty.at(2)))
            g.defaultFastenerName = QStringLiteral("NotInLibrary");
    s().applyDefaultFastenerNames();
    for (int h : empty)
        s().holes[h]->selected = true;
    const QString renamed = sceneStateText(s());
    unattendedPrompts().clearTranscript();
    stack.push(new kyCommandAddFFEToSet(empty));
    EXPECT_TRUE(sameSceneState(renamed, sceneStateText(s())));
    EXPECT_TRUE(log().isEmpty());
    stack.push(new kyCommandAddFFEToSelected(nullptr));
    EXPECT_TRUE(sameSceneState(renamed, sceneStateText(s())));
    EXPECT_TRUE(log().isEmpty());
    EXPECT_EQ(unattendedPrompts().transcript().size(), 2);
    EXPECT_TRUE(unattendedPrompts().transcript().value(0).startsWith(QStringLiteral("NOTIFICATION: ")));
    stack.undo();
    stack.undo();
    for (int h : empty)
        s().holes[h]->selected = false;
    for (kyDiameterGroup& g : s().diameterGroups)
        if (g.defaultFastenerName == QLatin1String("NotInLibrary"))
            g.defaultFastenerName = QStringLiteral("PG-32-15-");
    s().applyDefaultFastenerNames();
    EXPECT_TRUE(sameSceneState(before, sceneStateText(s())));
}

TEST_F(CommandTest, FastenerToolFillsEachSelectedHoleFromItsGroupOneStatementPerRun)
{
    const QVector<int> empty = holesWith(s(), false);
    const QVector<int> full = holesWith(s(), true);
    for (int h : empty + full.mid(0, 1))
        s().holes[h]->selected = true;
    const QString before = sceneStateText(s());
    const int count = s().stageTermCount();
    auto* command = new kyCommandAddFFEToSelected(nullptr);
    stack.push(command);
    EXPECT_EQ(command->filledHoles(), empty);
    EXPECT_EQ(s().stageTermCount(), count + empty.size());
    for (int h : empty)
        EXPECT_EQ(s().holes[h]->installedFixture->name, s().holes[h]->defaultFastenerName());
    // One statement for each run of holes of one default fastener (the
    // holes come in ascending diameter).
    ASSERT_EQ(log().size(), 2);
    EXPECT_TRUE(log().at(0).startsWith(QStringLiteral("AddFFEToSelected(\"PG-32-15-\", \"Fixture(")));
    EXPECT_TRUE(log().at(1).startsWith(QStringLiteral("AddFFEToSelected(\"PG-48-25-\", \"Fixture(")));
    stack.undo();
    EXPECT_TRUE(log().last().startsWith(QStringLiteral("DeleteFFEFromSelected(\"NONAME\", \"HoleIndices(")));
    EXPECT_TRUE(sameSceneState(before, sceneStateText(s())));
    // A rivet goes into every selected empty hole.
    kyRivetTerm rivet;
    rivet.name = QStringLiteral("R");
    stack.push(new kyCommandAddFFEToSelected(&rivet));
    EXPECT_EQ(s().holes[empty.at(0)]->installedFixture->type, kyTERM_RIVET);
    EXPECT_EQ(checkInvariants(s()), "");
}

// The fastener tool over every hole after the first was enlarged: the
// fasteners go into the stage in hole order, one statement per run of one
// kind, and the statements replay to the same stage, saved byte for byte;
// the statements an older log holds (one per kind) replay as they did, the
// holes of each kind together.
TEST_F(CommandTest, FastenerToolOverHolesOfTwoSizesReplaysInTheStageOrder)
{
    stack.push(new kyCommandDelAllFixtures);
    const int holes = s().holes.size();
    const float large = s().holes.last()->size;
    ASSERT_LT(s().holes.first()->size, large);
    kyHoleTerm templ;
    templ.size = large;
    stack.push(new kyCommandModiFixtureSet({0}, 0x2, templ));
    QVector<int> all;
    for (int h = 0; h < holes; ++h)
        all.append(h);
    stack.push(new kyCommandSelectSet(all, 1, true));
    const int start = log().size();
    stack.push(new kyCommandAddFFEToSelected(nullptr));
    QStringList order, expected;
    for (int t = 0; t < s().stageTermCount(); ++t)
        order << s().stageTermAt(t)->name;
    for (int h = 0; h < holes; ++h)
        expected << s().holes.at(h)->defaultFastenerName();
    ASSERT_EQ(order, expected);
    const QString large1 = order.first(), small1 = order.at(1);
    ASSERT_NE(large1, small1);
    const QStringList runs = log().mid(start);
    ASSERT_EQ(runs.size(), 3);
    EXPECT_TRUE(runs.at(0).startsWith(QStringLiteral("AddFFEToSelected(\"") + large1));
    EXPECT_TRUE(runs.at(0).endsWith(QStringLiteral("\"HoleIndices(0)\");")));
    EXPECT_TRUE(runs.at(1).startsWith(QStringLiteral("AddFFEToSelected(\"") + small1));
    EXPECT_TRUE(runs.at(2).startsWith(QStringLiteral("AddFFEToSelected(\"") + large1));

    // The log as it is, and as an older program wrote it: the holes of each
    // kind in one statement, in the order the kinds were first met.
    QStringList older;
    {
        QStringList names;
        QMap<QString, QString> heads;
        QMap<QString, QStringList> lists;
        const QRegularExpression statement(QStringLiteral("^(AddFFEToSelected\\(\"([^\"]*)\", \"[^\"]*\", )\"HoleIndices\\(([^)]*)\\)\"\\);$"));
        for (const QString& run : runs) {
            const QRegularExpressionMatch m = statement.match(run);
            ASSERT_TRUE(m.hasMatch()) << run.left(200).toStdString();
            if (!names.contains(m.captured(2)))
                names << m.captured(2);
            heads[m.captured(2)] = m.captured(1);
            lists[m.captured(2)] << m.captured(3);
        }
        for (const QString& name : names)
            older << heads[name] + QStringLiteral("\"HoleIndices(") + lists[name].join(QStringLiteral(", "))
                         + QStringLiteral(")\");");
    }
    ASSERT_EQ(older.size(), 2);
    const QString session = tempRoot() + QStringLiteral("/two-sizes-session/proj.kvr");
    QDir().mkpath(QFileInfo(session).path());
    ASSERT_EQ(s().saveProject(session, 1), 0);
    const QStringList before = log().mid(0, start);
    for (int variant = 0; variant < 2; ++variant) {
        const QStringList& tail = variant == 0 ? runs : older;
        std::unique_ptr<kyNetScene> fresh = openProject(p.path);
        ASSERT_TRUE(fresh);
        p.services.setCurrentScene(fresh.get());
        kyPXTScriptManager manager;
        manager.scene = fresh.get();
        for (const QString& statement : before + tail)
            ASSERT_EQ(manager.evaluate(statement, QStringLiteral("replay.js")).toStdString(), "")
                << statement.left(300).toStdString();
        p.services.setCurrentScene(p.scene.get());
        QStringList replayedOrder;
        for (int t = 0; t < fresh->stageTermCount(); ++t)
            replayedOrder << fresh->stageTermAt(t)->name;
        if (variant == 0) {
            EXPECT_EQ(replayedOrder, order);
            const QString replayed = tempRoot() + QStringLiteral("/two-sizes-replayed/proj.kvr");
            QDir().mkpath(QFileInfo(replayed).path());
            ASSERT_EQ(fresh->saveProject(replayed, 1), 0);
            for (const char* file : {"proj_stages.bin", "proj_fixinst.dat"}) {
                QFile a(QFileInfo(session).path() + QLatin1Char('/') + QLatin1String(file));
                QFile b(QFileInfo(replayed).path() + QLatin1Char('/') + QLatin1String(file));
                ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly)) << file;
                EXPECT_EQ(a.readAll(), b.readAll()) << file;
            }
        } else {
            QStringList grouped;
            for (const QString& name : {large1, small1})
                for (const QString& n : order)
                    if (n == name)
                        grouped << n;
            EXPECT_EQ(replayedOrder, grouped);
        }
    }
}

TEST_F(CommandTest, SetToolUndoTakesOnlyWhatItInstalled)
{
    const QVector<int> empty = holesWith(s(), false);
    const QVector<int> full = holesWith(s(), true);
    const QString before = sceneStateText(s());
    ASSERT_TRUE(s().getCalcNetSet()->computeNets());
    ASSERT_EQ(p.services.calcState(), 0);
    auto* command = new kyCommandAddFFEToSet(empty + full);
    stack.push(command);
    EXPECT_EQ(command->filledHoles(), empty);
    // Nothing calculates: the indicator says the results are outdated, not
    // that a calculation runs (red only inside a run of solves).
    EXPECT_EQ(p.services.calcState(), 1);
    stack.undo();
    // The fixtures that were there before stay.
    EXPECT_TRUE(sameSceneState(before, sceneStateText(s())));
    stack.redo();
    EXPECT_EQ(p.services.calcState(), 1) << "a redo with nothing running";
    stack.undo();
    {
        const kyCalcSolveRun run(s().getCalcNetSet());
        stack.redo();
        EXPECT_EQ(p.services.calcState(), 2) << "inside a run of solves";
    }
    stack.undo();
    EXPECT_TRUE(log().last().startsWith(QStringLiteral("DeleteFFEFromSet(\"HoleIndices(")));
}

TEST_F(CommandTest, DeletedTermsComeBackWhereTheyWereWithTheirNames)
{
    const QString before = sceneStateText(s());
    // A fastener from the middle of the stage, selected.
    kyThroughConnectionTerm* t = s().stageTermAt(1);
    t->selected = true;
    const QString selected = sceneStateText(s());
    auto* del = new kyCommandDelFixture(t);
    stack.push(del);
    EXPECT_TRUE(del->removed());
    EXPECT_TRUE(log().last().startsWith(QStringLiteral("DeleteFixture(\"FIXTURE_FASTENER\", \"Fixture(type: ")));
    stack.undo();
    EXPECT_TRUE(sameSceneState(selected, sceneStateText(s())));
    EXPECT_TRUE(log().last().endsWith(QStringLiteral(", 1);")));
    // An empty hole comes back at its index, in its diameter group.
    const QVector<int> empty = holesWith(s(), false);
    stack.push(new kyCommandDelFixture(s().holes[empty.at(0)]));
    EXPECT_EQ(checkInvariants(s()), "");
    stack.undo();
    EXPECT_TRUE(sameSceneState(selected, sceneStateText(s())));
    // A hole that holds a fixture is not deleted, and its undo adds nothing.
    const int holes = s().holes.size();
    auto* inUse = new kyCommandDelFixture(s().holes[holesWith(s(), true).at(0)]);
    stack.push(inUse);
    EXPECT_FALSE(inUse->removed());
    EXPECT_EQ(s().holes.size(), holes);
    stack.undo();
    EXPECT_EQ(s().holes.size(), holes);
    t->selected = false;
    EXPECT_TRUE(sameSceneState(before, sceneStateText(s())));
}

TEST_F(CommandTest, HoleSetKeepsTheHolesInUseAndUndoAddsNoSecondCopy)
{
    const QVector<int> empty = holesWith(s(), false);
    const QVector<int> full = holesWith(s(), true);
    const QString before = sceneStateText(s());
    // Every hole of the 3.2 group, so that the group goes and comes back.
    QVector<int> all;
    for (int i = 0; i < s().holes.size(); ++i)
        all.append(i);
    auto* command = new kyCommandDelHolesSet(all);
    stack.push(command);
    EXPECT_EQ(command->deletedHoles(), empty);
    EXPECT_EQ(s().holes.size(), full.size());
    EXPECT_EQ(checkInvariants(s()), "");
    stack.undo();
    EXPECT_TRUE(sameSceneState(before, sceneStateText(s())));
    EXPECT_TRUE(log().last().startsWith(QStringLiteral("AddHolesSet(\"FIXTURE_HOLE\", \"Indices(")));
}

TEST_F(CommandTest, ClearedHolesGetTheirFixturesBackAtTheirStagePositions)
{
    const QVector<int> full = holesWith(s(), true);
    const QVector<int> empty = holesWith(s(), false);
    ASSERT_GE(full.size(), 3);
    const QString before = sceneStateText(s());
    // Two full holes in reverse order and an empty one.
    stack.push(new kyCommandClearHolesSet({full.at(2), empty.at(0), full.at(0)}));
    EXPECT_EQ(s().holes[full.at(0)]->installedFixture, nullptr);
    EXPECT_EQ(s().holes[full.at(2)]->installedFixture, nullptr);
    QVector<int> listed = {full.at(2), empty.at(0), full.at(0)};
    std::sort(listed.begin(), listed.end());
    EXPECT_TRUE(log().last().contains(QStringLiteral("\"Indices(%1, %2, %3)\"")
                                          .arg(listed.at(0))
                                          .arg(listed.at(1))
                                          .arg(listed.at(2))));
    stack.undo();
    EXPECT_TRUE(log().last().startsWith(QStringLiteral("FillHolesSet(")));
    EXPECT_TRUE(log().last().contains(QStringLiteral("\"StageIndices(")));
    EXPECT_TRUE(sameSceneState(before, sceneStateText(s())));
}

TEST_F(CommandTest, DeletingAllKeepsOrderAndNamesAndOnlyTheLastCopies)
{
    const int node = firstNetNode(s());
    stack.push(new kyCommandAddClampProbe(kyTERM_PROBE, 0, node, kyV3d(0, 0, 1)));
    stack.push(new kyCommandAddClampProbe(kyTERM_CLAMP, 0, node, kyV3d(0, 0, 1)));
    const QString before = sceneStateText(s());
    stack.push(new kyCommandDelAllFixtures);
    EXPECT_EQ(s().stageTermCount(), 0);
    EXPECT_EQ(log().last(), QStringLiteral("DeleteAllFixtures();"));
    EXPECT_EQ(p.services.viewUpdates, 1);
    stack.undo();
    EXPECT_TRUE(log().last().startsWith(QStringLiteral("RestoreAllFixtures(\"FixtureTypes(FIXTURE_FASTENER, ")));
    EXPECT_TRUE(sameSceneState(before, sceneStateText(s())));
    stack.redo();
    stack.undo();
    EXPECT_TRUE(sameSceneState(before, sceneStateText(s())));
}

TEST_F(CommandTest, FixtureSetChangesKindDiameterAndForceAndUndoGivesFastenersBack)
{
    const QString before = sceneStateText(s());
    kyRivetTerm templ;
    templ.diameter = 9.5f;
    templ.forceN = 123.0f;
    // Kind only: the rivets keep hole, diameter, force and name.
    stack.push(new kyCommandModiFixtureSet({0, 1}, 0x4, templ));
    for (int i : {0, 1}) {
        const auto* f = static_cast<const kyFixtureTerm*>(s().stageTermAt(i));
        EXPECT_EQ(f->type, kyTERM_RIVET);
        EXPECT_NE(f->diameter, 9.5f);
        EXPECT_NE(f->forceN, 123.0f);
        EXPECT_EQ(s().holes[f->holeIndex]->installedFixture, f);
    }
    EXPECT_TRUE(log().last().startsWith(QStringLiteral("ModifyFixtureSet(\"FIXTURE_RIVET\", 4, \"Fixture(diameter: 9.5")));
    EXPECT_EQ(checkInvariants(s()), "");
    stack.undo();
    EXPECT_TRUE(log().last().startsWith(QStringLiteral("RollbackFixtureSet(\"FIXTURE_RIVET\", \"Fixtures(Fixture(")));
    EXPECT_TRUE(sameSceneState(before, sceneStateText(s())));
    // Force only: the force along the normal and the force vector.
    stack.push(new kyCommandModiFixtureSet({0}, 0x200, templ));
    const auto* f = static_cast<const kyFixtureTerm*>(s().stageTermAt(0));
    EXPECT_EQ(f->forceN, 123.0f);
    EXPECT_EQ(f->force, f->normal * 123.0f);
    EXPECT_NE(f->diameter, 9.5f);
    stack.undo();
    EXPECT_TRUE(sameSceneState(before, sceneStateText(s())));
}

TEST_F(CommandTest, DrillForcesFollowTheTemplatesParts)
{
    kyDrillTerm drill;
    drill.name = QStringLiteral("D");
    const int hole = holesWith(s(), false).at(0);
    stack.push(new kyCommandAddFFE(drill, hole, -1));
    const int position = s().stageTermCount() - 1;
    ASSERT_EQ(s().stageTermAt(position)->type, kyTERM_DRILL);
    auto* installed = static_cast<kyDrillTerm*>(s().stageTermAt(position));
    installed->partForces = {1.0f, 2.0f};
    // Its forceN and force vector follow its part forces.
    installed->settleForces();
    const QString before = sceneStateText(s());
    kyDrillTerm templ;
    templ.partIndices = {1};
    templ.partForces = {77.0f};
    stack.push(new kyCommandModiFixtureSet({position}, 0x200, templ));
    EXPECT_EQ(static_cast<kyDrillTerm*>(s().stageTermAt(position))->partForces, QVector<float>({1.0f, 77.0f}));
    stack.undo();
    EXPECT_TRUE(sameSceneState(before, sceneStateText(s())));
}

// A clamp set with the along-the-normal bit (what the group edit writes):
// each clamp takes the value at the parts the template lists along its own
// normal and keeps its force across it and its other parts; without the bit
// (older logs) each takes the template's vectors. The statements replay to
// the same scenes.
TEST_F(CommandTest, ClampSetForcesAlongEachOwnNormalOrAsTheTemplatesVectors)
{
    const int node = firstNetNode(s());
    ASSERT_GE(node, 0);
    const int count = s().stageTermCount();
    stack.push(new kyCommandAddClampProbe(kyTERM_CLAMP, 0, node, kyV3d(0, 0, 1)));
    stack.push(new kyCommandAddClampProbe(kyTERM_CLAMP, 0, node + 1, kyV3d(0, 0, 1)));
    ASSERT_EQ(s().stageTermCount(), count + 2);
    // 3-D forces that differ; the second clamp upside down.
    const QVector<kyV3d> first = {kyV3d(1.25f, -2.5f, 40), kyV3d(-0.5f, 0.75f, 60)};
    const QVector<kyV3d> second = {kyV3d(7, 3, -45), kyV3d(-4, 9, -60)};
    for (int k : {0, 1}) {
        std::unique_ptr<kyThroughConnectionTerm> c(s().stageTermAt(count + k)->clone());
        auto* clamp = static_cast<kyClampTerm*>(c.get());
        ASSERT_EQ(clamp->partIndices.size(), 2);
        clamp->forces = k == 0 ? first : second;
        clamp->normal = kyV3d(0, 0, k == 0 ? 1.0f : -1.0f);
        stack.push(new kyCommandModFixture(count + k, *clamp));
    }
    auto forces = [&](int k) { return static_cast<const kyClampTerm*>(s().stageTermAt(count + k))->forces; };
    ASSERT_EQ(forces(1), second);
    const int part0 = s().stageTermAt(count)->partIndices.at(0);
    const QString before = sceneStateText(s());
    const int start = log().size();

    kyClampTerm typed;
    typed.normal = kyV3d(0, 0, 1);
    typed.partIndices = {part0};
    typed.forces = {kyV3d(0, 0, 300)};
    stack.push(new kyCommandModiFixtureSet({count, count + 1}, 0x1200, typed));
    EXPECT_EQ(forces(0), (QVector<kyV3d>{kyV3d(1.25f, -2.5f, 300), first.at(1)}));
    EXPECT_EQ(forces(1), (QVector<kyV3d>{kyV3d(7, 3, -300), second.at(1)}));
    EXPECT_TRUE(log().last().startsWith(QStringLiteral("ModifyFixtureSet(\"FIXTURE_CLAMP\", 4608, \"Clamp(")));
    const QString along = sceneStateText(s());
    const int afterAlong = log().size();
    stack.undo();
    EXPECT_TRUE(sameSceneState(before, sceneStateText(s())));
    const int afterUndo = log().size();

    // The template of an older log: every part with a vector.
    kyClampTerm whole;
    whole.normal = kyV3d(0, 0, 1);
    whole.partIndices = s().stageTermAt(count)->partIndices;
    whole.forces = {kyV3d(0, 0, 300), kyV3d(1, 1, 5)};
    stack.push(new kyCommandModiFixtureSet({count, count + 1}, 0x200, whole));
    EXPECT_EQ(forces(0), whole.forces);
    EXPECT_EQ(forces(1), whole.forces);
    const QString vectors = sceneStateText(s());

    const QStringList states = replay(0, {start, afterAlong, afterUndo, int(log().size())});
    ASSERT_EQ(states.size(), 4);
    EXPECT_TRUE(sameSceneState(before, states.at(0)));
    EXPECT_TRUE(sameSceneState(along, states.at(1)));
    EXPECT_TRUE(sameSceneState(before, states.at(2)));
    EXPECT_TRUE(sameSceneState(vectors, states.at(3)));
}

TEST_F(CommandTest, HoleSetMovesHolesBetweenGroupsAndBack)
{
    const QString before = sceneStateText(s());
    const int groups = s().diameterGroups.size();
    kyHoleTerm templ;
    templ.size = 6.0f;
    templ.name = QStringLiteral("Renamed \"x\", (y)");
    stack.push(new kyCommandModiFixtureSet({0, 1}, 0x2 | 0x40, templ));
    EXPECT_EQ(s().holes[0]->size, 6.0f);
    EXPECT_EQ(s().holes[1]->name, templ.name);
    EXPECT_EQ(s().diameterGroups.size(), groups + 1);
    EXPECT_EQ(s().diameterGroups.last().holeIndices, QVector<int>({0, 1}));
    EXPECT_EQ(checkInvariants(s()), "");
    EXPECT_TRUE(log().last().startsWith(QStringLiteral("ModifyFixtureSet(\"FIXTURE_HOLE\", 66, \"Hole(gap: ")));
    stack.undo();
    EXPECT_TRUE(sameSceneState(before, sceneStateText(s())));
}

TEST_F(CommandTest, ModifiedFastenerBecomesADrillAndComesBack)
{
    const QString before = sceneStateText(s());
    std::unique_ptr<kyThroughConnectionTerm> edited(s().stageTermAt(2)->clone());
    kyDrillTerm drill;
    drill.copyFrom(*edited);
    drill.type = kyTERM_DRILL;
    drill.name = QStringLiteral("Bohrer \u00fc, \"q\" \\ x");
    drill.diameter = 5.5f;
    stack.push(new kyCommandModFixture(2, drill));
    const kyThroughConnectionTerm* t = s().stageTermAt(2);
    EXPECT_EQ(t->type, kyTERM_DRILL);
    EXPECT_EQ(t->name, drill.name);
    EXPECT_EQ(checkInvariants(s()), "");
    EXPECT_TRUE(log().last().startsWith(QStringLiteral("ModifyFixture(2, \"FIXTURE_DRILL\", \"Fixture(")));
    stack.undo();
    EXPECT_TRUE(log().last().startsWith(QStringLiteral("RollbackFixture(2, \"FIXTURE_FASTENER\", \"Fixture(")));
    EXPECT_TRUE(sameSceneState(before, sceneStateText(s())));
    // A clamp cannot become a fastener: nothing changes, nothing is logged.
    const int logged = log().size();
    kyClampTerm clamp;
    stack.push(new kyCommandModFixture(2, clamp));
    EXPECT_EQ(log().size(), logged);
    EXPECT_TRUE(sameSceneState(before, sceneStateText(s())));
}

TEST_F(CommandTest, AFillAtRedoTimeIsNotTakenBackByTheUndo)
{
    const int hole = holesWith(s(), false).at(0);
    auto* add = new kyCommandAddFFE(*s().fixtureLibrary.termAt(0), hole, 0);
    stack.push(add);
    const int position = add->stageIndex();
    ASSERT_GE(position, 0);
    stack.undo();
    // Something else fills the hole before the redo.
    ASSERT_TRUE(s().installFixtureInHole(s().fixtureLibrary.termAt(3), hole));
    const QString filled = sceneStateText(s());
    stack.redo();
    EXPECT_EQ(add->stageIndex(), -1);
    stack.undo();
    EXPECT_EQ(log().last(), QStringLiteral("DeleteFFE(-1);"));
    EXPECT_TRUE(sameSceneState(filled, sceneStateText(s())));
}

// An arrangement's result replaces the fixtures of some holes: redone and
// undone, its statements replay to the scene each step left, the undo's
// among them putting back every fixture the result removed, whatever its
// kind (it once logged only the removal of the fasteners it had installed).
TEST_F(CommandTest, ArrangementResultAndItsUndoReplayToTheScenesTheyLeft)
{
    const QVector<int> full = holesWith(s(), true);
    const QVector<int> empty = holesWith(s(), false);
    ASSERT_GE(full.size(), 3);
    ASSERT_GE(empty.size(), 2);
    // One of the removed fixtures is a rivet with values of its own.
    const int rivetPosition = s().indexOfStageTerm(s().holes.at(full.at(1))->installedFixture);
    kyRivetTerm rivet;
    rivet.copyFrom(*s().stageTermAt(rivetPosition));
    rivet.type = kyTERM_RIVET;
    rivet.name = QStringLiteral("Niet\"7\"");
    rivet.diameter = 2.5f;
    rivet.pressure = 0.9f;
    stack.push(new kyCommandModFixture(rivetPosition, rivet));
    const int start = log().size();
    const QString opened = sceneStateText(s());
    // Emptied: two holes; installed: two empty holes and one of the emptied.
    stack.push(new kyCommandReplaceHoleFixtures({full.at(0), full.at(1)}, {empty.at(0), full.at(0), empty.at(1)}));
    const QString arranged = sceneStateText(s());
    EXPECT_NE(arranged, opened);
    const int afterRedo = log().size();
    stack.undo();
    ASSERT_TRUE(sameSceneState(opened, sceneStateText(s())));
    const int afterUndo = log().size();
    stack.redo();
    EXPECT_TRUE(sameSceneState(arranged, sceneStateText(s())));
    const QStringList states = replay(0, {start, afterRedo, afterUndo, int(log().size())});
    ASSERT_EQ(states.size(), 4);
    EXPECT_TRUE(sameSceneState(opened, states.at(0)));
    EXPECT_TRUE(sameSceneState(arranged, states.at(1)));
    EXPECT_TRUE(sameSceneState(opened, states.at(2)));
    EXPECT_TRUE(sameSceneState(arranged, states.at(3)));
}

// A change of the stage as a whole (a fastening file read into it) is one
// step: undo and redo put each side back with every value and order, and
// the statements replay to them; no change pushes nothing.
TEST_F(CommandTest, StageReplacedAsAWholeIsOneStepThatReplays)
{
    const QString opened = sceneStateText(s());
    auto* unchanged = new kyCommandReplaceStageTerms(QStringLiteral("Load fastenings"));
    EXPECT_FALSE(unchanged->takeChange());
    delete unchanged;

    auto* command = new kyCommandReplaceStageTerms(QStringLiteral("Load fastenings"));
    // The change: the stage emptied, then two of its fixtures back in
    // reverse order with other values, and a fastener in an empty hole.
    const int last = s().stageTermCount() - 1;
    std::unique_ptr<kyThroughConnectionTerm> a(s().stageTermAt(0)->clone());
    std::unique_ptr<kyThroughConnectionTerm> b(s().stageTermAt(last)->clone());
    s().currentStagePtr()->clearTerms();
    s().relinkHolesToStage();
    static_cast<kyFixtureTerm*>(b.get())->pressure = 0.2f;
    ASSERT_TRUE(s().insertTermAt(b.get(), 0));
    ASSERT_TRUE(s().insertTermAt(a.get(), 1));
    ASSERT_TRUE(s().installFixtureInHole(s().fixtureLibrary.termAt(0), holesWith(s(), false).at(0)));
    s().relinkHolesToStage();
    const QString loaded = sceneStateText(s());
    ASSERT_TRUE(command->takeChange());
    const int start = log().size();
    stack.push(command);
    EXPECT_TRUE(sameSceneState(loaded, sceneStateText(s())));
    EXPECT_EQ(checkInvariants(s()), "");
    const int afterRedo = log().size();
    stack.undo();
    EXPECT_TRUE(sameSceneState(opened, sceneStateText(s())));
    EXPECT_EQ(checkInvariants(s()), "");
    const int afterUndo = log().size();
    stack.redo();
    EXPECT_TRUE(sameSceneState(loaded, sceneStateText(s())));
    EXPECT_EQ(log().at(start), QStringLiteral("DeleteAllFixtures();"));
    const QStringList states = replay(start, {afterRedo, afterUndo, int(log().size())});
    ASSERT_EQ(states.size(), 3);
    EXPECT_TRUE(sameSceneState(loaded, states.at(0)));
    EXPECT_TRUE(sameSceneState(opened, states.at(1)));
    EXPECT_TRUE(sameSceneState(loaded, states.at(2)));
}

TEST_F(CommandTest, WithoutASceneOnlyTheStatementsThatComeFirstAreWritten)
{
    p.services.setCurrentScene(static_cast<kyNetScene*>(nullptr));
    stack.push(new kyCommandDelAllFixtures);
    stack.push(new kyCommandSelectSet({0}, 0, true));
    EXPECT_TRUE(log().isEmpty());
    stack.undo();
    EXPECT_EQ(log().size(), 0);
    stack.undo();
    // The undo of a set command writes its statement first.
    EXPECT_EQ(log().size(), 1);
    EXPECT_EQ(log().last(), QStringLiteral("RestoreAllFixtures(\"FixtureTypes()\", \"Fixtures()\");"));
}

#endif // KYLN_HAVE_PROJGEN
