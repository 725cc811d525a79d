// The native script functions on a generated project: what each call does,
// and a table of hostile calls (wrong counts and types, positions outside
// the lists, lists of unequal or huge length, malformed descriptions, a
// statement smuggled in through a name), each of which gives the result
// text a user reads for its code and leaves the scene as it was.

#ifdef KYLN_HAVE_PROJGEN

#include "kyOpenedProject.h"
#include "kySceneInvariants.h"
#include "kySceneState.h"

#include "assembly/kyClampTerm.h"
#include "assembly/kyDrillTerm.h"
#include "assembly/kyFastenerTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyProbeTerm.h"
#include "assembly/kyStage.h"
#include "commands/kyCommandModFixture.h"
#include "scripting/kyArgumentTexts.h"
#include "scripting/kyPXTScriptManager.h"
#include "scripting/kyScriptEdits.h"
#include "scripting/kyScriptLog.h"

#include <QFileInfo>
#include <QMap>
#include <QUndoStack>

#include <gtest/gtest.h>

using namespace kytest;

namespace {

struct NativesTest : public ::testing::Test
{
    OpenedProject p;
    kyPXTScriptManager manager;

    void SetUp() override
    {
        ASSERT_TRUE(p.open(QStringLiteral("natives"), {QStringLiteral("--grid=13x7")}));
        manager.scene = p.scene.get();
    }
    kyNetScene& s() { return *p.scene; }
    // The code a statement returns (its value as the engine gives it).
    int code(const QString& statement)
    {
        const QString message = manager.evaluate(statement, QStringLiteral("test.js"));
        if (message.isEmpty())
            return 0;
        for (int c = 1; c <= 16; ++c)
            if (manager.errorText(c) == message)
                return c;
        ADD_FAILURE() << statement.toStdString() << ": " << message.toStdString();
        return -1;
    }
    QString holeText(int i)
    {
        return formatHoleDescription(argumentSeparator, s().holes.at(i), QStringLiteral("Hole"), false);
    }
    QString termText(int i)
    {
        return formatTermDescription(argumentSeparator, s().stageTermAt(i), QStringLiteral("Fixture"), false);
    }
    int emptyHole()
    {
        for (int i = 0; i < s().holes.size(); ++i)
            if (!s().holes.at(i)->installedFixture)
                return i;
        return -1;
    }
};

QString js(const QString& text)
{
    return kyScriptLog::quoted(text);
}

// The texts a user reads for the result codes of the statements.
const char* const countInvalid = "Command arguments count is invalid";
const char* const firstInvalid = "First argument has invalid type";
const char* const secondInvalid = "Second argument has invalid type";
const char* const thirdInvalid = "Third argument has invalid type";
const char* const fourthInvalid = "Fourth argument has invalid type";
const char* const fifthInvalid = "Fifth argument has invalid type";
const char* const noScene = "Destination scene for term is invalid(nullptr)";
const char* const fixtureInvalid = "Fixture description is invalid";
const char* const pointInvalid = "Point description is invalid";
const char* const setInvalid = "Set description is invalid";
const char* const openFailed = "Unable to open project file";
const char* const unexpectedKind = "Unexpected term type";
const char* const indexInvalid = "Fixture index is invalid";

} // namespace

TEST_F(NativesTest, HostileCallsGiveTheirResultTextAndChangeNothing)
{
    const QString before = sceneStateText(s());
    const QString fixture = js(termText(0));
    const QString hole = js(holeText(0));
    const int n = s().stageTermCount();
    const QString huge = QStringLiteral("\"Indices(\" + new Array(1000001).join(\"0, \") + \"0)\"");
    const QString deep = QStringLiteral("\"Fixtures(\" + new Array(100001).join(\"(\") + \")\"");
    // Each row gives the text the user reads for the statement (what the
    // script runner shows as its result).
    const struct
    {
        QString statement;
        const char* text;
    } rows[] = {
        // Argument counts and types.
        {"DeleteFFE()", countInvalid},
        {"DeleteFFE(1, 2)", countInvalid},
        {"DeleteFFE('3')", firstInvalid},
        {"DeleteFFE(null)", firstInvalid},
        {"AddFFE('x', 0, 0)", countInvalid},
        {"AddFFE('x', '0', 0, 0)", secondInvalid},
        {"AddFFE('x', 0, 0, 'hole')", fourthInvalid},
        {"AddClampProbe('FIXTURE_CLAMP', 0, 'Normal(0, 0, 1)', 'Points()')", countInvalid},
        {"AddClampProbe('FIXTURE_RIVET', 0, 'Normal(0, 0, 1)', 'Points()', 'Indices()')", unexpectedKind},
        {"AddClampProbe('FIXTURE_CLAMP', 0, 'Normal(0, 1)', 'Points()', 'Indices()')", pointInvalid},
        {"AddClampProbe('FIXTURE_CLAMP', 0, 'Normal(0, 0, 1)', 'Points(Vector3(1))', 'Indices()')", setInvalid},
        {"AddClampProbe('FIXTURE_CLAMP', 0, 'Normal(0, 0, 1)', 'Points()', 5)", fifthInvalid},
        {"DeleteAllFixtures(1)", countInvalid},
        {"ModifyFixture(0, 'FIXTURE_FASTENER')", countInvalid},
        {"ModifyFixture('0', 'FIXTURE_FASTENER', " + fixture + ")", firstInvalid},
        {"ModifyFixture(0, 'FIXTURE_WHAT', " + fixture + ")", unexpectedKind},
        {"ModifyFixture(0, 'FIXTURE_FASTENER', 'Fixture(diameter: 1')", thirdInvalid},
        {"ModifyFixture(0, 'FIXTURE_CLAMP', " + fixture + ")", thirdInvalid},
        {"DeleteFixture('FIXTURE_FASTENER', 'Fixture(')", fixtureInvalid},
        {"AddFixture('FIXTURE_HOLE', 0, " + fixture + ")", fixtureInvalid},
        {"SelectSet('SELECTION_MODE_HOLE_GROUP', 'Select', 'SelectedIndicies(1', 'OldSelectedStates()')", setInvalid},
        {"DeselectSet('SELECTION_MODE_HOLE_GROUP', 'Select', 'DeselectedIndicies(0, 1)', 'OldSelectedStates(true)')",
         setInvalid},
        // Positions outside the lists.
        {"DeleteFFE(999)", indexInvalid},
        {"DeleteFFE(-2)", indexInvalid},
        {"DeleteClampProbe(-1)", indexInvalid},
        {"DeleteClampProbe(99999)", indexInvalid},
        {"AddFFE('x', 0, 99, 0)", indexInvalid},
        {"AddFFE('x', 0, -1, 0)", indexInvalid},
        {QStringLiteral("ModifyFixture(%1, 'FIXTURE_FASTENER', ").arg(n) + fixture + ")", indexInvalid},
        {"DeleteFFEFromSet('HoleIndices(0, 999)')", indexInvalid},
        {"AddFFEToSet('HoleIndices(-1)')", indexInvalid},
        {"DeleteFFEFromSelected('x', 'HoleIndices(2147483647)')", indexInvalid},
        {"DeleteFixtureSet('FixtureTypes()', 'Indices(0, 999)', 'Fixtures()')", indexInvalid},
        {"DeleteFixtureSet('FixtureTypes()', " + huge + ", 'Fixtures()')", indexInvalid},
        {"ClearHolesSet('FixtureTypes()', 'Indices(999)', 'Fixtures()')", indexInvalid},
        {"DeleteHolesSet('FIXTURE_HOLE', 'Indices(0, 999)', 'Holes()')", indexInvalid},
        {"AddHolesSet('FIXTURE_HOLE', 'Indices(-1)', 'Holes(' + " + hole + " + ')')", indexInvalid},
        {"AddHolesSet('FIXTURE_HOLE', 'Indices(9999)', 'Holes(' + " + hole + " + ')')", indexInvalid},
        {"ModifyFixtureSet('FIXTURE_HOLE', 2, " + hole + ", 'Indices(0, 999)')", indexInvalid},
        {"ModifyFixtureSet('FIXTURE_HOLE', 2, " + hole + ", " + huge.left(huge.size() - 3) + "999)\")",
         indexInvalid},
        {"RollbackFixtureSet('FIXTURE_HOLE', 'Fixtures(' + " + hole + ".replace(/^Hole/, 'Fixture') + ')', "
         "'Indices(999)')",
         indexInvalid},
        // The fixture of a hole that already holds one would be a second.
        {"AddFixtureSet('FixtureTypes(FIXTURE_FASTENER)', 'Indices(0)', 'Fixtures(' + " + fixture + " + ')')",
         indexInvalid},
        {"RestoreAllFixtures('FixtureTypes(FIXTURE_FASTENER)', 'Fixtures(' + " + fixture + " + ')')", indexInvalid},
        // Lists that do not pair up, or that do not read.
        {"AddHolesSet('FIXTURE_HOLE', 'Indices(0, 1)', 'Holes(' + " + hole + " + ')')", setInvalid},
        {"AddFixtureSet('FixtureTypes(FIXTURE_FASTENER, FIXTURE_FASTENER)', 'Indices(0)', 'Fixtures(' + " + fixture
             + " + ')')",
         setInvalid},
        {"RollbackFixtureSet('FIXTURE_HOLE', 'Fixtures()', 'Indices(0)')", setInvalid},
        {"RestoreAllFixtures('FixtureTypes(FIXTURE_CLAMP)', 'Fixtures(' + " + fixture + " + ')')", setInvalid},
        {"RestoreAllFixtures('FixtureTypes()', " + deep + ")", setInvalid},
        {"FillHolesSet('FixtureTypes()', 'Indices()', 'Fixtures()', 'StageIndices(1)')", setInvalid},
        {"DeleteHolesSet('FIXTURE_PROBE', 'Indices(0)', 'Holes()')", unexpectedKind},
        // Terms whose parts are not the project's, or whose points do not
        // match their parts.
        {"AddClampProbe('FIXTURE_CLAMP', 0, 'Normal(0, 0, 1)', 'Points(Vector3(1, 2, 3))', 'Indices(99)')",
         setInvalid},
        {"AddClampProbe('FIXTURE_CLAMP', 0, 'Normal(0, 0, 1)', 'Points(Vector3(1, 2, 3))', 'Indices(0, 1)')",
         setInvalid},
        {"ModifyFixture(0, 'FIXTURE_FASTENER', " + fixture + ".replace('PartIndices(0, 1)', 'PartIndices(0, -5)'))",
         thirdInvalid},
        {"AddHolesSet('FIXTURE_HOLE', 'Indices(0)', 'Holes(' + " + hole
             + ".replace(/PartIndices\\(0, 1\\)/g, 'PartIndices(0)') + ')')",
         setInvalid},
        // Without the project's scene in the manager, a new clamp has no home.
        {"OpenKvr(1)", firstInvalid},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.statement.left(200).toStdString());
        manager.scene = p.scene.get();
        EXPECT_EQ(manager.evaluate(row.statement, QStringLiteral("test.js")), QString::fromLatin1(row.text));
        ASSERT_TRUE(sameSceneState(before, sceneStateText(s())));
    }
    // OpenKvr cleared the manager's scene: AddClampProbe has none, the other
    // natives still act on the view's scene.
    EXPECT_EQ(manager.scene, nullptr);
    EXPECT_EQ(manager.evaluate("AddClampProbe('FIXTURE_CLAMP', 0, 'Normal(0, 0, 1)', 'Points()', 'Indices()')",
                               QString()),
              QString::fromLatin1(noScene));
    EXPECT_EQ(code("SelectSet('SELECTION_MODE_HOLE_GROUP', 'Select', 'SelectedIndicies(0)', 'OldSelectedStates()')"),
              0);
    EXPECT_TRUE(s().holes[0]->selected);
    EXPECT_EQ(checkInvariants(s()), "");
}

TEST_F(NativesTest, AStatementSmuggledInThroughANameIsNotRun)
{
    const int terms = s().stageTermCount();
    // A fixture renamed by the edit dialog to a name that closes the literal
    // and calls another native (a name the fixture files keep: no blank or
    // comma); its statement replays as one call.
    std::unique_ptr<kyThroughConnectionTerm> edited(s().stageTermAt(0)->clone());
    edited->name = QStringLiteral("x\");DeleteAllFixtures();(\"\\");
    QUndoStack stack;
    stack.push(new kyCommandModFixture(0, *edited));
    const QString statement = p.services.statements.last();
    stack.undo();
    EXPECT_EQ(code(statement), 0);
    EXPECT_EQ(s().stageTermCount(), terms);
    EXPECT_EQ(s().stageTermAt(0)->name, edited->name);
}

TEST_F(NativesTest, CallsAndWhatTheyDo)
{
    const int n = s().stageTermCount();
    // DeleteFFE(-1) does nothing and succeeds.
    const QString before = sceneStateText(s());
    EXPECT_EQ(code("DeleteFFE(-1)"), 0);
    EXPECT_TRUE(sameSceneState(before, sceneStateText(s())));
    // AddFFE into an occupied hole installs nothing and succeeds.
    int full = -1;
    for (int i = 0; i < s().holes.size() && full < 0; ++i)
        if (s().holes.at(i)->installedFixture)
            full = i;
    EXPECT_EQ(code(QStringLiteral("AddFFE('x', 0, 0, %1)").arg(full)), 0);
    EXPECT_EQ(s().stageTermCount(), n);
    // Into an empty one it installs the library prototype.
    const int empty = emptyHole();
    EXPECT_EQ(code(QStringLiteral("AddFFE('x', 0, 3, %1)").arg(empty)), 0);
    ASSERT_EQ(s().stageTermCount(), n + 1);
    EXPECT_EQ(s().stageTermAt(n)->name, s().fixtureLibrary.termAt(3)->name);
    EXPECT_EQ(code(QStringLiteral("DeleteFFE(%1)").arg(n)), 0);
    // A hole set whose second hole has no library fastener installs nothing.
    const int second = emptyHole() + 1 < s().holes.size() ? emptyHole() + 1 : 0;
    s().holes[second]->setDefaultFastenerName(QStringLiteral("Nothing"));
    EXPECT_EQ(code(QStringLiteral("AddFFEToSet('HoleIndices(%1, %2)')").arg(emptyHole()).arg(second)), 16);
    EXPECT_EQ(s().stageTermCount(), n);
    // Selection of holes and back; a mode name outside the table selects
    // among the stage's terms.
    EXPECT_EQ(code("SelectSet('\"SELECTION_MODE_HOLE_GROUP\"', 'Select', 'SelectedIndicies(1, 2)', "
                   "'OldSelectedStates()')"),
              0);
    EXPECT_TRUE(s().holes[1]->selected && s().holes[2]->selected);
    EXPECT_EQ(p.services.shownSelectionMode, 1);
    EXPECT_EQ(code("SelectSet('SELECTION_MODE_HOLE_GROUP', 'Deselect', 'SelectedIndicies(1)', "
                   "'OldSelectedStates()')"),
              0);
    EXPECT_FALSE(s().holes[1]->selected);
    EXPECT_EQ(code("SelectSet('NO_SUCH_MODE', 'Select', 'SelectedIndicies(0)', 'OldSelectedStates()')"), 0);
    EXPECT_TRUE(s().stageTermAt(0)->selected);
    // Positions 1 and 3 of a set go from the last to the first, so both name
    // the stage as it was before the call.
    const QString second1 = s().stageTermAt(2)->name;
    EXPECT_EQ(code("DeleteFixtureSet('FixtureTypes()', 'Indices(1, 3)', 'Fixtures()')"), 0);
    EXPECT_EQ(s().stageTermCount(), n - 2);
    EXPECT_EQ(s().stageTermAt(1)->name, second1);
    // A clamp with six arguments, the sixth its net node list.
    EXPECT_EQ(code("AddClampProbe('FIXTURE_CLAMP', 0, 'Normal(0, 0, -1)', 'Points(Vector3(1, 2, 3), Vector3(1, 2, 4))', "
                   "'Indices(0, 1)', 'NetLocations(7, -1)')"),
              0);
    const kyThroughConnectionTerm* clamp = s().stageTermAt(s().stageTermCount() - 1);
    EXPECT_EQ(clamp->type, kyTERM_CLAMP);
    EXPECT_EQ(clamp->netLocations, QVector<int>({7, -1}));
    EXPECT_EQ(clamp->endPositions, clamp->startPositions);
    EXPECT_EQ(p.services.repaintCount() > 0, true);
    // Deleting every term of an empty stage succeeds.
    EXPECT_EQ(code("DeleteAllFixtures()"), 0);
    EXPECT_EQ(s().stageTermCount(), 0);
    EXPECT_EQ(code("DeleteAllFixtures()"), 0);
    EXPECT_EQ(checkInvariants(s()), "");
}

// The set edit over clamps, drills, fasteners and probes with forces
// across their normals: a statement as the group edit writes it changes, in
// each term, only the force of the parts its template lists (clamps along
// their own normals with the bit 0x1000), a fastener's force along its
// normal; a clamp statement without the bit, as older logs hold it, gives
// each clamp the template's vectors; a probe set changes nothing.
TEST_F(NativesTest, SetEditChangesOnlyTheForcesItsTemplateLists)
{
    EXPECT_EQ(code("DeleteAllFixtures()"), 0);
    const kyHoleTerm& h0 = *s().holes.at(0);
    const int parts = h0.partIndices.size();
    ASSERT_EQ(parts, 2);
    auto clamp = [&](const char* name, float up, const QVector<kyV3d>& forces) {
        kyClampTerm c;
        c.name = QString::fromLatin1(name);
        c.normal = kyV3d(0, 0, up);
        c.partIndices = h0.partIndices;
        c.startPositions = h0.startPositions;
        c.endPositions = h0.endPositions;
        c.forces = forces;
        ASSERT_TRUE(s().addTermCopy(&c));
    };
    clamp("C1", 1, {kyV3d(1.25f, -2.5f, 40), kyV3d(-0.5f, 0.75f, 60)});
    clamp("C2", -1, {kyV3d(7, 3, -45), kyV3d(-4, 9, -60)});
    kyDrillTerm drill;
    kyFastenerTerm fastener;
    ASSERT_TRUE(s().installFixtureInHole(&drill, 1) && s().installFixtureInHole(&drill, 2));
    ASSERT_TRUE(s().installFixtureInHole(&fastener, 3) && s().installFixtureInHole(&fastener, 4));
    static_cast<kyDrillTerm*>(s().stageTermAt(2))->partForces = {10, 11};
    static_cast<kyDrillTerm*>(s().stageTermAt(3))->partForces = {70, 75};
    for (int k : {4, 5}) {
        auto* f = static_cast<kyFixtureTerm*>(s().stageTermAt(k));
        f->normal = kyV3d(0, 0, -1);
        f->force = k == 4 ? kyV3d(1.5f, -2, -150) : kyV3d(0.5f, 0.25f, -80);
        f->forceN = k == 4 ? 150 : 80;
    }
    kyProbeTerm probe;
    probe.name = QStringLiteral("P1");
    probe.partIndices = h0.partIndices;
    probe.startPositions = h0.startPositions;
    probe.endPositions = h0.endPositions;
    ASSERT_TRUE(s().addTermCopy(&probe) && s().addTermCopy(&probe));
    ASSERT_EQ(s().stageTermCount(), 8);
    const int p0 = h0.partIndices.at(0);
    auto forces = [&]() {
        QStringList out;
        for (int t = 0; t < s().stageTermCount(); ++t) {
            const kyThroughConnectionTerm* term = s().stageTermAt(t);
            QStringList one;
            if (const auto* c = dynamic_cast<const kyClampTerm*>(term))
                for (const kyV3d& f : c->forces)
                    one << QStringLiteral("%1 %2 %3").arg(double(f.x)).arg(double(f.y)).arg(double(f.z));
            else if (const auto* d = dynamic_cast<const kyDrillTerm*>(term))
                for (float f : d->partForces)
                    one << QString::number(double(f));
            else if (const auto* f = dynamic_cast<const kyFixtureTerm*>(term))
                one << QStringLiteral("%1 %2 %3 n %4")
                           .arg(double(f->force.x))
                           .arg(double(f->force.y))
                           .arg(double(f->force.z))
                           .arg(double(f->forceN));
            out << one.join(QStringLiteral(", "));
        }
        return out;
    };
    const QStringList before = forces();
    ASSERT_EQ(before.at(0), "1.25 -2.5 40, -0.5 0.75 60");

    auto quoted = [](const QString& t) { return QLatin1Char('"') + t + QLatin1Char('"'); };
    kyClampTerm typed;
    typed.normal = kyV3d(0, 0, 1);
    typed.partIndices = {p0};
    typed.forces = {kyV3d(0, 0, 300)};
    kyClampTerm whole;
    whole.partIndices = h0.partIndices;
    whole.forces = {kyV3d(0, 0, 300), kyV3d(1, 1, 5)};
    kyDrillTerm drillTyped;
    drillTyped.forceN = 300;
    drillTyped.partIndices = {p0};
    drillTyped.partForces = {300};
    drillTyped.type = kyTERM_FASTENER;
    kyProbeTerm probeTemplate;
    struct Case {
        const char* what;
        QString statement;
        QMap<int, QString> changed; // stage position: forces after
    };
    const QString clampText = quoted(formatClampDescription(argumentSeparator, &typed, "Clamp", false));
    const QString wholeText = quoted(formatClampDescription(argumentSeparator, &whole, "Clamp", false));
    const QString fixtureText = quoted(formatFixtureDescription(argumentSeparator, &drillTyped, "Fixture", false));
    const Case cases[] = {
        {"clamps along their own normals",
         "ModifyFixtureSet('FIXTURE_CLAMP', 4608, " + clampText + ", 'Indices(0, 1)')",
         {{0, "1.25 -2.5 300, -0.5 0.75 60"}, {1, "7 3 -300, -4 9 -60"}}},
        {"clamps as an older log has it: the template's vectors",
         "ModifyFixtureSet('FIXTURE_CLAMP', 512, " + wholeText + ", 'Indices(0, 1)')",
         {{0, "0 0 300, 1 1 5"}, {1, "0 0 300, 1 1 5"}}},
        {"drills at the part listed",
         "ModifyFixtureSet('FIXTURE_RIVET', 512, " + fixtureText + ", 'Indices(2, 3)')",
         {{2, "300, 11"}, {3, "300, 75"}}},
        {"fasteners keep their forces across the normal",
         "ModifyFixtureSet('FIXTURE_RIVET', 512, " + fixtureText + ", 'Indices(4, 5)')",
         {{4, "1.5 -2 -300 n 300"}, {5, "0.5 0.25 -300 n 300"}}},
        {"probes: nothing",
         "ModifyFixtureSet('FIXTURE_PROBE', 512, "
             + quoted(formatProbeDescription(argumentSeparator, &probeTemplate, "Probe", false)) + ", 'Indices(6, 7)')",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QList<kyThroughConnectionTerm*> kept = kyScriptEdits::keptStageTerms(s());
        EXPECT_EQ(code(c.statement), 0) << c.statement.left(300).toStdString();
        QStringList expected = before;
        for (auto it = c.changed.begin(); it != c.changed.end(); ++it)
            expected[it.key()] = it.value();
        EXPECT_EQ(forces().join('\n').toStdString(), expected.join('\n').toStdString());
        kyScriptEdits::replaceStageTerms(s(), kept);
        qDeleteAll(kept);
        ASSERT_EQ(forces(), before);
    }
}

// DeleteFixture names its term by the term's values: a term the session has
// selected or highlighted since is still the one it deletes, and a text that
// matches no term deletes nothing.
TEST_F(NativesTest, DeleteFixtureFindsItsTermWhateverItsSelection)
{
    const int n = s().stageTermCount();
    ASSERT_GE(n, 3);
    const kyThroughConnectionTerm* term = s().stageTermAt(1);
    const QString statement = QStringLiteral("DeleteFixture(") + js(fixtureTypeName(term->type)) + ", "
                              + js(formatTermGeometry(argumentSeparator, term, QStringLiteral("Fixture"), false)) + ")";
    const QString next = s().stageTermAt(2)->name;
    s().stageTermAt(1)->selected = true;
    s().stageTermAt(1)->highlighted = true;
    EXPECT_EQ(code(statement), 0);
    ASSERT_EQ(s().stageTermCount(), n - 1);
    EXPECT_EQ(s().stageTermAt(1)->name, next);
    EXPECT_EQ(code(statement), 0);
    EXPECT_EQ(s().stageTermCount(), n - 1);
    EXPECT_EQ(checkInvariants(s()), "");
}

// The stage statements that the stage actions log: what each call does,
// and the codes of calls that are wrong, which change nothing.
TEST_F(NativesTest, StageCalls)
{
    const int stages = s().stages.size();
    ASSERT_GE(stages, 2);
    const QString before = sceneStateText(s());
    const struct
    {
        const char* statement;
        int code;
    } refused[] = {
        {"NewStage()", 1},          {"NewStage(5)", 2},         {"CopyStage()", 1},
        {"CopyStage('0')", 2},      {"CopyStage(99)", 16},      {"CopyStage(-1)", 16},
        {"DeleteStage(0, 1)", 1},   {"DeleteStage(99)", 16},    {"SetCurrentStage(-1)", 16},
        {"SetCurrentStage(null)", 2}, {"RenameStage(0)", 1},    {"RenameStage(0, 5)", 3},
        {"RenameStage(7, 'x')", 16},
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(row.statement);
        EXPECT_EQ(code(QString::fromLatin1(row.statement)), row.code);
        ASSERT_TRUE(sameSceneState(before, sceneStateText(s())));
    }

    const int current = s().currentStage;
    EXPECT_EQ(code("CopyStage(0)"), 0);
    ASSERT_EQ(s().stages.size(), stages + 1);
    EXPECT_EQ(s().stages.last()->name, s().stages.first()->name);
    EXPECT_EQ(s().stages.last()->termCount(), s().stages.first()->termCount());
    EXPECT_EQ(s().currentStage, current);
    EXPECT_EQ(code("RenameStage(" + QString::number(stages) + ", " + js("Copy \"1\", \u00e9") + ")"), 0);
    EXPECT_EQ(s().stages.last()->name, QStringLiteral("Copy \"1\", \u00e9"));
    // The copy made current: the holes hold its fixtures.
    EXPECT_EQ(code("SetCurrentStage(" + QString::number(stages) + ")"), 0);
    EXPECT_EQ(s().currentStage, stages);
    EXPECT_TRUE(s().stages.last()->current);
    EXPECT_EQ(checkInvariants(s()), "");
    EXPECT_EQ(code("NewStage('EmptyStage')"), 0);
    EXPECT_EQ(s().currentStage, stages + 1);
    EXPECT_EQ(s().stageTermCount(), 0);
    EXPECT_EQ(s().stages.last()->parts.size(), s().project.partCount);
    EXPECT_EQ(code("DeleteStage(0)"), 0);
    EXPECT_EQ(s().stages.size(), stages + 1);
    EXPECT_EQ(s().currentStage, 0);
    EXPECT_EQ(checkInvariants(s()), "");
}

TEST_F(NativesTest, OpenKvrOpensThroughTheWindowAndLogsWhatFollows)
{
    std::unique_ptr<kyNetScene> opened;
    p.services.openForScript = [&](const QString& path) {
        EXPECT_FALSE(p.services.scriptLogEnabled);
        if (!QFileInfo::exists(path))
            return;
        opened = openProject(path);
        if (opened)
            manager.scene = opened.get();
    };
    EXPECT_EQ(manager.evaluate(QStringLiteral("OpenKvr()"), QString()), QString::fromLatin1(countInvalid));
    EXPECT_EQ(manager.scene, nullptr);
    EXPECT_EQ(code("OpenKvr(" + js(p.path) + ")"), 0);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(p.services.scriptLogEnabled);
    // A file that does not open: 14, and later opens are logged all the same.
    p.services.scriptLogEnabled = false;
    EXPECT_EQ(manager.evaluate(QStringLiteral("OpenKvr('/no/such/project.kvr')"), QString()),
              QString::fromLatin1(openFailed));
    EXPECT_TRUE(p.services.scriptLogEnabled);
}

#endif // KYLN_HAVE_PROJGEN
