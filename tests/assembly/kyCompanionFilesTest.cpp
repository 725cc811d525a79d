// Companion files built by hand: the edge cases of the stages file, the
// fixture library, the installed-fixtures file, the hole definitions and the
// fastener-hole links, and hostile files (truncated, huge counts, wrong first
// token, NUL in names) that must fail and leave the scene as it was.

#include "kySceneFixture.h"
#include "kyTestEnv.h"

#include "assembly/kyBlackFixTerm.h"
#include "assembly/kyClampTerm.h"
#include "assembly/kyDrillTerm.h"
#include "assembly/kyProbeTerm.h"
#include "assembly/kyFastenerTerm.h"
#include "assembly/kyFixtureLibrary.h"
#include "assembly/kyHoleTerm.h"
#include "common/kyRecordWriter.h"
#include "assembly/kyRivetTerm.h"
#include "assembly/kyStage.h"
#include "common/kyErrorTexts.h"
#include "common/kyHeadlessServices.h"
#include "common/kyPromptService.h"
#include "common/kySessionLog.h"
#include "view3d/kyGlGeo.h"
#include "view3d/kyGlLine.h"

#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/stat.h>

using kytest::addHole;
using kytest::makeFastener;
using kytest::makeStackScene;
using kytest::readBytes;
using kytest::writeBytes;

namespace {

// ---- stages file ----

// Two stages: "First" with a clamp, no parts and a load file with gravity;
// "Second" (current) with a fastener in hole 1 and parts 0, 1.
QByteArray twoStagesFile()
{
    // The reading tests rebuild these two holes at the same places before they read the file. A
    // fixture's hole is found again by the positions it records, so moving a hole here without
    // moving it there would leave the fastener of "Second" with no hole to go into.
    auto scene = makeStackScene();
    addHole(*scene, 0, 10, 10, 3.2f);
    addHole(*scene, 0, 20, 10, 3.2f);
    kyStage* first = scene->createStage("First");
    // A new stage starts with all the parts of the scene (the stage "Only" further down reads back
    // with 0, 1 and 2). The list has to be emptied by hand to get a stage that records no parts.
    first->parts.clear();
    auto* clamp = new kyClampTerm;
    clamp->name = "Clamp01";
    clamp->partIndices = {0, 1};
    clamp->startPositions = {kyV3d(1, 2, 3), kyV3d(4, 5, 6)};
    // Start and end are the same points, so the clamp has no length. Parts, positions and forces
    // run in parallel: entry 0 of each list belongs to part 0, entry 1 to part 1.
    clamp->endPositions = clamp->startPositions;
    clamp->forces = {kyV3d(0, 0, 5), kyV3d(0, 0, -5)};
    first->addTerm(clamp);
    first->setGravityLoadFile("gravity.dat");
    first->gravity = kyV3d(0, 0, -9.81f);
    // Creating the second stage makes it the current one. The install two lines below therefore
    // puts its fastener here and not into "First"; swapping the order of the stages would change
    // the stage flags and the term counts that the callers test.
    kyStage* second = scene->createStage("Second");
    second->parts = {0, 1};
    EXPECT_TRUE(scene->installFixtureInHole(makeFastener("F", 100, -1), 1));
    const QString path = kytest::freshDir("stages-src") + "/s.bin";
    EXPECT_TRUE(scene->writeStages(path));
    return readBytes(path);
}

// Reads the file into a scene that has the same holes but no stage, checks the state that was
// rebuilt, then writes it again. The byte comparison at the end covers the fields that have no
// check of their own, such as the clamp's forces and positions.
TEST(StagesFile, TwoStagesReadBackWithTheSecondCurrentAndTheFirstGravityKept)
{
    const QByteArray bytes = twoStagesFile();
    const QString path = kytest::freshDir("stages-two") + "/s.bin";
    writeBytes(path, bytes);
    auto scene = makeStackScene();
    addHole(*scene, 0, 10, 10, 3.2f);
    addHole(*scene, 0, 20, 10, 3.2f);
    // readStages returns 0 for success and 1 for failure, the opposite sense of writeStages, which
    // returns true when the file was written. Keep this in mind when adding a check with
    // EXPECT_TRUE.
    ASSERT_EQ(scene->readStages(path), 0);
    ASSERT_EQ(scene->stages.size(), 2);
    EXPECT_EQ(scene->currentStage, 1);
    EXPECT_FALSE(scene->stages[0]->current);
    // "gravity.dat" is only a name here, no such file is made. The first stage is not the current
    // one, and its recorded vector has to come through the read unchanged along with the name.
    EXPECT_EQ(scene->stages[0]->gravityLoadFile(), QStringLiteral("gravity.dat"));
    EXPECT_EQ(scene->stages[0]->gravity, kyV3d(0, 0, -9.81f));
    EXPECT_TRUE(scene->stages[0]->parts.isEmpty());
    ASSERT_EQ(scene->stages[1]->termCount(), 1);
    // The current stage is relinked: hole 1 holds the fastener.
    EXPECT_EQ(scene->holes[1]->installedFixture, scene->stages[1]->termAt(0));
    EXPECT_EQ(scene->holes[0]->installedFixture, nullptr);
    const QString again = kytest::freshDir("stages-two-out") + "/s.bin";
    ASSERT_TRUE(scene->writeStages(again));
    EXPECT_EQ(readBytes(again), bytes);
}

// With an empty path the file name is made of the data folder, the project file's base name and
// "_stages.bin": "/elsewhere/lapjoint.kvr" gives "lapjoint_stages.bin" in the data folder. The
// project's own folder plays no part, which is why it can be one that is not there.
TEST(StagesFile, WithoutAPathTheFileGoesToTheDataFolder)
{
    const QString dir = kytest::freshDir("stages-default");
    headlessServices().setDataPath(dir);
    auto scene = makeStackScene();
    scene->projectFilePath = "/elsewhere/lapjoint.kvr";
    scene->createStage("Only");
    ASSERT_TRUE(scene->writeStages(QString()));
    // The path that was chosen is also stored in the project, so that a later step can find the
    // file that was written without working out the name again.
    EXPECT_EQ(scene->project.operationStagesFile, dir + "/lapjoint_stages.bin");
    auto back = makeStackScene();
    ASSERT_EQ(back->readStages(dir + "/lapjoint_stages.bin"), 0);
    ASSERT_EQ(back->stages.size(), 1);
    EXPECT_EQ(back->stages[0]->name, QStringLiteral("Only"));
    EXPECT_EQ(back->stages[0]->parts, QVector<int>({0, 1, 2}));
    // With no data folder set, an empty path cannot be turned into a file name, and the read
    // reports failure. The data path is shared by the whole test program, so resetDataPath has to
    // follow or later tests would run without a folder.
    headlessServices().setDataPath(QString());
    EXPECT_EQ(back->readStages(QString()), 1);
    kytest::resetDataPath();
    EXPECT_EQ(back->readStages(dir + "/missing.bin"), 1);
    // The writer does not create folders on the way to its file. A path through a folder that is
    // not there ends with false.
    EXPECT_FALSE(back->writeStages(dir + "/no/such/folder/s.bin"));
}

// The current stage's gravity-load list that is missing or a named pipe:
// the stages read, the stage keeps the gravity it recorded (it once became
// zero without a word) and the list is named among the unread companions.
TEST(StagesFile, AGravityListThatCannotBeReadKeepsTheRecordedGravityAndIsSaid)
{
    // The stages file is written once, while no gravity list exists, and read twice. The stage
    // holds the full path of the list, so both reads look at the same place and the difference
    // lies in what stands there.
    const QString dir = kytest::freshDir("stages-gravity");
    const QString list = dir + "/gravity.dat";
    auto scene = makeStackScene();
    kyStage* stage = scene->createStage("Only");
    stage->setGravityLoadFile(list);
    stage->gravity = kyV3d(0, 0, -9.81f);
    ASSERT_TRUE(scene->writeStages(dir + "/s.bin"));
    // The order matters: the first pass needs the path to be empty, and the second puts a pipe
    // there. With the passes swapped, the pipe would still be there when the missing file is to be
    // tested.
    for (const bool pipe : {false, true}) {
        SCOPED_TRACE(pipe ? "named pipe" : "missing");
        if (pipe) {
            // Opening a named pipe for reading normally blocks until something opens it for
            // writing, and nothing does here. A reader that opened the list without looking at its
            // kind first would hang the test instead of failing it.
            ASSERT_EQ(::mkfifo(QFile::encodeName(list).constData(), 0600), 0);
        }
        auto back = makeStackScene();
        ASSERT_EQ(back->readStages(dir + "/s.bin"), 0);
        ASSERT_EQ(back->stages.size(), 1);
        EXPECT_EQ(back->stages[0]->gravity, kyV3d(0, 0, -9.81f));
        // Exactly one entry: the list is named once, and the stages file itself, which was read
        // whole, is not among the unread ones.
        ASSERT_EQ(back->unreadCompanions.size(), 1);
        EXPECT_TRUE(back->unreadCompanions.at(0).contains(list)) << back->unreadCompanions.at(0).toStdString();
    }
}

TEST(StagesFile, EmptyFilesAndEmptyStagesReadAsSuccess)
{
    // The record of a file with one stage, field by field: the stage count, one byte for the
    // current flag, the name, the number of terms, the number of parts, the load file's name and
    // the gravity vector. The offsets used by the test of hostile files follow from this order.
    kyRecordWriter emptyStage;
    emptyStage.writeInt32(1);
    emptyStage.writeUInt8(0);
    emptyStage.writeString("Empty");
    emptyStage.writeInt32(0);   // terms
    emptyStage.writeInt32(0);   // parts
    emptyStage.writeString(""); // load file
    emptyStage.writeV3d(kyV3d(1, 2, 3));
    kyRecordWriter zero;
    zero.writeInt32(0);
    // A file of no bytes and a file with the count 0 both mean "no stages" and succeed. The third
    // case has one stage whose lists are all empty, so zero counts inside a stage have to be
    // accepted as well.
    const struct
    {
        const char* name;
        QByteArray bytes;
        int stages;
    } cases[] = {{"empty file", QByteArray(), 0}, {"count 0", zero.bytes(), 0}, {"empty stage", emptyStage.bytes(), 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = kytest::freshDir("stages-empty") + "/s.bin";
        writeBytes(path, c.bytes);
        auto scene = makeStackScene();
        ASSERT_EQ(scene->readStages(path), 0);
        ASSERT_EQ(scene->stages.size(), c.stages);
        if (c.stages) {
            EXPECT_EQ(scene->stages[0]->termCount(), 0);
            EXPECT_TRUE(scene->stages[0]->parts.isEmpty());
            // Without a load file the stored vector is not kept.
            EXPECT_EQ(scene->stages[0]->gravity, kyV3d());
        }
    }
}

TEST(StagesFile, HostileFilesFailAndLeaveTheStagesAsTheyWere)
{
    // Each damaged copy differs from a file known to read well in one place, so a refusal can be
    // put down to that damage. The loop stops before good.size(), as the full length would be the
    // valid file itself.
    const QByteArray good = twoStagesFile();
    QVector<QPair<QString, QByteArray>> cases;
    // Every truncation of a valid file (the empty file is a valid one).
    for (int n = 1; n < good.size(); ++n)
        cases.append({QStringLiteral("truncated to %1").arg(n), good.left(n)});
    // Works on a fresh copy each time, so the patches do not add up. The four bytes at the offset
    // are overwritten in little-endian order, the order the file uses for its integers.
    auto patched = [&good](int offset, qint32 value) {
        QByteArray b = good;
        qToLittleEndian<qint32>(value, b.data() + offset);
        return b;
    };
    cases.append({"huge stage count", patched(0, 0x7fffffff)});
    cases.append({"negative stage count", patched(0, -1)});
    // Offset 5 is the length of the first stage's name: four bytes of stage count and one byte of
    // current flag come before it. The four length bytes end at 8, so the characters start at 9.
    cases.append({"huge name length", patched(5, 0x7ffffff0)});
    cases.append({"negative name length", patched(5, -3)});
    // "First": name at 9..14 (with NUL), term count at 15, kind at 19.
    cases.append({"huge term count", patched(15, 100000000)});
    // Offset 19 follows the four bytes of the term count at 15 and holds the kind of the first
    // term, a clamp. Kind 5 is a hole: a known kind, but not one that a stage may hold. Kind 9 is
    // no kind at all, and both have to be refused.
    cases.append({"hole kind in a stage", patched(19, 5)});
    cases.append({"unknown kind", patched(19, 9)});
    {
        QByteArray b = good;
        // The length field is left as it was, so the record still has its full size and its final
        // NUL. The reader has to look inside the name to notice; one that took the text up to the
        // first NUL would accept a stage called "F".
        b[10] = '\0'; // "F\0rst"
        cases.append({"NUL in a stage name", b});
    }
    {
        QByteArray b = good;
        // The name starts at 9 and "First" has five characters, so its closing NUL is at 9 + 5 =
        // 14. Sizes and counts still agree; the last byte of the string alone is wrong.
        b[14] = 'x'; // the name's terminator
        cases.append({"name without its NUL", b});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first.toStdString());
        const QString path = kytest::freshDir("stages-bad") + "/s.bin";
        writeBytes(path, c.second);
        auto scene = makeStackScene();
        // The scene gets a stage with a fastener in a hole before the read. The checks below then
        // see whether a refused file touched anything: the stage, its place as the current one, or
        // the link between hole and fixture. Many of the truncated files hold a whole first stage,
        // so stages may not be handed over one by one.
        addHole(*scene, 0, 10, 10, 3.2f);
        scene->createStage("Kept");
        ASSERT_TRUE(scene->installFixtureInHole(makeFastener("F", 1, -1), 0));
        EXPECT_EQ(scene->readStages(path), 1);
        ASSERT_EQ(scene->stages.size(), 1);
        EXPECT_EQ(scene->stages[0]->name, QStringLiteral("Kept"));
        EXPECT_EQ(scene->currentStage, 0);
        EXPECT_EQ(scene->holes[0]->installedFixture, scene->stages[0]->termAt(0));
    }
}

// Adding a fastener creates two records for its hole: a result record, found by hole index, and a
// history entry. Removing the term takes the first away and leaves the second, so the history can
// still name hole 7 after the fastener is gone.
TEST(StageRecords, FrictionRecordGoesWithItsTermHistoryStays)
{
    kyStage stage;
    stage.addTerm(makeFastener("F", 1, 7));
    ASSERT_NE(stage.findResultRecord(7), nullptr);
    stage.removeTermAt(0);
    EXPECT_EQ(stage.findResultRecord(7), nullptr);
    ASSERT_EQ(stage.history.size(), 1);
    EXPECT_EQ(stage.history[0].holeIndex, 7);
    stage.setLastHistoryValues(2.5, 3.5);
    EXPECT_EQ(stage.lastHistoryRecord().force, 2.5);

    // The library's fastener is matched to the stage's by its name. Its scalar force is then laid
    // along the direction of the stage's own fastener: 500 times the normal (0, 1, 0) gives (0,
    // 500, 0), replacing the force it was made with.
    kyFixtureLibrary library;
    kyThroughConnectionTerm* p = library.addNew(kyTERM_FASTENER);
    p->name = "F";
    static_cast<kyFixtureTerm*>(p)->forceN = 500;
    kyFixtureTerm* f = makeFastener("F", 1, 0);
    f->normal = kyV3d(0, 1, 0);
    stage.addTerm(f);
    stage.updateFastenersFromLibrary(library.prototypes);
    EXPECT_EQ(f->force, kyV3d(0, 500, 0));
}

// Every kind that a stage holds, with the fields each record carries.
QVector<kyThroughConnectionTerm*> everyStageKind()
{
    // The first three terms name holes 0, 1 and 2 in that order, and the round trip relies on it:
    // it expects hole i to hold term i of the stage. A new kind without a hole belongs after them,
    // and the count of 6 in the test has to follow.
    QVector<kyThroughConnectionTerm*> terms;
    auto* rivet = new kyRivetTerm;
    rivet->name = "Rivet01";
    rivet->holeIndex = 0;
    rivet->color = 0xFF102030u;
    auto* fastener = makeFastener("F-48", 999.98f, 1);
    fastener->diameter = 4.8f;
    fastener->pressure = 0.25f;
    fastener->thickness = 12.5f;
    fastener->length = 31;
    auto* drill = new kyDrillTerm;
    drill->name = "Drill";
    drill->holeIndex = 2;
    drill->partIndices = {0, 1};
    // In hole 2 as the scenes below place it (a read finds a fixture's
    // hole by the positions it records).
    drill->startPositions = {kyV3d(2, 0, 0), kyV3d(2, 0, 1)};
    drill->endPositions = {kyV3d(2, 0, 0.5f), kyV3d(2, 0, 1.5f)};
    drill->partForces = {25, 0};
    auto* clamp = new kyClampTerm;
    clamp->name = "Clamp";
    clamp->partIndices = {1};
    clamp->startPositions = {kyV3d(-1, 0.125f, 3e-5f)};
    clamp->endPositions = clamp->startPositions;
    clamp->forces = {kyV3d(0, 0, -7)};
    clamp->thickness = 2;
    auto* probe = new kyProbeTerm;
    probe->name = "Probe";
    probe->pivotPosition = kyV3d(5, 6, 7);
    auto* black = new kyBlackFixTerm;
    black->name = "05";
    black->normal = kyV3d(0, 1, 0);
    black->force = kyV3d(0, 40, 0);
    terms << rivet << fastener << drill << clamp << probe << black;
    return terms;
}

// Writes one stage to both file formats, reads each into its own scene and writes it again.
// Comparing the two writes shows a field that is lost or changed on the way through the reader,
// for all six kinds at once.
TEST(CompanionRoundTrip, EveryKindInInstalledFixturesAndStagesFiles)
{
    const QString dir = kytest::freshDir("every-kind");
    auto scene = makeStackScene();
    for (int i = 0; i < 3; ++i)
        addHole(*scene, 0, i, 0, 3.2f);
    kyStage* stage = scene->createStage("All kinds");
    for (kyThroughConnectionTerm* t : everyStageKind())
        stage->addTerm(t);
    // The parts are deliberately out of order. Read back as {2, 0} they show that the stage keeps
    // the sequence of its list and does not sort it.
    stage->parts = {2, 0};
    ASSERT_TRUE(scene->writeInstalledFixtures(dir + "/a.dat"));
    ASSERT_TRUE(scene->writeStages(dir + "/a.bin"));

    auto back = makeStackScene();
    for (int i = 0; i < 3; ++i)
        addHole(*back, 0, i, 0, 3.2f);
    // The installed-fixtures file describes fixtures and no stage, so a stage has to be there to
    // receive them. The scene that reads the stages file further down gets none, because that file
    // brings its own.
    back->createStage("Initial stage");
    ASSERT_TRUE(back->readInstalledFixtures(dir + "/a.dat"));
    ASSERT_EQ(back->stageTermCount(), 6);
    EXPECT_TRUE(back->writeInstalledFixtures(dir + "/b.dat"));
    EXPECT_EQ(readBytes(dir + "/b.dat"), readBytes(dir + "/a.dat"));

    auto staged = makeStackScene();
    for (int i = 0; i < 3; ++i)
        addHole(*staged, 0, i, 0, 3.2f);
    ASSERT_EQ(staged->readStages(dir + "/a.bin"), 0);
    ASSERT_EQ(staged->stageTermCount(), 6);
    EXPECT_EQ(staged->stages[0]->parts, QVector<int>({2, 0}));
    // The three terms that sit in holes are linked both ways after the read: the hole points to
    // the very object that the stage holds, not to an equal one.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(staged->holes[i]->installedFixture, staged->stageTermAt(i));
    EXPECT_TRUE(staged->writeStages(dir + "/b.bin"));
    EXPECT_EQ(readBytes(dir + "/b.bin"), readBytes(dir + "/a.bin"));
}

// ---- fixture library ----

TEST(FixtureLibrary, BuiltInLibraryHoldsTheTwelvePrototypes)
{
    kyFixtureLibrary library;
    ASSERT_TRUE(library.read(kyFixtureLibrary::builtInPath()));
    // Names and kinds are parallel arrays in the order of the built-in file. Position matters: the
    // loop compares by index, and the checks of the first of each kind depend on which prototype
    // comes first.
    const char* names[12] = {"41-32-00-17-", "41-48-00-17-", "SmallDrill",   "LargeDrill",
                             "SmallRivet",   "41-48-05-25-", "50-57-08-28-", "54-57-23-42-",
                             "54-74-07-26-", "54-74-07-34-", "DATUM",        "SLAVE"};
    const int kinds[12] = {1, 1, 4, 4, 0, 1, 1, 1, 1, 1, 1, 1};
    ASSERT_EQ(library.prototypes.size(), 12);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(library.termAt(i)->name, QString::fromLatin1(names[i]));
        EXPECT_EQ(library.termAt(i)->type, kinds[i]);
        // Directly after a read the display list has the same order as the prototypes and points
        // to the same objects.
        EXPECT_EQ(library.displayList[i], library.termAt(i));
    }
    EXPECT_FALSE(library.modified);
    // For each kind the library remembers the first prototype met in file order. "SmallDrill"
    // stands before "LargeDrill" and is the one kept, and a kind without a prototype has a null
    // entry, so callers must test for it.
    EXPECT_EQ(library.firstOfKind[kyTERM_RIVET]->name, QStringLiteral("SmallRivet"));
    EXPECT_EQ(library.firstOfKind[kyTERM_FASTENER]->name, QStringLiteral("41-32-00-17-"));
    EXPECT_EQ(library.firstOfKind[kyTERM_DRILL]->name, QStringLiteral("SmallDrill"));
    for (int k : {2, 3, 5, 6})
        EXPECT_EQ(library.firstOfKind[k], nullptr);
    const auto* slave = static_cast<const kyFixtureTerm*>(library.findByName("SLAVE"));
    ASSERT_NE(slave, nullptr);
    EXPECT_EQ(slave->diameter, 12.0f);
    EXPECT_EQ(slave->color, 0xFF0000FFu);
    EXPECT_EQ(slave->forceN, 650.0f);
    const auto* datum = static_cast<const kyFixtureTerm*>(library.findByName("DATUM"));
    // A prototype is not installed anywhere: it has no parts, and its hole index is -1, the value
    // that stands for no hole.
    EXPECT_EQ(datum->partCount(), 0);
    EXPECT_EQ(datum->holeIndex, -1);
    EXPECT_EQ(static_cast<const kyFixtureTerm*>(library.findByName("LargeDrill"))->color, 0xFFAAAA1Fu);

    // Written, it gives the built-in file's bytes and reads back equal.
    const QString path = kytest::freshDir("lib-builtin") + "/fixlib.dat";
    // Equal bytes mean that the writer keeps to the line ends, the order of keys and the number
    // format of the built-in file. The second read then compares the prototypes by value, since
    // the objects themselves are new ones.
    ASSERT_TRUE(library.write(path));
    EXPECT_EQ(readBytes(path), readBytes(kyFixtureLibrary::builtInPath()));
    kyFixtureLibrary again;
    ASSERT_TRUE(again.read(path));
    ASSERT_EQ(again.prototypes.size(), 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(*again.termAt(i) == *library.termAt(i)) << i;
}

TEST(FixtureLibrary, LoadStepFallsBackToTheBuiltInCopy)
{
    const QString builtIn = QString::fromLatin1(readBytes(kyFixtureLibrary::builtInPath()));
    // The third block's "normal" key is spoiled.
    QString broken = builtIn;
    // The nested searches find the third "type=": each starts one character after the hit of the
    // one inside it. The key replaced next is the first "normal=" after that point, so two good
    // blocks come before the broken one.
    const int third = broken.indexOf("type=", broken.indexOf("type=", broken.indexOf("type=") + 1) + 1);
    // The replacement has the same seven characters, so only the key is wrong and the rest of the
    // file keeps its place. A reader that kept the two blocks before it would end with 2
    // prototypes instead of the 12 of the built-in copy.
    broken.replace(broken.indexOf("normal=", third), 7, "nurmal=");
    const struct
    {
        const char* name;
        QString content; // empty: no file
    } cases[] = {{"no fixlib.dat", QString()}, {"third block broken", broken}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = kytest::freshDir("lib-load");
        if (!c.content.isEmpty())
            writeBytes(dir + "/fixlib.dat", c.content.toLatin1());
        auto scene = makeStackScene();
        // The load step succeeds in both cases: a library that is absent or cannot be read is
        // replaced by the whole built-in copy and does not stop the project from opening.
        ASSERT_TRUE(scene->loadFixtureModelsAndLibrary(dir + "/proj.kvr"));
        EXPECT_EQ(scene->fixtureLibrary.prototypes.size(), 12);
        EXPECT_TRUE(scene->fixtureModelsLoaded);
        // The glyph shapes are built (the hole kind's slots have no file).
        for (int slot = 0; slot < kyFixtureShapes::shapeCount; ++slot)
            EXPECT_EQ(scene->fixtureShapes.shapes[slot] != nullptr,
                      kyFixtureShapes::resourceName(slot) != nullptr) << slot;
        EXPECT_GT(scene->fixtureShapes.shapes[0]->pickTriangleCount(), 0);
        ASSERT_NE(scene->fixtureShapes.stem, nullptr);
        EXPECT_EQ(scene->fixtureShapes.stem->vertexCount, 16);
    }
}

// The line (from 1) of the byte at offset.
int lineAtOffset(const QByteArray& bytes, int offset)
{
    return 1 + int(bytes.left(offset).count('\n'));
}

// A library of five blocks: the built-in copy's first four and a drill
// "PG-DRILL", as the text of each block and the whole file.
struct FiveBlockLibrary
{
    QVector<QByteArray> blocks;
    QByteArray body;
    FiveBlockLibrary()
    {
        // Each block runs from its "type=" up to the next one, so the blocks can be joined again
        // without anything between them. The built-in file's own count line comes before the first
        // block and is left out.
        const QByteArray builtIn = readBytes(kyFixtureLibrary::builtInPath());
        int at = builtIn.indexOf("type=");
        for (int i = 0; i < 4; ++i) {
            const int next = builtIn.indexOf("type=", at + 1);
            blocks.append(builtIn.mid(at, next - at));
            at = next;
        }
        // The fifth block is the third one, SmallDrill, under a name that the built-in library
        // does not have. Messages and searches for "PG-DRILL" can thus mean this block alone.
        blocks.append(QByteArray(blocks.at(2)).replace("name=SmallDrill", "name=PG-DRILL"));
        for (const QByteArray& b : blocks)
            body += b;
    }
    // The count is written as given and not checked against the five blocks. That is its use:
    // file(5) is a good library, file(6) announces a block too many and file(4) leaves one over.
    QByteArray file(int count) const { return "numFixtures=" + QByteArray::number(count) + "\r\n" + body; }
};

TEST(FixtureLibrary, SmallFilesAndHostileFiles)
{
    const QByteArray builtIn = readBytes(kyFixtureLibrary::builtInPath());
    const int firstBlock = builtIn.indexOf("type=");
    const QByteArray oneBlock = builtIn.mid(firstBlock, builtIn.indexOf("type=", firstBlock + 1) - firstBlock);
    // Two prototypes with one name are allowed. The second gets the force 2000 (the text replaced
    // has 16 characters), so the search by name shows which one it returns: the first, with 1000.
    QByteArray twice = "numFixtures=2\r\n" + oneBlock + oneBlock;
    twice.replace(twice.lastIndexOf("force=0, 0, 1000"), 16, "force=0, 0, 2000");
    {
        const QString path = kytest::freshDir("lib-small") + "/fixlib.dat";
        writeBytes(path, "numFixtures=0\r\n");
        kyFixtureLibrary library;
        EXPECT_TRUE(library.read(path));
        EXPECT_TRUE(library.prototypes.isEmpty());
        writeBytes(path, twice);
        // The same library object has just read a file with no prototypes. This read has to fill
        // it again, so a read replaces the content and an empty library is no end state.
        ASSERT_TRUE(library.read(path));
        EXPECT_EQ(library.indexOfName("41-32-00-17-"), 0);
        EXPECT_EQ(static_cast<kyFixtureTerm*>(library.findByName("41-32-00-17-"))->forceN, 1000.0f);
    }
    // Every refusal names the file and the line, and says what is wrong
    // there. The damage is made in the five-block library; the line is where
    // it stands in the file.
    const FiveBlockLibrary five;
    const QByteArray good = five.file(5);
    auto lineOf = [&](const QByteArray& bytes, const QByteArray& text) {
        const int at = bytes.indexOf(text);
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so
        // cannot stand in a function that returns one. A search text that no longer occurs is
        // still reported with its wording.
        EXPECT_GE(at, 0) << text.constData();
        return lineAtOffset(bytes, at);
    };
    QByteArray nulName = good;
    // "name=" has five characters, so index 7 is the third letter of the name: "LargeDrill"
    // becomes "La", a NUL and "geDrill". The table looks for "name=La" for this reason, as the
    // text ends there for a search that would include the NUL.
    nulName[nulName.indexOf("name=LargeDrill") + 7] = '\0';
    const QByteArray clamp = QByteArray(good).replace("type=DRILL\r\nname=LargeDrill", "type=CLAMP\r\nname=LargeDrill");
    const QByteArray badNumber = QByteArray(good).replace("diameter=4.8", "diameter=4.8x");
    // The cut comes right before the "thickness" line of the last block, so the file ends with a
    // complete line. What makes it wrong is that the block lacks its remaining keys.
    const QByteArray truncated = good.left(good.indexOf("thickness=", good.indexOf("name=PG-DRILL")));
    const QByteArray longName =
        QByteArray(good).replace("name=41-32-00-17-", "name=" + QByteArray(31, 'L'));
    const QByteArray noType = QByteArray(good).replace("type=DRILL\r\nname=LargeDrill", "kind=DRILL\r\nname=LargeDrill");
    const QByteArray wrongKey = QByteArray(good).replace("pressure=0.2\r\nthickness=700", "pressure=0.2\r\nthick=700");
    const QByteArray lastLine = "(the last line)"; // the message names the file's last line
    // The counts around 2^31 test the step from text to number. 2147483648 is one more than a
    // 32-bit int can hold, yet the message has to quote it as written, neither wrapped nor as 0.
    // Of a number of 40 digits it quotes the first 20 and says how many there are.
    const struct
    {
        const char* name;
        QByteArray bytes;
        QByteArray at;    // the text on the message's line (the first line: empty)
        const char* said; // part of the message
    } cases[] = {
        {"empty file", QByteArray(), {}, "the file does not start with \"numFixtures\""},
        {"wrong first token", "numFixture=1\r\n" + oneBlock, {}, "the file does not start with \"numFixtures\""},
        {"a count that is no number", "\r\nnumFixtures=four\r\n" + five.body, "four",
         "\"numFixtures\" is not followed by a number"},
        {"huge count", "numFixtures=2000000000\r\n" + oneBlock, {}, "announces 2000000000 prototypes, more than"},
        {"negative count", "numFixtures=-1\r\n", {}, "\"numFixtures\" is -1, not a number of prototypes (0 or more)"},
        {"a count of 2^31", "numFixtures=2147483648\r\n" + oneBlock, {},
         "\"numFixtures\" announces 2147483648 prototypes, more than the file can hold"},
        {"a count of 20 digits", "numFixtures=+99999999999999999999\r\n" + oneBlock, {},
         "\"numFixtures\" announces +99999999999999999999 prototypes, more than the file can hold"},
        {"a count of 40 digits", "numFixtures=" + QByteArray(40, '7') + "\r\n" + oneBlock, {},
         "\"numFixtures\" announces 77777777777777777777... (a number of 40 digits) prototypes"},
        {"a negative count below -2^31", "numFixtures=-2147483649\r\n", {},
         "\"numFixtures\" is -2147483649, not a number of prototypes"},
        {"a count one beyond the blocks", five.file(6), lastLine,
         "the file ends after 5 of the 6 prototype blocks that \"numFixtures\" announces"},
        {"a value that is no number", badNumber, "diameter=4.8x", "\"4.8x\" is not a number (prototype block 2 of 5)"},
        {"a NUL byte in a name", nulName, "name=La", "a NUL byte stands in prototype block 4 of 5"},
        {"a block cut short", truncated, lastLine, "the file ends inside prototype block 5 of 5"},
        {"a key that is not the one expected", wrongKey, "thick=700",
         "prototype block 2 of 5 has \"thick\" where another line is expected"},
        {"a clamp block", clamp, "type=CLAMP", "prototype block 4 of 5 is \"CLAMP\", not a rivet, fastener or drill"},
        {"a block without its type", noType, "kind=DRILL",
         "prototype block 4 of 5 should start with \"type\", not \"kind\""},
        // Refused as a typed name is, never taken cut to 30 characters.
        {"a name of 31 characters", longName, "name=LLL",
         "prototype block 1 of 5: the name \"LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL\" cannot be kept: it has 31 characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = kytest::freshDir("lib-bad") + "/fixlib.dat";
        writeBytes(path, c.bytes);
        const int line = c.at.isEmpty()      ? 1
                         : c.at == lastLine ? lineAtOffset(c.bytes, c.bytes.size() - 1)
                                            : lineOf(c.bytes, c.at);
        kyFixtureLibrary library;
        // The library holds the built-in prototypes before it meets the bad file, so there is
        // something to lose. Comparing the pointer of the first one afterwards shows that the
        // objects were kept, not dropped and read anew.
        ASSERT_TRUE(library.read(kyFixtureLibrary::builtInPath()));
        kyThroughConnectionTerm* first = library.termAt(0);
        QString error;
        // The list starts with an entry from an imagined earlier read. A refused read has to clear
        // it, or a caller would report leftovers that do not belong to this file.
        QStringList unread{QStringLiteral("stale")};
        EXPECT_FALSE(library.read(path, &error, &unread));
        EXPECT_TRUE(error.startsWith(path + QStringLiteral(": line %1: ").arg(line))) << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.said))) << error.toStdString();
        EXPECT_TRUE(unread.isEmpty());
        // Nothing changed.
        ASSERT_EQ(library.prototypes.size(), 12);
        EXPECT_EQ(library.termAt(0), first);
    }
}

// The library is the blocks its count announces. What follows them is not
// read, and each part left is named with its line: whole blocks beyond the
// count (a count one short loses no prototype unsaid), and any other text
// but blanks. The read stands.
TEST(FixtureLibrary, WhatFollowsTheCountsBlocksIsNamedWithItsLine)
{
    const FiveBlockLibrary five;
    const QByteArray blocks345 = five.blocks.at(2) + five.blocks.at(3) + five.blocks.at(4);
    // An entry with an empty list expects silence: blanks and line breaks after the last block are
    // no leftovers. Where whole blocks and other text follow, two messages are expected, the
    // blocks first, each with the line on which its part starts.
    const struct
    {
        const char* name;
        QByteArray bytes;
        int prototypes;
        QVector<QPair<QByteArray, QString>> unread; // the text at the line, what is said
    } cases[] = {
        {"count one short", five.file(4), 4,
         {{"type=DRILL\r\nname=PG-DRILL",
           "1 more prototype block (PG-DRILL) follows the 4 that \"numFixtures\" announces and is not read"}}},
        {"count three short", five.file(2), 2,
         {{blocks345,
           "3 more prototype blocks (SmallDrill, LargeDrill, PG-DRILL) follow the 2 that \"numFixtures\" announces "
           "and are not read"}}},
        {"text after the last block", five.file(5) + "\r\nleftover 12\r\n", 5,
         {{"leftover", "\"leftover\" follows the last whole prototype block: the rest of the file is not read"}}},
        {"a NUL byte after the last block", five.file(5) + QByteArray(1, '\0') + "x", 5,
         {{QByteArray(1, '\0'), "a NUL byte follows the last whole prototype block"}}},
        {"a block cut short after the count", five.file(5) + "type=FASTENER\r\nname=C\r\n", 5,
         {{"type=FASTENER\r\nname=C", "\"type\" follows the last whole prototype block"}}},
        {"a block beyond the count, then text", five.file(4) + "numFixtures=1\r\n", 4,
         {{"type=DRILL\r\nname=PG-DRILL", "1 more prototype block (PG-DRILL) follows the 4"},
          {"numFixtures=1", "\"numFixtures\" follows the last whole prototype block"}}},
        {"blanks after the last block", five.file(5) + "\r\n \t\r\n\n", 5, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = kytest::freshDir("lib-unread") + "/fixlib.dat";
        writeBytes(path, c.bytes);
        kyFixtureLibrary library;
        QString error;
        QStringList unread;
        ASSERT_TRUE(library.read(path, &error, &unread)) << error.toStdString();
        EXPECT_EQ(library.prototypes.size(), c.prototypes);
        // Leaving something unread does not count as a change to the library. If it did, the
        // library would look as if it had edits to be saved.
        EXPECT_FALSE(library.modified);
        // The sizes have to agree before the loop, which uses one index for both lists. The
        // assertion ends the test here instead of letting it reach past the end of the shorter
        // one.
        ASSERT_EQ(unread.size(), c.unread.size()) << unread.join('\n').toStdString();
        for (int i = 0; i < unread.size(); ++i) {
            // Searched from the end of the file, because what was left unread stands after the
            // blocks that were counted.
            const int line = lineAtOffset(c.bytes, c.bytes.lastIndexOf(c.unread.at(i).first));
            EXPECT_TRUE(unread.at(i).startsWith(path + QStringLiteral(": line %1: ").arg(line)))
                << unread.at(i).toStdString();
            EXPECT_TRUE(unread.at(i).contains(c.unread.at(i).second)) << unread.at(i).toStdString();
        }
    }
}

// Opened with the project, such a library is said in one warning and kept
// by a save as it is (the scene's save tests show the keeping).
TEST(FixtureLibrary, TheLoadStepSaysWhatItLeftUnread)
{
    const FiveBlockLibrary five;
    const QString dir = kytest::freshDir("lib-unread-load");
    writeBytes(dir + "/fixlib.dat", five.file(4));
    auto scene = makeStackScene();
    // Cleared right before the load, so that the single entry expected below is the warning of
    // this load and not one of an earlier test. The transcript is shared by the whole program.
    unattendedPrompts().clearTranscript();
    ASSERT_TRUE(scene->loadFixtureModelsAndLibrary(dir + "/proj.kvr"));
    EXPECT_EQ(scene->fixtureLibrary.prototypes.size(), 4);
    EXPECT_EQ(scene->fixtureLibrary.findByName("PG-DRILL"), nullptr);
    // The scene remembers the path of the file it did not read whole. The library in memory has 4
    // prototypes and the file 5, so the scene needs this note to keep a save from writing over the
    // file.
    EXPECT_TRUE(scene->companionsNotReadWhole.contains(dir + "/fixlib.dat"));
    const QStringList said = unattendedPrompts().transcript();
    ASSERT_EQ(said.size(), 1) << said.join('\n').toStdString();
    EXPECT_TRUE(said.first().startsWith(QLatin1String("Fixture library not read whole: ")));
    EXPECT_TRUE(said.first().contains(dir + "/fixlib.dat: line 60: 1 more prototype block (PG-DRILL)"))
        << said.first().toStdString();
    EXPECT_TRUE(said.first().contains(QLatin1String("The library holds the 4 prototypes read; Save keeps the file as it is.")));
}

// ---- installed fixtures ----

struct InstalledScene
{
    std::unique_ptr<kyNetScene> scene = makeStackScene();
    InstalledScene()
    {
        // Five holes at y = 5 and x = 0, 10, 20, 30 and 40, in sub-areas 0 and 1 by turns. Hole 3,
        // used by several tests below, is thus at x = 30 in sub-area 1. The valid indices are 0 to
        // 4.
        for (int i = 0; i < 5; ++i)
            addHole(*scene, i % 2, 10.0f * i, 5, 3.2f);
        scene->createStage("Initial stage");
    }
};

QString writeInstalled(const QString& name, const QVector<kyThroughConnectionTerm*>& terms)
{
    InstalledScene s;
    // The terms go straight into the stage and not through an install into a hole. Terms that name
    // a hole that is not there, such as 17 or -1, can be written this way too.
    for (kyThroughConnectionTerm* t : terms)
        s.scene->currentStagePtr()->addTerm(t);
    const QString path = kytest::freshDir(name) + "/fixinst.dat";
    EXPECT_TRUE(s.scene->writeInstalledFixtures(path));
    return path;
}

kyClampTerm* makeClamp()
{
    auto* c = new kyClampTerm;
    c->name = "Clamp01";
    c->partIndices = {0};
    c->startPositions = {kyV3d(1, 1, 0)};
    c->endPositions = c->startPositions;
    c->forces = {kyV3d(0, 0, 3)};
    return c;
}

TEST(InstalledFixtures, FastenerAndClampReadIntoTheInitialStage)
{
    const QString path = writeInstalled("inst-basic", {makeFastener("F", 100, 3), makeClamp()});
    InstalledScene s;
    ASSERT_TRUE(s.scene->readInstalledFixtures(path));
    ASSERT_EQ(s.scene->stageTermCount(), 2);
    EXPECT_EQ(s.scene->stageTermAt(0)->index, 0);
    EXPECT_EQ(s.scene->stageTermAt(1)->index, 1);
    EXPECT_EQ(s.scene->holes[3]->installedFixture, s.scene->stageTermAt(0));
    // The fixture takes the sub-area of the hole it goes into. Hole 3 is a good choice for the
    // check, since its sub-area is 1 and not the 0 that most other tests use.
    EXPECT_EQ(s.scene->stageTermAt(0)->subAreaIndex, s.scene->holes[3]->subAreaIndex);
}

// Four fates in one file: F3 takes the place of a rivet, F1 goes into an empty hole, Fbad and Fneg
// name holes 17 and -1 and are dropped, and the clamp needs no hole. The user sees one message
// with the counts, and the details go to the session log.
TEST(InstalledFixtures, ReplacedAndDroppedFixturesAreLoggedAndCountedInOneWarning)
{
    const QString logDir = kytest::freshDir("inst-log");
    sessionLog.setFolder(logDir);
    const QString path = writeInstalled(
        "inst-replace", {makeFastener("F3", 100, 3), makeFastener("Fbad", 1, 17),
                         makeFastener("F1", 100, 1), makeFastener("Fneg", 1, -1), makeClamp()});
    InstalledScene s;
    auto* rivet = new kyRivetTerm;
    rivet->name = "R";
    ASSERT_TRUE(s.scene->installFixtureInHole(rivet, 3));
    // The rivet is deleted while the scene goes on with its hole filled, so the installed fixture
    // is an object of the scene's own and the caller keeps the one it passed in.
    delete rivet;
    unattendedPrompts().clearTranscript();
    // A dropped or replaced fixture does not make the read fail; false is kept for a file that
    // cannot be read at all. Of the five blocks F3, F1 and the clamp remain, in file order.
    ASSERT_TRUE(s.scene->readInstalledFixtures(path));
    // The rivet went, the two fixtures without a hole were dropped, the clamp stays.
    ASSERT_EQ(s.scene->stageTermCount(), 3);
    EXPECT_EQ(s.scene->stageTermAt(0)->name, QStringLiteral("F3"));
    EXPECT_EQ(s.scene->holes[3]->installedFixture, s.scene->stageTermAt(0));
    EXPECT_EQ(s.scene->stageTermAt(2)->type, kyTERM_CLAMP);
    const QStringList transcript = unattendedPrompts().transcript();
    ASSERT_EQ(transcript.size(), 1);
    EXPECT_TRUE(transcript[0].contains("Some FFE were replaced. See log file for details."));
    EXPECT_TRUE(transcript[0].contains("2 FFE of " + path + " named no existing hole"));
    const QString log = QString::fromLatin1(readBytes(sessionLog.getFilePath()));
    EXPECT_TRUE(log.contains("Hole #3 already had FFE. It is replaced by file data."));
    EXPECT_TRUE(log.contains("Fbad")) << log.toStdString();
    EXPECT_TRUE(log.contains("Fneg"));
    // No record of the stage names a hole that is not there.
    for (const kyFastenerHistoryRecord& r : s.scene->currentStagePtr()->history)
        EXPECT_TRUE(r.holeIndex >= 0 && r.holeIndex < s.scene->holes.size()) << r.holeIndex;
}

// In a scene without holes a file that announces no fixtures is read, while one with a single
// clamp is refused, although a clamp does not sit in a hole. The refusal leaves the stage empty.
TEST(InstalledFixtures, CountsAgainstAHolelessScene)
{
    auto scene = makeStackScene();
    scene->createStage("Initial stage");
    const QString dir = kytest::freshDir("inst-noholes");
    writeBytes(dir + "/zero.dat", "numFixtures=0\r\n");
    EXPECT_TRUE(scene->readInstalledFixtures(dir + "/zero.dat"));
    const QString one = writeInstalled("inst-one", {makeClamp()});
    EXPECT_FALSE(scene->readInstalledFixtures(one));
    EXPECT_EQ(scene->stageTermCount(), 0);
}

TEST(InstalledFixtures, BrokenFilesAddNothing)
{
    const QByteArray good = readBytes(writeInstalled("inst-good", {makeFastener("A", 1, 0), makeFastener("B", 1, 2)}));
    // The blocks without their count line, so that the cases can put a count of their own in front
    // of them. The file has two fasteners, A in hole 0 and B in hole 2.
    const QByteArray body = good.mid(good.indexOf("type="));
    QByteArray nul = good;
    nul[nul.indexOf("name=B") + 5] = '\0';
    QByteArray realBad = good;
    // Finds the pivot line of the second block, after "name=B", and replaces it up to its carriage
    // return. The line end stays, and "6x7.5" begins like a number, so a reader that stops at the
    // first strange character would take it for 6.
    const int pivot = realBad.indexOf("pivotPosition=", realBad.indexOf("name=B"));
    realBad.replace(pivot, realBad.indexOf('\r', pivot) - pivot, "pivotPosition=37.5, 6x7.5, 0");
    QByteArray hole = "numFixtures=3\r\n" + body + "type=HOLE\r\nname=H\r\nnormal=0, 0, 1\r\npivotPosition=0, 0, 0\r\nnumParts=0\r\n";
    const struct
    {
        const char* name;
        QByteArray bytes;
        const char* said = nullptr; // part of the message, where it matters
    } cases[] = {
        {"unknown kind after two blocks", "numFixtures=3\r\n" + body + "type=SCREW\r\nname=X\r\n"},
        // A count that disagrees with the blocks, or anything after them:
        // the file is not what its writer wrote, and is not read in part.
        {"more blocks than the count", "numFixtures=1\r\n" + body + body,
         "line 14: more fixture blocks follow the 1 that \"numFixtures\" announces (4 in all)"},
        {"a broken block beyond the count", good + "type=FASTENER\r\nname=C\r\n",
         "more fixture blocks follow the 2 that \"numFixtures\" announces"},
        {"text after the last block", good + "\r\nleftover 12\r\n",
         "line 27: \"leftover\" follows the last of the 2 fixture blocks"},
        {"a second count after the blocks", good + "numFixtures=2\r\n", "\"numFixtures\" follows the last"},
        {"a NUL byte after the last block", good + QByteArray(1, '\0') + "x", "a NUL byte follows the last"},
        {"hole block", hole},
        {"wrong first token", "numFixture=2\r\n" + body},
        {"huge count", "numFixtures=999999999\r\n" + body},
        {"a count of 2^31", "numFixtures=2147483648\r\n" + body,
         "line 1: \"numFixtures\" announces 2147483648 fixtures, more than the file can hold"},
        {"a negative count", "numFixtures=-1\r\n" + body, "line 1: \"numFixtures\" is -1, not a number of fixtures"},
        {"truncated", good.left(good.lastIndexOf("diameter="))},
        {"NUL in a name", nul},
        // A value that is no number once read as 0 (a fastener moved to
        // hole 0, a force changed).
        {"a real that is no number", realBad},
        {"an integer that is no number", QByteArray(good).replace("holeIndex=2", "holeIndex=2.0")},
        {"a count that is no number", "numFixtures=two\r\n" + body},
        // Refused as a typed name is, never installed cut to 30 characters.
        {"a name of 31 characters", QByteArray(good).replace("name=B\r", "name=" + QByteArray(31, 'N') + "\r"),
         "line 15: fixture block 2 of 2: the name \"NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN\" cannot be kept: it has 31 "
         "characters; the project's fixture files keep a fixture's name as one word of 1 to 30 characters"},
        {"a name of many characters", QByteArray(good).replace("name=A\r", "name=" + QByteArray(5000, 'M') + "\r"),
         "line 3: fixture block 1 of 2: the name \"MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM...\" cannot be kept: it "
         "has 5000 characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = kytest::freshDir("inst-bad") + "/f.dat";
        writeBytes(path, c.bytes);
        InstalledScene s;
        // The fixture that has to survive sits in hole 4, away from holes 0 and 2 that the blocks
        // name. Holes 0 to 3 can then be checked to be empty: several cases have a good first
        // block, and not even that one may be installed.
        ASSERT_TRUE(s.scene->installFixtureInHole(makeFastener("Kept", 1, -1), 4));
        EXPECT_FALSE(s.scene->readInstalledFixtures(path));
        // The message names the file and the line.
        EXPECT_TRUE(s.scene->lastReadError.startsWith(path + QStringLiteral(": line ")))
            << s.scene->lastReadError.toStdString();
        // Cases without a text of their own are still held to the form of the message above, the
        // path followed by a line. The text is given where the wording or the line number matters.
        if (c.said) {
            EXPECT_TRUE(s.scene->lastReadError.contains(QLatin1String(c.said))) << s.scene->lastReadError.toStdString();
        }
        ASSERT_EQ(s.scene->stageTermCount(), 1);
        EXPECT_EQ(s.scene->stageTermAt(0)->name, QStringLiteral("Kept"));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(s.scene->holes[i]->installedFixture, nullptr);
    }
}

// Blank lines and blanks after the last block are no text.
TEST(InstalledFixtures, BlanksAfterTheLastBlockAreRead)
{
    // Counterpart to the refused files with text after the last block: the same place in the file,
    // but with nothing except spaces, tabs and line breaks. Both fixtures have to arrive.
    const QByteArray good = readBytes(writeInstalled("inst-blanks", {makeFastener("A", 1, 0), makeClamp()}));
    const QString path = kytest::freshDir("inst-blanks-read") + "/f.dat";
    writeBytes(path, good + "\r\n \t\r\n\n");
    InstalledScene s;
    ASSERT_TRUE(s.scene->readInstalledFixtures(path)) << s.scene->lastReadError.toStdString();
    EXPECT_EQ(s.scene->stageTermCount(), 2);
}

// A block goes only into a hole at the position it records: a position
// whose distance to every hole is beyond the float range (1e20, 3e38) is at
// no hole, so the fixture is dropped with its line, as one at 1e18 is; a
// position a rounding away stays in its hole.
TEST(InstalledFixtures, AFarPositionLandsInNoHole)
{
    QByteArray written;
    {
        InstalledScene s;
        // The fastener is installed through the scene and not just added to the stage, because the
        // install gives it the positions of the hole and its two parts. Without them the file
        // would record no position and the block would be bound by number.
        ASSERT_TRUE(s.scene->installFixtureInHole(makeFastener("F", 10, -1), 3));
        written = s.scene->installedFixturesBytes();
    }
    // The pivot, and the start and end on each of the two parts.
    ASSERT_EQ(written.count("=30, 5, "), 5) << written.constData();
    // The square of 1e18 is 1e36, which a float still holds; that of 1e20 is 1e40, beyond the
    // float limit of about 3.4e38, and becomes infinity. A search for the nearest hole has to
    // treat such a distance as no match too. The first case is off by 0.0001 and has to stay in
    // its hole.
    const struct
    {
        const char* x;
        bool installed;
    } cases[] = {{"30.0001", true}, {"1e18", false}, {"1e20", false}, {"3e38", false}, {"-3e38", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        const QString path = kytest::freshDir("inst-far") + "/f.dat";
        // Replaces the x value in all five places at once, so that pivot, starts and ends still
        // agree with each other. The fixture is moved as a whole and not torn apart.
        writeBytes(path, QByteArray(written).replace("=30, 5, ", QByteArray("=") + c.x + ", 5, "));
        // Each case gets a log folder of its own. The check below also asks that the line is not
        // in the log, which a line left by an earlier case would spoil.
        sessionLog.setFolder(kytest::freshDir("inst-far-log"));
        InstalledScene s;
        ASSERT_TRUE(s.scene->readInstalledFixtures(path)) << s.scene->lastReadError.toStdString();
        EXPECT_EQ(s.scene->holes[3]->installedFixture != nullptr, c.installed);
        EXPECT_EQ(s.scene->stageTermCount(), c.installed ? 1 : 0);
        EXPECT_EQ(s.scene->lastFasteningLoad.installed, c.installed ? 1 : 0);
        // A fixture whose recorded place has no hole counts as "gone". It is not an error of the
        // file: the read above still returns true, and the hole it named stays empty.
        EXPECT_EQ(s.scene->lastFasteningLoad.gone, c.installed ? 0 : 1);
        const QString log = QString::fromLatin1(readBytes(sessionLog.getFilePath()));
        // Said with the file and the line the block starts on.
        EXPECT_EQ(log.contains(path + ": line 2: FFE #0 (F) sat in hole #3 at "), !c.installed) << log.toStdString();
        if (!c.installed)
            EXPECT_TRUE(log.contains("; no hole is there now. It is dropped.")) << log.toStdString();
    }
}

// A name of 30 characters, the most the file holds, is read whole.
TEST(InstalledFixtures, ANameOfThirtyCharactersIsReadWhole)
{
    // The upper limit from the accepted side: 30 characters come back unchanged, while the table
    // of broken files has 31 characters refused. Together they fix where the limit lies.
    const QString name(30, QLatin1Char('T'));
    const QString path = writeInstalled("inst-name30", {makeFastener(name, 1, 2)});
    InstalledScene s;
    ASSERT_TRUE(s.scene->readInstalledFixtures(path)) << s.scene->lastReadError.toStdString();
    ASSERT_EQ(s.scene->stageTermCount(), 1);
    EXPECT_EQ(s.scene->stageTermAt(0)->name, name);
}

// Blocks that record no position name their hole by number only; after
// holes were renumbered a number may name the neighbouring hole. A block
// whose name is a hole's name goes in by number only where that name still
// is, and is dropped with its line elsewhere; a block with another name
// (a library name) still binds by number.
TEST(InstalledFixtures, BlocksWithoutAPositionAfterARenumbering)
{
    sessionLog.setFolder(kytest::freshDir("inst-renumbered-log"));
    // Blocks as written for Hole00 ... Hole04 before Hole01 was deleted,
    // and one written after (Hole02 under its new number 1).
    QVector<kyThroughConnectionTerm*> blocks = {makeFastener("Hole00", 1, 0), makeFastener("Hole02", 1, 1),
                                                makeFastener("Hole02", 1, 2), makeFastener("PG-32-15-", 1, 3),
                                                makeFastener("Hole04", 1, 4)};
    const QString path = kytest::freshDir("inst-renumbered") + "/f.dat";
    // The text is made from the terms alone, without a scene, so the blocks carry hole numbers and
    // no positions. The terms can be deleted right after, as the file has all that the test still
    // needs.
    writeBytes(path, kyThroughConnectionTerm::setText(blocks));
    qDeleteAll(blocks);
    InstalledScene s;
    // Deleting Hole01 moves the others down by one: number 1 is now Hole02, 2 is Hole03, 3 is
    // Hole04, and there is no number 4. The names stay with their holes, which is what lets the
    // read notice a number that has come to mean another hole.
    ASSERT_TRUE(s.scene->deleteHole(s.scene->holes[1]));
    ASSERT_EQ(s.scene->holes.size(), 4);
    unattendedPrompts().clearTranscript();
    ASSERT_TRUE(s.scene->readInstalledFixtures(path)) << s.scene->lastReadError.toStdString();
    QStringList holding;
    for (const kyHoleTerm* h : s.scene->holes)
        holding << h->name + QLatin1Char('=')
                       + (h->installedFixture ? h->installedFixture->name : QStringLiteral("empty"));
    // The five blocks in turn: Hole00 at 0 and Hole02 at 1 fit; Hole02 at 2 would land in Hole03
    // and is dropped; PG-32-15- is no hole's name and goes into number 3 as it says; Hole04 at 4
    // finds no hole. That makes 3 installed, 1 misnamed and 1 dropped.
    EXPECT_EQ(holding, QStringList({"Hole00=Hole00", "Hole02=Hole02", "Hole03=empty", "Hole04=PG-32-15-"}));
    EXPECT_EQ(s.scene->stageTermCount(), 3);
    const kyNetScene::FasteningLoad& load = s.scene->lastFasteningLoad;
    EXPECT_EQ(load.installed, 3);
    EXPECT_EQ(load.misnamed, 1);
    EXPECT_EQ(load.dropped, 1); // hole 4 is no more
    const QString log = QString::fromLatin1(readBytes(sessionLog.getFilePath()));
    EXPECT_TRUE(log.contains("FFE #2 (Hole02) records no position and names hole #2, which is Hole03 now. It is "
                             "dropped."))
        << log.toStdString();
    EXPECT_TRUE(unattendedPrompts().transcript().join('\n').contains(
        "1 FFE of " + path + " record no position and name a hole by a number that is now another hole's"))
        << unattendedPrompts().transcript().join('\n').toStdString();
}

// The counts are of the fixtures the stage holds afterwards: blocks that
// a later block for the same hole takes the place of are said and counted
// apart, and only a fixture the hole held before the read counts as
// replaced.
TEST(InstalledFixtures, CountsSayTheFixturesKept)
{
    struct Case {
        const char* name;
        QVector<int> holes; // of the blocks, in file order
        bool rivetInHole3;
        int installed, replaced, superseded;
    };
    // A hundred blocks shared out over holes 0 to 3 in turn, 25 for each. The last four, F96 to
    // F99, stay and the 96 before them are superseded.
    QVector<int> many;
    for (int i = 0; i < 100; ++i)
        many.append(i % 4);
    // In the first case both blocks name hole 3. The rivet that was there before the read makes
    // one replaced, the first block makes one superseded, and one fixture is installed. The third
    // case has the rivet but no second block, so nothing is superseded.
    const Case cases[] = {
        {"two blocks for a hole that held a rivet", {3, 3}, true, 1, 1, 1},
        {"100 blocks for 4 holes", many, false, 4, 0, 96},
        {"one block each", {0, 1, 3}, true, 3, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sessionLog.setFolder(kytest::freshDir("inst-kept-log"));
        QVector<kyThroughConnectionTerm*> blocks;
        // The name carries the block's position in the file, so the test can tell from the fixture
        // found in a hole which block put it there.
        for (int i = 0; i < c.holes.size(); ++i)
            blocks.append(makeFastener(QStringLiteral("F%1").arg(i), 1, c.holes.at(i)));
        const QString path = kytest::freshDir("inst-kept") + "/f.dat";
        writeBytes(path, kyThroughConnectionTerm::setText(blocks));
        qDeleteAll(blocks);
        InstalledScene s;
        if (c.rivetInHole3) {
            auto* rivet = new kyRivetTerm;
            rivet->name = "R";
            ASSERT_TRUE(s.scene->installFixtureInHole(rivet, 3));
            delete rivet;
        }
        ASSERT_TRUE(s.scene->readInstalledFixtures(path)) << s.scene->lastReadError.toStdString();
        const kyNetScene::FasteningLoad& load = s.scene->lastFasteningLoad;
        EXPECT_EQ(load.installed, c.installed);
        EXPECT_EQ(load.replaced, c.replaced);
        EXPECT_EQ(load.superseded, c.superseded);
        EXPECT_EQ(s.scene->stageTermCount(), c.installed);
        // The last block for each hole is the one in it.
        for (int h = 0; h < s.scene->holes.size(); ++h) {
            // The position of the last block that names this hole, which is also the number in
            // that block's name. A result of -1 means that no block named it and the hole has to
            // be empty.
            const int last = c.holes.lastIndexOf(h);
            const kyThroughConnectionTerm* in = s.scene->holes[h]->installedFixture;
            if (last < 0)
                EXPECT_EQ(in, nullptr) << h;
            else
                EXPECT_TRUE(in && in->name == QStringLiteral("F%1").arg(last)) << h;
        }
        const QString log = QString::fromLatin1(readBytes(sessionLog.getFilePath()));
        // Each block that lost its place gets a log line of its own, so the number of lines equals
        // the count of superseded ones. The log folder is fresh for each case, which keeps the
        // lines of other cases out.
        EXPECT_EQ(log.count("as the later FFE #"), c.superseded) << log.toStdString();
    }
}

// ---- hole definitions ----

const char* const holeHeader = "HoleScale=1\r\nFastScale=3\r\n   X    Y    Z    HoleSize\r\n";

TEST(HoleDefinitions, WrittenFileReadsBackWithNamesIndicesAndParts)
{
    auto scene = makeStackScene();
    for (int i = 0; i < 3; ++i)
        addHole(*scene, 0, 10.5f * i, 2, 3.2f);
    addHole(*scene, 1, 7, 8, 4.8f)->name = "Named";
    kyHoleTerm* odd = addHole(*scene, 1, 9, 8, 4.8f);
    odd->geometryType = 2;
    // Blanks, a line break and a per cent sign in a name read back whole.
    odd->name = QStringLiteral("a b\tc\r\n%41 100%");
    const QString path = kytest::freshDir("holes-rt") + "/fastmap.dat";
    QByteArray bytes;
    // Returns 0 when the bytes were made, and an error code otherwise. The bytes are handed back
    // and not written; the path is passed along for the messages, and the test writes the file
    // itself.
    ASSERT_EQ(scene->holeFastenerMapBytes(path, &bytes), 0);
    writeBytes(path, bytes);

    auto back = makeStackScene();
    // The two numbers match the scene of the tests: three parts and two sub-areas. The reader uses
    // them to judge the ids it finds in the file.
    ASSERT_EQ(back->readHoleDefinitions(path, 3, 2), 0);
    ASSERT_EQ(back->holes.size(), 5);
    // A hole's index counts within its sub-area and starts again at 0 there: three holes in
    // sub-area 0 give 0, 1, 2 and the two in sub-area 1 give 0, 1. It is not the hole's place in
    // the scene's list.
    const int indices[5] = {0, 1, 2, 0, 1};
    for (int i = 0; i < 5; ++i) {
        const kyHoleTerm* a = scene->holes[i];
        const kyHoleTerm* b = back->holes[i];
        EXPECT_EQ(b->index, indices[i]);
        EXPECT_EQ(b->name, a->name);
        EXPECT_EQ(b->size, a->size);
        EXPECT_EQ(b->geometryType, a->geometryType);
        EXPECT_EQ(b->partIndices, a->partIndices);
        EXPECT_EQ(b->startPositions, a->startPositions);
    }
    QByteArray again;
    ASSERT_EQ(back->holeFastenerMapBytes(path, &again), 0);
    EXPECT_EQ(again, bytes);
}

TEST(HoleDefinitions, AHoleOutsideEverySubAreaIsRefusedByName)
{
    auto scene = makeStackScene();
    addHole(*scene, 0, 1, 1, 3.2f);
    kyHoleTerm* odd = addHole(*scene, 0, 2, 2, 3.2f);
    odd->name = "Stray";
    // The hole was made in sub-area 0, whose parts are 0 and 1, and is now said to go through 0
    // and 2. No sub-area has this pair, so there is no block in the file where the hole could be
    // written.
    odd->partIndices = {0, 2};
    const QString path = kytest::freshDir("holes-stray") + "/fastmap.dat";
    QByteArray bytes;
    // One such hole stops the whole file: code 4 comes back and no bytes, although the first hole
    // could have been written. The error text for the code names both the hole and the file.
    EXPECT_EQ(scene->holeFastenerMapBytes(path, &bytes), 4);
    EXPECT_TRUE(errorText(4).contains("Stray"));
    EXPECT_TRUE(errorText(4).contains(path));
    EXPECT_TRUE(bytes.isEmpty());
}

TEST(HoleDefinitions, ContentRules)
{
    const QByteArray block0 = "  PivotSubAreaId = 0\r\n  PivotPartId = 0\r\n";
    const QByteArray block0b = "  PivotSubAreaId = 0\r\n  PivotPartId = 1\r\n";
    // A data line has five tokens, or six with a name. The second to fourth are the position and
    // the fifth is the size.
    const QByteArray line = "0  1  2  3  3.2\r\n";
    // Sub-area 0 has two parts, so its holes are listed twice, once for each part: two blocks of
    // two lines make 2 holes, not 4. A line of 2 tokens is passed over, which explains a pair of
    // cases: with a matching second block the file reads with one hole, without it the file is
    // refused. Under ONEPART a single block is enough.
    const struct
    {
        const char* name;
        QByteArray body;
        int code;
        int holes;
    } cases[] = {
        {"two blocks", block0 + line + line + block0b + line + line, 0, 2},
        {"no holes", QByteArray(), 0, 0},
        {"blocks of 3 and 2 lines, then another", block0 + line + line + line + block0b + line + line + "  PivotSubAreaId = 1\r\n  PivotPartId = 1\r\n" + line, 3, 0},
        // The blocks of a sub-area list the same holes, one block per part:
        // a file cut short is refused wherever it ends.
        {"blocks of 3 and 2 lines at the end", block0 + line + line + line + block0b + line + line, 3, 0},
        {"the last block empty", block0 + line + line + block0b, 3, 0},
        {"one block of a two-part sub-area", block0 + line + line, 3, 0},
        {"a line cut to 2 tokens in the first block", block0 + line + "0  1\r\n", 3, 0},
        {"the same part twice", block0 + line + block0 + line, 3, 0},
        {"7 tokens", block0 + "0  1  2  3  3.2  a  b\r\n", 3, 0},
        {"4 tokens", block0 + "0  1  2  3\r\n", 3, 0},
        {"2 tokens are passed over", block0 + "0  1\r\n" + line + block0b + line, 0, 1},
        {"bad real", block0 + "0  1  x  3  3.2\r\n", 3, 0},
        {"nan position", block0 + "0  1  nan  3  3.2\r\n", 3, 0},
        {"inf size", block0 + "0  1  2  3  inf\r\n", 3, 0},
        {"data before any block", line + block0 + line, 3, 0},
        {"pivot part not in the set", "  PivotSubAreaId = 0\r\n  PivotPartId = 2\r\n" + line, 3, 0},
        {"pivot part without sub-area line", "  PivotPartId = 0\r\n" + line, 3, 0},
        {"sub-area out of range", "  PivotSubAreaId = 2\r\n  PivotPartId = 1\r\n" + line, 3, 0},
        {"ONEPART accepts any part", "ONEPART\r\n  PivotSubAreaId = 0\r\n  PivotPartId = 2\r\n" + line, 0, 1},
        {"NUL in a name", block0 + QByteArray("0  1  2  3  3.2  A\0B\r\n", 22), 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = kytest::freshDir("holes-rules") + "/fastmap.dat";
        writeBytes(path, holeHeader + c.body);
        auto scene = makeStackScene();
        // A hole that is there before the read. New holes are added to it, so the expected number
        // is one more than the holes of the file, and a refused file has to leave exactly this
        // one.
        addHole(*scene, 1, 50, 50, 6.0f);
        const float scaleBefore = scene->holeScale;
        EXPECT_EQ(scene->readHoleDefinitions(path, 3, 2), c.code);
        ASSERT_EQ(scene->holes.size(), 1 + c.holes);
        // A failed read changes neither the existing hole nor the scales.
        EXPECT_EQ(scene->holes[0]->partCount(), 2);
        if (c.code != 0) {
            // The scale lines of the header come before the faults in these files. They may take
            // effect only when the whole file has been accepted.
            EXPECT_EQ(scene->holeScale, scaleBefore);
        }
    }
}

// A file with no line of a hole map is refused; a stray line in a hole map
// is said on standard error and in the session log, naming the file and line.
TEST(HoleDefinitions, TextThatIsNoHoleMapIsRefusedAndStrayLinesAreSaid)
{
    // A file without a single line of a hole map gets code 3 and does not pass as a map with no
    // holes. That differs from the header without blocks in the table above, which reads as 0
    // holes.
    const QString path = kytest::freshDir("holes-text") + "/fastmap.dat";
    writeBytes(path, "hello world\n");
    auto scene = makeStackScene();
    EXPECT_EQ(scene->readHoleDefinitions(path, 3, 2), 3);
    EXPECT_TRUE(scene->holes.isEmpty());
    EXPECT_TRUE(scene->lastReadError.startsWith(path)) << scene->lastReadError.toStdString();

    writeBytes(path, QByteArray(holeHeader) + "  PivotSubAreaId = 0\r\n  PivotPartId = 0\r\n0  1  2  3  3.2\r\nstray\r\n"
                                              "  PivotSubAreaId = 0\r\n  PivotPartId = 1\r\n0  1  2  3  3.2\r\n");
    unattendedPrompts().clearTranscript();
    ASSERT_EQ(scene->readHoleDefinitions(path, 3, 2), 0);
    EXPECT_EQ(scene->holes.size(), 1);
    const QStringList transcript = unattendedPrompts().transcript();
    ASSERT_EQ(transcript.size(), 1);
    EXPECT_TRUE(transcript[0].contains(path + ": 1 line that is not a line of a hole map passed over: line 7 \"stray\""))
        << transcript[0].toStdString();
}

TEST(HoleDefinitions, NamesAndScales)
{
    const QString path = kytest::freshDir("holes-names") + "/fastmap.dat";
    // Each hole has a name in one of its two blocks only: the first in the block of part 0, the
    // second in that of part 1. The first block decides, so "Special" is taken, and the second
    // hole gets a name made from its number.
    writeBytes(path, "HoleScale=0.5\r\n  PivotSubAreaId = 0\r\n  PivotPartId = 0\r\n"
                     "0  1  2  3  3.2  Special\r\n0  4  5  6  3.2\r\n"
                     "  PivotSubAreaId = 0\r\n  PivotPartId = 1\r\n0  1  2  3  3.2\r\n0  4  5  6  3.2  Other\r\n");
    auto scene = makeStackScene();
    ASSERT_EQ(scene->readHoleDefinitions(path, 3, 2), 0);
    ASSERT_EQ(scene->holes.size(), 2);
    EXPECT_EQ(scene->holes[0]->name, QStringLiteral("Special"));
    // A name met in a later block does not name the hole.
    EXPECT_EQ(scene->holes[1]->name, QStringLiteral("Hole01"));
    // The file gives one scale, 0.5, and it goes to the holes and the net nodes alike. The
    // expected draw scale of the fixtures, 1.5, is this 0.5 times the glyph scale 3, which the
    // file does not mention.
    EXPECT_EQ(scene->holeScale, 0.5f);
    EXPECT_EQ(scene->netNodeScale, 0.5f);
    EXPECT_EQ(scene->fixtureShapes.drawScale, 1.5f);
    EXPECT_EQ(scene->fixtureShapes.glyphScale(), 3.0f);
    ASSERT_EQ(scene->holes[0]->partCones.size(), 2);
}

// ---- diameter groups and the links file ----

TEST(DiameterGroups, GroupsByTolerance)
{
    // The sizes 4.8 and 4.800005 differ by 0.000005 and share a group, while 4.80002 lies 0.000015
    // above the larger of them and gets its own. The groups are ordered by diameter, so hole 0
    // ends up in the second one although it was added first.
    auto scene = makeStackScene();
    addHole(*scene, 0, 0, 0, 4.80002f);
    addHole(*scene, 0, 1, 0, 4.8f);
    addHole(*scene, 0, 2, 0, 4.800005f);
    scene->createDiameterGroups();
    ASSERT_EQ(scene->diameterGroups.size(), 2);
    EXPECT_EQ(scene->diameterGroups[0].holeIndices, QVector<int>({1, 2}));
    EXPECT_EQ(scene->diameterGroups[1].holeIndices, QVector<int>({0}));
    EXPECT_EQ(scene->diameterGroupsVisible.size(), 2);
    // Hiding the second group makes the flags tell the groups apart. When the first group goes,
    // the flag that remains has to be the false one; removing the wrong entry would leave true.
    scene->diameterGroupsVisible[1] = false;
    // Removing the last hole of the first group removes it and its flag.
    scene->removeHoleFromDiameterGroup(scene->holes[1]);
    scene->removeHoleFromDiameterGroup(scene->holes[2]);
    ASSERT_EQ(scene->diameterGroups.size(), 1);
    EXPECT_EQ(scene->diameterGroupsVisible, QVector<bool>({false}));
    // A hole whose size belongs to no group. Removing it has to change nothing, and it must not
    // take away the group that is left.
    kyHoleTerm stray;
    stray.size = 9;
    scene->removeHoleFromDiameterGroup(&stray);
    EXPECT_EQ(scene->diameterGroups.size(), 1);

    auto empty = makeStackScene();
    // With no holes at all the question whether each has a default fastener is answered with yes.
    // Callers that need at least one hole have to ask for that separately.
    EXPECT_TRUE(empty->allHolesHaveDefaultFasteners());
    EXPECT_FALSE(scene->allHolesHaveDefaultFasteners());
}

TEST(DiameterGroups, LinksFileKeepsDiametersOfManyDigitsAndReadsOldFiles)
{
    auto scene = makeStackScene();
    addHole(*scene, 0, 0, 0, 12.345678f);
    addHole(*scene, 0, 1, 0, 3.2f);
    addHole(*scene, 0, 2, 0, 7.0f);
    scene->createDiameterGroups();
    // The groups are ordered 3.2, 7 and 12.345678, so index 0 is the small one and index 2 the
    // large one. The group of 7 stays without a name and gets no line, which is why the count in
    // the file is 2.
    scene->diameterGroups[0].defaultFastenerName = "Small";
    scene->diameterGroups[2].defaultFastenerName = "Large";
    const QString dir = kytest::freshDir("links");
    writeBytes(dir + "/links.dat", scene->diameterGroupsBytes());
    EXPECT_EQ(readBytes(dir + "/links.dat"),
              QByteArray("numLinks=2\r\nHole diameter  / Fastener name\r\n3.2   Small\r\n12.345678   Large\r\n"));

    // Older files have the diameter with six digits: 12.3457 differs from 12.345678 by about
    // 0.00002, more than the difference that already separates groups, and still has to find its
    // group, while 12.4 may not. A line that fits nothing is passed over and said; a count that
    // does not suit the file refuses it with code 4.
    const struct
    {
        const char* name;
        QByteArray bytes;
        int code;
        const char* large; // name of the 12.345678 group afterwards
        int passedOver;    // lines said to be passed over (standard error, session log)
    } cases[] = {
        {"as written", readBytes(dir + "/links.dat"), 0, "Large", 0},
        {"six digits of an old file", "numLinks=1\r\nx\r\n12.3457\tOld\r\n", 0, "Old", 0},
        {"no match", "numLinks=1\r\nx\r\n12.4   Far\r\n", 0, "", 1},
        {"three parts", "numLinks=1\r\nx\r\n12.345678   Two words\r\n", 0, "", 1},
        {"NUL in a name", QByteArray("numLinks=1\r\nx\r\n12.345678   A\0B\r\n", 32), 0, "", 1},
        {"lines beyond the count", "numLinks=1\r\nx\r\n12.345678   A\r\n3.2   B\r\n", 0, "A", 1},
        {"count only", "numLinks=0\r\n", 0, "", 0},
        {"fewer lines than announced", "numLinks=3\r\nx\r\n12.345678   A\r\n3.2   B\r\n", 4, "", 0},
        // 2 + n overflowed an int and the reader ran past the lines.
        {"a count of 2147483647", "numLinks=2147483647\r\nx\r\n12.345678   A\r\n", 4, "", 0},
        {"a negative count", "numLinks=-1\r\nx\r\n12.345678   A\r\n", 4, "", 0},
        {"no count line", "hello world\r\n", 4, "", 0},
        {"empty", "", 4, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = makeStackScene();
        addHole(*s, 0, 0, 0, 12.345678f);
        addHole(*s, 0, 1, 0, 3.2f);
        s->createDiameterGroups();
        writeBytes(dir + "/in.dat", c.bytes);
        unattendedPrompts().clearTranscript();
        EXPECT_EQ(s->readDiameterGroups(dir + "/in.dat"), c.code);
        // Index 1 is the group of 12.345678, the larger of the two. For "fewer lines than
        // announced" the name has to be empty even though the file has a good line for it, so
        // nothing may be taken over before the count has been checked.
        EXPECT_EQ(s->diameterGroups[1].defaultFastenerName, QString::fromLatin1(c.large));
        // Hole 0 has the large diameter. Its default fastener is asked for through the hole, which
        // shows that the name given to the group reaches the holes in it.
        EXPECT_EQ(s->holes[0]->defaultFastenerName(), QString::fromLatin1(c.large));
        if (c.code != 0) {
            EXPECT_TRUE(s->lastReadError.contains(dir + "/in.dat")) << s->lastReadError.toStdString();
        }
        const QStringList transcript = unattendedPrompts().transcript();
        if (c.passedOver == 0) {
            EXPECT_TRUE(transcript.isEmpty()) << transcript.join('\n').toStdString();
        } else {
            ASSERT_EQ(transcript.size(), 1);
            EXPECT_TRUE(transcript[0].contains(QStringLiteral("in.dat: %1 ").arg(c.passedOver)
                                               + (c.passedOver == 1 ? "line " : "lines ")))
                << transcript[0].toStdString();
        }
    }
    // An empty path and a file that is not there give 1, so a caller can tell them from a file
    // that was found but refused, which gives 4.
    EXPECT_EQ(scene->readDiameterGroups(""), 1);
    EXPECT_EQ(scene->readDiameterGroups(dir + "/missing.dat"), 1);

    // No named group: the count line alone.
    auto none = makeStackScene();
    // Without a named group the heading line is left out too. The reader accepts this short form,
    // as the case "count only" shows.
    EXPECT_EQ(none->diameterGroupsBytes(), QByteArray("numLinks=0\r\n"));
}

} // namespace
