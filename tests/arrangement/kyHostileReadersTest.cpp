// Hostile files in the place of each reader's file: a named pipe, a device,
// a folder, a dangling link, a link loop, a link to a file outside the
// project, a sparse file of 3 GB, and per reader a cut file, huge counts and
// values that are no finite number. Each read ends within a few seconds (a
// watchdog ends the program otherwise), refuses what it cannot read with a
// message that names the file (the link outside may be read), changes
// nothing when it refuses, and writes nothing outside the project.

#include "kyTestEnv.h"

#include "arrangement/kyGapCloudVerifier.h"
#include "arrangement/kyVerifyResults.h"
#include "assembly/kyNetScene.h"
#include "common/kyErrorTexts.h"
#include "common/kyHeadlessServices.h"
#include "common/kySessionLog.h"
#include "gaps/kyBestFitFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <mutex>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Ends the program when the guarded work has not ended in time: a read that
// blocks on a named pipe never returns to the test.
class Watchdog
{
public:
    Watchdog(const std::string& what, int seconds)
        : m_thread([this, what, seconds]() {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (!m_done.wait_for(lock, std::chrono::seconds(seconds), [this]() { return m_finished; })) {
                  std::fprintf(stderr, "hang: %s did not end within %d s\n", what.c_str(), seconds);
                  std::fflush(stderr);
                  ::_exit(1);
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

// What a read gave: success, and every message it left (its error text, the
// error detail and the session log's new lines).
struct Outcome {
    bool ok = false;
    QString message;
};

// The parts of a fuzz seed, which serve here as valid files.
QList<QByteArray> seedParts(const char* target, const char* seed)
{
    const QByteArray all =
        kytest::readBytes(kytest::sourceDir() + QStringLiteral("/fuzz/corpus/%1/%2").arg(target, seed));
    QList<QByteArray> parts;
    int from = 0;
    for (int at; (at = all.indexOf("%%%%\n", from)) >= 0; from = at + 5)
        parts << all.mid(from, at - from);
    parts << all.mid(from);
    return parts;
}

// A gap binary file of one sub-area and its values.
QByteArray gapBinary(std::initializer_list<float> values)
{
    QByteArray out;
    auto add = [&out](const void* p) { out.append(static_cast<const char*>(p), 4); };
    const qint32 one = 1, n = qint32(values.size());
    add(&one);
    add(&n);
    for (float v : values)
        add(&v);
    return out;
}

QByteArray replaced(QByteArray text, const char* from, const char* to)
{
    EXPECT_TRUE(text.contains(from)) << from;
    return text.replace(from, to);
}

struct Reader {
    const char* name;
    QString file;                             // relative to the project folder
    QByteArray valid;                         // a file the reader takes
    std::map<std::string, QByteArray> content; // "truncated", "huge counts", "not finite"
    std::function<Outcome(const QString& path)> read;
    std::function<QString()> state = nullptr;  // what a refused read must leave as it was
    // Kinds the reader refuses without a word: a list that is missing (a
    // dangling link) is no list.
    std::set<std::string> silent = {};
};

using Spoil = std::function<void(const QString& path, const QString& outside)>;

struct Kind {
    const char* name;
    Spoil spoil;
    bool mayRead; // the reader may take it (a link to a good file outside)
};

std::vector<Kind> fileKinds()
{
    auto remove = [](const QString& path) { QFile::remove(path); QDir(path).removeRecursively(); };
    return {
        {"named pipe", [remove](const QString& p, const QString&) {
             remove(p);
             ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0);
         }, false},
        {"device", [remove](const QString& p, const QString&) {
             remove(p);
             ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), p));
         }, false},
        {"folder", [remove](const QString& p, const QString&) {
             remove(p);
             ASSERT_TRUE(QDir().mkpath(p));
         }, false},
        {"dangling link", [remove](const QString& p, const QString& outside) {
             remove(p);
             ASSERT_TRUE(QFile::link(outside + QStringLiteral("/none"), p));
         }, false},
        {"link loop", [remove](const QString& p, const QString&) {
             remove(p);
             ASSERT_TRUE(QFile::link(p, p));
         }, false},
        {"link outside", [remove](const QString& p, const QString& outside) {
             const QString target = outside + QLatin1Char('/') + QFileInfo(p).fileName();
             QFile::remove(target);
             ASSERT_TRUE(QFile::copy(p, target));
             remove(p);
             ASSERT_TRUE(QFile::link(target, p));
         }, true},
        {"3 GB sparse", [remove](const QString& p, const QString&) {
             remove(p);
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             ASSERT_TRUE(f.resize(qint64(3) << 30)) << "no sparse file here";
         }, false},
    };
}

// The state of a folder: every entry's name, kind and bytes.
QMap<QString, QByteArray> folderState(const QString& folder)
{
    QMap<QString, QByteArray> out;
    for (const QFileInfo& e : QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        out.insert(e.fileName(), e.isFile() && e.size() < (1 << 20) ? kytest::readBytes(e.filePath()) : "-");
    return out;
}

class HostileReaders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString root = kytest::freshDir(QStringLiteral("hostile-readers"));
        project = root + QStringLiteral("/project");
        outside = root + QStringLiteral("/outside");
        ASSERT_TRUE(QDir().mkpath(project + QStringLiteral("/gaps_TEST/Verify_results")));
        ASSERT_TRUE(QDir().mkpath(outside));
        // The readers' messages that go to the log are read from there.
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/log")));
        sessionLog.setFolder(root + QStringLiteral("/log"));
        previousData = headlessServices().dataPath();
        headlessServices().setDataPath(project);
    }
    void TearDown() override { headlessServices().setDataPath(previousData); }

    // The messages of one read: its own, the error detail, the log's new lines.
    Outcome run(const Reader& r, const QString& path)
    {
        const QString log = sessionLog.getFilePath();
        const qint64 logBefore = QFileInfo(log).size();
        setErrorDetail(QString());
        Outcome o = r.read(path);
        o.message += QLatin1Char('\n') + errorDetail + QLatin1Char('\n')
                     + QString::fromLocal8Bit(kytest::readBytes(log).mid(int(logBefore)));
        return o;
    }

    std::vector<Reader> readers()
    {
        const QList<QByteArray> bestFit = seedParts("bestfit", "valid-set");
        const QByteArray pattern = bestFit.value(0);
        const QByteArray measurements = bestFit.value(1);
        const QByteArray gap = bestFit.value(2);
        const QByteArray results = seedParts("reports", "valid-set").value(0);
        const QByteArray gravity = "Value = 9.81\r\nDirection = 0 0 -1\r\n";
        auto bestFitRead = [this](int (kyNetScene::*read)(const QString&, int*)) {
            return [this, read](const QString& path) {
                Outcome o;
                int line = 0;
                o.ok = (scene.*read)(path, &line) == kyBestFitFile::Ok;
                if (line > 0)
                    o.message = QStringLiteral("line %1").arg(line);
                return o;
            };
        };
        auto bestFitState = [this]() {
            return QStringLiteral("%1 %2 %3 %4")
                .arg(scene.bestFitPatternPoints.size())
                .arg(scene.bestFitPoints.size())
                .arg(scene.bestFitMeasurements.size())
                .arg(scene.bestFitQuadrangles.size());
        };
        return {
            {"best-fit pattern", QStringLiteral("p.bfp"), pattern,
             {{"truncated", pattern.left(pattern.indexOf("3 10 10"))},
              {"huge counts", replaced(pattern, "numBestFitNodes = 4", "numBestFitNodes = 2147483647")},
              {"not finite", replaced(pattern, "2 10 0 0", "2 nan 0 0")}},
             bestFitRead(&kyNetScene::readBestFitPattern), bestFitState},
            {"best-fit measurements", QStringLiteral("m.bfm"), measurements,
             {{"truncated", measurements.left(measurements.indexOf("3 10 10"))},
              {"huge counts", replaced(measurements, "pivotPartNodes = 4", "pivotPartNodes = 2147483647")},
              {"not finite", replaced(measurements, "2 10 0 1", "2 inf 0 1")}},
             bestFitRead(&kyNetScene::readBestFitMeasurements), bestFitState},
            {"best-fit gap", QStringLiteral("g.bfg"), gap,
             {{"truncated", gap.left(gap.indexOf("  3  9"))},
              {"huge counts", replaced(gap, "numBestFitNodes = 4", "numBestFitNodes = 2147483647")},
              {"not finite", replaced(gap, "2  8  10  0  0  1", "2  8  10  0  0  nan")}},
             bestFitRead(&kyNetScene::readBestFitGap), bestFitState},
            {"verification results", QStringLiteral("gaps_TEST/Verify_results/results_data.txt"), results,
             {{"truncated", results.left(40)},
              {"more counts than intervals", results.trimmed() + " 7 9\r\n"},
              {"not finite", replaced(results, "12.5 40.25", "12.5 nan")}},
             [this](const QString&) {
                 Outcome o;
                 o.ok = verify.read(&o.message);
                 return o;
             },
             [this]() { return QStringLiteral("%1 %2").arg(verify.intervals().size()).arg(double(verify.sum())); }},
            {"gravity list", QStringLiteral("gravity.txt"), gravity,
             {{"truncated", "Value = 9.81\r\nDirection = 0 0"},
              {"not finite", "Value = nan\r\nDirection = 0 0 -1\r\n"}},
             [this](const QString& path) {
                 Outcome o;
                 int code = -1;
                 scene.loadGravityFile(path, &code, &o.message);
                 o.ok = code == 0;
                 return o;
             }},
            {"gap binary", QStringLiteral("gap.bin"), gapBinary({0.25f, 0.5f}),
             {{"truncated", gapBinary({0.25f, 0.5f}).left(10)},
              {"huge counts", QByteArray("\xff\xff\xff\x7f", 4) + gapBinary({0.25f, 0.5f}).mid(4)},
              {"not finite", gapBinary({0.25f, std::numeric_limits<float>::quiet_NaN()})}},
             [this](const QString& path) {
                 Outcome o;
                 o.ok = scene.loadGapFromBin(path, true);
                 return o;
             },
             [this]() {
                 return QStringLiteral("%1 %2").arg(double(scene.subAreas.at(0).gaps.at(0).initialGap))
                     .arg(double(scene.subAreas.at(0).gaps.at(1).initialGap));
             }},
            {"fixture-set list", QStringLiteral("gaps_TEST/__slavesList.txt"), "0 1 2\r\n3 4\r\n", {},
             [](const QString& path) {
                 Outcome o;
                 QStringList lines;
                 int count = 0;
                 kyGapCloudVerifier::readSlavesList(QFileInfo(path).path(), lines, count, {});
                 o.ok = lines.size() == 2;
                 return o;
             },
             nullptr, {"dangling link"}},
        };
    }

    QString project;
    QString outside;
    QString previousData;
    kyNetScene scene{nullptr};
    kyVerifyResults verify{QString()};
};

} // namespace

TEST_F(HostileReaders, EveryReaderRefusesOrReadsWithinItsBounds)
{
    verify = kyVerifyResults(project);
    kySubArea area;
    area.gaps = {kyLayerGap{0, 1, -1.0f, 0.1f}, kyLayerGap{2, 3, -1.0f, 0.2f}};
    scene.subAreas.append(area);
    for (const Reader& r : readers()) {
        const QString path = project + QLatin1Char('/') + r.file;
        // The valid file reads; what it gives is the state a refusal keeps.
        ASSERT_TRUE(kytest::writeBytes(path, r.valid));
        {
            Watchdog guard(std::string(r.name) + ": the valid file", 20);
            const Outcome good = run(r, path);
            ASSERT_TRUE(good.ok) << r.name << ": " << good.message.toStdString();
        }
        QString kept = r.state ? r.state() : QString();
        std::vector<std::pair<std::string, Spoil>> spoils;
        std::vector<bool> mayRead;
        for (const Kind& k : fileKinds()) {
            spoils.emplace_back(k.name, k.spoil);
            mayRead.push_back(k.mayRead);
        }
        for (const auto& c : r.content) {
            const QByteArray bytes = c.second;
            spoils.emplace_back(c.first, [bytes](const QString& p, const QString&) {
                QFile::remove(p);
                ASSERT_TRUE(kytest::writeBytes(p, bytes));
            });
            mayRead.push_back(false);
        }
        for (size_t k = 0; k < spoils.size(); ++k) {
            const std::string what = std::string(r.name) + ": " + spoils[k].first;
            SCOPED_TRACE(what);
            QFile::remove(path);
            QDir(path).removeRecursively();
            ASSERT_TRUE(kytest::writeBytes(path, r.valid));
            spoils[k].second(path, outside);
            const QMap<QString, QByteArray> outsideBefore = folderState(outside);
            Outcome o;
            {
                Watchdog guard(what, 20);
                o = run(r, path);
            }
            EXPECT_EQ(folderState(outside), outsideBefore) << "nothing is written outside the project";
            if (o.ok) {
                EXPECT_TRUE(mayRead[k]) << "read as if it were good";
                kept = r.state ? r.state() : QString();
                continue;
            }
            if (!r.silent.count(spoils[k].first)) {
                EXPECT_TRUE(o.message.contains(QFileInfo(path).fileName()) || o.message.contains(QLatin1String("line")))
                    << "the message names neither the file nor the line:\n" << o.message.toStdString();
            }
            if (r.state) {
                EXPECT_EQ(r.state(), kept) << "a refused read changed the model";
            }
        }
        QFile::remove(path);
        QDir(path).removeRecursively();
    }
}
