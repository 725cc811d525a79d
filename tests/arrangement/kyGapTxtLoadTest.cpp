// The initial gaps of every net loaded from a folder of "initgap<k>" text
// files: the gaps of each net taken from its file, the files copied beside
// the project and named by it; a folder that lacks a file or holds a bad one
// changes nothing, in the model or beside the project.

#include "kyArrangeTestSupport.h"

#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "common/kySessionLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QStringList projectFolderFiles(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files, QDir::Name);
}

} // namespace

TEST(GapTxtLoad, EveryNetFromItsFileAndBadFoldersChangeNothing)
{
    QString dir;
    auto scene = kyarrtest::generateAndOpen(
        QStringLiteral("gaptxt"), {QStringLiteral("--grid=9x7"), QStringLiteral("--nets=2")}, dir);
    ASSERT_TRUE(scene);
    sessionLog.setFolder(dir + QStringLiteral("/log"));
    kyCalcNetSet* nets = scene->getCalcNetSet();
    ASSERT_EQ(nets->netCount(), 1);

    // New gaps for every sub-area (each net's sub-areas are its own), written
    // per net in the net gap file layout.
    kyGapVector original;
    scene->getSubAreaGaps(original);
    const QByteArray net0Before = nets->netByIndex(0)->gapFileContent(true);
    kyGapVector changed = original;
    for (int i = 0; i < changed.size(); ++i)
        for (int j = 0; j < changed[i].size(); ++j)
            changed[i][j] = 0.125f * float((i * 7 + j * 3) % 11);
    ASSERT_TRUE(scene->setSubAreaGaps(changed));
    const QByteArray net0 = nets->netByIndex(0)->gapFileContent(true);
    const QByteArray net1 = nets->netByIndex(1)->gapFileContent(true);
    ASSERT_TRUE(scene->setSubAreaGaps(original));

    // Bad folders: nothing of the model and nothing beside the project changes.
    struct Bad {
        const char* name;
        QByteArray file0, file1;
        QString name1;
        int expected;
    };
    const Bad bad[] = {
        {"one file for two nets", net0, QByteArray(), QString(), 5},
        {"no file of net 1", net0, net1, QStringLiteral("initgapX.txt"), 6},
        {"short row in net 1", net0, net1 + "5 6\n", QStringLiteral("initgap1.txt"), 3},
        {"unknown node in net 1", net0, net1 + "999991 999992 0.5\n", QStringLiteral("initgap1.txt"), 7},
    };
    const QStringList filesBefore = projectFolderFiles(dir);
    const QStringList namesBefore = scene->project.initialGapFiles;
    const QStringList stateBefore = kyarrtest::sceneState(*scene);
    int k = 0;
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        const QString folder = dir + QStringLiteral("/bad%1").arg(k++);
        QDir().mkpath(folder);
        ASSERT_TRUE(writeFile(folder + QStringLiteral("/initgap0.txt"), b.file0));
        if (!b.name1.isEmpty()) {
            ASSERT_TRUE(writeFile(folder + QLatin1Char('/') + b.name1, b.file1));
        }
        scene->calcOutdated = false;
        EXPECT_EQ(scene->loadGapFromTxt(folder), b.expected);
        EXPECT_EQ(kyarrtest::sceneState(*scene), stateBefore);
        EXPECT_EQ(scene->project.initialGapFiles, namesBefore);
        EXPECT_EQ(projectFolderFiles(dir), filesBefore);
        EXPECT_FALSE(scene->calcOutdated);
    }

    // A good folder: the gaps of both nets, the copies, the outdated flag.
    const QString good = dir + QStringLiteral("/good");
    QDir().mkpath(good);
    ASSERT_TRUE(writeFile(good + QStringLiteral("/b_initgap1.txt"), net1));
    ASSERT_TRUE(writeFile(good + QStringLiteral("/a_initgap0.txt"), net0));
    ASSERT_TRUE(writeFile(good + QStringLiteral("/notes.txt"), "not a gap file"));
    ASSERT_EQ(scene->loadGapFromTxt(good), 0);
    // Each net holds what its file says: written again, it gives the same
    // bytes; the default net's sub-areas hold the new gaps.
    EXPECT_EQ(nets->netByIndex(0)->gapFileContent(true), net0);
    EXPECT_EQ(nets->netByIndex(1)->gapFileContent(true), net1);
    EXPECT_NE(net0, net0Before);
    kyGapVector loaded;
    scene->getSubAreaGaps(loaded);
    for (int a : nets->netByIndex(0)->subAreas)
        EXPECT_EQ(loaded.at(a), changed.at(a)) << "sub-area " << a;
    EXPECT_TRUE(scene->calcOutdated);
    ASSERT_GE(scene->project.initialGapFiles.size(), 2);
    EXPECT_EQ(QFileInfo(scene->project.initialGapFiles.at(0)).fileName(), QStringLiteral("a_initgap0.txt"));
    EXPECT_EQ(QFileInfo(scene->project.initialGapFiles.at(1)).fileName(), QStringLiteral("b_initgap1.txt"));
    for (const QString& copy : scene->project.initialGapFiles.mid(0, 2)) {
        EXPECT_EQ(QFileInfo(copy).absolutePath(), QFileInfo(dir).absoluteFilePath());
        EXPECT_TRUE(QFileInfo::exists(copy)) << copy.toStdString();
    }
}

// The net of a gap text file's name: the whole number after "initgap" or
// "initgap_net", as the project's files and the saved gap text files are
// named; "initgap1" never stands for net 12.
TEST(GapTxtLoad, NetOfAFileName)
{
    const struct {
        const char* name;
        int net;
    } cases[] = {
        {"proj_initgap0.dat", 0},       {"proj_initgap12.dat", 12},   {"gap_initgap_net2.txt", 2},
        {"initgap_net10.txt", 10},      {"initgapX.txt", -1},         {"notes_initgap.txt", -1},
        {"initgap_netA_initgap3.txt", 3}, {"txtgap4_initgap_net1.dat", 1}, {"gap.txt", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kyNetScene::gapTextFileNet(QString::fromLatin1(c.name)), c.net) << c.name;
}
