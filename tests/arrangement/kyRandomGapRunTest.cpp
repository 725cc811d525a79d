// The random gap run on a generated lap joint: the cloud's files against an
// independent recomputation of every member, the model left as it was, a
// member that cannot be written, Stop, an empty slot, hostile part names,
// and the plane and shear of the slot's points.

#include "kyArrangeTestSupport.h"

#include "arrangement/kyGapBatchRun.h"
#include "arrangement/kyGapCloudVerifier.h"
#include "arrangement/kyRandomGapRun.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "common/kySessionLog.h"
#include "gaps/kyCloudPairRecord.h"
#include "gaps/kyGapCloudNames.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <cmath>

#include <gtest/gtest.h>

using namespace kyarrtest;

namespace {

const QStringList kLap{QStringLiteral("--grid=9x5"), QStringLiteral("--seed=4")};

kyRandomGapRun::Settings cloudSettings(int tests)
{
    kyRandomGapRun::Settings st;
    st.upperPart = 1;
    st.lowerPart = 0;
    st.field.alpha = 0.02f;
    st.field.beta = 0.01f;
    st.field.amplitude = 0.4f;
    st.isotropic = false;
    st.tests = tests;
    st.cloud = true;
    return st;
}

// The slot's sub-areas and records worked out here from the scene's lists.
struct Expected {
    QVector<int> subAreas, records;
    QVector<kyV3d> points;
};

Expected expectedSlot(const kyNetScene& scene, int u, int l)
{
    Expected e;
    const kyCalcNet* net = scene.getCalcNetSet()->currentNet();
    for (int k = 0; k < net->subAreaCount(); ++k) {
        const kySubArea& s = scene.subAreas.at(net->subAreaIndex(k));
        const int r = s.layerIndexBetween(u, l);
        const int layer = s.parts.indexOf(std::min(u, l));
        if (r < 0 || layer < 0 || s.nodes.at(layer) < 0)
            continue;
        e.subAreas.append(net->subAreaIndex(k));
        e.records.append(r);
        e.points.append(scene.complexNodes.at(s.nodes.at(layer)).position);
    }
    return e;
}

} // namespace

TEST(RandomGapRun, CloudFilesMatchRecomputedMembersAndModelIsRestored)
{
    QString dir;
    auto scene = generateAndOpen(QStringLiteral("randgap"), kLap, dir);
    ASSERT_TRUE(scene);
    sessionLog.setFolder(dir);
    // One sub-area keeps its record but loses its node on the lower part:
    // it is not a slot point and its gap is never touched.
    const kyNetScene& cs = *scene;
    const Expected all = expectedSlot(cs, 1, 0);
    ASSERT_GE(all.subAreas.size(), 10);
    const int cut = all.subAreas.at(3);
    {
        kySubArea s = scene->getSubArea(cut);
        s.nodes[s.parts.indexOf(0)] = -1;
        scene->setSubArea(cut, s);
    }
    const Expected slot = expectedSlot(cs, 1, 0);
    ASSERT_EQ(slot.subAreas.size(), all.subAreas.size() - 1);

    kyGapVector before;
    scene->getSubAreaGaps(before);
    for (bool modulate : {false, true}) {
        SCOPED_TRACE(modulate);
        kyRandomGapRun::Settings st = cloudSettings(3);
        st.modulate = modulate;
        QTemporaryDir data;
        QVector<int> progress;
        const auto out = kyRandomGapRun::generateGapCloud(*scene, st, data.path(), 777u, [&](int done, int total) {
            EXPECT_EQ(total, 3);
            progress.append(done);
            return true;
        });
        EXPECT_TRUE(out.ok());
        EXPECT_EQ(out.written, 3);
        EXPECT_EQ(progress, (QVector<int>{1, 2, 3}));
        EXPECT_EQ(out.folder, data.path() + "/gaps_TEST/" + QFileInfo(out.folder).fileName());
        EXPECT_TRUE(QFileInfo(out.folder).fileName().startsWith("randGap_"));

        const QStringList files = QDir(out.folder).entryList(QDir::Files, QDir::Name);
        const int net = scene->getCalcNetSet()->currentNet()->index();
        QStringList expectedFiles;
        for (int i = 0; i < 3; ++i)
            expectedFiles << QStringLiteral("testGap_%1.bin").arg(i)
                          << QStringLiteral("txtgap%1_initgap_net%2.dat").arg(i).arg(net);
        expectedFiles << kyCloudPairRecord::fileName(); // the folder's pair
        expectedFiles.sort();
        EXPECT_EQ(files, expectedFiles);

        for (int i = 0; i < 3; ++i) {
            const kyGapVector g = scene->readGapBin(out.folder + QStringLiteral("/testGap_%1.bin").arg(i));
            ASSERT_EQ(g.size(), before.size());
            QVector<float> field;
            kyRandomGapField::generateMember(slot.points, st.field, 777u, i, field);
            kyGapVector expected = before;
            for (int k = 0; k < slot.subAreas.size(); ++k) {
                float& v = expected[slot.subAreas[k]][slot.records[k]];
                v = modulate ? v + field[k] : field[k];
            }
            EXPECT_EQ(g, expected) << "member " << i;
            // The text file: the net's file of the member's initial gap.
            scene->setSubAreaGaps(expected);
            const kyCalcNet* current = scene->getCalcNetSet()->currentNet();
            QFile text(out.folder + QStringLiteral("/txtgap%1_initgap_net%2.dat").arg(i).arg(net));
            ASSERT_TRUE(text.open(QIODevice::ReadOnly));
            EXPECT_EQ(text.readAll(), current->gapFileContent(true)) << "member " << i;
            scene->setSubAreaGaps(before);
        }
        kyGapVector after;
        scene->getSubAreaGaps(after);
        EXPECT_EQ(after, before);
    }
}

namespace {

// Every file of the folder (names and bytes).
QMap<QString, QByteArray> cloudBytes(const QString& folder)
{
    QMap<QString, QByteArray> out;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        QFile f(folder + "/" + name);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        out.insert(name, f.readAll());
    }
    return out;
}

} // namespace

// A cloud is one result: a file that cannot be written leaves the earlier
// cloud of the name whole (no file of the new one, nothing beside them), and
// so does a Stop; the model is as before either way.
TEST(RandomGapRun, CloudIsWrittenWholeOrNotAtAll)
{
    QString dir;
    auto scene = generateAndOpen(QStringLiteral("randgapfail"), kLap, dir);
    ASSERT_TRUE(scene);
    sessionLog.setFolder(dir);
    kyGapVector before;
    scene->getSubAreaGaps(before);
    QTemporaryDir data;
    const kyRandomGapRun::Settings st = cloudSettings(4);
    auto out = kyRandomGapRun::generateGapCloud(*scene, st, data.path(), 5u);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out.written, 4);
    const QString folder = out.folder;
    // A folder where member 2's text file should go.
    const int net = scene->getCalcNetSet()->currentNet()->index();
    const QString blocked = folder + QStringLiteral("/txtgap2_initgap_net%1.dat").arg(net);
    ASSERT_TRUE(QFile::remove(blocked));
    ASSERT_TRUE(QDir().mkpath(blocked));
    const auto earlier = cloudBytes(folder);
    ASSERT_EQ(earlier.size(), 8); // three members' two files, the folder's pair record and the blocked one

    out = kyRandomGapRun::generateGapCloud(*scene, st, data.path(), 6u);
    EXPECT_FALSE(out.ok());
    EXPECT_TRUE(out.started);
    EXPECT_EQ(out.members, 4);
    EXPECT_EQ(out.written, 0);
    EXPECT_EQ(out.failed, QStringList{blocked});
    EXPECT_EQ(cloudBytes(folder), earlier);
    EXPECT_TRUE(QDir(folder).entryList(QStringList{"*.kysave-*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
    EXPECT_TRUE(QDir(data.path() + "/gaps_TEST").entryList(QStringList{"*.journal"}, QDir::Files | QDir::Hidden).isEmpty());

    // Stop after the second member: the two made are written (as one save),
    // the earlier cloud's other members stay, the model is as before.
    ASSERT_TRUE(QDir(blocked).removeRecursively());
    out = kyRandomGapRun::generateGapCloud(*scene, st, data.path(), 7u, [](int done, int) { return done < 2; });
    EXPECT_TRUE(out.stopped);
    EXPECT_FALSE(out.ok());
    EXPECT_EQ(out.members, 2);
    EXPECT_EQ(out.written, 2);
    EXPECT_TRUE(out.failed.isEmpty());
    const auto stopped = cloudBytes(folder);
    for (const QString& name : stopped.keys()) {
        const bool remade = name.startsWith("testGap_0") || name.startsWith("testGap_1") || name.startsWith("txtgap0")
                            || name.startsWith("txtgap1");
        if (remade)
            EXPECT_NE(stopped.value(name), earlier.value(name)) << name.toStdString();
        else
            EXPECT_EQ(stopped.value(name), earlier.value(name)) << name.toStdString();
    }
    EXPECT_EQ(stopped.keys(), earlier.keys());
    kyGapVector after;
    scene->getSubAreaGaps(after);
    EXPECT_EQ(after, before);
}

TEST(RandomGapRun, OneTestReplacesTheSlotGapAndOutdatesTheCalculation)
{
    QString dir;
    auto scene = generateAndOpen(QStringLiteral("randgapone"), kLap, dir);
    ASSERT_TRUE(scene);
    sessionLog.setFolder(dir);
    const kyNetScene& cs = *scene;
    const Expected slot = expectedSlot(cs, 0, 1);
    kyGapVector before;
    scene->getSubAreaGaps(before);
    kyRandomGapRun::Settings st = cloudSettings(50); // the count is ignored outside cloud mode
    st.cloud = false;
    st.upperPart = 0;
    st.lowerPart = 1;
    scene->calcOutdated = false;
    QTemporaryDir data;
    const auto out = kyRandomGapRun::generateGapCloud(*scene, st, data.path(), 31u);
    EXPECT_TRUE(out.ok());
    EXPECT_EQ(out.members, 1);
    EXPECT_TRUE(scene->calcOutdated);
    EXPECT_FALSE(QDir(data.path() + "/gaps_TEST").exists());
    QVector<float> field;
    kyRandomGapField::generateMember(slot.points, st.field, 31u, 0, field);
    kyGapVector expected = before;
    for (int k = 0; k < slot.subAreas.size(); ++k)
        expected[slot.subAreas[k]][slot.records[k]] = field[k];
    kyGapVector after;
    scene->getSubAreaGaps(after);
    EXPECT_EQ(after, expected);
}

TEST(RandomGapRun, EmptySlotWritesNothingAndHostileNamesStayInTheBase)
{
    QString dir;
    auto scene = generateAndOpen(QStringLiteral("randgapnames"), kLap, dir);
    ASSERT_TRUE(scene);
    sessionLog.setFolder(dir);
    kyGapVector before;
    scene->getSubAreaGaps(before);

    // A part with itself has no slot: nothing is written, the model stays.
    QTemporaryDir data;
    kyRandomGapRun::Settings st = cloudSettings(2);
    st.lowerPart = 1;
    auto out = kyRandomGapRun::generateGapCloud(*scene, st, data.path(), 1u);
    EXPECT_FALSE(out.started);
    EXPECT_FALSE(out.ok());
    EXPECT_EQ(QDir(out.folder).entryList(QDir::Files).size(), 0);
    kyGapVector after;
    scene->getSubAreaGaps(after);
    EXPECT_EQ(after, before);

    // Part names that are paths: the cloud still lands in one folder right
    // below gaps_TEST, and nothing is written anywhere else.
    for (const QString& name : {QStringLiteral("../../../escape"), QStringLiteral("/"), QStringLiteral(".."),
                                QString(), QString(400, QChar(0x4e2d))}) {
        SCOPED_TRACE(name.toStdString());
        scene->project.partNames[0] = name;
        scene->project.partNames[1] = QStringLiteral("..");
        QTemporaryDir root;
        const QString dataPath = root.path() + "/data";
        out = kyRandomGapRun::generateGapCloud(*scene, cloudSettings(2), dataPath, 2u);
        EXPECT_TRUE(out.ok());
        EXPECT_EQ(QFileInfo(out.folder).canonicalPath(), QFileInfo(dataPath + "/gaps_TEST").canonicalFilePath());
        QStringList written;
        QDirIterator it(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            written << it.next();
        EXPECT_EQ(written.size(), 5); // two members' two files and the folder's pair record
        for (const QString& f : written)
            EXPECT_TRUE(f.startsWith(out.folder + "/")) << f.toStdString();
    }
}

// Each pair of parts has its own cloud folder, also where part names end in
// zeros: the clouds of (Plate10, Plate2) and (Plate1, Plate2) stay apart.
// A look-up of a cloud (the batch verification's) finds its folder, or a
// folder of an earlier version (without the pair record) under the name
// this version or the earlier ones gave it, unless another pair of the
// parts is given that name too, whose cloud it may be.
TEST(RandomGapRun, CloudFoldersOfPairsStayApartAndOldNamesAreFound)
{
    QString dir;
    auto scene = generateAndOpen(QStringLiteral("randgappairs"),
                                 {QStringLiteral("--grid=9x5"), QStringLiteral("--seed=4"), QStringLiteral("--plates=3")},
                                 dir);
    ASSERT_TRUE(scene);
    sessionLog.setFolder(dir);
    ASSERT_EQ(scene->project.partCount, 3);
    scene->project.partNames[0] = QStringLiteral("Plate10");
    scene->project.partNames[1] = QStringLiteral("Plate2");
    scene->project.partNames[2] = QStringLiteral("Plate1");
    kyRandomGapRun::Settings tenTwo = cloudSettings(2);
    tenTwo.upperPart = 0;
    tenTwo.lowerPart = 1;
    kyRandomGapRun::Settings oneTwo = tenTwo;
    oneTwo.upperPart = 2;

    QTemporaryDir data;
    const auto first = kyRandomGapRun::generateGapCloud(*scene, tenTwo, data.path(), 11u);
    ASSERT_TRUE(first.ok());
    const auto firstFiles = cloudBytes(first.folder);
    const auto second = kyRandomGapRun::generateGapCloud(*scene, oneTwo, data.path(), 12u);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(QFileInfo(first.folder).fileName(), "randGap_Plate10_Plate2_g=0.4_a=0.020_b=0.010_n = 2");
    EXPECT_EQ(QFileInfo(second.folder).fileName(), "randGap_Plate1_Plate2_g=0.4_a=0.020_b=0.010_n = 2");
    EXPECT_EQ(cloudBytes(first.folder), firstFiles) << "the second pair's cloud went into the first's folder";
    EXPECT_EQ(kyRandomGapRun::findCloudFolder(*scene, tenTwo, data.path()), first.folder);
    EXPECT_EQ(kyRandomGapRun::findCloudFolder(*scene, oneTwo, data.path()), second.folder);

    // Only the old name of (Plate10, Plate2) exists, without a record, as
    // an earlier version wrote it: it is also the name of (Plate1,
    // Plate2)'s cloud, so it is taken for neither pair.
    QTemporaryDir older;
    const QString shared = older.path() + "/gaps_TEST/randGap_Plate1_Plate2_g=0.4_a=0.020_b=0.010_n = 2";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(shared).path()));
    ASSERT_TRUE(QDir().rename(first.folder, shared));
    ASSERT_TRUE(QFile::remove(shared + "/" + kyCloudPairRecord::fileName()));
    EXPECT_EQ(kyRandomGapRun::findCloudFolder(*scene, tenTwo, older.path()), QString());
    EXPECT_EQ(kyRandomGapRun::findCloudFolder(*scene, oneTwo, older.path()), QString());
    // A new cloud of either pair leaves it as it is.
    const auto sharedFiles = cloudBytes(shared);
    const auto fresh = kyRandomGapRun::generateGapCloud(*scene, oneTwo, older.path(), 13u);
    ASSERT_TRUE(fresh.ok());
    EXPECT_EQ(fresh.folder, shared + " (2)");
    EXPECT_EQ(cloudBytes(shared), sharedFiles);
    EXPECT_EQ(kyRandomGapRun::findCloudFolder(*scene, oneTwo, older.path()), fresh.folder);
    ASSERT_TRUE(QDir(fresh.folder).removeRecursively());

    // An old name that no pair has now is found, by the batch verification
    // too, which verifies that folder.
    scene->project.partNames[0] = QStringLiteral("Skin0");
    scene->project.partNames[1] = QStringLiteral("Web");
    const QString oldName = older.path() + "/gaps_TEST/randGap_Skin_Web_g=0.4_a=0.020_b=0.010_n = 2";
    EXPECT_EQ(kyGapCloudNames::randomCloudFolderOldRule(QStringLiteral("Skin0"), QStringLiteral("Web"), 0.4f, 0.02f,
                                                        0.01f, false, 2, 200),
              QFileInfo(oldName).fileName());
    EXPECT_EQ(kyRandomGapRun::findCloudFolder(*scene, tenTwo, older.path()), QString());
    ASSERT_TRUE(QDir().rename(shared, oldName));
    EXPECT_EQ(kyRandomGapRun::findCloudFolder(*scene, tenTwo, older.path()), oldName);
    kyGapVector before;
    scene->getSubAreaGaps(before);
    kyGapCloudVerifier verifier(*scene, older.path());
    const kyGapBatchRun::Pairs pairs{qMakePair(0.4f, 0.02f)};
    const kyGapBatchRun::Outcome verified =
        kyGapBatchRun::verify(verifier, older.path(), pairs, 200, [&](const QPair<float, float>& pair) {
            return kyGapBatchRun::findPairCloud(*scene, tenTwo, pair, older.path(), 200);
        });
    EXPECT_TRUE(verified.ok) << verified.error.toStdString();
    EXPECT_EQ(verified.folders, QStringList{oldName});
    kyGapVector after;
    scene->getSubAreaGaps(after);
    EXPECT_EQ(after, before);
}

// Pairs of parts that one folder name stands for, end to end: each pair's
// cloud is written to a folder of its own (the name, then "<name> (2)",
// ...), which records its pair; no cloud replaces another pair's, the
// look-up of each pair finds its own cloud, and a new cloud of a pair
// replaces its own only. A folder an earlier version wrote (no record)
// under a name no other pair has is still found, and its pair's next cloud
// goes there.
TEST(RandomGapRun, ClashingPairsKeepTheirOwnCloudsEndToEnd)
{
    QString dir;
    auto scene = generateAndOpen(QStringLiteral("randgapclash"),
                                 {QStringLiteral("--grid=5x4"), QStringLiteral("--seed=4"), QStringLiteral("--plates=6")},
                                 dir);
    ASSERT_TRUE(scene);
    sessionLog.setFolder(dir);
    ASSERT_EQ(scene->project.partCount, 6);
    const QString p64(64, QLatin1Char('P'));
    struct Case {
        const char* what;
        QStringList names;              // of the six parts
        QVector<QPair<int, int>> pairs; // (upper, lower), adjacent plates
    } cases[] = {
        {"(A_B, C) and (A, B_C)", {"A_B", "C", "A", "B_C", "Z4", "Z5"}, {{0, 1}, {2, 3}}},
        {"(a, a_a) and (a_a, a)", {"a", "a_a", "Z2", "Z3", "Z4", "Z5"}, {{0, 1}, {1, 0}}},
        {"names equal in their first 64 bytes", {p64 + "x", "Q", p64 + "y", "Q", "Z4", "Z5"}, {{0, 1}, {2, 3}}},
        {"Skin/1, Skin\\1 and Skin_1", {"Skin/1", "W", "Skin\\1", "W", "Skin_1", "W"}, {{0, 1}, {2, 3}, {4, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int p = 0; p < 6; ++p)
            scene->project.partNames[p] = c.names.at(p);
        QTemporaryDir data;
        QVector<kyRandomGapRun::Settings> settings;
        QStringList folders;
        QVector<QMap<QString, QByteArray>> files;
        for (int i = 0; i < c.pairs.size(); ++i) {
            kyRandomGapRun::Settings st = cloudSettings(2);
            st.upperPart = c.pairs.at(i).first;
            st.lowerPart = c.pairs.at(i).second;
            settings << st;
            const auto out = kyRandomGapRun::generateGapCloud(*scene, st, data.path(), 40u + unsigned(i));
            ASSERT_TRUE(out.ok()) << i;
            folders << out.folder;
            files << cloudBytes(out.folder);
            EXPECT_EQ(out.written, 2);
        }
        // One name for every pair, a folder of its own for each.
        const QString name = QFileInfo(folders.first()).fileName();
        EXPECT_EQ(name, kyGapCloudNames::randomCloudFolder(scene->getPartName(settings[1].upperPart),
                                                           scene->getPartName(settings[1].lowerPart), 0.4f, 0.02f,
                                                           0.01f, false, 2, 200));
        for (int i = 0; i < folders.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(QFileInfo(folders[i]).fileName(), kyGapCloudNames::numberedFolder(name, i + 1));
            EXPECT_EQ(cloudBytes(folders[i]), files[i]) << "a later pair's cloud replaced this one";
            EXPECT_EQ(kyRandomGapRun::findCloudFolder(*scene, settings[i], data.path()), folders[i]);
            QString upper, lower;
            EXPECT_EQ(kyCloudPairRecord::read(folders[i], &upper, &lower), kyCloudPairRecord::Pair);
            EXPECT_EQ(upper, c.names.at(c.pairs.at(i).first));
            EXPECT_EQ(lower, c.names.at(c.pairs.at(i).second));
        }
        // A new cloud of the first pair replaces its own, nothing else.
        const auto again = kyRandomGapRun::generateGapCloud(*scene, settings[0], data.path(), 99u);
        ASSERT_TRUE(again.ok());
        EXPECT_EQ(again.folder, folders[0]);
        EXPECT_NE(cloudBytes(folders[0]), files[0]);
        for (int i = 1; i < folders.size(); ++i)
            EXPECT_EQ(cloudBytes(folders[i]), files[i]) << i;
        EXPECT_EQ(QDir(data.path() + "/gaps_TEST").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(),
                  folders.size());
    }

    // The last round's folder of (Skin0, Web), without a record, under the
    // name no other pair has: found, and the pair's next cloud replaces it
    // and records the pair; the name of a pair that no folder records is
    // found for no pair of the clash.
    const QStringList names{"Skin0", "Web", "Z2", "Z3", "Z4", "Z5"};
    for (int p = 0; p < 6; ++p)
        scene->project.partNames[p] = names.at(p);
    QTemporaryDir data;
    kyRandomGapRun::Settings st = cloudSettings(2);
    st.upperPart = 0;
    st.lowerPart = 1;
    const auto out = kyRandomGapRun::generateGapCloud(*scene, st, data.path(), 7u);
    ASSERT_TRUE(out.ok());
    ASSERT_TRUE(QFile::remove(out.folder + "/" + kyCloudPairRecord::fileName()));
    EXPECT_EQ(kyCloudPairRecord::read(out.folder), kyCloudPairRecord::None);
    EXPECT_EQ(kyRandomGapRun::findCloudFolder(*scene, st, data.path()), out.folder);
    const auto next = kyRandomGapRun::generateGapCloud(*scene, st, data.path(), 8u);
    ASSERT_TRUE(next.ok());
    EXPECT_EQ(next.folder, out.folder);
    EXPECT_TRUE(kyCloudPairRecord::names(out.folder, "Skin0", "Web"));
}

// The pair record: written and read back whatever the names hold; a record
// that names no pair is told from a folder without one.
TEST(RandomGapRun, PairRecordReadsBackAnyNames)
{
    QTemporaryDir dir;
    for (const QString& upper : {QStringLiteral("Skin\"1\"\n\\x"), QString(70, QChar(0x4e2d)), QString()}) {
        QFile f(dir.path() + "/" + kyCloudPairRecord::fileName());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(kyCloudPairRecord::bytes(upper, QStringLiteral("Web")));
        f.close();
        QString u, l;
        EXPECT_EQ(kyCloudPairRecord::read(dir.path(), &u, &l), kyCloudPairRecord::Pair);
        EXPECT_EQ(u, upper);
        EXPECT_EQ(l, QStringLiteral("Web"));
        EXPECT_TRUE(kyCloudPairRecord::names(dir.path(), upper, QStringLiteral("Web")));
        EXPECT_FALSE(kyCloudPairRecord::names(dir.path(), QStringLiteral("Web"), upper));
    }
    QTemporaryDir none;
    EXPECT_EQ(kyCloudPairRecord::read(none.path()), kyCloudPairRecord::None);
    for (const QByteArray& bad : {QByteArray("not json"), QByteArray("{\"upperPart\": \"A\"}"), QByteArray("[1]")}) {
        QFile f(none.path() + "/" + kyCloudPairRecord::fileName());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bad);
        f.close();
        EXPECT_EQ(kyCloudPairRecord::read(none.path()), kyCloudPairRecord::Unreadable) << bad.constData();
    }
}

TEST(RandomGapRun, PlaneAndShear)
{
    struct Case {
        kyRandomGapRun::Plane plane;
        float shear1, shear2;
        kyV3d expected;
    } cases[] = {
        {kyRandomGapRun::PlaneXY, 0, 0, kyV3d(1, 2, 3)},
        {kyRandomGapRun::PlaneXZ, 0, 0, kyV3d(1, 3, 2)},
        {kyRandomGapRun::PlaneYZ, 0, 0, kyV3d(2, 3, 1)},
        // x += y tan 10 first, then y += (new x) tan -20; z never changes.
        {kyRandomGapRun::PlaneXY, 10, 0, kyV3d(1 + 2 * std::tan(10 * 3.1415927f / 180), 2, 3)},
        {kyRandomGapRun::PlaneXY, 10, -20,
         kyV3d(1 + 2 * std::tan(10 * 3.1415927f / 180),
               2 + (1 + 2 * std::tan(10 * 3.1415927f / 180)) * std::tan(-20 * 3.1415927f / 180), 3)},
        // Below 1e-5 radians: no shear.
        {kyRandomGapRun::PlaneXY, 0.0005f, 0.0005f, kyV3d(1, 2, 3)},
    };
    for (const Case& c : cases) {
        QVector<kyV3d> p{kyV3d(1, 2, 3)};
        kyRandomGapRun::layIntoPlane(p, c.plane, c.shear1, c.shear2);
        EXPECT_FLOAT_EQ(p[0].x, c.expected.x) << c.plane << " " << c.shear1 << " " << c.shear2;
        EXPECT_FLOAT_EQ(p[0].y, c.expected.y) << c.plane << " " << c.shear1 << " " << c.shear2;
        EXPECT_FLOAT_EQ(p[0].z, c.expected.z);
    }
}
