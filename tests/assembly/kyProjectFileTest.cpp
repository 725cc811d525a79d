// The project file: reading hand-written projects, writing them back and
// reading the result again, and the code of each malformed file.

#include "kyTestEnv.h"

#include "assembly/kyNetScene.h"
#include "calculation/kyPartRecord.h"
#include "common/kyErrorTexts.h"
#include "common/kyHeadlessServices.h"
#include "common/kyMainServices.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

namespace {

QString dataFile(const QString& name)
{
    return kytest::sourceDir() + QStringLiteral("/tests/assembly/data/") + name;
}

QString writeText(const QString& dir, const QString& name, const QByteArray& text)
{
    const QString path = dir + QLatin1Char('/') + name;
    QFile f(path);
    // The file is opened without text mode, so the line ends of the test data reach the disk
    // unchanged on any platform. The local QFile closes on return, which completes the file before
    // a test reads it.
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return path;
}

std::unique_ptr<kyNetScene> readProject(const QString& path, int expected = 0)
{
    // The scene is returned even when the read fails, so a caller can go on to look at the error
    // detail. A wrong code is reported with EXPECT, since the ASSERT macros can't be used in a
    // function that returns a value.
    auto scene = std::make_unique<kyNetScene>(nullptr);
    EXPECT_EQ(scene->readProjectFile(path), expected) << path.toStdString();
    return scene;
}

QStringList fileNames(const QStringList& paths)
{
    // Drops the folders, because a saved copy lies in another folder than its original. Order and
    // number of the entries still count in a comparison.
    QStringList names;
    for (const QString& p : paths)
        names.append(QFileInfo(p).fileName());
    return names;
}

// The companion names a save under the path gives (base name first).
QStringList companionNames(const QString& path, bool withLinksAndStages)
{
    const QString folder = QFileInfo(path).absolutePath() + QLatin1Char('/');
    const QString base = QFileInfo(path).completeBaseName();
    // Entry 0 is the bare base name, for the gap files; the others are full paths in the order in
    // which writeProject reads them by position. For "saved_full.kvr" the base is "saved_full".
    QStringList names = {base, folder + base + "_fixinst.dat", folder + base + "_fastmap.dat"};
    if (withLinksAndStages)
        names << folder + base + "_fasthole.dat" << folder + base + "_stages.bin";
    return names;
}

// Writes the project file a save under the path writes for the scene, with
// the companion names of the list: the installed fixtures, the fastening map
// and, optionally, the links and the stages, and the initial gaps as
// <base>_initgap<net>.dat beside it. True when the file was written.
bool writeProject(const kyNetScene& s, const QString& path, const QStringList& names)
{
    // The new names go into a copy of the description, so the scene stays as it was read and can
    // still be compared with the result afterwards.
    kyProjectDescription d = s.project;
    d.fixtureInstalledFile = names.value(1);
    d.fasteningMapFile = names.value(2);
    // For a list without links and stages, value() gives an empty string for the entries 3 and 4
    // instead of failing, and the writer then leaves those lines out.
    d.fastenerHoleLinksFile = names.value(3);
    d.operationStagesFile = names.value(4);
    // The part up to and including the last slash, so that a file name can be appended directly.
    const QString folder = path.left(path.lastIndexOf('/') + 1);
    // Every net needs a gap name, but the project may have named fewer files than it has nets.
    // Existing entries are replaced and missing ones appended; for the base "p", net 0 gets
    // "p_initgap0.dat".
    for (int net = 0; net < d.netCount; ++net) {
        const QString gap = folder + names.value(0) + "_initgap" + QString::number(net) + ".dat";
        if (net < d.initialGapFiles.size())
            d.initialGapFiles[net] = gap;
        else
            d.initialGapFiles.append(gap);
    }
    QFile f(path);
    const QByteArray bytes = s.projectFileBytes(path, d);
    // The checks run in this order and stop at the first failure. The flush at the end brings out
    // write errors that buffering would otherwise hide until the file is closed, when nobody asks
    // for them.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

// Everything the reader fills, with file names compared without their folder.
void expectSameProject(const kyNetScene& a, const kyNetScene& b)
{
    const kyProjectDescription& pa = a.project;
    const kyProjectDescription& pb = b.project;
    // The sizes are asserted before the loops, because the loops index both projects with the
    // count of the first. A failed ASSERT leaves this function alone; the calling test goes on.
    ASSERT_EQ(pa.partCount, pb.partCount);
    for (int k = 0; k < pa.partCount; ++k) {
        EXPECT_EQ(pa.partNames[k], pb.partNames[k]);
        EXPECT_EQ(QFileInfo(pa.partFiles[k]).fileName(), QFileInfo(pb.partFiles[k]).fileName());
    }
    ASSERT_EQ(a.partRecords.size(), b.partRecords.size());
    for (int i = 0; i < a.partRecords.size(); ++i) {
        const kyPartRecord* ra = a.partRecords.at(i);
        const kyPartRecord* rb = b.partRecords.at(i);
        SCOPED_TRACE(ra->name().toStdString());
        EXPECT_EQ(ra->name(), rb->name());
        EXPECT_EQ(ra->kind, rb->kind);
        EXPECT_EQ(ra->number, rb->number);
        // Members and groups are indices into partRecords, so equal lists also show that the copy
        // keeps the order of the records.
        EXPECT_EQ(ra->members, rb->members);
        EXPECT_EQ(ra->groups, rb->groups);
        EXPECT_EQ(ra->motionWord(), rb->motionWord());
        EXPECT_EQ(ra->lineGeometry, rb->lineGeometry);
    }
    EXPECT_EQ(a.fixedParts, b.fixedParts);
    EXPECT_EQ(a.freePartIndex, b.freePartIndex);
    EXPECT_EQ(a.firstBulkDataId, b.firstBulkDataId);
    EXPECT_EQ(a.netPlainMatrixCounts, b.netPlainMatrixCounts);
    EXPECT_EQ(pa.assemblyCount, pb.assemblyCount);
    EXPECT_EQ(pa.subAreaCount, pb.subAreaCount);
    EXPECT_EQ(pa.absoluteDisplacements, pb.absoluteDisplacements);
    EXPECT_EQ(pa.netCount, pb.netCount);
    // The initial gaps, fastening map, installed fixtures, links and stages are not compared,
    // since a save renames them. A test that cares about those names checks them itself.
    EXPECT_EQ(fileNames(pa.netStructureFiles), fileNames(pb.netStructureFiles));
    EXPECT_EQ(fileNames(pa.rigidityMatrixFiles), fileNames(pb.rigidityMatrixFiles));
    EXPECT_EQ(fileNames(pa.rigidityMatrix3dFiles), fileNames(pb.rigidityMatrix3dFiles));
    EXPECT_EQ(fileNames(pa.relativeMatrixFiles), fileNames(pb.relativeMatrixFiles));
    EXPECT_EQ(fileNames(pa.netFlexFiles), fileNames(pb.netFlexFiles));
    EXPECT_EQ(fileNames(pa.monitorMatrixFiles), fileNames(pb.monitorMatrixFiles));
    EXPECT_EQ(fileNames(pa.gravityMatrixFiles), fileNames(pb.gravityMatrixFiles));
    EXPECT_EQ(pa.monitorMatrixCounts, pb.monitorMatrixCounts);
    EXPECT_EQ(pa.gravityMatrixCounts, pb.gravityMatrixCounts);
    EXPECT_EQ(QFileInfo(pa.coordinateGridFile).fileName(), QFileInfo(pb.coordinateGridFile).fileName());
    EXPECT_EQ(QFileInfo(pa.fictitiousFixationsFile).fileName(),
              QFileInfo(pb.fictitiousFixationsFile).fileName());
    EXPECT_EQ(QFileInfo(pa.initGapStencilFile).fileName(), QFileInfo(pb.initGapStencilFile).fileName());
    EXPECT_EQ(a.quadTolerance, b.quadTolerance);
    // Stiffness is compared within a few units in the last place; the test of the settings' digits
    // below asks for exact equality.
    EXPECT_FLOAT_EQ(a.solveSettings.stiffness, b.solveSettings.stiffness);
}

} // namespace

TEST(ProjectFile, ReadsEveryKeyOfAFullProject)
{
    const QString path = dataFile("full.kvr");
    auto s = readProject(path);
    const QString folder = QFileInfo(path).absolutePath() + QLatin1Char('/');
    const kyProjectDescription& d = s->project;

    EXPECT_EQ(d.partCount, 3);
    // The project gives its own number here; a project without one keeps the scene's default of
    // 5550000.
    EXPECT_EQ(s->firstBulkDataId, 6000000);
    EXPECT_EQ(d.partNames[0], QStringLiteral("Skin_L"));
    EXPECT_EQ(d.partFiles[2], folder + "frame.stl");
    // The records follow each other as parts, assemblies and sub-area sets, which gives the
    // indices used below: 0 to 2, 3, and 4 to 5.
    ASSERT_EQ(s->partRecords.size(), 3 + 1 + 2);
    EXPECT_TRUE(s->partRecords[0]->lineGeometry);
    EXPECT_FALSE(s->partRecords[1]->lineGeometry);
    EXPECT_EQ(s->partRecords[1]->motionWord(), QStringLiteral("Free"));
    EXPECT_EQ(s->partRecords[2]->motionWord(), QStringLiteral("Rigid"));
    EXPECT_EQ(s->freePartIndex, 1);

    // The assembly lists its two existing parts; the missing name is skipped.
    const kyPartRecord* sub = s->partRecords[3];
    EXPECT_EQ(sub->kind, 1);
    EXPECT_EQ(sub->members, QVector<int>({1, 2}));
    // A part's members hold the index of its assembly record, its groups those of its sub-area
    // records; both are filled while the assembly and the sub-areas are read.
    EXPECT_EQ(s->partRecords[1]->members, QVector<int>({3}));
    EXPECT_EQ(s->partRecords[4]->kind, 2);
    EXPECT_EQ(s->partRecords[5]->number, 1);
    EXPECT_EQ(s->partRecords[5]->members, QVector<int>({0, 1, 2}));
    EXPECT_EQ(s->partRecords[0]->groups, QVector<int>({4, 5}));
    EXPECT_EQ(d.assemblyCount, 1);
    EXPECT_EQ(d.subAreaCount, 2);

    // "Skin_L" holds a "_" and stays fixed, with or without "_3D" behind it.
    EXPECT_EQ(s->fixedParts, QVector<int>({0}));
    EXPECT_TRUE(d.absoluteDisplacements);
    EXPECT_EQ(d.netCount, 2);
    // One ordinary stiffness file counts for each net. The "_3D" files and the entries that name a
    // fixed part are not included, which is why the lists below have two entries each.
    EXPECT_EQ(s->netPlainMatrixCounts, QVector<int>({1, 1}));
    // The names of all nets stand one after the other in a single list, so the entries of a net
    // are found by adding up the counts of the nets before it. With counts {1, 1}, net 1 starts at
    // entry 1.
    EXPECT_EQ(d.netStructureFiles, QStringList({folder + "net0.str", folder + "net1.str"}));
    EXPECT_EQ(d.rigidityMatrixFiles, QStringList({folder + "sub_K.bnr", folder + "sub_K1.bnr"}));
    EXPECT_EQ(d.rigidityMatrix3dFiles, QStringList({folder + "sub_K_3D.bnr", folder + "sub_K1_3D.bnr"}));
    EXPECT_EQ(d.netFlexFiles, QStringList({folder + "sub_F.bnr", folder + "sub_F1.bnr"}));
    EXPECT_EQ(d.initialGapFiles, QStringList({folder + "full_initgap0.dat", folder + "full_initgap1.dat"}));
    EXPECT_EQ(d.monitorMatrixFiles, QStringList({folder + "mon0.bnr", folder + "mon1.bnr"}));
    EXPECT_EQ(d.gravityMatrixFiles, QStringList({folder + "grav0.bnr", folder + "grav0b.bnr"}));
    EXPECT_EQ(d.fasteningMapFile, folder + "full_fastmap.dat");
    EXPECT_EQ(d.fixtureInstalledFile, folder + "full_fixinst.dat");
    EXPECT_EQ(d.fastenerHoleLinksFile, folder + "full_fasthole.dat");
    EXPECT_EQ(d.initGapStencilFile, folder + "stencil.bin");
    EXPECT_EQ(d.operationStagesFile, folder + "full_stages.bin");
    EXPECT_EQ(d.coordinateGridFile, folder + "grid.txt");
    EXPECT_EQ(d.fictitiousFixationsFile, folder + "fict.dat");
    EXPECT_EQ(s->quadTolerance, kyV3d(5.0f, 6.0f, 0.5f));
    EXPECT_FLOAT_EQ(s->solveSettings.stiffness, 12.5f);
    // Of three parts one is fixed, and the assembly joins the two others: 2 - 1 = 1.
    EXPECT_EQ(s->countFreeBodies(), 1);
}

TEST(ProjectFile, WrittenProjectReadsBackEqual)
{
    const QString dir = kytest::freshDir("project-roundtrip");
    for (const char* name : {"full.kvr", "two_plates.kvr", "relative.kvr"}) {
        SCOPED_TRACE(name);
        auto original = readProject(dataFile(name));
        const QString saved = dir + "/saved_" + name;
        // The full project is the one of the three with links and stages; for the other two the
        // names stay empty, as they were in the original.
        const bool full = QLatin1String(name) == QLatin1String("full.kvr");
        const QStringList names = companionNames(saved, full);
        ASSERT_TRUE(writeProject(*original, saved, names));
        auto copy = readProject(saved);
        // Compared after a second read, so a value that the writer drops or the reader misreads
        // shows up here as a difference.
        expectSameProject(*original, *copy);

        // The companion files take the names the save gave them.
        const QString base = QFileInfo(saved).completeBaseName();
        // The file holds bare names and the reader puts the project's folder in front of them,
        // which gives back the full paths handed to the writer.
        EXPECT_EQ(copy->project.fixtureInstalledFile, names.at(1));
        EXPECT_EQ(copy->project.fasteningMapFile, names.at(2));
        EXPECT_EQ(copy->project.fastenerHoleLinksFile, full ? names.at(3) : QString());
        EXPECT_EQ(copy->project.operationStagesFile, full ? names.at(4) : QString());
        for (int i = 0; i < copy->project.netCount; ++i)
            EXPECT_EQ(QFileInfo(copy->project.initialGapFiles.at(i)).fileName(),
                      base + "_initgap" + QString::number(i) + ".dat");

        // Writing the copy gives the same bytes again.
        const QString again = dir + "/again_" + name;
        // The companion names are taken from the first save, not from the new path. They are part
        // of the text, so names built on "again_" would make the bytes differ.
        ASSERT_TRUE(writeProject(*copy, again, companionNames(saved, full)));
        QFile f1(saved), f2(again);
        ASSERT_TRUE(f1.open(QIODevice::ReadOnly) && f2.open(QIODevice::ReadOnly));
        EXPECT_EQ(f1.readAll(), f2.readAll());
    }
}

TEST(ProjectFile, WriterLayout)
{
    auto s = readProject(dataFile("two_plates.kvr"));
    const QString dir = kytest::freshDir("project-layout");
    const QString path = dir + "/p.kvr";
    ASSERT_TRUE(writeProject(*s, path, companionNames(path, false)));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Pins the exact text: line ends of carriage return and line feed, file names without folders,
    // a comma and a space after the last member of a sub-area, and matrix keys numbered from 1.
    // The links and stages had empty names and so have no line.
    const QByteArray expected =
        "NumParts = 2, 5550000\r\nSkin skin.stl\r\nDoubler doubler.stl\r\n\r\n"
        "AssemblyNumber = 0\r\nSubAreaNumber = 1\r\nStack0\r\nNumPartsInSubArea = 2\r\n"
        "Skin, Doubler, \r\nDispCalc = Absolute\r\nNetNumber = 1\r\n"
        "CalcNetStructure = net0.str\r\nNumMatrices = 2\r\nRigidityMatrix1 = skin_K.bnr\r\n"
        "RigidityMatrix2 = doubler_K.bnr\r\nInitialGap = p_initgap0.dat\r\n"
        "FasteningMap = p_fastmap.dat\r\nFixtureInstalled = p_fixinst.dat\r\n"
        "QuadTolerance = 10 10 1\r\n";
    EXPECT_EQ(f.readAll(), expected);
    // Without "CoordinateGrid" the grid file is the bare project folder.
    EXPECT_EQ(s->project.coordinateGridFile, QFileInfo(dataFile("two_plates.kvr")).absolutePath() + "/");
}

TEST(ProjectFile, RelativeProjectKeepsItsMatrixFiles)
{
    auto s = readProject(dataFile("relative.kvr"));
    const QString folder = QFileInfo(dataFile("relative.kvr")).absolutePath() + "/";
    EXPECT_FALSE(s->project.absoluteDisplacements);
    // The names of both nets are in one list, two relative files for net 0 followed by two for net
    // 1, while each net adds a single rigidity file. The counts {2, 2} below are those of the
    // relative files and split this list.
    EXPECT_EQ(s->project.relativeMatrixFiles,
              QStringList({folder + "rel0a.bnr", folder + "rel0b.bnr", folder + "rel1a.bnr",
                           folder + "rel1b.bnr"}));
    EXPECT_EQ(s->project.rigidityMatrixFiles, QStringList({folder + "rig0.bnr", folder + "rig1.bnr"}));
    EXPECT_EQ(s->netPlainMatrixCounts, QVector<int>({2, 2}));
    // The file gives no number behind its part count, so the default of the scene remains.
    EXPECT_EQ(s->firstBulkDataId, 5550000);
    // A single tolerance value at the end of the file.
    EXPECT_EQ(s->quadTolerance, kyV3d(2.5f, 10.0f, 1.0f));
}

TEST(ProjectFile, EdgeCasesOfTheGrammar)
{
    const QString dir = kytest::freshDir("project-grammar");
    // The text stops inside net 0, directly after its structure file, so that each case goes on
    // with its own matrix entries. The files named need not exist: reading a project takes their
    // names and does not open them.
    const QByteArray head = "NumParts = 2\r\nA a.stl\r\nB b.stl\r\nAssemblyNumber = 0\r\n"
                            "SubAreaNumber = 0\r\nDispCalc = Absolute\r\nNetNumber = 1\r\n"
                            "CalcNetStructure = n.str\r\n";

    // Without "NumMatrices" the first net takes the number of free bodies.
    auto s = readProject(writeText(dir, "a.kvr", head + "R1 = k1.bnr\r\nR2 = k2.bnr\r\n"), 4);
    // The file before gave code 4 because an absolute project accepts just "RigidityMatrix" and
    // "NetFlex" keys at this point, not "R1". With the proper keys the same entries are read.
    s = readProject(writeText(dir, "b.kvr",
                              head + "RigidityMatrix1 = k1.bnr\r\nRigidityMatrix2 = k2.bnr\r\n"
                                     "InitialGap = g.dat\r\nFasteningMap = \r\nFixtureInstalled = fi.dat\r\n"
                                     "Stiffness"));
    // Two parts, none fixed and no assembly, make two free bodies and so two matrix entries.
    EXPECT_EQ(s->netPlainMatrixCounts, QVector<int>({2}));
    // A key with an empty value takes the next key as its value; the last
    // token without value is ignored.
    EXPECT_EQ(QFileInfo(s->project.fasteningMapFile).fileName(), QStringLiteral("FixtureInstalled"));
    // Its key was used up as the value of "FasteningMap", so no file name was ever assigned; the
    // path is the folder with an empty name behind it.
    EXPECT_EQ(s->project.fixtureInstalledFile, dir + "/");
    EXPECT_FLOAT_EQ(s->solveSettings.stiffness, 0.0f);

    // Two "Free" parts: the later one is the free part; a fixed-part value
    // whose name is unknown fixes nothing.
    const QByteArray twoFree = "NumParts = 2\r\nA a.stl Free\r\nB b.stl b.lef Free Rigid\r\n"
                               "AssemblyNumber = 0\r\nSubAreaNumber = 0\r\nDispCalc = Absolute\r\n"
                               "NetNumber = 1\r\nCalcNetStructure = n.str\r\nNumMatrices = 2\r\n"
                               "RigidityMatrix1 = k.bnr\r\nRigidityMatrix2 = FixedPartC_3D\r\n"
                               "InitialGap = g.dat\r\n";
    // Part B carries a line geometry file and two motion words, and the second matrix entry names
    // a fixed part C that the project does not have.
    s = readProject(writeText(dir, "c.kvr", twoFree));
    EXPECT_EQ(s->freePartIndex, 1);
    // The last word of a part decides its motionWord, but "Rigid" does not take back the "Free"
    // before it: part 1 is still the free part.
    EXPECT_EQ(s->partRecords[1]->motionWord(), QStringLiteral("Rigid"));
    EXPECT_TRUE(s->partRecords[1]->lineGeometry);
    EXPECT_TRUE(s->fixedParts.isEmpty());
    // "NumMatrices" announces 2, but an entry naming a fixed part does not count as a stiffness
    // file even when the part is unknown, so 1 is left.
    EXPECT_EQ(s->netPlainMatrixCounts, QVector<int>({1}));

    // The words are written back: both parts are free again, part 1 also rigid.
    const QString saved = dir + "/c_saved.kvr";
    ASSERT_TRUE(writeProject(*s, saved, companionNames(saved, false)));
    auto back = readProject(saved);
    EXPECT_EQ(back->partRecords[0]->motionWord(), QStringLiteral("Free"));
    EXPECT_EQ(back->partRecords[1]->motionWord(), QStringLiteral("Rigid"));
    // Part 0 is "Free" as well, so an index of 1 shows that the writer gave part 1 both words.
    // With "Rigid" alone, part 0 would have become the free part.
    EXPECT_EQ(back->freePartIndex, 1);
}

TEST(ProjectFile, EachMalformedFileGivesItsCode)
{
    const QString dir = kytest::freshDir("project-malformed");
    const QByteArray parts = "NumParts = 2\r\nA a.stl\r\nB b.stl\r\n";
    const QByteArray groups = "AssemblyNumber = 0\r\nSubAreaNumber = 0\r\n";
    const QByteArray net = "DispCalc = Absolute\r\nNetNumber = 1\r\nCalcNetStructure = n.str\r\n"
                           "NumMatrices = 2\r\n";
    // The two entries meet "NumMatrices = 2". With one of them left out, "InitialGap" may still
    // end the entries early, so the case passes the format check and fails with code 3 on the
    // number of files instead.
    const QByteArray matrices = "RigidityMatrix1 = a.bnr\r\nRigidityMatrix2 = b.bnr\r\n";
    const QByteArray tail = "InitialGap = g.dat\r\nFasteningMap = f.dat\r\n";
    // One part more than the 50 allowed, with all 51 part lines present, so that the count is the
    // sole reason to refuse the file.
    QByteArray many = "NumParts = 51\r\n";
    for (int i = 0; i < 51; ++i)
        many += "P" + QByteArray::number(i) + " p.stl\r\n";
    // Each failure leaves one text in the error detail, for the open's one
    // box: the file, the line where reading stopped (for a format error) and
    // what is wrong there. The reader shows no box of its own.
    struct Case {
        // Also gives the name of the file, with spaces turned into underscores, so it must differ
        // from case to case and hold just characters that a file name may have.
        const char* what;
        QByteArray text;
        // 0 for a project that was read, 1 for a file that is empty or can't be opened, 3 for too
        // few stiffness files and 4 for a format error.
        int code;
        int line;         // named in the error detail of a format error
        const char* why;  // what the detail says is wrong
    } cases[] = {
        {"valid", parts + groups + net + matrices + tail, 0, 0, ""},
        {"empty", "", 1, 0, "the file is empty, it holds no project"},
        {"separators only", " = ,\r\n", 1, 0, "the file is empty, it holds no project"},
        {"no NumParts", "Parts = 2\r\n" + groups, 4, 1,
         "\"NumParts\" expected at the start of a project file, found \"Parts\""},
        {"more parts than the table holds", many + groups + net + matrices + tail, 4, 1,
         "\"NumParts = 51\": a project has at most 50 parts"},
        {"negative part count", "NumParts = -1\r\n" + groups, 4, 1, "\"NumParts = -1\" is no count"},
        {"no AssemblyNumber", parts + "SubAreaNumber = 0\r\n", 4, 4,
         "\"AssemblyNumber\" expected after the parts, found \"SubAreaNumber\""},
        {"no NumPartsInAssembly", parts + "AssemblyNumber = 1\r\nAs\r\nNumParts = 1\r\nA\r\n", 4, 6,
         "\"NumPartsInAssembly\" expected after the name \"As\", found \"NumParts\""},
        {"member count beyond the file", parts + "AssemblyNumber = 1\r\nAs\r\nNumPartsInAssembly = 2000000000\r\nA\r\n", 4, 6,
         "the rest of the file is too short for the 2000000000 part names that \"NumPartsInAssembly = 2000000000\" "
         "announces"},
        {"no SubAreaNumber", parts + "AssemblyNumber = 0\r\n" + net, 4, 5,
         "\"SubAreaNumber\" expected after the assemblies, found \"DispCalc\""},
        {"no NumPartsInSubArea", parts + "AssemblyNumber = 0\r\nSubAreaNumber = 1\r\nS\r\nA\r\nB\r\n" + net, 4, 7,
         "\"NumPartsInSubArea\" expected after the name \"S\", found \"A\""},
        {"no DispCalc", parts + groups + "NetNumber = 1\r\n", 4, 6,
         "\"DispCalc\" expected after the sub-areas, found \"NetNumber\""},
        {"bad DispCalc", parts + groups + "DispCalc = Sideways\r\nNetNumber = 1\r\n", 4, 6,
         "\"DispCalc\" is \"Sideways\", not \"Absolute\" or \"Relative\""},
        {"no NetNumber", parts + groups + "DispCalc = Absolute\r\nCalcNetStructure = n.str\r\n", 4, 7,
         "\"NetNumber\" expected after \"DispCalc\", found \"CalcNetStructure\""},
        {"no CalcNetStructure", parts + groups + "DispCalc = Absolute\r\nNetNumber = 1\r\nNumMatrices = 2\r\n" + matrices, 4, 8,
         "\"CalcNetStructure\" expected to begin net 0, found \"NumMatrices\""},
        {"unexpected matrix key", parts + groups + net + "RigidityMatrix1 = a.bnr\r\nStiffnessMatrix2 = b.bnr\r\n" + tail, 4, 11,
         "\"StiffnessMatrix2\" where a \"RigidityMatrix\" or \"NetFlex\" entry of net 0 or its \"InitialGap\" is expected"},
        // Fewer matrix entries than "NumMatrices" gives: the next key is
        // taken as one.
        {"no InitialGap", parts + groups + net + matrices + "FasteningMap = f.dat\r\n", 4, 12,
         "\"FasteningMap\" where a \"RigidityMatrix\" or \"NetFlex\" entry of net 0 or its \"InitialGap\" is "
         "expected"},
        {"no InitialGap after all matrix entries",
         parts + groups + net + matrices + "NetFlex1 = a.flx\r\nNetFlex2 = b.flx\r\nFasteningMap = f.dat\r\n", 4, 14,
         "\"InitialGap\" expected after the matrix entries of net 0, found \"FasteningMap\""},
        {"rigidity files missing", parts + groups + net + "RigidityMatrix1 = a.bnr\r\n" + tail, 3, 0,
         "the nets need 2 stiffness files (\"RigidityMatrix\" entries that name no fixed part and no \"_3D\" file), but "
         "the project names only 1"},
        {"relative pairs beyond the file", parts + groups + "DispCalc = Relative\r\nNetNumber = 1\r\nCalcNetStructure = n.str\r\nNumMatrices = 1000\r\nR = r.bnr\r\n", 4, 9,
         "the rest of the file is too short for the matrix entries of net 0 that \"NumMatrices = 1000\" announces"},
        // Cut in the middle: the file ends where its counts promise more.
        {"cut after the sub-area count", parts + "\r\nAssemblyNumber = 0\r\nSubAreaNumber = 1", 4, 6,
         "the file ends after \"SubAreaNumber = 1\", without the 1 sub-area it announces"},
        {"cut before the nets", parts + groups + "DispCalc = Absolute\r\n\r\n", 4, 6,
         "the file ends where \"NetNumber\" is expected after \"DispCalc\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = writeText(dir, QString::fromLatin1(c.what).replace(' ', '_') + ".kvr", c.text);
        // The detail and the recorded codes outlast a single read. Without clearing them, a text
        // left by one case could fulfil or spoil the checks of the next.
        setErrorDetail(QString());
        headlessServices().clearRecords();
        auto s = readProject(path, c.code);
        // Holds for the failing cases too: the reader leaves its reason in errorDetail and reports
        // no code to the services.
        EXPECT_TRUE(headlessServices().errorCodes().isEmpty());
        const QString file = shownPath(path);
        // A format error names the line, other failures just the file. When the file ends too
        // early, it is the line of the last word read: "cut before the nets" expects 6, the line
        // of "DispCalc", although an empty line follows.
        if (c.code == 4) {
            EXPECT_EQ(errorDetail, file + ", line " + QString::number(c.line) + ": " + c.why) << qPrintable(errorDetail);
        } else if (c.code != 0) {
            EXPECT_EQ(errorDetail, file + ": " + c.why) << qPrintable(errorDetail);
        }
    }
    // The code is the same as for an empty file, so the text alone tells a caller which of the two
    // happened.
    auto s = readProject(dir + "/does_not_exist.kvr", 1);
    // (What follows is the system's own reason, in its language.)
    EXPECT_TRUE(errorDetail.startsWith("Cannot open the file " + shownPath(dir + "/does_not_exist.kvr") + ": "))
        << qPrintable(errorDetail);
}

TEST(ProjectFile, GeneratedExampleReadsAndWritesBack)
{
    const QString path = kytest::sourceDir() + "/examples/lapjoint/proj.kvr";
    // A tree without the generated example skips the test instead of failing it.
    if (!QFile::exists(path))
        GTEST_SKIP() << "the generated example project is not in this tree";
    auto original = readProject(path);
    EXPECT_EQ(original->project.partCount, 2);
    EXPECT_EQ(original->project.netFlexFiles.size(), 2);
    EXPECT_EQ(original->project.monitorMatrixFiles.size(), 1);
    EXPECT_EQ(original->project.gravityMatrixFiles.size(), 2);
    // Here the files are real, so this checks what the hand-written projects can't: that the names
    // joined to the project's folder lead to files on disk.
    for (int k = 0; k < original->project.partCount; ++k)
        EXPECT_TRUE(QFile::exists(original->project.partFiles[k]));
    // With an empty list, value(0) gives an empty name and the check fails cleanly, where an index
    // would run past the end.
    EXPECT_TRUE(QFile::exists(original->project.netStructureFiles.value(0)));
    EXPECT_TRUE(QFile::exists(original->project.operationStagesFile));

    const QString saved = kytest::freshDir("project-example") + "/copy.kvr";
    // Writes the project file alone. None of the files it names lie in the new folder, and it must
    // still read back equal.
    ASSERT_TRUE(writeProject(*original, saved, companionNames(saved, true)));
    auto copy = readProject(saved);
    expectSameProject(*original, *copy);
}

// Whatever the reader accepts, the writer writes so that it reads back the
// same: 3-D rigidity lists that do not pair with the ordinary ones, mesh names
// in any case, settings with more than six digits, a byte-order mark, and
// file names in UTF-8 or Latin-1.
TEST(ProjectFile, WhatReadsAlsoSavesAndReadsBack)
{
    const QString dir = kytest::freshDir("project-roundtrip2");
    // Unlike the block of the same name in the test of malformed files, this one includes
    // "DispCalc", so a case goes on with "NetNumber".
    const QByteArray groups = "AssemblyNumber = 0\r\nSubAreaNumber = 0\r\nDispCalc = Absolute\r\n";
    const QByteArray parts2 = "NumParts = 2\r\nA a.stl\r\nB b.stl\r\n";
    const QByteArray tail = "InitialGap = g.dat\r\nFasteningMap = f.dat\r\nFixtureInstalled = i.dat\r\n";
    // In the first three cases the number of 3-D files differs from that of the ordinary ones, or
    // fixed parts stand among them: two ordinary and one 3-D, then one and two in the first net. A
    // writer that paired the two lists by position would lose or move entries there.
    const struct {
        const char* what;
        QByteArray text;
    } cases[] = {
        {"3-D list shorter",
         parts2 + groups + "NetNumber = 1\r\nCalcNetStructure = n.str\r\nNumMatrices = 3\r\n"
                           "RigidityMatrix1 = a.bnr\r\nRigidityMatrix2 = b.bnr\r\nRigidityMatrix3 = a_3D.bnr\r\n" + tail},
        {"3-D list longer",
         "NumParts = 2\r\nA a.stl\r\nB b.stl Free\r\n" + groups
             + "NetNumber = 2\r\nCalcNetStructure = n0.str\r\nNumMatrices = 3\r\nRigidityMatrix1 = a.bnr\r\n"
               "RigidityMatrix2 = a_3D.bnr\r\nRigidityMatrix3 = b_3D.bnr\r\nInitialGap = g0.dat\r\n"
               "CalcNetStructure = n1.str\r\nNumMatrices = 2\r\nRigidityMatrix1 = c.bnr\r\n"
               "RigidityMatrix2 = c_3D.bnr\r\n" + tail},
        {"3-D list with a fixed part",
         "NumParts = 3\r\nA a.stl\r\nB b.stl\r\nC c.stl\r\n" + groups
             + "NetNumber = 1\r\nCalcNetStructure = n.str\r\nNumMatrices = 5\r\n"
               "RigidityMatrix1 = a.bnr\r\nRigidityMatrix2 = c.bnr\r\nRigidityMatrix3 = FixedPartB\r\n"
               "RigidityMatrix1 = a_3D.bnr\r\nRigidityMatrix2 = FixedPartB_3D\r\n" + tail},
        {"line geometry of any mesh name",
         "NumParts = 3\r\nA a.STL a.lef\r\nB b.Stl.STL b.lef\r\nC c.mesh c.lef\r\n" + groups
             + "NetNumber = 1\r\nCalcNetStructure = n.str\r\nNumMatrices = 3\r\nRigidityMatrix1 = a.bnr\r\n"
               "RigidityMatrix2 = b.bnr\r\nRigidityMatrix3 = c.bnr\r\n" + tail},
        {"digits of the settings",
         parts2 + groups + "NetNumber = 1\r\nCalcNetStructure = n.str\r\nRigidityMatrix1 = a.bnr\r\n"
                           "RigidityMatrix2 = b.bnr\r\n" + tail
             + "Stiffness = 1234567.8\r\nQuadTolerance = 0.1 12.345678 3.3333333\r\n"},
        {"byte-order mark",
         "\xEF\xBB\xBF" + parts2 + groups + "NetNumber = 1\r\nCalcNetStructure = n.str\r\n"
                                            "RigidityMatrix1 = a.bnr\r\nRigidityMatrix2 = b.bnr\r\n" + tail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The checks after the loop open some of these files by name, so a changed description has
        // to be changed there as well: "3-D list longer" becomes "3-D_list_longer".
        const QString name = QString::fromLatin1(c.what).replace(' ', '_');
        auto original = readProject(writeText(dir, name + ".kvr", c.text));
        const QString saved = dir + "/saved_" + name + ".kvr";
        ASSERT_TRUE(writeProject(*original, saved, companionNames(saved, false)));
        auto copy = readProject(saved);
        expectSameProject(*original, *copy);
        // Saving the copy again changes nothing.
        const QString again = dir + "/again_" + name + ".kvr";
        // Uses the companion names of the first save again, because they appear in the bytes
        // compared below.
        ASSERT_TRUE(writeProject(*copy, again, companionNames(saved, false)));
        QFile f1(saved), f2(again);
        ASSERT_TRUE(f1.open(QIODevice::ReadOnly) && f2.open(QIODevice::ReadOnly));
        EXPECT_EQ(f1.readAll(), f2.readAll());
    }

    auto longer = readProject(dir + "/saved_3-D_list_longer.kvr");
    // Both 3-D files of net 0 come before the one of net 1, though net 0 has a single ordinary
    // file to go with them.
    EXPECT_EQ(fileNames(longer->project.rigidityMatrix3dFiles),
              QStringList({"a_3D.bnr", "b_3D.bnr", "c_3D.bnr"}));
    auto mesh = readProject(dir + "/saved_line_geometry_of_any_mesh_name.kvr");
    // The second file name on a part line marks the line geometry, whatever the mesh is called:
    // "a.STL", "b.Stl.STL" and "c.mesh" must all keep it through the save.
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(mesh->partRecords[k]->lineGeometry) << k;
    auto digits = readProject(dir + "/saved_digits_of_the_settings.kvr");
    // Exact equality, since the text must carry enough digits to give the same float again. Six
    // digits would have turned 1234567.8 into 1234570.
    EXPECT_EQ(digits->solveSettings.stiffness, 1234567.8f);
    EXPECT_EQ(digits->quadTolerance, kyV3d(0.1f, 12.345678f, 3.3333333f));
    QFile f(dir + "/saved_digits_of_the_settings.kvr");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // The float nearest to 1234567.8 is 1234567.75, yet the shorter form is written, because it
    // reads back to the same value. In the same way 0.1 must not become 0.100000001.
    EXPECT_TRUE(text.contains("Stiffness = 1234567.8\r\n"));
    EXPECT_TRUE(text.contains("QuadTolerance = 0.1 12.345678 3.3333333\r\n"));
    // Reads the hand-written file, as the saved one was made by the writer. The mark must not
    // stick to the first key, or "NumParts" would not be recognised.
    auto bom = readProject(dir + "/byte-order_mark.kvr");
    EXPECT_EQ(bom->project.partNames[0], QStringLiteral("A"));
}

TEST(ProjectFile, FileNamesKeepTheirBytes)
{
    const QString dir = kytest::freshDir("project-names");
    // A UTF-8 mesh and map name, a Latin-1 structure name, a Latin-1 part name.
    const QByteArray text = "NumParts = 2\r\nPl\xe9 m\xc3\xa9.stl\r\nB b.stl\r\nAssemblyNumber = 0\r\n"
                            "SubAreaNumber = 0\r\nDispCalc = Absolute\r\nNetNumber = 1\r\n"
                            "CalcNetStructure = caf\xe9.str\r\nRigidityMatrix1 = a.bnr\r\n"
                            "RigidityMatrix2 = b.bnr\r\nInitialGap = g.dat\r\n"
                            "FasteningMap = m\xc3\xa9.dat\r\nFixtureInstalled = i.dat\r\n";
    // The encoding is settled name by name, not for the whole file: on the first part line the
    // name is Latin-1 and the mesh UTF-8. The single byte E9 before a space or a dot is not valid
    // UTF-8, while C3 A9 is.
    auto s = readProject(writeText(dir, "p.kvr", text));
    // Both encodings stand for this one character, U+00E9, so all the names are expected to decode
    // to the same letter.
    const QString e = QString(QChar(0xe9));
    EXPECT_EQ(s->project.partNames[0], "Pl" + e);
    EXPECT_EQ(s->project.partFiles[0], dir + "/m" + e + ".stl");
    EXPECT_EQ(s->project.netStructureFiles.value(0), dir + "/caf" + e + ".str");
    // The companion named in UTF-8 is found on disk.
    writeText(dir, "m" + e + ".dat", "x");
    // Existence is all that is checked, so the content written does not matter. A name decoded as
    // Latin-1 would have two characters in place of one and would not be found.
    EXPECT_TRUE(QFile::exists(s->project.fasteningMapFile));

    const QString saved = dir + "/saved.kvr";
    ASSERT_TRUE(writeProject(*s, saved, companionNames(saved, false)));
    QFile f(saved);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The raw bytes are searched, because after decoding both spellings give the same string and a
    // changed encoding would go unnoticed.
    const QByteArray out = f.readAll();
    // Each name must come back in the encoding it was read in, even with both on one line. The
    // fastening map is not looked for, as the save gave it a new name. In such literals the
    // character after a hex escape must not be a hex digit, or it would be taken as part of the
    // escape.
    EXPECT_TRUE(out.contains("\r\nPl\xe9 m\xc3\xa9.stl\r\n")) << out.constData();
    EXPECT_TRUE(out.contains("CalcNetStructure = caf\xe9.str\r\n")) << out.constData();
    auto back = readProject(saved);
    // The structure and mesh paths survive the second read as well, which a name written in the
    // wrong encoding could fail even if its bytes looked plausible.
    EXPECT_EQ(back->project.partFiles[0], s->project.partFiles[0]);
    EXPECT_EQ(back->project.netStructureFiles, s->project.netStructureFiles);
}

TEST(ProjectFile, OversizedFilesAndLinesAreRefusedByName)
{
    const QString dir = kytest::freshDir("project-oversized");
    const QByteArray head = "NumParts = 2\r\nA a.stl\r\n";
    // One byte over 1 MiB: 1048576 + 1 characters without a separator, followed by the line end.
    const QString longLine = writeText(dir, "longline.kvr", head + QByteArray((1 << 20) + 1, 'x') + "\r\n");
    // A sparse file: its size counts, its bytes are never read.
    const QString big = dir + "/big.kvr";
    {
        // The block closes the file before it is read below.
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(head);
        // 257 MiB, that is 269484032 bytes. Resizing extends the file without writing its content,
        // so the test stays quick where the file system supports sparse files.
        ASSERT_TRUE(f.resize(qint64(257) << 20));
    }
    // Each path is paired with the text that must follow it: the long line is reported with its
    // number, the big file as a whole, without one.
    for (const auto& c : {std::make_pair(longLine, QString(", line 3:")), std::make_pair(big, QString(":"))}) {
        SCOPED_TRACE(c.first.toStdString());
        setErrorDetail(QString());
        headlessServices().clearRecords();
        // The scene returned is not needed; the call itself checks that the code is 4, the same as
        // for a format error.
        readProject(c.first, 4);
        EXPECT_TRUE(errorDetail.startsWith(shownPath(c.first) + c.second)) << errorDetail.toStdString();
        // The fragment fits both "too long" and "too large", so one check serves the line and the
        // file.
        EXPECT_TRUE(errorDetail.contains(QLatin1String("too l"))) << errorDetail.toStdString();
        EXPECT_TRUE(headlessServices().errorCodes().isEmpty());
    }
}
