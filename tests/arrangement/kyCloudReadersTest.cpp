// Random gap clouds are read as they are written: a table of hostile cloud
// folders and records, each read by the look-up of a pair's cloud, by the
// batch verification ("Verify set of params") and by the generator's choice
// of a folder, and the message each gives; nothing outside the project is
// read or written, and only what was written is said to be.

#include "kyArrangeTestSupport.h"
#include "kyTestEnv.h"

#include "arrangement/kyGapBatchRun.h"
#include "arrangement/kyGapCloudVerifier.h"
#include "arrangement/kyGapParamList.h"
#include "arrangement/kyRandomGapRun.h"
#include "common/kyHeadlessServices.h"
#include "common/kySessionLog.h"
#include "gaps/kyCloudPairRecord.h"
#include "gaps/kyGapCloudNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace kyarrtest;

namespace {

QMap<QString, QByteArray> folderBytes(const QString& folder)
{
    QMap<QString, QByteArray> out;
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        QFile f(folder + "/" + name);
        out.insert(name, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<folder>"));
    }
    return out;
}

bool copyFolder(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    for (const QString& name : QDir(from).entryList(QDir::Files | QDir::Hidden))
        if (!QFile::copy(from + "/" + name, to + "/" + name))
            return false;
    return true;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile::remove(path);
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

bool link(const QString& target, const QString& at)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()) == 0;
}

} // namespace

TEST(CloudReaders, HostileFoldersAndRecordsAreRefusedAndNamed)
{
    QString dir;
    auto scene = generateAndOpen(QStringLiteral("cloudreaders"),
                                 {QStringLiteral("--grid=7x5"), QStringLiteral("--seed=4"), QStringLiteral("--plates=3")},
                                 dir);
    ASSERT_TRUE(scene);
    sessionLog.setFolder(dir);
    headlessServices().setDataPath(dir);
    struct ResetData {
        ~ResetData() { kytest::resetDataPath(); }
    } reset;
    for (int p = 0; p < 3; ++p)
        scene->project.partNames[p] = QStringLiteral("Plate%1").arg(p);

    kyRandomGapRun::Settings st;
    st.upperPart = 0;
    st.lowerPart = 1;
    st.field.alpha = 0.02f;
    st.field.beta = 0.01f;
    st.field.amplitude = 0.4f;
    st.isotropic = false;
    st.tests = 2;
    kyRandomGapRun::Settings otherPair = st;
    otherPair.upperPart = 1;
    otherPair.lowerPart = 2;

    // The pair's cloud and another pair's, outside the project.
    QTemporaryDir outside;
    const auto own = kyRandomGapRun::generateGapCloud(*scene, st, outside.path(), 5u);
    ASSERT_TRUE(own.ok());
    const auto other = kyRandomGapRun::generateGapCloud(*scene, otherPair, outside.path(), 6u);
    ASSERT_TRUE(other.ok());
    const QMap<QString, QByteArray> ownBytes = folderBytes(own.folder);
    const QString outsideRecord = outside.path() + "/record.json";
    ASSERT_TRUE(writeFile(outsideRecord, kyCloudPairRecord::bytes("Plate0", "Plate1")));

    const QString tests = dir + "/gaps_TEST";
    const QString name = kyGapCloudNames::randomCloudFolder("Plate0", "Plate1", 0.4f, 0.02f, 0.01f, false, 2, 200);
    const QString at = tests + "/" + name;
    const QString record = at + "/" + kyCloudPairRecord::fileName();
    const QString listName = kyGapParamList::verifyFolderName(0.02f, 0.4f, 2);
    const kyGapBatchRun::Pairs pairs{qMakePair(0.4f, 0.02f)};

    // The pair's own cloud in the project, with its record replaced.
    auto ownWith = [&](const std::function<bool()>& record) { return copyFolder(own.folder, at) && record(); };
    auto recordBytes = [&](const QByteArray& bytes) { return ownWith([&] { return writeFile(record, bytes); }); };
    auto recordLink = [&](const QString& target) {
        return ownWith([&] { return QFile::remove(record) && link(target, record); });
    };
    struct Case {
        const char* what;
        std::function<bool()> setup;
        QStringList said;      // in the look-up's refusals and in Verify's message
        bool lookupSays;       // the look-up of the generated names says it (not only Verify)
        bool generateSays;     // the generator says it of the name's folder
    } cases[] = {
        {"link out at the name", [&] { return link(own.folder, at); },
         {"gaps_TEST/" + name + "/ is a link to " + own.folder + ", outside the project"}, true, true},
        {"link out at the (2) sibling",
         [&] { return copyFolder(other.folder, at) && link(own.folder, at + " (2)"); },
         {"gaps_TEST/" + name + "/cloudPair.json names another pair of parts (Plate1, Plate2), not (Plate0, Plate1)",
          "gaps_TEST/" + name + " (2)/ is a link to " + own.folder + ", outside the project"},
         true, true},
        {"folder of the list's name recording another pair",
         [&] { return copyFolder(other.folder, tests + "/" + listName); },
         {"gaps_TEST/" + listName
          + "/cloudPair.json names another pair of parts (Plate1, Plate2), not (Plate0, Plate1)"},
         false, false},
        {"swapped pair", [&] { return recordBytes(kyCloudPairRecord::bytes("Plate1", "Plate0")); },
         {"gaps_TEST/" + name + "/cloudPair.json names the swapped pair (Plate1, Plate0), not (Plate0, Plate1)"},
         true, true},
        {"record a link to a record outside", [&] { return recordLink(outsideRecord); },
         {"gaps_TEST/" + name + "/cloudPair.json is a link to " + outsideRecord + ", outside the project"}, true,
         true},
        {"record a link to /etc/passwd", [&] { return recordLink("/etc/passwd"); },
         {"gaps_TEST/" + name + "/cloudPair.json is a link to /etc/passwd, outside the project"}, true, true},
        {"record a link in a loop", [&] { return recordLink(record); },
         {"gaps_TEST/" + name + "/cloudPair.json is a link in a loop"}, true, true},
        {"FIFO record",
         [&] {
             return ownWith([&] {
                 return QFile::remove(record) && ::mkfifo(QFile::encodeName(record).constData(), 0600) == 0;
             });
         },
         {"gaps_TEST/" + name + "/cloudPair.json is a named pipe"}, true, true},
        {"huge record", [&] { return recordBytes(QByteArray(100000, ' ')); },
         {"gaps_TEST/" + name + "/cloudPair.json is 100000 bytes long, more than a record holds (65536)"}, true,
         true},
        {"invalid JSON", [&] { return recordBytes("{\"kind\": \"random gap cloud\", "); },
         {"gaps_TEST/" + name + "/cloudPair.json is no valid record: "}, true, true},
        {"NUL in a name",
         [&] {
             return recordBytes("{\"kind\": \"random gap cloud\", \"upperPart\": \"Plate0\\u0000/../x\", "
                                "\"lowerPart\": \"Plate1\"}");
         },
         {"gaps_TEST/" + name + "/cloudPair.json is no valid record: a part name in it holds a NUL character"}, true,
         true},
        {"path in a name", [&] { return recordBytes(kyCloudPairRecord::bytes("../../etc/passwd", "Plate1")); },
         {"gaps_TEST/" + name
          + "/cloudPair.json names a part with a path in its name (../../etc/passwd), no part of (Plate0, Plate1)"},
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir(tests).removeRecursively() || !QFileInfo::exists(tests));
        ASSERT_TRUE(QDir().mkpath(tests));
        ASSERT_TRUE(c.setup());

        // The look-up of the pair's cloud by its generated names.
        QStringList refused;
        EXPECT_EQ(kyRandomGapRun::findCloudFolder(*scene, st, dir, &refused), QString());
        const QString lookup = refused.join('\n');
        if (c.lookupSays)
            for (const QString& s : c.said)
                EXPECT_TRUE(lookup.contains(s)) << lookup.toStdString() << "\n  wants: " << s.toStdString();

        // Verify set of params: nothing verified, each refusal named.
        kyGapCloudVerifier verifier(*scene, dir);
        const kyGapBatchRun::Outcome out =
            kyGapBatchRun::verify(verifier, dir, pairs, 2, [&](const QPair<float, float>& pair) {
                return kyGapBatchRun::findPairCloud(*scene, st, pair, dir, 2);
            });
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.done, 0);
        EXPECT_TRUE(out.error.startsWith("No gap folder of the list can be verified (1 looked for, 1 refused)"))
            << out.error.toStdString();
        for (const QString& s : c.said)
            EXPECT_TRUE(out.error.contains(s)) << out.error.toStdString() << "\n  wants: " << s.toStdString();
        EXPECT_FALSE(QFileInfo::exists(tests + "/__verify_INFO.txt"));
        EXPECT_TRUE(out.nodeStatistics.isEmpty());

        // The generator does not use the name's folder and says why.
        if (c.generateSays) {
            const auto written = kyRandomGapRun::generateGapCloud(*scene, st, dir, 9u);
            ASSERT_TRUE(written.ok());
            EXPECT_NE(written.folder, at);
            EXPECT_TRUE(written.notUsed.contains(c.said.first())) << written.notUsed.toStdString();
            // ... and the look-up then finds that cloud.
            EXPECT_EQ(kyRandomGapRun::findCloudFolder(*scene, st, dir), written.folder);
        }
        // Nothing outside the project was written.
        EXPECT_EQ(folderBytes(own.folder), ownBytes);
    }

    // The pair's own cloud in the project: found and verified; its node
    // statistics are listed as written only when they were.
    ASSERT_TRUE(QDir(tests).removeRecursively());
    ASSERT_TRUE(copyFolder(own.folder, at));
    QStringList refused;
    EXPECT_EQ(kyRandomGapRun::findCloudFolder(*scene, st, dir, &refused), at);
    EXPECT_TRUE(refused.isEmpty());
    for (bool blocked : {false, true}) {
        SCOPED_TRACE(blocked ? "node statistics blocked" : "node statistics written");
        QDir(at + "/Verify in nodes").removeRecursively();
        if (blocked)
            ASSERT_TRUE(writeFile(at + "/Verify in nodes", "a file in the folder's place"));
        kyGapCloudVerifier verifier(*scene, dir);
        const kyGapBatchRun::Outcome out =
            kyGapBatchRun::verify(verifier, dir, pairs, 2, [&](const QPair<float, float>& pair) {
                return kyGapBatchRun::findPairCloud(*scene, st, pair, dir, 2);
            });
        EXPECT_TRUE(out.ok) << out.error.toStdString();
        EXPECT_EQ(out.folders, QStringList{at});
        EXPECT_TRUE(out.refused.isEmpty());
        EXPECT_EQ(out.nodeStatistics, blocked ? QStringList() : QStringList{at + "/Verify in nodes/"});
        EXPECT_EQ(out.resultsWritten, true);
        QFile::remove(at + "/Verify in nodes");
    }

    // A gap file of the cloud that is a link out of the project: nothing
    // is read or written.
    ASSERT_TRUE(QDir(tests).removeRecursively());
    ASSERT_TRUE(copyFolder(own.folder, at));
    ASSERT_TRUE(QFile::remove(at + "/testGap_1.bin"));
    ASSERT_TRUE(link(own.folder + "/testGap_1.bin", at + "/testGap_1.bin"));
    kyGapCloudVerifier verifier(*scene, dir);
    const kyGapBatchRun::Outcome out =
        kyGapBatchRun::verify(verifier, dir, pairs, 2, [&](const QPair<float, float>& pair) {
            return kyGapBatchRun::findPairCloud(*scene, st, pair, dir, 2);
        });
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.error, "The gap file gaps_TEST/" + name + "/testGap_1.bin is a link to " + own.folder
                             + "/testGap_1.bin, outside the project: nothing is verified");
    EXPECT_FALSE(QFileInfo::exists(tests + "/__verify_INFO.txt"));
    EXPECT_TRUE(out.nodeStatistics.isEmpty());
    EXPECT_EQ(folderBytes(own.folder), ownBytes);
}

// The folders of a "gapsToVerify" list and the record read alone: a
// record's refusal says what it is.
TEST(CloudReaders, RecordStatesSayWhy)
{
    QTemporaryDir dir;
    QString why;
    EXPECT_EQ(kyCloudPairRecord::read(dir.path(), nullptr, nullptr, &why), kyCloudPairRecord::None);
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/" + kyCloudPairRecord::fileName()));
    EXPECT_EQ(kyCloudPairRecord::read(dir.path(), nullptr, nullptr, &why), kyCloudPairRecord::Unreadable);
    EXPECT_EQ(why, "is a folder");
    ASSERT_TRUE(QDir().rmdir(dir.path() + "/" + kyCloudPairRecord::fileName()));
    ASSERT_TRUE(link(dir.path() + "/nowhere", dir.path() + "/" + kyCloudPairRecord::fileName()));
    EXPECT_EQ(kyCloudPairRecord::read(dir.path(), nullptr, nullptr, &why), kyCloudPairRecord::Unreadable);
    EXPECT_TRUE(why.contains("which does not exist")) << why.toStdString();

    // A folder that leads outside through a link above it.
    QTemporaryDir project, elsewhere;
    ASSERT_TRUE(QDir().mkpath(elsewhere.path() + "/cloud"));
    ASSERT_TRUE(link(elsewhere.path(), project.path() + "/gaps_TEST"));
    const QString said = kyCloudPairRecord::folderRefusal(project.path() + "/gaps_TEST/cloud", project.path());
    EXPECT_TRUE(said.startsWith("lies outside the project")) << said.toStdString();
    EXPECT_FALSE(kyCloudPairRecord::outsideRefusal(project.path() + "/gaps_TEST/cloud", project.path()).isEmpty());
    // A link inside the project is no refusal for a folder the user's list
    // names, but a cloud looked up by name is never read through it.
    ASSERT_TRUE(QDir().mkpath(project.path() + "/real"));
    ASSERT_TRUE(link(project.path() + "/real", project.path() + "/alias"));
    EXPECT_TRUE(kyCloudPairRecord::outsideRefusal(project.path() + "/alias", project.path()).isEmpty());
    EXPECT_FALSE(kyCloudPairRecord::folderRefusal(project.path() + "/alias", project.path()).isEmpty());
}
