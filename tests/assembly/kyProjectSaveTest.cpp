// Saves of generated projects: in place, under a new name in the same folder,
// in another folder, in a folder holding other files of the same names, under
// a name without extension, and saves that fail part-way. After a save that
// reports success the project reopens equal to the saved scene and names
// exactly the input files of the source; after one that fails every file on
// disk is as before, byte for byte. Then the projects edited into the cases a
// save used to lose: no stages key, companions in subfolders, no installed-
// fixtures key, companions the open could not read whole, stages files
// without a current stage, values that need more than six digits.

#ifdef KYLN_HAVE_PROJGEN

#include "kyFileSizeLimit.h"
#include "kyGenTestSupport.h"
#include "kySceneEquality.h"
#include "kyTestEnv.h"

#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "calculation/kyPartRecord.h"
#include "assembly/kyStage.h"
#include "assembly/kyThroughConnectionTerm.h"
#include "common/kyErrorTexts.h"
#include "common/kyPromptService.h"
#include "common/kySafeFileWriter.h"
#include "common/kyPendingWrites.h"
#include "common/kySaveTransaction.h"
#include "gaps/kyStencil.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <map>
#include <memory>

#include <unistd.h>

namespace {

QByteArray readAll(const QString& path)
{
    return kytest::readBytes(path);
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    ASSERT_TRUE(kytest::writeBytes(path, bytes)) << path.toStdString();
}

std::map<QString, QByteArray> folderBytes(const QString& dir)
{
    std::map<QString, QByteArray> out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out[QDir(dir).relativeFilePath(path)] = readAll(path);
    }
    return out;
}

void copyFolder(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + source.mid(from.size());
        QDir().mkpath(QFileInfo(target).path());
        ASSERT_TRUE(QFile::copy(source, target)) << source.toStdString();
    }
}

// The project opened as the main window opens it (with its library).
std::unique_ptr<kyNetScene> open(const QString& path, int* code)
{
    auto scene = std::make_unique<kyNetScene>(nullptr);
    setErrorDetail(QString());
    *code = scene->openProject(path);
    if (*code == 0 && !scene->loadFixtureModelsAndLibrary(path))
        *code = 20;
    return scene;
}

// The input files a project names, in a fixed order.
QStringList inputFiles(const kyNetScene& s)
{
    const kyProjectDescription& d = s.project;
    QStringList files;
    for (int i = 0; i < d.partCount; ++i) {
        files << d.partFiles[i];
        if (i < s.partRecords.size() && s.partRecords.at(i)->lineGeometry)
            files << kyNetScene::lineGeometryFileOf(d.partFiles[i]);
    }
    files << d.netStructureFiles << d.rigidityMatrixFiles << d.rigidityMatrix3dFiles << d.relativeMatrixFiles
          << d.netFlexFiles << d.monitorMatrixFiles << d.gravityMatrixFiles;
    if (!QFileInfo(d.coordinateGridFile).fileName().isEmpty())
        files << d.coordinateGridFile;
    return files;
}

// No temporary file or journal of a save anywhere below the folder.
void expectNoSaveLeftovers(const QString& dir)
{
    for (const auto& e : folderBytes(dir))
        EXPECT_FALSE(e.first.contains(".kysave-")) << e.first.toStdString();
}

} // namespace

namespace {

void runSaveTable(const QVector<QStringList>& variants)
{
    enum Kind {
        InPlace,
        SameFolder,
        OtherFolder,
        ClashingFolder,
        NoExtension,
        LimitInPlace,
        LimitSaveAs,
        FolderInTheWay,
        ReadOnlyInPlace
    };
    const struct {
        Kind kind;
        const char* what;
    } cases[] = {{InPlace, "save in place"},
                 {SameFolder, "save as, same folder"},
                 {OtherFolder, "save as, other folder"},
                 {ClashingFolder, "save as into a folder holding other files of the same names"},
                 {NoExtension, "save as \"proj_new\" (no extension)"},
                 {LimitInPlace, "save in place on a full disk"},
                 {LimitSaveAs, "save as on a full disk"},
                 {FolderInTheWay, "save as with a folder in place of the stages file"},
                 {ReadOnlyInPlace, "save in place with a read-only stages file"}};
    int variantNumber = 0;
    for (const QStringList& args : variants) {
        SCOPED_TRACE(args.join(' ').toStdString());
        QString source;
        ASSERT_TRUE(kytest::generateProject(QString("savetable%1").arg(variantNumber), args, source));
        QString other;
        ASSERT_TRUE(kytest::generateProject(QString("savetable-other%1").arg(variantNumber),
                                            QStringList(args) << "--seed=7", other));
        ++variantNumber;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            const QString work = kytest::freshDir("save-work");
            copyFolder(source, work);
            const QString target = kytest::freshDir("save-target");
            if (c.kind == ClashingFolder) {
                // Another project's files under the same names, each with
                // other bytes.
                copyFolder(other, target);
                for (const auto& e : folderBytes(target))
                    writeAll(target + "/" + e.first, e.second + "#");
            }
            if (c.kind == FolderInTheWay) {
                ASSERT_TRUE(QDir().mkpath(target + "/copy_stages.bin"));
            }
            if (c.kind == ReadOnlyInPlace) {
                // (The superuser writes read-only files: nothing to see.)
                if (geteuid() == 0)
                    continue;
                ASSERT_TRUE(QFile::setPermissions(work + "/proj_stages.bin", QFile::ReadOwner | QFile::ReadGroup));
            }
            int code = -1;
            auto scene = open(work + "/proj.kvr", &code);
            ASSERT_EQ(code, 0) << errorDetail.toStdString();
            const QStringList sourceInputs = inputFiles(*scene);
            const auto workBefore = folderBytes(work);
            const auto targetBefore = folderBytes(target);

            QString path;
            int mode = 1;
            switch (c.kind) {
            case InPlace:
            case LimitInPlace:
            case ReadOnlyInPlace:
                path = work + "/proj.kvr";
                mode = 0;
                break;
            case SameFolder:
                path = work + "/copy.kvr";
                break;
            case NoExtension:
                path = work + "/proj_new";
                break;
            default:
                path = target + "/copy.kvr";
            }
            const bool failing =
                c.kind == LimitInPlace || c.kind == LimitSaveAs || c.kind == FolderInTheWay || c.kind == ReadOnlyInPlace;
            const bool inPlace = c.kind == LimitInPlace || c.kind == ReadOnlyInPlace;
            setErrorDetail(QString());
            int saved = -1;
            if (c.kind == LimitInPlace || c.kind == LimitSaveAs) {
                // The library is written again: it cannot fit.
                kyFileSizeLimit limit(rlim_t(workBefore.at("fixlib.dat").size() - 1));
                if (!limit.active())
                    GTEST_SKIP() << "cannot lower the file size limit here";
                saved = scene->saveProject(path, mode);
            } else {
                saved = scene->saveProject(path, mode);
            }
            expectNoSaveLeftovers(work);
            expectNoSaveLeftovers(target);
            if (failing) {
                EXPECT_NE(saved, 0);
                // The message names a file of the save, and nothing changed.
                EXPECT_TRUE(errorDetail.contains(inPlace ? work : target)) << errorDetail.toStdString();
                if (c.kind == FolderInTheWay) {
                    EXPECT_TRUE(errorDetail.contains("copy_stages.bin")) << errorDetail.toStdString();
                }
                if (c.kind == ReadOnlyInPlace) {
                    EXPECT_TRUE(errorDetail.contains("proj_stages.bin")) << errorDetail.toStdString();
                }
                EXPECT_TRUE(folderBytes(work) == workBefore);
                EXPECT_TRUE(folderBytes(target) == targetBefore);
                EXPECT_EQ(scene->projectPath(), work + "/proj.kvr");
                continue;
            }
            ASSERT_EQ(saved, 0) << errorDetail.toStdString();
            EXPECT_EQ(scene->projectPath(), path);
            // A save as leaves the project it came from as it was.
            if (c.kind != InPlace) {
                for (const auto& e : workBefore) {
                    EXPECT_TRUE(readAll(work + "/" + e.first) == e.second) << e.first.toStdString();
                }
            }
            // Nor does it write over the other project's files (the folder's
            // library is the saved project's now).
            for (const auto& e : targetBefore) {
                if (e.first != "fixlib.dat") {
                    EXPECT_TRUE(readAll(target + "/" + e.first) == e.second) << e.first.toStdString();
                }
            }

            int again = -1;
            auto reopened = open(path, &again);
            ASSERT_EQ(again, 0) << errorDetail.toStdString();
            EXPECT_TRUE(kytest::scenesEqual(*scene, *reopened));
            // The saved project's inputs hold the source's bytes.
            const QStringList savedInputs = inputFiles(*reopened);
            ASSERT_EQ(savedInputs.size(), sourceInputs.size());
            for (int i = 0; i < savedInputs.size(); ++i) {
                EXPECT_TRUE(readAll(savedInputs.at(i)) == workBefore.at(QDir(work).relativeFilePath(sourceInputs.at(i))))
                    << savedInputs.at(i).toStdString();
            }
            if (c.kind == NoExtension) {
                EXPECT_TRUE(QFileInfo::exists(work + "/proj_new_fixinst.dat"));
            }
        }
    }
}

} // namespace

TEST(ProjectSave, TableOfSaves)
{
    runSaveTable({{"--tiny"}});
}

TEST(ProjectSaveSlow, TableOfSavesOnEveryVariant)
{
    runSaveTable({{},
                  {"--tiny"},
                  {"--plates=3"},
                  {"--nets=3"},
                  {"--3d", "--nets=2"},
                  {"--plates=3", "--fixed=2"},
                  {"--text-matrices"},
                  {"--text-mesh"},
                  {"--free"}});
}

// Projects edited into the cases a save used to lose.
class ProjectSaveEdited : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kytest::generateProject("edited", {"--tiny"}, dir));
        project = dir + "/proj.kvr";
    }
    void editProject(const QByteArray& from, const QByteArray& to)
    {
        QByteArray text = readAll(project);
        ASSERT_TRUE(text.contains(from)) << from.toStdString();
        text.replace(from, to);
        writeAll(project, text);
    }
    void moveInto(const QString& name, const QString& folder)
    {
        ASSERT_TRUE(QDir(dir).mkpath(folder));
        ASSERT_TRUE(QFile::rename(dir + "/" + name, dir + "/" + folder + "/" + name));
        editProject(" " + name.toUtf8(), " " + (folder + "/" + name).toUtf8());
    }
    // Saves the open scene with the mode and reopens the path: equal. The
    // stages file does not keep the terms' index that the installed-fixtures
    // file gives, so a stage filled from that file compares without it.
    std::unique_ptr<kyNetScene> saveAndReopen(kyNetScene& scene, const QString& path, int mode)
    {
        EXPECT_EQ(scene.saveProject(path, mode), 0) << errorDetail.toStdString();
        int code = -1;
        auto reopened = open(path, &code);
        EXPECT_EQ(code, 0) << errorDetail.toStdString();
        for (const kyNetScene* s : {&scene, reopened.get()})
            for (kyStage* stage : s->stages)
                for (kyThroughConnectionTerm* t : stage->terms())
                    t->index = -1;
        EXPECT_TRUE(kytest::scenesEqual(scene, *reopened));
        return reopened;
    }

    QString dir;
    QString project;
};

// Without an "OperationStages" key the save makes the stages file and names
// it; every stage is kept.
TEST_F(ProjectSaveEdited, NoStagesKey)
{
    editProject("OperationStages = proj_stages.bin\r\n", "");
    QFile::remove(dir + "/proj_stages.bin");
    int code = -1;
    auto scene = open(project, &code);
    ASSERT_EQ(code, 0);
    scene->createStage("Second");
    auto reopened = saveAndReopen(*scene, project, 0);
    EXPECT_TRUE(readAll(project).contains("OperationStages = proj_stages.bin\r\n"));
    ASSERT_EQ(reopened->stages.size(), 2);
    EXPECT_EQ(reopened->stages.at(1)->name, "Second");
}

// Without a "FastenerHoleLinks" key a save in place makes the links file
// beside the project and names it.
TEST_F(ProjectSaveEdited, NoLinksKey)
{
    editProject("FastenerHoleLinks = proj_fasthole.dat\r\n", "");
    QFile::remove(dir + "/proj_fasthole.dat");
    int code = -1;
    auto scene = open(project, &code);
    ASSERT_EQ(code, 0);
    ASSERT_TRUE(scene->project.fastenerHoleLinksFile.isEmpty());
    saveAndReopen(*scene, project, 0);
    EXPECT_EQ(scene->project.fastenerHoleLinksFile, dir + "/proj_fastHole.dat");
    EXPECT_TRUE(readAll(project).contains("FastenerHoleLinks = proj_fastHole.dat\r\n"));
    EXPECT_EQ(readAll(dir + "/proj_fastHole.dat"), scene->diameterGroupsBytes());
}

// Companions in subfolders are named as they were read.
TEST_F(ProjectSaveEdited, CompanionsInSubfolders)
{
    moveInto("net0.str", "nets");
    moveInto("plate0.stl", "mesh");
    moveInto("proj_fixinst.dat", "data");
    moveInto("proj_fasthole.dat", "data");
    int code = -1;
    auto scene = open(project, &code);
    ASSERT_EQ(code, 0) << errorDetail.toStdString();
    saveAndReopen(*scene, project, 0);
    const QByteArray text = readAll(project);
    for (const char* name : {"= nets/net0.str", "mesh/plate0.stl", "= data/proj_fixinst.dat", "= data/proj_fasthole.dat"})
        EXPECT_TRUE(text.contains(name)) << name << "\n" << text.toStdString();
    // A save as in the same folder keeps using them where they are.
    saveAndReopen(*scene, dir + "/copy.kvr", 1);
    EXPECT_TRUE(readAll(dir + "/copy.kvr").contains("= nets/net0.str"));
    EXPECT_FALSE(QFileInfo::exists(dir + "/net0.str"));
}

// Without a "FixtureInstalled" key no empty key is written (it would take
// the next key as its value): the save makes the file and names it.
TEST_F(ProjectSaveEdited, NoInstalledFixturesKey)
{
    editProject("FixtureInstalled = proj_fixinst.dat\r\n", "");
    int code = -1;
    auto scene = open(project, &code);
    ASSERT_EQ(code, 0);
    auto reopened = saveAndReopen(*scene, project, 0);
    const QByteArray text = readAll(project);
    EXPECT_FALSE(text.contains("= \r\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("FixtureInstalled = proj_fixinst.dat\r\n"));
    bool named = false;
    for (const kyDiameterGroup& g : reopened->diameterGroups)
        named = named || !g.defaultFastenerName.isEmpty();
    EXPECT_TRUE(named);
}

// A companion that the open could not read whole is named by the open and
// kept by a save in place; a save as writes the project's content anew.
TEST_F(ProjectSaveEdited, CompanionsNotReadWholeAreKept)
{
    const struct {
        const char* what;
        const char* file;
        std::function<QByteArray(const QByteArray&)> spoil;
    } cases[] = {
        {"links announcing more links than they hold", "proj_fasthole.dat",
         [](const QByteArray& b) {
             QByteArray t = b;
             const int eq = t.indexOf('=');
             const int end = t.indexOf('\r', eq);
             t.replace(eq + 1, end - eq - 1, "9");
             return t;
         }},
        // (made below from the file's own stencils)
        {"stencils with one bad master number", "proj_initGapStencil.bin", nullptr},
        {"truncated stages file", "proj_stages.bin", [](const QByteArray& b) { return b.left(b.size() - 7); }},
        {"library with one bad block", "fixlib.dat",
         [](const QByteArray& b) {
             QByteArray t = b;
             t.replace(t.indexOf("diameter"), 8, "diamXter");
             return t;
         }},
        // Read as its count says, and the block after the count named.
        {"library whose count is one short of its blocks", "fixlib.dat",
         [](const QByteArray& b) {
             QByteArray t = b;
             const int count = t.mid(12, t.indexOf('\r') - 12).toInt();
             return t.replace(0, t.indexOf('\r'), "numFixtures=" + QByteArray::number(count - 1));
         }},
    };
    const QString pristine = kytest::freshDir("edited-pristine");
    copyFolder(dir, pristine);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString work = kytest::freshDir("edited-work");
        copyFolder(pristine, work);
        const QString file = work + "/" + c.file;
        QByteArray bad;
        if (!c.spoil) {
            QVector<kyStencil*> stencils;
            ASSERT_EQ(kyStencil::loadFile(file, stencils), 0);
            ASSERT_FALSE(stencils.isEmpty());
            stencils.first()->masterIndices[0] = 100000;
            bad = kyStencil::fileContent(stencils);
            qDeleteAll(stencils);
        } else {
            bad = c.spoil(readAll(file));
        }
        writeAll(file, bad);
        unattendedPrompts().clearTranscript();
        int code = -1;
        auto scene = open(work + "/proj.kvr", &code);
        ASSERT_EQ(code, 0) << errorDetail.toStdString();
        EXPECT_TRUE(scene->companionsNotReadWhole.contains(file));
        const QStringList said = unattendedPrompts().transcript();
        EXPECT_TRUE(said.join('\n').contains(file)) << said.join('\n').toStdString();

        saveAndReopen(*scene, work + "/proj.kvr", 0);
        EXPECT_EQ(readAll(file), bad);
        // Under a new name the current content is written.
        const QString elsewhere = kytest::freshDir("edited-elsewhere");
        saveAndReopen(*scene, elsewhere + "/proj.kvr", 1);
        EXPECT_TRUE(scene->companionsNotReadWhole.isEmpty());
        EXPECT_NE(readAll(elsewhere + "/" + c.file), bad);
        EXPECT_EQ(readAll(file), bad);
    }
}

// A stages file with no stage, or with none flagged current, leaves the
// "Initial stage" current, holding the installed fixtures.
TEST_F(ProjectSaveEdited, StagesWithoutACurrentStage)
{
    int code = -1;
    auto reference = open(project, &code);
    ASSERT_EQ(code, 0);
    const int installed = reference->currentStagePtr()->termCount();
    ASSERT_GT(installed, 0);
    const int storedStages = reference->stages.size();
    for (kyStage* s : reference->stages)
        s->current = false;
    const QByteArray noneCurrent = reference->stagesFileBytes();
    const QByteArray noStages("\0\0\0\0", 4);
    for (const QByteArray& bytes : {noStages, noneCurrent}) {
        SCOPED_TRACE(bytes.size());
        writeAll(dir + "/proj_stages.bin", bytes);
        auto scene = open(project, &code);
        ASSERT_EQ(code, 0);
        ASSERT_NE(scene->currentStagePtr(), nullptr);
        EXPECT_EQ(scene->currentStagePtr()->name, "Initial stage");
        EXPECT_EQ(scene->currentStagePtr()->termCount(), installed);
        EXPECT_EQ(scene->stages.size(), bytes == noStages ? 1 : storedStages + 1);
        EXPECT_TRUE(scene->companionsNotReadWhole.isEmpty());
    }
}

// Hole diameters and positions are written with the digits they need.
TEST_F(ProjectSaveEdited, ValuesKeepEveryDigit)
{
    int code = -1;
    auto scene = open(project, &code);
    ASSERT_EQ(code, 0);
    ASSERT_FALSE(scene->holes.isEmpty());
    // Small changes that keep every hole on its net and the groups' order.
    for (kyHoleTerm* hole : scene->holes) {
        hole->size += 0.000123f;
        for (kyV3d& p : hole->startPositions)
            p.x += 0.0000123f;
        hole->endPositions = hole->startPositions;
        hole->pivotPosition = hole->startPositions.first();
    }
    for (kyDiameterGroup& g : scene->diameterGroups)
        g.diameter += 0.000123f;
    auto reopened = saveAndReopen(*scene, project, 0);
    ASSERT_EQ(reopened->holes.size(), scene->holes.size());
    for (int i = 0; i < scene->holes.size(); ++i) {
        EXPECT_EQ(reopened->holes.at(i)->size, scene->holes.at(i)->size);
        EXPECT_EQ(reopened->holes.at(i)->startPositions.first().x, scene->holes.at(i)->startPositions.first().x);
    }
}

// What a killed save of the project left (its record, its journal, not
// committed, and the temporaries it lists) goes with the next open; a file
// of a similar name that the journal does not list stays.
TEST_F(ProjectSaveEdited, OpenRemovesWhatAKilledSaveLeft)
{
    const QString token = "0123456789ab";
    const QString map = dir + "/proj_fastmap.dat";
    const QByteArray mapBytes = readAll(map);
    const QByteArray projectBytes = readAll(project);
    writeAll(kySafeFileWriter::temporaryName(map, token), "half a hole map");
    writeAll(kySafeFileWriter::temporaryName(project, token), "half a project");
    writeAll(map + ".kysave-ffffffffffff", "not listed");
    writeAll(kySaveTransaction::journalName(project, token),
             "kyln save journal 1\ntarget proj_fastmap.dat\ntarget proj.kvr\nend 2\n");
    // The record the killed save made before its journal.
    {
        kyPendingWrites::Record r;
        ASSERT_TRUE(r.begin(dir, "save", {{kyPendingWrites::Kind::Journal, kySaveTransaction::journalName(project, token)}},
                            false, token));
        r.abandon();
    }
    int code = -1;
    auto scene = open(project, &code);
    ASSERT_EQ(code, 0) << errorDetail.toStdString();
    EXPECT_FALSE(QFileInfo::exists(kySafeFileWriter::temporaryName(map, token)));
    EXPECT_FALSE(QFileInfo::exists(kySafeFileWriter::temporaryName(project, token)));
    EXPECT_FALSE(QFileInfo::exists(kySaveTransaction::journalName(project, token)));
    EXPECT_EQ(readAll(map + ".kysave-ffffffffffff"), QByteArray("not listed"));
    EXPECT_EQ(readAll(map), mapBytes);
    EXPECT_EQ(readAll(project), projectBytes);
}

#endif // KYLN_HAVE_PROJGEN
