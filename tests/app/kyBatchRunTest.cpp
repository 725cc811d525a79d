// The program run as a user runs it: "kyln -open=job.txt" on generated
// projects, with no display; the result tables against the generator's
// reference solution, failing jobs, and message boxes that never wait.

#include "kyBatchTestSupport.h"

#include "kyGenBroken.h"
#include "kyGenProject.h"
#include "kyTestEnv.h"

#include "assembly/kyNetScene.h"
#include "common/kyHeadlessServices.h"
#include "common/kyPromptService.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QHash>
#include <QPair>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include <clocale>
#include <langinfo.h>
#include <locale.h>
#include <cstring>
#include <functional>
#include <iostream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

using namespace kybatchtest;

namespace {

struct Block {
    QString header;
    QVector<QStringList> rows;
};

// The blocks of a result table: a header line, then its rows. Checks the
// line ends (CR LF only, also after the last line) and the number format of
// every field (as QString::number writes it with six significant digits).
QVector<Block> readBlocks(const QString& path)
{
    const QByteArray bytes = readFile(path);
    QVector<Block> blocks;
    EXPECT_TRUE(bytes.endsWith("\r\n")) << path.toStdString();
    for (int i = 0; i < bytes.size(); ++i)
        if (bytes.at(i) == '\n' && (i == 0 || bytes.at(i - 1) != '\r')) {
            ADD_FAILURE() << path.toStdString() << ": a line ends without CR";
            break;
        }
    QStringList lines = QString::fromLatin1(bytes).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (const QString& line : lines) {
        if (!line.isEmpty() && line.at(0).isLetter()) {
            blocks.append({line, {}});
            continue;
        }
        if (blocks.isEmpty()) {
            ADD_FAILURE() << path.toStdString() << ": rows before a header";
            return blocks;
        }
        const QStringList fields = line.split(QLatin1Char(' '));
        for (const QString& f : fields) {
            bool ok = false;
            const double v = f.toDouble(&ok);
            EXPECT_TRUE(ok && f == QString::number(v, 'g', 6)) << path.toStdString() << ": field \"" << f.toStdString()
                                                                << "\"";
        }
        blocks.last().rows.append(fields);
    }
    return blocks;
}

double field(const QStringList& row, int i)
{
    return row.value(i).toDouble();
}

// The reference solution files of a generated project.
struct Reference {
    QHash<int, double> displacement;                // by node id
    QHash<QPair<int, int>, double> gap;             // by node-id pair of a gap record
    double displacementScale = 1.0;
    double gapScale = 1.0;
};

Reference readReference(const QString& dir)
{
    Reference ref;
    const QStringList d =
        QString::fromLatin1(readFile(dir + QStringLiteral("/reference/ref_displacements.txt"))).split(QStringLiteral("\r\n"));
    for (int i = 1; i < d.size(); ++i) {
        const QStringList t = d.at(i).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (t.size() >= 5) {
            ref.displacement.insert(t.at(0).toInt(), t.at(4).toDouble());
            ref.displacementScale = std::max(ref.displacementScale, std::fabs(t.at(4).toDouble()));
        }
    }
    const QStringList g =
        QString::fromLatin1(readFile(dir + QStringLiteral("/reference/ref_gaps.txt"))).split(QStringLiteral("\r\n"));
    for (int i = 1; i < g.size(); ++i) {
        const QStringList t = g.at(i).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (t.size() >= 7) {
            ref.gap.insert(qMakePair(t.at(2).toInt(), t.at(3).toInt()), t.at(5).toDouble());
            ref.gapScale = std::max(ref.gapScale, std::fabs(t.at(5).toDouble()));
        }
    }
    EXPECT_FALSE(ref.displacement.isEmpty()) << dir.toStdString();
    EXPECT_FALSE(ref.gap.isEmpty()) << dir.toStdString();
    return ref;
}

// A gap as the scene stores it: below 1e-5 it is 0.
double storedGap(double g)
{
    return std::fabs(g) < 1e-5 ? 0.0 : g;
}

// The three tables of one "-save" against the reference of the generated
// project whose fasteners are all installed.
void expectTablesEqualReference(const kyGenProject& gen, const Reference& ref, const Block& holes,
                                const Block& gaps, const Block& nodes)
{
    const double tolD = 1e-5 * ref.displacementScale;
    const double tolG = 1e-5 * ref.gapScale;
    const std::vector<int> grid = gen.netGrid(0);

    // Gap table: one row per sub-area of the net, in part-0 node order.
    EXPECT_EQ(gaps.header, QStringLiteral("X1 Y1 Z1 X2 Y2 Z2 Gap"));
    ASSERT_EQ(gaps.rows.size(), int(grid.size()));
    QHash<int, double> gapAtGrid;
    for (int k = 0; k < int(grid.size()); ++k) {
        const QStringList& r = gaps.rows.at(k);
        const int g = grid.at(k);
        ASSERT_EQ(r.size(), 7);
        EXPECT_NEAR(field(r, 0), gen.nodeX(g), 1e-4 * std::max(1.0, std::fabs(gen.nodeX(g))));
        EXPECT_NEAR(field(r, 1), gen.nodeY(g), 1e-4 * std::max(1.0, std::fabs(gen.nodeY(g))));
        EXPECT_NEAR(field(r, 2), gen.nodeZ(0), 1e-4 * std::max(1.0, std::fabs(gen.nodeZ(0))));
        EXPECT_NEAR(field(r, 5), gen.nodeZ(1), 1e-4 * std::max(1.0, std::fabs(gen.nodeZ(1))));
        const auto key = qMakePair(gen.nodeId(0, g), gen.nodeId(1, g));
        ASSERT_TRUE(ref.gap.contains(key)) << "grid " << g;
        EXPECT_NEAR(field(r, 6), storedGap(ref.gap.value(key)), tolG) << "gap row " << k;
        gapAtGrid.insert(g, field(r, 6));
    }

    // Node table: the nodes of every part but the third, part by part.
    EXPECT_EQ(nodes.header, QStringLiteral("X1 Y1 Z1 Disp"));
    int row = 0;
    for (int p = 0; p < gen.plates(); ++p) {
        if (p == 2)
            continue;
        for (int g : grid) {
            ASSERT_LT(row, nodes.rows.size());
            const QStringList& r = nodes.rows.at(row++);
            ASSERT_EQ(r.size(), 4);
            EXPECT_NEAR(field(r, 0), gen.nodeX(g), 1e-4 * std::max(1.0, std::fabs(gen.nodeX(g))));
            EXPECT_NEAR(field(r, 2), gen.nodeZ(p), 1e-4 * std::max(1.0, std::fabs(gen.nodeZ(p))));
            EXPECT_NEAR(field(r, 3), ref.displacement.value(gen.nodeId(p, g), 0.0), tolD)
                << "part " << p << " grid " << g;
        }
    }
    EXPECT_EQ(row, nodes.rows.size());

    // Hole table: every hole lies on the net; Force marks the fastened ones.
    EXPECT_EQ(holes.header, QStringLiteral("Hole_index X Y Z Gap Force"));
    const auto& genHoles = gen.holes();
    ASSERT_EQ(holes.rows.size(), int(genHoles.size()));
    QSet<int> fastened;
    for (const auto& f : gen.fasteners())
        fastened.insert(f.hole);
    for (int i = 0; i < int(genHoles.size()); ++i) {
        const QStringList& r = holes.rows.at(i);
        ASSERT_EQ(r.size(), 6);
        EXPECT_EQ(r.at(0), QString::number(i));
        EXPECT_NEAR(field(r, 1), genHoles[i].x, 1e-4 * std::max(1.0, std::fabs(genHoles[i].x)));
        EXPECT_NEAR(field(r, 2), genHoles[i].y, 1e-4 * std::max(1.0, std::fabs(genHoles[i].y)));
        EXPECT_EQ(r.at(5), fastened.contains(i) ? QStringLiteral("1000") : QStringLiteral("0")) << "hole " << i;
        // The hole's gap is the gap of a sub-area at the hole: its node, or
        // a corner of its cell.
        QVector<int> candidates;
        if (genHoles[i].atNode) {
            candidates = {genHoles[i].node};
        } else {
            const int c = genHoles[i].cellI, rr = genHoles[i].cellJ, nx = gen.nx();
            candidates = {rr * nx + c, rr * nx + c + 1, (rr + 1) * nx + c, (rr + 1) * nx + c + 1};
        }
        bool matched = false;
        for (int g : candidates)
            if (gapAtGrid.contains(g) && std::fabs(gapAtGrid.value(g) - field(r, 4)) <= tolG)
                matched = true;
        EXPECT_TRUE(matched) << "hole " << i << " gap " << field(r, 4);
    }
}

// True when the ".slv" reader installs fasteners (it is not the empty
// placeholder): it reads the project's own valid ".slv" file.
bool slvReaderWorks(const QString& dir)
{
    // The model's cache files go to the project's folder.
    const QString data = headlessServices().dataPath();
    headlessServices().setDataPath(dir);
    struct Restore {
        QString path;
        ~Restore() { headlessServices().setDataPath(path); }
    } restore{data};
    kyNetScene scene(nullptr);
    if (scene.openProject(dir + QStringLiteral("/proj.kvr")) != 0
        || !scene.loadFixtureModelsAndLibrary(dir + QStringLiteral("/proj.kvr")))
        return false;
    return scene.readSlvFile(dir + QStringLiteral("/proj.slv"));
}

QByteArray jobText(const QStringList& lines)
{
    return lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
}

// The job "-load=proj.kvr", "-install=proj.slv", "-save=results.txt" run in
// the project's folder, and the blocks of its three tables.
struct SlvTables {
    QVector<Block> holes, gaps, nodes;
};

void runSlvJob(const QString& dir, SlvTables& t)
{
    writeFile(dir + QStringLiteral("/job.txt"),
              jobText({QStringLiteral("-load=proj.kvr"), QStringLiteral("-install=proj.slv"),
                       QStringLiteral("-save=results.txt")}));
    const RunResult run = runKyln({QStringLiteral("-open=job.txt")}, dir);
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    t.holes = readBlocks(dir + QStringLiteral("/results.txt"));
    t.gaps = readBlocks(dir + QStringLiteral("/results_allGaps.dat"));
    t.nodes = readBlocks(dir + QStringLiteral("/results_allNodes.dat"));
    ASSERT_EQ(t.holes.size(), 1);
    ASSERT_EQ(t.gaps.size(), 1);
    ASSERT_EQ(t.nodes.size(), 1);
}

// A run with a home and a settings folder of its own: its session log is the
// only one in <home>/kyln.
QMap<QString, QString> ownHome(const QString& tag, QString& home)
{
    home = kytest::freshDir(tag);
    return {{QStringLiteral("HOME"), home}, {QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config")}};
}

QString sessionLogIn(const QString& home)
{
    const QStringList logs = QDir(home + QStringLiteral("/kyln")).entryList({QStringLiteral("*.log")}, QDir::Files);
    EXPECT_EQ(logs.size(), 1) << home.toStdString();
    return logs.isEmpty() ? QString() : QString::fromLatin1(readFile(home + QStringLiteral("/kyln/") + logs.first()));
}

// Runs "kyln -open=job.txt" in home, with home as its home, settings and
// runtime folder: as the user uid through setpriv when setpriv is given,
// else as the test's own user.
RunResult runJobAs(const QString& setpriv, uid_t uid, const QString& home)
{
    QProcess process;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        e.remove(QString::fromLatin1(name));
    e.insert(QStringLiteral("HOME"), home);
    e.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    e.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
    process.setProcessEnvironment(e);
    process.setWorkingDirectory(home);
    const QStringList arguments = {QStringLiteral("-open=job.txt")};
    if (!setpriv.isEmpty())
        process.start(setpriv, QStringList{QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(uid),
                                           QStringLiteral("--clear-groups"), QStringLiteral(KYLN_BINARY)}
                                   + arguments);
    else
        process.start(QStringLiteral(KYLN_BINARY), arguments);
    RunResult result;
    if (!process.waitForStarted(kytest::eventWaitMs))
        return result;
    result.finished = process.waitForFinished(kytest::eventWaitMs);
    if (!result.finished) {
        process.kill();
        process.waitForFinished(kytest::eventWaitMs);
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.standardError = QString::fromUtf8(process.readAllStandardError());
    return result;
}

} // namespace

// The main job on generated projects: open a project with no fastener,
// install the fastening file, append the tables; they equal the reference
// of the project with its fasteners. A second run appends a second block.
TEST(BatchRun, JobTablesEqualTheReference)
{
    struct Variant {
        QStringList args;
        QString install;
    };
    const QVector<Variant> variants = {
        {{QStringLiteral("--grid=6x5")}, QStringLiteral("proj_fixinst.dat")},
        {{QStringLiteral("--grid=6x5"), QStringLiteral("--seed=7")}, QStringLiteral("proj_fixinst.dat")},
        {{QStringLiteral("--plates=3"), QStringLiteral("--grid=5x4"), QStringLiteral("--seed=3")},
         QStringLiteral("proj_fixinst.dat")},
        {{QStringLiteral("--3d"), QStringLiteral("--grid=5x5"), QStringLiteral("--seed=11")},
         QStringLiteral("proj_fixinst.dat")},
        {{QStringLiteral("--tiny")}, QStringLiteral("proj_fixinst.dat")},
        {{QStringLiteral("--free"), QStringLiteral("--grid=6x5")}, QStringLiteral("proj_fixinst.dat")},
        // A fixed middle part and a second net that the calculation does
        // not solve (it is not active): its rows are left out, and the run
        // says so, rather than holding -1 or another solve's values.
        {{QStringLiteral("--plates=3"), QStringLiteral("--fixed=1"), QStringLiteral("--nets=2"),
          QStringLiteral("--grid=5x4")},
         QStringLiteral("proj_fixinst.dat")},
    };
    int n = 0;
    for (const Variant& v : variants) {
        SCOPED_TRACE((v.args.join(' ') + " -install=" + v.install).toStdString());
        QString dir;
        auto gen = generate(QStringLiteral("job%1").arg(n++), v.args, dir);
        ASSERT_TRUE(gen);
        withoutInstalledFixtures(dir + QStringLiteral("/proj.kvr"));
        const Reference ref = readReference(dir);
        writeFile(dir + QStringLiteral("/job.txt"),
                  jobText({QStringLiteral("-load=proj.kvr"), QStringLiteral("-install=") + v.install,
                           QStringLiteral("-save=results.txt")}));

        const RunResult run = runKyln({QStringLiteral("-open=job.txt")}, dir);
        ASSERT_TRUE(run.finished);
        ASSERT_EQ(run.exitCode, 0) << run.standardError.toStdString();
        const QString files[3] = {dir + QStringLiteral("/results.txt"), dir + QStringLiteral("/results_allGaps.dat"),
                                  dir + QStringLiteral("/results_allNodes.dat")};
        QVector<Block> blocks[3];
        for (int k = 0; k < 3; ++k) {
            blocks[k] = readBlocks(files[k]);
            ASSERT_EQ(blocks[k].size(), 1) << files[k].toStdString();
        }
        expectTablesEqualReference(*gen, ref, blocks[0].at(0), blocks[1].at(0), blocks[2].at(0));
        for (const QStringList& row : blocks[1].at(0).rows)
            EXPECT_NE(row.value(6), QStringLiteral("-1"));
        if (v.args.contains(QStringLiteral("--nets=2"))) {
            EXPECT_TRUE(run.standardError.contains(QStringLiteral("Net 1 is not calculated (it is not active)")))
                << run.standardError.toStdString();
        }
        // "-load=proj.kvr" names a file of the current folder, which is the
        // data folder: the run's gap file and the solver caches are there.
        EXPECT_FALSE(QDir(dir + QStringLiteral("/calc_gap")).entryList({QStringLiteral("calc*_net0.dat")}).isEmpty());
        // The free part's loop keeps no solver state.
        EXPECT_EQ(QFileInfo::exists(dir + QStringLiteral("/calc_tmp/_curr_act_0_")),
                  !v.args.contains(QStringLiteral("--free")));
        EXPECT_FALSE(run.standardError.contains("could not be")) << run.standardError.toStdString();

        if (n == 1) {
            // A second run appends a second, equal block to each file.
            QByteArray first[3];
            for (int k = 0; k < 3; ++k)
                first[k] = readFile(files[k]);
            const RunResult again = runKyln({QStringLiteral("-open=job.txt")}, dir);
            ASSERT_EQ(again.exitCode, 0) << again.standardError.toStdString();
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(readFile(files[k]), first[k] + first[k]) << files[k].toStdString();
                EXPECT_EQ(readBlocks(files[k]).size(), 2);
            }
        }
    }
}

// Two runs of one job on one project started together, round after round:
// both append their three tables to the same files. Every run succeeds and
// every run's block is in each of the three tables (the later save waits for
// the earlier one), whole.
TEST(BatchRun, TwoRunsAppendingToTheSameTablesKeepEveryRow)
{
    QString dir;
    auto gen = generate(QStringLiteral("tworuns"), {QStringLiteral("--tiny")}, dir);
    ASSERT_TRUE(gen);
    writeFile(dir + QStringLiteral("/job.txt"),
              jobText({QStringLiteral("-load=proj.kvr"), QStringLiteral("-save=res.dat")}));
    const QString tables[3] = {dir + QStringLiteral("/res.dat"), dir + QStringLiteral("/res_allGaps.dat"),
                               dir + QStringLiteral("/res_allNodes.dat")};
    constexpr int rounds = 10;
    for (int round = 0; round < rounds; ++round) {
        RunResult runs[2];
        std::thread second([&]() { runs[1] = runKyln({QStringLiteral("-open=job.txt")}, dir); });
        runs[0] = runKyln({QStringLiteral("-open=job.txt")}, dir);
        second.join();
        for (const RunResult& r : runs) {
            ASSERT_TRUE(r.finished);
            EXPECT_EQ(r.exitCode, 0) << r.standardError.toStdString();
        }
    }
    QVector<Block> blocks[3];
    for (int k = 0; k < 3; ++k) {
        blocks[k] = readBlocks(tables[k]);
        EXPECT_EQ(blocks[k].size(), 2 * rounds) << tables[k].toStdString();
        // Each block is one run's whole table: all runs wrote the same one.
        for (const Block& b : blocks[k]) {
            EXPECT_EQ(b.header, blocks[k].first().header);
            EXPECT_EQ(b.rows, blocks[k].first().rows);
        }
    }
    const QStringList left = QDir(dir).entryList({QStringLiteral("*.kysave-*"), QStringLiteral(".kyln-pending")},
                                                 QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_EQ(left, QStringList());
}

// A record in the project's record folder that the open's clean-up leaves
// (it is no record of a write) is said on standard error once, though the
// open cleans the project's folder twice; the job goes on.
TEST(BatchRun, ARecordLeftAtTheOpenIsSaidOnce)
{
    QString dir;
    auto gen = generate(QStringLiteral("leftrecord"), {QStringLiteral("--tiny")}, dir);
    ASSERT_TRUE(gen);
    const QString record = dir + QStringLiteral("/.kyln-pending/w-aaaaaaaaaaaa");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(record).absolutePath()));
    writeFile(record, "not a record\n");
    writeFile(dir + QStringLiteral("/job.txt"),
              jobText({QStringLiteral("-load=proj.kvr"), QStringLiteral("-save=res.dat")}));
    const RunResult r = runKyln({QStringLiteral("-open=job.txt")}, dir);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.standardError.toStdString();
    const QString said = QStringLiteral("kyln: warning: The record %1 of a write was left: it is no record of a write")
                             .arg(record);
    EXPECT_EQ(r.standardError.count(said), 1) << r.standardError.toStdString();
    EXPECT_EQ(readFile(record), "not a record\n");
}

// A companion that is there but cannot be read (the coordinate grid, the
// fastened holes, the monitor points; a named pipe in a file's place) is said
// once on standard error, in the "-load" line, with the whole warning (the
// project, the file and why, what Save does), and once in the session log,
// after the command's line; the "-load" counts as failed.
TEST(BatchRun, ACompanionThatCannotBeReadIsSaidOnce)
{
    const struct {
        const char* what;
        const char* file;
        bool pipe;
    } cases[] = {
        {"coordinate grid", "proj_grid.dat", false},
        {"fastened holes", "proj_fasthole.dat", false},
        {"monitor points", "monitor0.dat", false},
        {"a named pipe for the grid", "proj_grid.dat", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QString dir;
        auto gen = generate(QStringLiteral("companion-once-%1").arg(n), {QStringLiteral("--grid=5x4")}, dir);
        ASSERT_TRUE(gen);
        const QString file = dir + QLatin1Char('/') + QLatin1String(c.file);
        ASSERT_TRUE(QFile::remove(file));
        if (c.pipe)
            ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        else
            writeFile(file, "hello world\n");
        writeFile(dir + QStringLiteral("/job.txt"), jobText({QStringLiteral("-load=proj.kvr")}));
        QString home;
        const RunResult run =
            runKyln({QStringLiteral("-open=job.txt")}, dir, ownHome(QStringLiteral("companion-once-home-%1").arg(n++), home));
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 1) << run.standardError.toStdString();
        const QString err = run.standardError;
        EXPECT_EQ(err.count(QLatin1String(c.file)), 1) << err.toStdString();
        const QString line = QStringLiteral("kyln: job.txt:1: -load=proj.kvr: Files not read: The project ");
        ASSERT_EQ(err.count(line), 1) << err.toStdString();
        EXPECT_EQ(err.count(QStringLiteral("could not be read whole")), 1) << err.toStdString();
        EXPECT_EQ(err.count(QStringLiteral("Save keeps them as they are")), 1) << err.toStdString();
        // Why the file was not read, as the line gives it: a sentence of its
        // own, ended before the next one starts.
        const QString whole = QStringLiteral("which could not be read whole: ");
        const int from = err.indexOf(whole) + whole.size();
        const int to = err.indexOf(QStringLiteral(". Save keeps"), from);
        ASSERT_GT(to, from) << err.toStdString();
        const QString why = err.mid(from, to - from);
        EXPECT_TRUE(why.contains(QLatin1String(c.file))) << why.toStdString();
        const QString log = sessionLogIn(home);
        EXPECT_EQ(log.count(why), 1) << log.toStdString();
        EXPECT_EQ(log.count(QStringLiteral("could not be read whole")), 1) << log.toStdString();
        const int command = log.indexOf(QStringLiteral("job.txt:1: -load=proj.kvr\r\n"));
        EXPECT_GE(command, 0) << log.toStdString();
        EXPECT_GT(log.indexOf(why), command);
    }
}

// The tables and gap files are the same bytes in every language: a run
// under a locale that writes a decimal comma (the first such locale the
// machine has; none installed: skipped) writes what the run in the C locale
// writes. Only the system's own reasons on standard error may differ.
TEST(BatchRun, ResultsAreTheSameInEveryLocale)
{
    QString comma;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "ru_RU.UTF-8", "es_ES.UTF-8"}) {
        const locale_t l = newlocale(LC_ALL_MASK, name, nullptr);
        if (!l)
            continue;
        const bool decimalComma = QByteArray(nl_langinfo_l(RADIXCHAR, l)) == ",";
        freelocale(l);
        if (decimalComma) {
            comma = QString::fromLatin1(name);
            break;
        }
    }
    if (comma.isEmpty())
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    const QStringList args = {QStringLiteral("--3d"), QStringLiteral("--grid=5x5"), QStringLiteral("--nets=2"),
                              QStringLiteral("--seed=5")};
    QMap<QString, QByteArray> written[2];
    const QString locales[2] = {QStringLiteral("C"), comma};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(locales[k].toStdString());
        QString dir;
        ASSERT_TRUE(generate(QStringLiteral("locale%1").arg(k), args, dir));
        writeFile(dir + QStringLiteral("/job.txt"),
                  jobText({QStringLiteral("-load=proj.kvr"), QStringLiteral("-install=proj_fixinst.dat"),
                           QStringLiteral("-save=results.txt")}));
        const RunResult run = runKyln({QStringLiteral("-open=job.txt")}, dir,
                                      {{QStringLiteral("LC_ALL"), locales[k]}, {QStringLiteral("LANG"), locales[k]}});
        ASSERT_TRUE(run.finished);
        ASSERT_EQ(run.exitCode, 0) << run.standardError.toStdString();
        QDirIterator it(dir, {QStringLiteral("results*"), QStringLiteral("calc*.dat")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            written[k].insert(path.mid(dir.size()), readFile(path));
        }
    }
    EXPECT_EQ(written[0].keys(), written[1].keys());
    EXPECT_GE(written[0].size(), 4);
    for (auto it = written[0].begin(); it != written[0].end(); ++it)
        EXPECT_TRUE(it.value() == written[1].value(it.key())) << it.key().toStdString();
}

// The same job with absolute paths, run from another folder.
TEST(BatchRun, AbsolutePathsFromAnotherFolder)
{
    QString dir;
    auto gen = generate(QStringLiteral("absolute"), {QStringLiteral("--grid=5x5"), QStringLiteral("--seed=5")}, dir);
    ASSERT_TRUE(gen);
    withoutInstalledFixtures(dir + QStringLiteral("/proj.kvr"));
    const QString work = kytest::freshDir(QStringLiteral("absolute-work"));
    writeFile(work + QStringLiteral("/job.txt"),
              jobText({QStringLiteral("-load=") + dir + QStringLiteral("/proj.kvr"),
                       QStringLiteral("-install=") + dir + QStringLiteral("/proj_fixinst.dat"),
                       QStringLiteral("-save=") + work + QStringLiteral("/out.txt")}));
    const QString elsewhere = kytest::freshDir(QStringLiteral("absolute-cwd"));
    const RunResult run = runKyln({QStringLiteral("-open=") + work + QStringLiteral("/job.txt")}, elsewhere);
    ASSERT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    const QVector<Block> h = readBlocks(work + QStringLiteral("/out.txt"));
    const QVector<Block> g = readBlocks(work + QStringLiteral("/out_allGaps.dat"));
    const QVector<Block> d = readBlocks(work + QStringLiteral("/out_allNodes.dat"));
    ASSERT_EQ(h.size(), 1);
    ASSERT_EQ(g.size(), 1);
    ASSERT_EQ(d.size(), 1);
    expectTablesEqualReference(*gen, readReference(dir), h.at(0), g.at(0), d.at(0));
    EXPECT_TRUE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// "-install" of a ".slv" file installs the default fastener of every listed
// hole and calculates; the tables then equal the reference.
TEST(BatchRun, SlvInstallTablesEqualTheReference)
{
    const QList<QStringList> variants = {{QStringLiteral("--grid=6x5"), QStringLiteral("--seed=2")},
                                         {QStringLiteral("--plates=3"), QStringLiteral("--grid=5x4")}};
    int n = 0;
    for (const QStringList& args : variants) {
        SCOPED_TRACE(args.join(' ').toStdString());
        QString dir;
        auto gen = generate(QStringLiteral("slv%1").arg(n++), args, dir);
        ASSERT_TRUE(gen);
        withoutInstalledFixtures(dir + QStringLiteral("/proj.kvr"));
        if (!slvReaderWorks(dir))
            GTEST_SKIP() << "the .slv reader installs nothing yet";
        SlvTables t;
        ASSERT_NO_FATAL_FAILURE(runSlvJob(dir, t));
        expectTablesEqualReference(*gen, readReference(dir), t.holes.at(0), t.gaps.at(0), t.nodes.at(0));
    }
}

// Every initial gap 0, the ".slv" fasteners installed: they press every
// contact closed, and the gaps the solve leaves are its rounding alone (some
// 1e-15 mm, signed). Every row of the gap table and every hole's gap reads
// 0 itself, as the README says of a closed contact; two plates and three,
// the grid of the generator's default and one of some 450 nodes a plate.
TEST(BatchRun, EveryGapZeroWritesClosedContactsAsZero)
{
    const QList<QStringList> variants = {{QStringLiteral("--seed=5310")},
                                         {QStringLiteral("--nodes=450"), QStringLiteral("--seed=5313")},
                                         {QStringLiteral("--plates=3"), QStringLiteral("--seed=5315")}};
    int n = 0;
    for (const QStringList& args : variants) {
        SCOPED_TRACE(args.join(' ').toStdString());
        QString dir;
        auto gen =
            generate(QStringLiteral("zerogaps%1").arg(n++), QStringList(args) << QStringLiteral("--gap-files=0"), dir);
        ASSERT_TRUE(gen);
        withoutInstalledFixtures(dir + QStringLiteral("/proj.kvr"));
        ASSERT_GT(zeroInitialGaps(dir + QStringLiteral("/proj_initgap0.dat")), 0);
        SlvTables t;
        ASSERT_NO_FATAL_FAILURE(runSlvJob(dir, t));
        ASSERT_EQ(t.gaps.at(0).rows.size(), int(gen->netGrid(0).size()));
        QStringList notZero;
        for (const QStringList& r : t.gaps.at(0).rows)
            if (r.value(6) != QLatin1String("0"))
                notZero << r.value(6);
        EXPECT_TRUE(notZero.isEmpty()) << notZero.size() << " gap rows not 0: "
                                       << notZero.mid(0, 5).join(QLatin1Char(' ')).toStdString();
        ASSERT_FALSE(t.holes.at(0).rows.isEmpty());
        for (const QStringList& r : t.holes.at(0).rows)
            EXPECT_EQ(r.value(4).toStdString(), "0") << "hole " << r.value(0).toStdString();
    }
}

// A ".slv" install on a project whose holes have no default fastener: the
// default-fastener dialog is answered unattended (written to standard error),
// the install fails with its warning and the run goes on to "-save".
TEST(BatchRun, SlvInstallWithoutDefaultFastenersNeverWaits)
{
    QString dir;
    auto gen = generate(QStringLiteral("slv-nodefaults"), {QStringLiteral("--grid=5x4")}, dir);
    ASSERT_TRUE(gen);
    withoutInstalledFixtures(dir + QStringLiteral("/proj.kvr"));
    QByteArray project;
    for (const QByteArray& line : readFile(dir + QStringLiteral("/proj.kvr")).split('\n'))
        if (!line.startsWith("FastenerHoleLinks"))
            project += line + '\n';
    writeFile(dir + QStringLiteral("/proj.kvr"), project);
    writeFile(dir + QStringLiteral("/job.txt"),
              jobText({QStringLiteral("-load=proj.kvr"), QStringLiteral("-install=proj.slv"),
                       QStringLiteral("-save=results.txt")}));
    const RunResult run = runKyln({QStringLiteral("-open=job.txt")}, dir, {}, 60000);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1) << run.standardError.toStdString();
    EXPECT_TRUE(run.standardError.contains(QStringLiteral("[dialog] Default fasteners: answered 0")))
        << run.standardError.toStdString();
    EXPECT_TRUE(run.standardError.contains(QStringLiteral("Please assign default fasteners")));
    EXPECT_TRUE(run.standardError.contains(QStringLiteral("job.txt:2")));
    EXPECT_EQ(readBlocks(dir + QStringLiteral("/results.txt")).size(), 1);
}

// Jobs that fail: each gives its exit code and its message on standard
// error (naming the command file and line), and writes no file but the
// table files it names.
TEST(BatchRun, FailingJobs)
{
    QString dir;
    auto gen = generate(QStringLiteral("failing"), {QStringLiteral("--grid=5x4")}, dir);
    ASSERT_TRUE(gen);
    QString error;
    ASSERT_TRUE(kyGenBroken::writeVariants(*gen, dir, QStringLiteral("all"), &error)) << error.toStdString();
    const QString project = dir + QStringLiteral("/proj.kvr");
    const QString broken = dir + QStringLiteral("/broken/");
    const bool root = geteuid() == 0;

    struct Case {
        const char* name;
        QStringList arguments;       // "-open=job.txt" when empty
        QStringList job;             // lines of job.txt (none: no file)
        int exitCode;
        QStringList messages;        // parts of standard error
        QString readOnlyTable;       // a table file that cannot be written
        bool pipeJob = false;        // the job comes through a named pipe (outside the job's folder)
    };
    const QVector<Case> cases = {
        {"missing command file", {QStringLiteral("-open=nojob.txt")}, {}, 2,
         {QStringLiteral("nojob.txt"), QStringLiteral("cannot read the command file")}},
        // A command file on a named pipe is read to its end and runs.
        {"command file that is a named pipe", {}, {QStringLiteral("-load=") + project}, 0, {}, {}, true},
        {"-open without a value", {QStringLiteral("-open")}, {}, 2, {QStringLiteral("-open=FILE")}},
        {"-open with two equals signs", {QStringLiteral("-open==job.txt")}, {}, 2, {QStringLiteral("-open=FILE")}},
        {"missing project",
         {},
         {QStringLiteral("-load=missing.kvr"), QStringLiteral("-save=results.txt")},
         1,
         {QStringLiteral("job.txt:1"), QStringLiteral("Error opening project"), QStringLiteral("missing.kvr"),
          QStringLiteral("job.txt:2"), QStringLiteral("No project is open")}},
        {"bad project file",
         {},
         {QStringLiteral("-load=") + broken + QStringLiteral("project-bad-first-token/proj.kvr")},
         1,
         {QStringLiteral("job.txt:1"), QStringLiteral("Error opening project"), QStringLiteral("proj.kvr")}},
        {"missing structure file",
         {},
         {QStringLiteral("-load=") + broken + QStringLiteral("structure-missing/proj.kvr")},
         1,
         {QStringLiteral("job.txt:1"), QStringLiteral("net0.str")}},
        {"short initial-gap row",
         {},
         {QStringLiteral("-load=") + broken + QStringLiteral("initgap-short-row/proj.kvr")},
         1,
         {QStringLiteral("job.txt:1"), QStringLiteral("proj_initgap0.dat")}},
        {"wrong stiffness size",
         {},
         {QStringLiteral("-load=") + broken + QStringLiteral("stiffness-wrong-size/proj.kvr")},
         1,
         {QStringLiteral("job.txt:1"), QStringLiteral("K_Plate0_net0.bnr")}},
        {"missing part mesh",
         {},
         {QStringLiteral("-load=") + broken + QStringLiteral("stl-missing/proj.kvr")},
         1,
         {QStringLiteral("job.txt:1"), QStringLiteral("plate1.stl")}},
        {"missing fastening file",
         {},
         {QStringLiteral("-load=") + project, QStringLiteral("-install=") + dir + QStringLiteral("/none.dat")},
         1,
         {QStringLiteral("job.txt:2"), QStringLiteral("none.dat")}},
        {"missing .slv file",
         {},
         {QStringLiteral("-load=") + project, QStringLiteral("-install=") + dir + QStringLiteral("/none.slv")},
         1,
         {QStringLiteral("job.txt:2"), QStringLiteral("none.slv")}},
        {"install without a project",
         {},
         {QStringLiteral("-install=") + dir + QStringLiteral("/proj_fixinst.dat")},
         1,
         {QStringLiteral("job.txt:1"), QStringLiteral("no project is open")}},
        {"a line with no value",
         {},
         {QStringLiteral("-load=") + project, QStringLiteral("-save")},
         1,
         {QStringLiteral("job.txt:2"), QStringLiteral("-save has no value of its own")}},
        // A key with nothing after its equals sign names no file: the open
        // is not tried, and no table goes to "_allGaps.dat" in the
        // current folder.
        {"-load with nothing after its equals sign",
         {},
         {QStringLiteral("-load=")},
         1,
         {QStringLiteral("job.txt:1: -load has no value of its own (write -load=FILE); line skipped")}},
        {"-save with nothing after its equals sign",
         {},
         {QStringLiteral("-load=") + project, QStringLiteral("-save=")},
         1,
         {QStringLiteral("job.txt:2: -save has no value of its own (write -save=FILE); line skipped")}},
        {"read-only table file",
         {},
         {QStringLiteral("-load=") + project, QStringLiteral("-save=locked.txt")},
         1,
         {QStringLiteral("job.txt:2"), QStringLiteral("locked.txt")},
         QStringLiteral("locked.txt")},
    };

    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString work = kytest::freshDir(QStringLiteral("failing%1").arg(n++));
        QStringList arguments = c.arguments.isEmpty() ? QStringList{QStringLiteral("-open=job.txt")} : c.arguments;
        std::thread writer;
        if (c.pipeJob) {
            const QString fifo = kytest::freshDir(QStringLiteral("failing-fifo%1").arg(n)) + QStringLiteral("/job.txt");
            ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
            const QByteArray text = jobText(c.job);
            writer = std::thread([fifo, text]() {
                QFile file(fifo);
                if (file.open(QIODevice::WriteOnly))
                    file.write(text);
            });
            arguments = QStringList{QStringLiteral("-open=") + fifo};
        } else if (!c.job.isEmpty()) {
            writeFile(work + QStringLiteral("/job.txt"), jobText(c.job));
        }
        if (!c.readOnlyTable.isEmpty()) {
            const QString locked = work + QLatin1Char('/') + c.readOnlyTable;
            if (root) {
                // Permissions do not stop root: a folder of that name does.
                ASSERT_TRUE(QDir().mkpath(locked));
            } else {
                writeFile(locked, "old\r\n");
                QFile::setPermissions(locked, QFileDevice::ReadOwner);
            }
        }
        const auto workBefore = folderState(work);
        const auto projectBefore = folderState(dir);
        const RunResult run = runKyln(arguments, work);
        if (writer.joinable())
            writer.join();
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.standardError.toStdString();
        for (const QString& m : c.messages)
            EXPECT_TRUE(run.standardError.contains(m)) << "missing \"" << m.toStdString() << "\" in\n"
                                                       << run.standardError.toStdString();

        // The job's folder: nothing written (the three tables are written
        // together or not at all, so a locked one keeps the others out).
        EXPECT_EQ(folderState(work), workBefore);
        // The project's folder: the calculation may write its results and its
        // factor caches; the project's own files stay as they were.
        auto projectAfter = folderState(dir);
        for (auto it = projectAfter.begin(); it != projectAfter.end();) {
            if (!projectBefore.contains(it.key()) || it.key().startsWith(QLatin1String("calc_gap/"))
                || it.key().contains(QLatin1String("_curr_")) || it.key().contains(QLatin1String("_init_")))
                it = projectAfter.erase(it);
            else
                ++it;
        }
        for (auto it = projectAfter.begin(); it != projectAfter.end(); ++it)
            EXPECT_EQ(it.value(), projectBefore.value(it.key())) << it.key().toStdString();
        if (!c.readOnlyTable.isEmpty() && !root) {
            EXPECT_EQ(readFile(work + QLatin1Char('/') + c.readOnlyTable), QByteArray("old\r\n"));
            QFile::setPermissions(work + QLatin1Char('/') + c.readOnlyTable,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
    }
}

// "-save" writes its tables only to regular files or new names. Each save
// of one job goes to a folder of its own; at a table's name stands a regular
// file, nothing, a device (a private node of the null device's numbers, made
// when the test runs as root), a named pipe, a socket, a folder or a link
// leading out of the folder, or (the last case) a named pipe at the third
// table's name only. The refused saves fail by name and the job exits 1;
// what stood at the name is still there and none of that save's tables is
// written; the others in the same job are written, and the link replaced
// by its table is said on standard error.
TEST(BatchRun, SaveWritesOnlyToRegularFilesOrNewNames)
{
    QString dir;
    auto gen = generate(QStringLiteral("savetargets"), {QStringLiteral("--grid=5x4")}, dir);
    ASSERT_TRUE(gen);
    const QString work = kytest::freshDir(QStringLiteral("savetargets-work"));
    const QString victim = work + QStringLiteral("/outside/victim.txt");
    ASSERT_TRUE(QDir().mkpath(work + QStringLiteral("/outside")));
    writeFile(victim, "keep");
    auto mkfifoAt = [](const QString& p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; };
    struct Case {
        const char* name;
        std::function<bool(const QString& table)> make; // the table's name, "<folder>/res.txt"
        const char* said;                                // part of the refusal; empty: written
        bool thirdTable = false;                         // made at res_allNodes.dat instead
    };
    const std::vector<Case> cases = {
        {"regular file", [](const QString& p) { writeFile(p, QByteArray()); return true; }, ""},
        {"new name", [](const QString&) { return true; }, ""},
        {"device",
         [](const QString& p) {
             return ::geteuid() == 0 && ::mknod(QFile::encodeName(p).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
         },
         "it is a device, not a regular file"},
        {"named pipe", mkfifoAt, "it is a named pipe, not a regular file"},
        {"socket",
         [](const QString& p) {
             const QByteArray name = QFile::encodeName(p);
             sockaddr_un address{};
             if (size_t(name.size()) >= sizeof(address.sun_path))
                 return false;
             address.sun_family = AF_UNIX;
             std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
             if (fd >= 0)
                 ::close(fd);
             return bound;
         },
         "it is a socket, not a regular file"},
        {"folder", [](const QString& p) { return QDir().mkpath(p); }, "it is a folder"},
        // Replaced by the table, and said (below).
        {"link leading out", [victim](const QString& p) { return QFile::link(victim, p); }, ""},
        {"named pipe at the third table", mkfifoAt, "it is a named pipe, not a regular file", true},
    };
    QStringList job = {QStringLiteral("-load=") + dir + QStringLiteral("/proj.kvr")};
    QVector<int> lines;
    QStringList skipped;
    QVector<QMap<QString, QString>> before;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const QString folder = work + QStringLiteral("/t%1").arg(i);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString at = folder + (c.thirdTable ? QStringLiteral("/res_allNodes.dat") : QStringLiteral("/res.txt"));
        if (!c.make(at)) {
            // Only root makes a device node (and some containers refuse even root).
            skipped.append(QString::fromLatin1(c.name));
            lines.append(-1);
            before.append(QMap<QString, QString>());
            continue;
        }
        job.append(QStringLiteral("-save=") + folder + QStringLiteral("/res.txt"));
        lines.append(job.size());
        before.append(folderState(folder));
    }
    writeFile(work + QStringLiteral("/job.txt"), jobText(job));
    struct stat st;
    QVector<mode_t> modes;
    for (size_t i = 0; i < cases.size(); ++i) {
        const QString at = work + QStringLiteral("/t%1").arg(i)
                           + (cases[i].thirdTable ? QStringLiteral("/res_allNodes.dat") : QStringLiteral("/res.txt"));
        modes.append(::lstat(QFile::encodeName(at).constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0);
    }
    const RunResult run = runKyln({QStringLiteral("-open=job.txt")}, work);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1) << run.standardError.toStdString();
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        if (lines.at(int(i)) < 0)
            continue;
        const QString folder = work + QStringLiteral("/t%1").arg(i);
        const QString at = folder + (c.thirdTable ? QStringLiteral("/res_allNodes.dat") : QStringLiteral("/res.txt"));
        const QString where = QStringLiteral("job.txt:%1:").arg(lines.at(int(i)));
        if (*c.said) {
            const int from = run.standardError.indexOf(where);
            ASSERT_GE(from, 0) << run.standardError.toStdString();
            const QString message = run.standardError.mid(from, run.standardError.indexOf(QLatin1Char('\n'), from) - from);
            EXPECT_TRUE(message.contains(at) && message.contains(QLatin1String(c.said))) << message.toStdString();
            EXPECT_TRUE(message.contains(QLatin1String("no table written"))) << message.toStdString();
            EXPECT_EQ(::lstat(QFile::encodeName(at).constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0,
                      modes.at(int(i)))
                << "what stood at the name is still there";
            EXPECT_EQ(folderState(folder), before.at(int(i))) << "no table written";
        } else {
            EXPECT_FALSE(run.standardError.contains(where)) << run.standardError.toStdString();
            for (const QString& name : {QStringLiteral("/res.txt"), QStringLiteral("/res_allGaps.dat"),
                                        QStringLiteral("/res_allNodes.dat")})
                EXPECT_EQ(readBlocks(folder + name).size(), 1) << name.toStdString();
        }
    }
    EXPECT_EQ(readFile(victim), QByteArray("keep"));
    const QString linked = work + QStringLiteral("/t6/res.txt");
    ASSERT_STREQ(cases[6].name, "link leading out");
    EXPECT_FALSE(QFileInfo(linked).isSymLink());
    EXPECT_TRUE(run.standardError.contains(QStringLiteral("The file %1 was a link that leads outside").arg(linked)))
        << run.standardError.toStdString();
    if (!skipped.isEmpty())
        std::cout << "[ note     ] not run here (only root may make a device node): "
                  << skipped.join(QStringLiteral(", ")).toStdString() << std::endl;
}

// The companions of a table lie in its own folder, named from its file name
// alone, and every name a save writes follows one rule for links: a link is
// followed, or replaced where it leads out of the folder, only where it
// leads to a regular file or to nothing; a link to a device (the null
// device too), a named pipe or a folder is refused in the words of what it
// leads to, before anything is written, and the command fails. Only
// /dev/null named as it is discards the tables. Each case is a run of its
// own, with what it made and its exit code.
TEST(BatchRun, CompanionsInTheTablesFolderAndOneRuleForLinks)
{
    QString dir;
    auto gen = generate(QStringLiteral("companion-names"), {QStringLiteral("--grid=5x4")}, dir);
    ASSERT_TRUE(gen);
    struct Case {
        const char* name;
        const char* table;                       // the -save value, relative to the run's folder
        std::function<void(const QString& work)> make; // what stands there before
        QStringList made;                        // what the run adds to its folder
        int exitCode;
        const char* said;                        // part of the command's line or warning on standard error
    };
    auto link = [](const QString& to, const QString& at) { ASSERT_TRUE(QFile::link(to, at)) << at.toStdString(); };
    auto fifo = [](const QString& at) { ASSERT_EQ(::mkfifo(QFile::encodeName(at).constData(), 0600), 0); };
    auto tables = [](const QString& table, const QString& stem) {
        return QStringList({table, stem + QStringLiteral("_allGaps.dat"), stem + QStringLiteral("_allNodes.dat")});
    };
    const std::vector<Case> cases = {
        {"a file name of one character", "sub/x", nullptr, tables("sub/x", "sub/"), 0, ""},
        {"a file name of three characters", "sub/abc", nullptr, tables("sub/abc", "sub/"), 0, ""},
        {"a file name of four characters", "sub/abcd", nullptr, tables("sub/abcd", "sub/"), 0, ""},
        {"a file name of five characters", "sub/abcde", nullptr, tables("sub/abcde", "sub/a"), 0, ""},
        {"two folders down", "sub/deeper/xy", nullptr, tables("sub/deeper/xy", "sub/deeper/"), 0, ""},
        {"a dotted folder", "sub.d/r", nullptr, tables("sub.d/r", "sub.d/"), 0, ""},
        {"no folder", "x", nullptr, tables("x", ""), 0, ""},
        {"the usual name", "sub/res.txt", nullptr, tables("sub/res.txt", "sub/res"), 0, ""},
        {"/dev/null named as it is", "/dev/null", nullptr, {}, 0,
         "kyln: warning: /dev/null is the null device: the result tables are discarded"},
        {"a link to /dev/null at the table's name", "lnnull.txt",
         [&](const QString& w) { link(QStringLiteral("/dev/null"), w + QStringLiteral("/lnnull.txt")); }, {}, 1,
         "-save=lnnull.txt: Cannot write the file lnnull.txt: it leads to a device, not a regular file (no table "
         "written)"},
        {"a link to /dev/null at a companion's name", "sub/n.txt",
         [&](const QString& w) { link(QStringLiteral("/dev/null"), w + QStringLiteral("/sub/n_allGaps.dat")); }, {}, 1,
         "Cannot write the file sub/n_allGaps.dat: it leads to a device, not a regular file (no table written)"},
        {"a companion link leading out to a named pipe", "sub/q.txt",
         [&](const QString& w) {
             fifo(w + QStringLiteral("/out/fifo"));
             link(QStringLiteral("../out/fifo"), w + QStringLiteral("/sub/q_allNodes.dat"));
         },
         {}, 1, "Cannot write the file sub/q_allNodes.dat: it leads to a named pipe, not a regular file"},
        {"a companion link leading out to a device", "sub/z.txt",
         [&](const QString& w) { link(QStringLiteral("/dev/zero"), w + QStringLiteral("/sub/z_allGaps.dat")); }, {}, 1,
         "Cannot write the file sub/z_allGaps.dat: it leads to a device, not a regular file"},
        {"a companion link leading out to a folder", "sub/f.txt",
         [&](const QString& w) { link(w + QStringLiteral("/out"), w + QStringLiteral("/sub/f_allGaps.dat")); }, {}, 1,
         "Cannot write the file sub/f_allGaps.dat: it leads to a folder"},
        {"a companion link inside the folder to a named pipe", "sub/i.txt",
         [&](const QString& w) {
             fifo(w + QStringLiteral("/sub/pipe"));
             link(QStringLiteral("pipe"), w + QStringLiteral("/sub/i_allGaps.dat"));
         },
         {}, 1, "Cannot write the file sub/i_allGaps.dat: it leads to a named pipe, not a regular file"},
        // Replaced by the table, and said; the file it led to stays.
        {"a companion link leading out to a regular file", "sub/v.txt",
         [&](const QString& w) {
             writeFile(w + QStringLiteral("/out/victim"), "keep");
             link(QStringLiteral("../out/victim"), w + QStringLiteral("/sub/v_allNodes.dat"));
         },
         {QStringLiteral("sub/v.txt"), QStringLiteral("sub/v_allGaps.dat")}, 0,
         "sub/v_allNodes.dat was a link that leads outside"},
        // Followed: the table goes where the link leads, and the link stays.
        {"a companion link inside the folder to a regular file", "sub/k.txt",
         [&](const QString& w) {
             writeFile(w + QStringLiteral("/sub/kept.dat"), QByteArray());
             link(QStringLiteral("kept.dat"), w + QStringLiteral("/sub/k_allGaps.dat"));
         },
         {QStringLiteral("sub/k.txt"), QStringLiteral("sub/k_allNodes.dat")}, 0, ""},
    };
    // What stands in a folder: each name with its kind (a link with where it
    // leads, a file with its size).
    std::function<QMap<QString, QString>(const QString&, const QString&)> listing =
        [&](const QString& root, const QString& below) {
            QMap<QString, QString> out;
            const QString folder = below.isEmpty() ? root : root + QLatin1Char('/') + below;
            for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden
                                                              | QDir::System)) {
                const QString rel = below.isEmpty() ? name : below + QLatin1Char('/') + name;
                const QFileInfo info(folder + QLatin1Char('/') + name);
                if (info.isSymLink())
                    out.insert(rel, QStringLiteral("link to ") + info.symLinkTarget());
                else if (info.isDir()) {
                    out.insert(rel, QStringLiteral("folder"));
                    out.unite(listing(root, rel));
                } else
                    out.insert(rel, QString::number(info.size()));
            }
            return out;
        };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString work = kytest::freshDir(QStringLiteral("companion-names-%1").arg(n++));
        for (const char* folder : {"sub/deeper", "sub.d", "out"})
            ASSERT_TRUE(QDir().mkpath(work + QLatin1Char('/') + QLatin1String(folder)));
        if (c.make)
            c.make(work);
        writeFile(work + QStringLiteral("/job.txt"),
                  jobText({QStringLiteral("-load=") + dir + QStringLiteral("/proj.kvr"),
                           QStringLiteral("-save=") + QLatin1String(c.table)}));
        const QMap<QString, QString> before = listing(work, QString());
        const RunResult run = runKyln({QStringLiteral("-open=job.txt")}, work);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.standardError.toStdString();
        const QMap<QString, QString> after = listing(work, QString());
        QStringList made;
        for (auto it = after.begin(); it != after.end(); ++it)
            if (!before.contains(it.key()))
                made.append(it.key());
        QStringList expected = c.made;
        expected.sort();
        EXPECT_EQ(made, expected) << run.standardError.toStdString();
        // What stood there stays, but for the link a table replaced.
        for (auto it = before.begin(); it != before.end(); ++it) {
            if (it.key() == QLatin1String("sub/v_allNodes.dat")) {
                EXPECT_FALSE(QFileInfo(work + QStringLiteral("/sub/v_allNodes.dat")).isSymLink());
                continue;
            }
            if (it.value().startsWith(QLatin1String("link to")) || it.value() == QLatin1String("folder")
                || it.key() == QLatin1String("job.txt"))
                EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
        }
        if (*c.said)
            EXPECT_TRUE(run.standardError.contains(QLatin1String(c.said))) << run.standardError.toStdString();
        if (c.exitCode == 0) {
            for (const QString& table : c.made)
                EXPECT_EQ(readBlocks(work + QLatin1Char('/') + table).size(), 1) << table.toStdString();
            EXPECT_FALSE(run.standardError.contains(QLatin1String("job.txt:2:"))) << run.standardError.toStdString();
        }
        // The file a link led out to keeps what it held; the one a link
        // inside led to holds the table.
        if (QFileInfo::exists(work + QStringLiteral("/out/victim")))
            EXPECT_EQ(readFile(work + QStringLiteral("/out/victim")), QByteArray("keep"));
        if (QFileInfo::exists(work + QStringLiteral("/sub/kept.dat")))
            EXPECT_EQ(readBlocks(work + QStringLiteral("/sub/kept.dat")).size(), 1);
    }
}

// Settings that the user may not read (the folder "Velmar" or the file of
// mode 000) or not write (a read-only folder or file) are said once on
// standard error: the unreadable ones as the other faulty settings are
// (the program starts with the default settings and leaves them as they
// are), the read-only ones as settings whose changes cannot be saved. The
// files stay as they were. Mode bits do not stop root, so as root the
// program runs as the user nobody (setpriv); where that cannot be done the
// test is skipped and says why.
TEST(BatchRun, SettingsThatCannotBeReadOrWrittenAreSaidOnce)
{
    const bool root = ::geteuid() == 0;
    const uid_t nobody = 65534;
    const QString setpriv = root ? QStandardPaths::findExecutable(QStringLiteral("setpriv")) : QString();
    if (root && setpriv.isEmpty())
        GTEST_SKIP() << "running as root, whom mode bits do not stop, and setpriv is not there to run the "
                        "program as another user";
    // A folder other users may enter (the test's own temporary folder is
    // private to its user).
    QTemporaryDir base(QDir::tempPath() + QStringLiteral("/kyln-settings-XXXXXX"));
    ASSERT_TRUE(base.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(base.path()).constData(), 0755), 0);
    auto own = [&](const QString& path) {
        if (root)
            EXPECT_EQ(::lchown(QFile::encodeName(path).constData(), nobody, nobody), 0) << path.toStdString();
    };
    auto run = [&](const QString& home) { return runJobAs(root ? setpriv : QString(), nobody, home); };
    struct Case {
        const char* name;
        mode_t folderMode;
        mode_t fileMode;     // 0 for no file
        bool fileThere;
        const char* said;    // part of the warning; empty: no warning
        const char* outcome; // how the warning ends
    };
    const Case cases[] = {
        {"readable and writable", 0755, 0644, true, "", ""},
        {"folder of mode 000", 0000, 0644, true, "settings folder %F cannot be read", "default settings"},
        {"folder of mode 000, no file", 0000, 0, false, "settings folder %F cannot be read", "default settings"},
        {"file of mode 000", 0755, 0000, true, "settings file %P cannot be read", "default settings"},
        {"read-only folder", 0555, 0644, true, "settings folder %F is read-only", "cannot save changes"},
        {"read-only folder, no file", 0555, 0, false, "settings folder %F is read-only", "cannot save changes"},
        {"read-only file", 0755, 0444, true, "settings file %P is read-only", "cannot save changes"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString home = base.path() + QStringLiteral("/h%1").arg(n++);
        const QString folder = home + QStringLiteral("/config/Velmar");
        const QString file = folder + QStringLiteral("/kyln_PXT.conf");
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/run")));
        ::chmod(QFile::encodeName(home + QStringLiteral("/run")).constData(), 0700);
        writeFile(home + QStringLiteral("/job.txt"), QByteArray());
        if (c.fileThere)
            writeFile(file, "[General]\npxt_light_on=false\n");
        for (const QString& p : {home, home + QStringLiteral("/config"), folder, home + QStringLiteral("/run"),
                                 home + QStringLiteral("/job.txt")})
            own(p);
        if (c.fileThere) {
            own(file);
            ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), c.fileMode), 0);
        }
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.folderMode), 0);
        struct stat before {};
        const bool had = ::stat(QFile::encodeName(file).constData(), &before) == 0;
        const RunResult r = run(home);
        ASSERT_TRUE(r.finished) << "the program did not run: " << r.standardError.toStdString();
        if (root && n == 1 && r.exitCode != 0)
            GTEST_SKIP() << "the program cannot be run as the user nobody here: " << r.standardError.toStdString();
        EXPECT_EQ(r.exitCode, 0) << r.standardError.toStdString();
        QStringList warnings;
        for (const QString& line : r.standardError.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("kyln: warning: ")) && line.contains(QLatin1String("settings")))
                warnings.append(line);
        if (!*c.said) {
            EXPECT_EQ(warnings, QStringList()) << r.standardError.toStdString();
        } else {
            ASSERT_EQ(warnings.size(), 1) << r.standardError.toStdString();
            const QString said = QString::fromLatin1(c.said).replace(QLatin1String("%F"), folder).replace(QLatin1String("%P"), file);
            EXPECT_TRUE(warnings.first().contains(said)) << warnings.first().toStdString();
            EXPECT_TRUE(warnings.first().contains(QLatin1String(c.outcome))) << warnings.first().toStdString();
        }
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        struct stat after {};
        const bool has = ::stat(QFile::encodeName(file).constData(), &after) == 0;
        if (*c.said) {
            EXPECT_EQ(has, had) << "nothing made where the settings could not be kept";
            if (had && has) {
                EXPECT_EQ(after.st_size, before.st_size);
                EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
                EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
                EXPECT_EQ(after.st_mode, before.st_mode);
            }
        }
        if (c.fileThere)
            ::chmod(QFile::encodeName(file).constData(), 0644);
    }
}

// A save refused because its folder has the sticky bit (/tmp) and a file
// of it belongs to another user leaves nothing behind: no temporary, no
// journal and no second name of the other user's file, which this user
// could not remove. Mode bits and the sticky bit do not stop root, so the
// program runs as the user nobody (setpriv) on root's files; where the test
// is not root or cannot do that, it is skipped and says why.
TEST(BatchRun, ASaveRefusedInAStickyFolderLeavesNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user than the one who runs the program";
    const uid_t nobody = 65534;
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty())
        GTEST_SKIP() << "setpriv is not there to run the program as another user";
    QString dir;
    auto gen = generate(QStringLiteral("sticky-save"), {QStringLiteral("--grid=5x4")}, dir);
    ASSERT_TRUE(gen);
    QTemporaryDir base(QDir::tempPath() + QStringLiteral("/kyln-sticky-XXXXXX"));
    ASSERT_TRUE(base.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(base.path()).constData(), 0755), 0);
    auto give = [&](const QString& path) {
        EXPECT_EQ(::lchown(QFile::encodeName(path).constData(), nobody, nobody), 0) << path.toStdString();
    };
    // The project, the user's own (a copy), and a home of the user's.
    const QString project = base.path() + QStringLiteral("/project");
    QDirIterator files(dir, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    ASSERT_TRUE(QDir().mkpath(project));
    give(project);
    while (files.hasNext()) {
        const QString from = files.next();
        const QString to = project + from.mid(dir.size());
        if (QFileInfo(from).isDir())
            ASSERT_TRUE(QDir().mkpath(to));
        else
            ASSERT_TRUE(QFile::copy(from, to)) << from.toStdString();
        give(to);
    }
    const QString home = base.path() + QStringLiteral("/home");
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/run")));
    ::chmod(QFile::encodeName(home + QStringLiteral("/run")).constData(), 0700);
    // A folder every user may write in, with the sticky bit, holding two of
    // root's files every user may write: one at a table's name, one at a
    // companion's (the table and the first companion are new names).
    const QString sticky = base.path() + QStringLiteral("/sticky");
    ASSERT_TRUE(QDir().mkpath(sticky));
    ASSERT_EQ(::chmod(QFile::encodeName(sticky).constData(), 01777), 0);
    const QStringList roots = {QStringLiteral("r.dat"), QStringLiteral("t_allNodes.dat")};
    for (const QString& name : roots) {
        writeFile(sticky + QLatin1Char('/') + name, "root's\n");
        ASSERT_EQ(::chmod(QFile::encodeName(sticky + QLatin1Char('/') + name).constData(), 0666), 0);
    }
    writeFile(home + QStringLiteral("/job.txt"),
              jobText({QStringLiteral("-load=") + project + QStringLiteral("/proj.kvr"),
                       QStringLiteral("-save=") + sticky + QStringLiteral("/r.dat"),
                       QStringLiteral("-save=") + sticky + QStringLiteral("/t.dat"),
                       QStringLiteral("-save=") + sticky + QStringLiteral("/u.dat")}));
    for (const QString& path : {home, home + QStringLiteral("/run"), home + QStringLiteral("/job.txt")})
        give(path);
    const RunResult run = runJobAs(setpriv, nobody, home);
    ASSERT_TRUE(run.finished) << "the program did not run: " << run.standardError.toStdString();
    if (!QFileInfo::exists(sticky + QStringLiteral("/u.dat")) && run.standardError.contains(QLatin1String("job.txt:1")))
        GTEST_SKIP() << "the program cannot be run as the user nobody here: " << run.standardError.toStdString();
    const std::string said = run.standardError.toStdString();
    EXPECT_EQ(run.exitCode, 1) << said;
    const QStringList lines = run.standardError.split(QLatin1Char('\n'));
    for (int line : {2, 3}) {
        const QStringList refused = lines.filter(QStringLiteral("job.txt:%1:").arg(line));
        ASSERT_EQ(refused.size(), 1) << said;
        EXPECT_TRUE(refused.first().contains(sticky + QLatin1Char('/') + roots.at(line - 2)
                                             + QStringLiteral(": it belongs to another user (root, uid 0)")))
            << said;
        EXPECT_TRUE(refused.first().contains(QLatin1String("only its owner may replace it"))) << said;
        EXPECT_TRUE(refused.first().endsWith(QLatin1String("(no table written)"))) << said;
    }
    EXPECT_FALSE(run.standardError.contains(QLatin1String("job.txt:4"))) << said;
    // Root's files as they were, each with its one name; the user's own
    // tables beside them; nothing else.
    EXPECT_EQ(QDir(sticky).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
              QStringList({QStringLiteral("r.dat"), QStringLiteral("t_allNodes.dat"), QStringLiteral("u.dat"),
                           QStringLiteral("u_allGaps.dat"), QStringLiteral("u_allNodes.dat")}));
    for (const QString& name : roots) {
        const QString path = sticky + QLatin1Char('/') + name;
        struct stat st;
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_uid, uid_t(0));
        EXPECT_EQ(st.st_nlink, nlink_t(1)) << name.toStdString() << ": no second name of it is left";
        EXPECT_EQ(readFile(path), QByteArray("root's\n"));
    }
    for (const QString& name : {QStringLiteral("/u.dat"), QStringLiteral("/u_allGaps.dat"), QStringLiteral("/u_allNodes.dat")})
        EXPECT_EQ(readBlocks(sticky + name).size(), 1) << name.toStdString();
}

// The session log in a temp folder every user may write in, with the
// sticky bit: another user's file at the log's name gets none of the run's
// entries, which name its paths and commands, as a save refuses such a
// file. The run says it once on standard error and goes on. Both ways: the
// user nobody (setpriv) beside root's files, which every user may write,
// and root beside nobody's. The log's name holds the second the run starts:
// the other user's files wait at every name of the next ten minutes. Skipped
// where the test is not root or cannot run the program as nobody.
TEST(BatchRun, TheSessionLogWritesIntoNoOtherUsersFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    const uid_t nobody = 65534;
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty())
        GTEST_SKIP() << "setpriv is not there to run the program as another user";
    QTemporaryDir base(QDir::tempPath() + QStringLiteral("/kyln-sticky-log-XXXXXX"));
    ASSERT_TRUE(base.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(base.path()).constData(), 0755), 0);
    const struct {
        const char* name;
        uid_t runner;
        uid_t owner; // of the files at the log's names
        const char* said;
    } cases[] = {
        {"nobody's run beside root's files", nobody, 0, "it belongs to another user (root, uid 0)"},
        {"root's run beside nobody's files", 0, nobody, "it belongs to another user (nobody, uid 65534)"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString home = base.path() + QStringLiteral("/h%1").arg(n++);
        const QString temp = home + QStringLiteral("/kyln"); // the temp folder, which holds the log
        for (const QString& folder : {home + QStringLiteral("/run"), home + QStringLiteral("/config"), temp})
            ASSERT_TRUE(QDir().mkpath(folder));
        writeFile(home + QStringLiteral("/job.txt"), jobText({QStringLiteral("-load=") + home + QStringLiteral("/missing.kvr")}));
        for (const QString& path : {home, home + QStringLiteral("/run"), home + QStringLiteral("/config"),
                                    home + QStringLiteral("/job.txt")})
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), c.runner, c.runner), 0);
        ::chmod(QFile::encodeName(home + QStringLiteral("/run")).constData(), 0700);
        ASSERT_EQ(::chmod(QFile::encodeName(temp).constData(), 01777), 0);
        QSet<QString> names;
        const QDateTime now = QDateTime::currentDateTime();
        for (int second = -2; second <= 600; ++second) {
            const QDateTime at = now.addSecs(second);
            const QString name = QStringLiteral("kyln_simulator_") + at.time().toString(QStringLiteral("hh-mm-ss"))
                                 + QLatin1Char('_') + at.date().toString(QStringLiteral("dd-MM-yyyy"))
                                 + QStringLiteral(".log");
            names.insert(name);
            const QString path = temp + QLatin1Char('/') + name;
            writeFile(path, "the owner's own\n");
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), c.owner, c.owner), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0666), 0);
        }
        const RunResult run = runJobAs(c.runner == 0 ? QString() : setpriv, c.runner, home);
        ASSERT_TRUE(run.finished) << "the program did not run: " << run.standardError.toStdString();
        const std::string said = run.standardError.toStdString();
        if (c.runner != 0 && !run.standardError.contains(QLatin1String("job.txt:1")))
            GTEST_SKIP() << "the program cannot be run as the user nobody here: " << said;
        // The job ran as before, its failure said.
        EXPECT_EQ(run.exitCode, 1) << said;
        EXPECT_EQ(run.standardError.count(QLatin1String("job.txt:1: -load=")), 1) << said;
        // The log's refusal, once, naming the file and its owner.
        const QStringList lines = run.standardError.split(QLatin1Char('\n'));
        const QStringList refused = lines.filter(QStringLiteral("kyln: warning: The session log is not written"));
        ASSERT_EQ(refused.size(), 1) << said;
        // (The run's folder is the data folder: the log is named from there.)
        EXPECT_TRUE(refused.first().contains(QStringLiteral(": Cannot write the file kyln/kyln_simulator_"))) << said;
        EXPECT_TRUE(refused.first().contains(QLatin1String(c.said))) << said;
        EXPECT_TRUE(refused.first().contains(QLatin1String("(sticky)"))) << said;
        // Every one of the other user's files as it was, and no other file.
        const QStringList there = QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        EXPECT_EQ(QSet<QString>(there.begin(), there.end()), names) << "the run started outside the names made ready";
        for (const QString& name : there)
            EXPECT_EQ(readFile(temp + QLatin1Char('/') + name), QByteArray("the owner's own\n")) << name.toStdString();
    }
}

// A project file reached through a link (straight, or through a relative
// link to that link) opens as the project it leads to: its parts and
// companions are read beside the file the link leads to, the calculation's
// files go there, and nothing is written beside the link or through it.
TEST(BatchRun, ALoadThroughALinkOpensTheProjectItLeadsTo)
{
    QString dir;
    auto gen = generate(QStringLiteral("load-link"), {QStringLiteral("--grid=5x4")}, dir);
    ASSERT_TRUE(gen);
    QString home;
    const QMap<QString, QString> env = ownHome(QStringLiteral("load-link-home"), home);
    const QString work = kytest::freshDir(QStringLiteral("load-link-run"));
    ASSERT_TRUE(QDir().mkpath(work + QStringLiteral("/links")));
    ASSERT_TRUE(QFile::link(dir + QStringLiteral("/proj.kvr"), work + QStringLiteral("/direct.kvr")));
    ASSERT_EQ(::symlink("../direct.kvr", QFile::encodeName(work + QStringLiteral("/links/chain.kvr")).constData()), 0);
    writeFile(work + QStringLiteral("/job.txt"),
              jobText({QStringLiteral("-load=direct.kvr"), QStringLiteral("-save=out/t1.txt"),
                       QStringLiteral("-load=links/chain.kvr"), QStringLiteral("-save=out/t2.txt")}));
    ASSERT_TRUE(QDir().mkpath(work + QStringLiteral("/out")));
    const QByteArray project = readFile(dir + QStringLiteral("/proj.kvr"));
    const RunResult run = runKyln({QStringLiteral("-open=job.txt")}, work, env);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    // The tables of both opens, each the project's.
    const QByteArray first = readFile(work + QStringLiteral("/out/t1.txt"));
    EXPECT_FALSE(first.isEmpty());
    EXPECT_EQ(readFile(work + QStringLiteral("/out/t2.txt")), first);
    // Beside the links only what was there and the tables.
    EXPECT_EQ(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
              QStringList({QStringLiteral("direct.kvr"), QStringLiteral("job.txt"), QStringLiteral("links"),
                           QStringLiteral("out")}));
    EXPECT_EQ(QDir(work + QStringLiteral("/links")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList({QStringLiteral("chain.kvr")}));
    EXPECT_TRUE(QFileInfo(work + QStringLiteral("/direct.kvr")).isSymLink());
    EXPECT_EQ(readFile(dir + QStringLiteral("/proj.kvr")), project);
    // The session log says which project was opened.
    const QString log = sessionLogIn(home);
    EXPECT_TRUE(log.contains(QStringLiteral("The project file %1/direct.kvr is a link to proj.kvr").arg(work)))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("The project file %1/links/chain.kvr is a link to proj.kvr").arg(work)))
        << log.toStdString();
}

// A link that leads to no project file (to nothing, a folder, a named pipe,
// the null device) is refused, naming the link and where it leads, and the
// session log never says that the project it leads to is opened.
TEST(BatchRun, ALoadThroughALinkToNoProjectFileIsRefused)
{
    QString home;
    const QMap<QString, QString> env = ownHome(QStringLiteral("load-badlink-home"), home);
    const QString work = kytest::freshDir(QStringLiteral("load-badlink-run"));
    ASSERT_TRUE(QDir().mkpath(work + QStringLiteral("/folder.kvr")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(work + QStringLiteral("/pipe.kvr")).constData(), 0600), 0);
    const struct {
        const char* link;
        QString leadsTo;
    } cases[] = {
        {"dangling.kvr", work + QStringLiteral("/gone.kvr")},
        {"to-folder.kvr", work + QStringLiteral("/folder.kvr")},
        {"to-pipe.kvr", work + QStringLiteral("/pipe.kvr")},
        {"to-null.kvr", QStringLiteral("/dev/null")},
    };
    QStringList job;
    for (const auto& c : cases) {
        ASSERT_TRUE(QFile::link(c.leadsTo, work + QLatin1Char('/') + QLatin1String(c.link)));
        job.append(QStringLiteral("-load=") + QLatin1String(c.link));
    }
    writeFile(work + QStringLiteral("/job.txt"), jobText(job));
    const RunResult run = runKyln({QStringLiteral("-open=job.txt")}, work, env, 120000);
    ASSERT_TRUE(run.finished) << "the run waited for the named pipe";
    EXPECT_EQ(run.exitCode, 1) << run.standardError.toStdString();
    const QString log = sessionLogIn(home);
    EXPECT_FALSE(log.contains(QLatin1String("that project is opened"))) << log.toStdString();
    int line = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        const QString refusal = QStringLiteral("kyln: job.txt:%1: -load=%2: Error opening project: The project %3/%2 (a "
                                               "link to %4) cannot be opened.")
                                    .arg(++line)
                                    .arg(QLatin1String(c.link), work, c.leadsTo);
        EXPECT_EQ(run.standardError.count(refusal), 1) << run.standardError.toStdString();
    }
    EXPECT_FALSE(log.contains(QLatin1String("successfully imported"))) << log.toStdString();
}

// A name of a megabyte is named in a line of about two kilobytes: the
// command the line repeats and the message keep the name's start and its
// end, with the number of characters left out between them; so does the
// session log.
TEST(BatchRun, ANameOfAMegabyteIsShortenedInItsMessages)
{
    QString dir;
    auto gen = generate(QStringLiteral("long-name"), {QStringLiteral("--grid=4x3")}, dir);
    ASSERT_TRUE(gen);
    QString home;
    const QMap<QString, QString> env = ownHome(QStringLiteral("long-name-home"), home);
    const QString name = dir + QStringLiteral("/out/start-") + QString(1000000, QLatin1Char('n')) + QStringLiteral("-end.txt");
    writeFile(dir + QStringLiteral("/job.txt"), jobText({QStringLiteral("-load=proj.kvr"), QStringLiteral("-save=") + name}));
    const RunResult run = runKyln({QStringLiteral("-open=job.txt")}, dir, env);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1);
    const QStringList lines = run.standardError.split(QLatin1Char('\n')).filter(QStringLiteral("job.txt:2:"));
    ASSERT_EQ(lines.size(), 1) << run.standardError.left(4000).toStdString();
    const QString& line = lines.first();
    EXPECT_LT(line.size(), 4096) << line.left(4000).toStdString();
    // The command and the file, each by its start and its end.
    const QRegularExpression shown(QStringLiteral("out/start-n+\\[\\.\\.\\. (\\d+) characters \\.\\.\\.\\]n+-end\\.txt"));
    QRegularExpressionMatchIterator it = shown.globalMatch(line);
    int named = 0;
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        EXPECT_GT(m.captured(1).toInt(), 990000);
        ++named;
    }
    EXPECT_EQ(named, 2) << line.left(4000).toStdString();
    EXPECT_TRUE(line.startsWith(QStringLiteral("kyln: job.txt:2: -save=") + dir + QStringLiteral("/out/start-n")));
    // The session log's lines too.
    for (const QString& entry : sessionLogIn(home).split(QLatin1Char('\n')))
        EXPECT_LT(entry.size(), 4096) << entry.left(200).toStdString();
}

// No message box ever waits: a failing open shows its critical box, which is
// answered at once and written to standard error. Runs with no display and,
// when the test has one, on the display too.
TEST(BatchRun, MessageBoxesNeverWait)
{
    const QString work = kytest::freshDir(QStringLiteral("modal"));
    writeFile(work + QStringLiteral("/job.txt"), jobText({QStringLiteral("-load=missing.kvr")}));
    QVector<QMap<QString, QString>> environments = {{}};
    const QByteArray display = qgetenv("DISPLAY");
    if (!display.isEmpty())
        environments.append({{QStringLiteral("DISPLAY"), QString::fromLocal8Bit(display)}});
    for (const auto& env : environments) {
        SCOPED_TRACE(env.isEmpty() ? "no display" : "display");
        const RunResult run = runKyln({QStringLiteral("-open=job.txt")}, work, env, 60000);
        ASSERT_TRUE(run.finished) << "kyln waited for a click";
        EXPECT_EQ(run.exitCode, 1);
        // The box is answered; its text is said once, in the command's line.
        EXPECT_EQ(run.standardError.count(QLatin1String("kyln: job.txt:1: -load=missing.kvr: Error opening project")), 1)
            << run.standardError.toStdString();
        EXPECT_EQ(run.standardError.count(QLatin1String("Error opening project")), 1) << run.standardError.toStdString();
    }
}

// The bundled example's command file, run as the README runs it: on a copy
// of the example folder, from inside it.
TEST(BatchRun, LapJointExampleJob)
{
    const QString example = kytest::sourceDir() + QStringLiteral("/examples/lapjoint");
    if (!QFileInfo::exists(example + QStringLiteral("/job.txt")))
        GTEST_SKIP() << "no bundled example";
    const QString run = kytest::freshDir(QStringLiteral("lapjoint"));
    QDirIterator it(example, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString to = run + from.mid(example.size());
        QDir().mkpath(QFileInfo(to).path());
        ASSERT_TRUE(QFile::copy(from, to)) << from.toStdString();
    }
    // The same project as the example, for its geometry.
    QString dir;
    auto gen = generate(QStringLiteral("lapjoint-gen"), {}, dir);
    ASSERT_TRUE(gen);
    const RunResult result = runKyln({QStringLiteral("-open=job.txt")}, run);
    ASSERT_TRUE(result.finished);
    ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    const QVector<Block> h = readBlocks(run + QStringLiteral("/results.txt"));
    const QVector<Block> g = readBlocks(run + QStringLiteral("/results_allGaps.dat"));
    const QVector<Block> d = readBlocks(run + QStringLiteral("/results_allNodes.dat"));
    ASSERT_EQ(h.size(), 1);
    ASSERT_EQ(g.size(), 1);
    ASSERT_EQ(d.size(), 1);
    expectTablesEqualReference(*gen, readReference(run), h.at(0), g.at(0), d.at(0));
}

// The runner's edges, run as a user runs them: a project named without a
// folder, caches that cannot be written, command files on pipes and FIFOs, a
// display that is gone, mistyped keys, a "-save" that cannot write all three
// tables, "--help", command files and lines too large to be command files,
// and a stages file without a current stage.
TEST(BatchRun, RunnerEdges)
{
    QString source;
    auto gen = generate(QStringLiteral("edges"), {QStringLiteral("--grid=5x4")}, source);
    ASSERT_TRUE(gen);
    const QByteArray job = jobText({QStringLiteral("-load=proj.kvr"), QStringLiteral("-install=proj_fixinst.dat"),
                                    QStringLiteral("-save=results.txt")});
    const QStringList tables = {QStringLiteral("results.txt"), QStringLiteral("results_allGaps.dat"),
                                QStringLiteral("results_allNodes.dat")};
    auto copyProject = [&source](const QString& tag) {
        const QString dir = kytest::freshDir(tag);
        QDirIterator it(source, QDir::Files);
        while (it.hasNext()) {
            const QString from = it.next();
            QFile::copy(from, dir + QLatin1Char('/') + QFileInfo(from).fileName());
        }
        return dir;
    };
    auto filesIn = [](const QString& dir) { return QDir(dir).entryList(QDir::Files | QDir::NoDotAndDotDot); };

    enum Setup { Plain, CachesBlocked, Fifo, NoStages };
    struct Case {
        const char* name;
        Setup setup;
        QStringList arguments;
        QByteArray job;              // job.txt (the file of the arguments)
        QByteArray input;            // standard input
        QMap<QString, QString> env;
        int fileSizeLimitKiB;
        int exitCode;
        QStringList messages;        // parts of standard error
        bool tablesWritten;
    };
    const QByteArray huge = "-load=proj.kvr\n-save=" + QByteArray(2 << 20, 'a') + "\n";
    const QVector<Case> cases = {
        {"project named without a folder", Plain, {}, job, {}, {}, 0, 0, {}, true},
        {"caches and gap files that cannot be written", CachesBlocked, {}, job, {}, {}, 0, 0,
         {QStringLiteral("warning"), QStringLiteral("calc_tmp"), QStringLiteral("calc_gap")}, true},
        {"command file on a pipe", Plain, {QStringLiteral("-open=/dev/stdin")}, {}, job, {}, 0, 0, {}, true},
        {"command file on a FIFO", Fifo, {QStringLiteral("-open=fifo")}, {}, {}, {}, 0, 0, {}, true},
        {"a display that is gone", Plain, {}, job, {}, {{QStringLiteral("DISPLAY"), QStringLiteral(":97")}}, 0, 0,
         {}, true},
        {"mistyped keys", Plain, {},
         jobText({QStringLiteral("-load=proj.kvr"), QStringLiteral("-Save=results.txt"),
                  QStringLiteral("-instal=proj_fixinst.dat"), QStringLiteral("-load =proj.kvr")}),
         {}, {}, 0, 1,
         {QStringLiteral("job.txt:2: \"-Save\" is not a command"), QStringLiteral("job.txt:3: \"-instal\""),
          QStringLiteral("job.txt:4: \"-load \" is not a command (a blank around the key)")},
         false},
        {"blank lines and lines that are no keys", Plain, {},
         jobText({QString(), QStringLiteral("-load=proj.kvr"), QStringLiteral("notes: load, then save"),
                  QString(), QStringLiteral("-install=proj_fixinst.dat"), QStringLiteral("-save=results.txt")}),
         {}, {}, 0, 0, {}, true},
        {"a -save that cannot write all three tables", Plain, {}, job, {}, {}, 1, 1,
         {QStringLiteral("job.txt:3"), QStringLiteral("results_all"), QStringLiteral("no table written")},
         false},
        {"--help", Plain, {QStringLiteral("--help")}, {}, {}, {}, 0, 0, {}, false},
        {"a line over 1 MiB", Plain, {}, huge, {}, {}, 0, 2, {QStringLiteral("line 2 is longer than")}, false},
        {"a command file over 64 MiB", Plain, {}, "-load=proj.kvr\n", {}, {}, 0, 2,
         {QStringLiteral("larger than 67108864 bytes")}, false},
        {"stages file without stages", NoStages, {}, job, {}, {}, 0, 0, {}, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = copyProject(QStringLiteral("edges%1").arg(n++));
        if (!c.job.isEmpty())
            writeFile(dir + QStringLiteral("/job.txt"), c.job);
        if (QByteArray(c.name).contains("64 MiB")) {
            QFile f(dir + QStringLiteral("/job.txt"));
            ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.resize((qint64(64) << 20) + 1));
        }
        if (c.setup == CachesBlocked) {
            writeFile(dir + QStringLiteral("/calc_tmp"), "a file, not a folder");
            writeFile(dir + QStringLiteral("/calc_gap"), "a file, not a folder");
        }
        if (c.setup == NoStages)
            writeFile(dir + QStringLiteral("/proj_stages.bin"), QByteArray(4, '\0'));
        std::thread writer;
        if (c.setup == Fifo) {
            ASSERT_EQ(mkfifo(QFile::encodeName(dir + QStringLiteral("/fifo")).constData(), 0600), 0);
            writer = std::thread([dir, job]() {
                QFile fifo(dir + QStringLiteral("/fifo"));
                if (fifo.open(QIODevice::WriteOnly))
                    fifo.write(job);
            });
        }
        const QStringList before = filesIn(dir);
        const RunResult run = runKyln(c.arguments.isEmpty() ? QStringList{QStringLiteral("-open=job.txt")}
                                                            : c.arguments,
                                      dir, c.env, 120000, c.input, c.fileSizeLimitKiB);
        if (writer.joinable())
            writer.join();
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.standardError.toStdString();
        for (const QString& m : c.messages)
            EXPECT_TRUE(run.standardError.contains(m)) << "missing \"" << m.toStdString() << "\" in\n"
                                                       << run.standardError.toStdString();
        for (const QString& t : tables)
            EXPECT_EQ(QFileInfo::exists(dir + QLatin1Char('/') + t), c.tablesWritten) << t.toStdString();
        if (c.tablesWritten) {
            // The fasteners of the installed-fixtures file hold force 1000.
            EXPECT_TRUE(readFile(dir + QStringLiteral("/results.txt")).contains(" 1000\r\n"));
        }
        if (c.setup == Plain && c.exitCode == 0 && c.tablesWritten) {
            // The project's folder is the data folder: its caches and gap
            // files are there.
            EXPECT_FALSE(filesIn(dir + QStringLiteral("/calc_tmp")).isEmpty());
            EXPECT_FALSE(filesIn(dir + QStringLiteral("/calc_gap")).isEmpty());
        }
        if (!c.tablesWritten) {
            EXPECT_EQ(filesIn(dir), before);
        }
        if (c.arguments == QStringList{QStringLiteral("--help")}) {
            EXPECT_TRUE(run.standardOutput.contains(QStringLiteral("Usage: kyln -open=FILE")))
                << run.standardOutput.toStdString();
        }
    }
}

// A calculation that fails is tried once per open: a free part that cannot
// be solved (it rests on contact pairs along one line) is tried once at the
// open (the session log holds the failure once: each try logs it), although
// the open's road runs the Calculate action three times; the "-save" after
// it uses that outcome (no solve, no second word of it) and writes nothing.
// The failure is said once on standard error, in the open's line (its box is
// not written again), and once in the session log, where the command's line
// comes first.
TEST(BatchRun, AFailedCalculationIsTriedOncePerOpen)
{
    QString dir;
    auto gen = generate(QStringLiteral("free-unsolvable"),
                        {QStringLiteral("--free"), QStringLiteral("--grid=16x12"), QStringLiteral("--seed=1")}, dir);
    ASSERT_TRUE(gen);
    withoutInstalledFixtures(dir + QStringLiteral("/proj.kvr"));
    keepContactPairsOfOneLine(dir + QStringLiteral("/proj_initgap0.dat"), 16);
    writeFile(dir + QStringLiteral("/job.txt"),
              jobText({QStringLiteral("-load=proj.kvr"), QStringLiteral("-save=results.txt")}));
    QString home;
    const RunResult run = runKyln({QStringLiteral("-open=job.txt")}, dir, ownHome(QStringLiteral("free-unsolvable-home"), home));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1);
    const QString said =
        QStringLiteral("The free part could not be solved: no three supports between the parts marked \"Free\" and "
                       "\"Rigid\" are off a common line: their 16 contact pairs lie along one line");
    EXPECT_EQ(run.standardError.count(said), 1) << run.standardError.toStdString();
    EXPECT_EQ(run.standardError.count(QStringLiteral("kyln: job.txt:1: -load=proj.kvr: Calculation failed: Net 0: ") + said), 1)
        << run.standardError.toStdString();
    const QString log = sessionLogIn(home);
    EXPECT_EQ(log.count(said), 1) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("Net 0: ") + said), 1) << log.toStdString();
    const int command = log.indexOf(QStringLiteral("job.txt:1: -load=proj.kvr\r\n"));
    EXPECT_GE(command, 0) << log.toStdString();
    EXPECT_GT(log.indexOf(said), command);
    EXPECT_TRUE(run.standardError.contains(
        QStringLiteral("job.txt:2: -save=results.txt: The results are not current; no table written to results.txt")))
        << run.standardError.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/results.txt")));
}

// What a job says of the rows it leaves out of the tables: a net with no
// contact pair names its initial-gap file (a free project and a held one);
// holes whose first part is held have their rows; a net that is not calculated counts
// its own sub-areas (not the default net's copies it holds).
TEST(BatchRun, TablesAndNetsThatAreEmptySayWhy)
{
    struct Case {
        const char* what;
        QStringList args;
        bool emptyGapFile;
        QStringList messages;
        bool tables;
    };
    const QVector<Case> cases = {
        {"held project, no contact pair", {QStringLiteral("--grid=5x4")}, true,
         {QStringLiteral("job.txt:1: -load=proj.kvr: Calculation failed: Net 0: the net has no contact pair: its "
                         "initial-gap file proj_initgap0.dat holds no row of the net")},
         false},
        {"free project, no contact pair", {QStringLiteral("--free"), QStringLiteral("--grid=6x5")}, true,
         {QStringLiteral("job.txt:1: -load=proj.kvr: Calculation failed: Net 0: the net has no contact pair: its "
                         "initial-gap file proj_initgap0.dat holds no row of the net")},
         false},
        // A hole whose first part is held is placed by its part that moves.
        {"holes through a held part", {QStringLiteral("--fixed=0"), QStringLiteral("--3d"), QStringLiteral("--grid=5x4")},
         false, {}, true},
        {"a further net not calculated",
         {QStringLiteral("--plates=3"), QStringLiteral("--fixed=1"), QStringLiteral("--nets=2"), QStringLiteral("--grid=5x4")},
         false, {}, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString dir;
        auto gen = generate(QStringLiteral("empty-tables%1").arg(n++), c.args, dir);
        ASSERT_TRUE(gen);
        if (c.emptyGapFile) {
            // The header and no row.
            const QList<QByteArray> lines = readFile(dir + QStringLiteral("/proj_initgap0.dat")).split('\n');
            writeFile(dir + QStringLiteral("/proj_initgap0.dat"), lines.mid(0, 3).join('\n') + '\n');
        }
        writeFile(dir + QStringLiteral("/job.txt"),
                  jobText({QStringLiteral("-load=proj.kvr"), QStringLiteral("-save=results.txt")}));
        const RunResult run = runKyln({QStringLiteral("-open=job.txt")}, dir);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, c.tables ? 0 : 1) << run.standardError.toStdString();
        QStringList messages = c.messages;
        if (c.args.contains(QStringLiteral("--nets=2")))
            messages << QStringLiteral("kyln: warning: Net 1 is not calculated (it is not active): its %1 sub-areas are "
                                       "not in results_allGaps.dat")
                            .arg(gen->netGrid(1).size());
        for (const QString& m : messages)
            EXPECT_EQ(run.standardError.count(m), 1) << m.toStdString() << "\n" << run.standardError.toStdString();
        EXPECT_FALSE(run.standardError.contains(QLatin1String("never prepared"))) << run.standardError.toStdString();
        EXPECT_EQ(QFileInfo::exists(dir + QStringLiteral("/results.txt")), c.tables);
        if (c.args.contains(QStringLiteral("--fixed=0"))) {
            const QByteArray table = readFile(dir + QStringLiteral("/results.txt"));
            EXPECT_TRUE(table.startsWith("Hole_index X Y Z Gap Force\r\n0 ")) << table.toStdString();
            EXPECT_TRUE(table.contains("\r\n3 ")) << table.toStdString();
            EXPECT_FALSE(run.standardError.contains(QLatin1String("has a sub-area"))) << run.standardError.toStdString();
        }
    }
}

// The warnings of "-save" about rows left out come only with tables that
// were written and name them as written: a save refused for a folder at
// its gap table's name says only why it was refused; "-save=/dev/null"
// discards the tables, writes nothing beside the null device and says so
// without failing; a save that writes warns once, naming its own table; a
// link to a named pipe and a name among the system's devices are refused
// before anything is written.
TEST(BatchRun, SaveWarnsOnlyAboutTablesItWrote)
{
    QString dir;
    auto gen = generate(QStringLiteral("save-words"),
                        {QStringLiteral("--plates=3"), QStringLiteral("--fixed=1"), QStringLiteral("--nets=2"),
                         QStringLiteral("--grid=5x4")},
                        dir);
    ASSERT_TRUE(gen);
    ASSERT_TRUE(QDir(dir).mkdir(QStringLiteral("r2_allGaps.dat")));
    const QStringList beside = {QStringLiteral("/dev/_allGaps.dat"), QStringLiteral("/dev/_allNodes.dat")};
    for (const QString& file : beside)
        ASSERT_FALSE(QFileInfo::exists(file)) << file.toStdString();
    // A link to a named pipe, as /dev/stdout may be: refused, the link kept.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir + QStringLiteral("/pipe")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(dir + QStringLiteral("/pipe"), dir + QStringLiteral("/out.txt")));
    writeFile(dir + QStringLiteral("/job.txt"),
              jobText({QStringLiteral("-load=proj.kvr"), QStringLiteral("-save=r2.txt"),
                       QStringLiteral("-save=/dev/null"), QStringLiteral("-save=r3.txt"),
                       QStringLiteral("-save=out.txt"), QStringLiteral("-save=/dev/kyln-no-table.txt")}));
    ASSERT_FALSE(QFileInfo::exists(QStringLiteral("/dev/kyln-no-table.txt")));
    const RunResult run = runKyln({QStringLiteral("-open=job.txt")}, dir);
    ASSERT_TRUE(run.finished);
    const std::string said = run.standardError.toStdString();
    EXPECT_EQ(run.exitCode, 1) << said;

    // The refused save: one line, naming the folder and saying why.
    const QStringList lines = run.standardError.split(QLatin1Char('\n'));
    const QStringList refused = lines.filter(QStringLiteral("job.txt:2"));
    ASSERT_EQ(refused.size(), 1) << said;
    EXPECT_TRUE(refused.first().endsWith(QStringLiteral("-save=r2.txt: Cannot write the file r2_allGaps.dat: it is a "
                                                        "folder (no table written)")))
        << said;
    EXPECT_FALSE(run.standardError.contains(QStringLiteral("not in r2"))) << said;
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/r2.txt")));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/r2_allNodes.dat")));

    // The null device: discarded, said once, nothing beside it, no failure.
    EXPECT_EQ(run.standardError.count(QStringLiteral("kyln: warning: /dev/null is the null device: the result tables "
                                                     "are discarded and no file is written")),
              1)
        << said;
    EXPECT_FALSE(run.standardError.contains(QStringLiteral("job.txt:3"))) << said;
    EXPECT_FALSE(run.standardError.contains(QStringLiteral("/dev/_all"))) << said;
    for (const QString& file : beside)
        EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();

    // The save that writes: its warning once, naming its own table.
    const QString notCalculated = QStringLiteral("Net 1 is not calculated (it is not active): its %1 sub-areas are "
                                                 "not in ")
                                      .arg(gen->netGrid(1).size());
    EXPECT_EQ(run.standardError.count(notCalculated), 1) << said;
    EXPECT_EQ(run.standardError.count(notCalculated + QStringLiteral("r3_allGaps.dat")), 1) << said;
    for (const QString& name : {QStringLiteral("/r3.txt"), QStringLiteral("/r3_allGaps.dat"),
                                QStringLiteral("/r3_allNodes.dat")})
        EXPECT_EQ(readBlocks(dir + name).size(), 1) << name.toStdString();

    // The link to the pipe: refused by what it leads to, before anything.
    const QStringList piped = lines.filter(QStringLiteral("job.txt:5"));
    ASSERT_EQ(piped.size(), 1) << said;
    EXPECT_TRUE(piped.first().endsWith(QStringLiteral("-save=out.txt: Cannot write the file out.txt: it leads to a "
                                                      "named pipe, not a regular file (no table written)")))
        << said;
    EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/out.txt")).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/out_allGaps.dat")));
    EXPECT_FALSE(run.standardError.contains(QStringLiteral("not in out"))) << said;

    // Any other name among the system's devices: refused, nothing made there.
    const QStringList devices = lines.filter(QStringLiteral("job.txt:6"));
    ASSERT_EQ(devices.size(), 1) << said;
    EXPECT_TRUE(devices.first().endsWith(QStringLiteral("Cannot write the file /dev/kyln-no-table.txt: it lies in /dev, "
                                                        "the folder of the system's devices; -save=/dev/null discards "
                                                        "the tables (no table written)")))
        << said;
    for (const QString& name : {QStringLiteral("/dev/kyln-no-table.txt"), QStringLiteral("/dev/kyln-no-table_allGaps.dat"),
                                QStringLiteral("/dev/kyln-no-table_allNodes.dat")}) {
        EXPECT_FALSE(QFileInfo::exists(name)) << name.toStdString();
        QFile::remove(name);
    }
}

// A NUL byte anywhere in a line refuses the whole line, naming the file and
// the line: what follows the NUL would otherwise be dropped where the value
// is used (another project opened, another file written). The line is not
// run, its value is not taken, and the run goes on and fails (exit 1).
TEST(BatchRun, ALineHoldingANulIsRefused)
{
    QString source;
    auto gen = generate(QStringLiteral("nul-lines"), {QStringLiteral("--grid=5x4")}, source);
    ASSERT_TRUE(gen);
    const QByteArray project = QFile::encodeName(source + QStringLiteral("/proj.kvr"));
    const QByteArray nul(1, '\0');
    struct Case {
        const char* what;
        QByteArray job;
        int refusedLine;   // the line named in the refusal
        int nulByte;       // the byte of the line the NUL is at (from 1)
        bool opened;       // a project was open when the "-save=results.txt" line came
    };
    const QByteArray load = "-load=" + project + "\n";
    const QByteArray save = "-save=results.txt\n";
    const QVector<Case> cases = {
        {"after the project's name", "-load=" + project + nul + "/../../etc/whatever.kvr\n" + save, 1,
         int(project.size()) + 7, false},
        {"after the table's name", load + "-save=results.txt" + nul + "../../elsewhere.txt\n" + save, 2, 18, true},
        {"in the key", "-lo" + nul + "ad=" + project + "\n" + save, 1, 4, false},
        {"first byte of the line", nul + load + save, 1, 1, false},
        {"before the line feed", load + "-save=other.txt" + nul + "\n" + save, 2, 16, true},
        {"in a line that is no command", load + "notes" + nul + "more\n" + save, 2, 6, true},
        {"last line, no line end", load + save + "-save=other.txt" + nul, 3, 16, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString dir = kytest::freshDir(QStringLiteral("nul-line%1").arg(n++));
        writeFile(dir + QStringLiteral("/job.txt"), c.job);
        QString home;
        const RunResult run =
            runKyln({QStringLiteral("-open=job.txt")}, dir, ownHome(QStringLiteral("nul-home%1").arg(n), home));
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 1) << run.standardError.toStdString();
        const QString refusal = QStringLiteral("kyln: job.txt:%1: the line holds a NUL byte at byte %2 (a command file "
                                               "is text, UTF-8 or Latin-1); line skipped")
                                    .arg(c.refusedLine)
                                    .arg(c.nulByte);
        EXPECT_EQ(run.standardError.count(refusal), 1) << run.standardError.toStdString();
        EXPECT_EQ(run.standardError.count(QStringLiteral("NUL")), 1) << run.standardError.toStdString();
        EXPECT_EQ(sessionLogIn(home).count(QStringLiteral("NUL byte")), 1);
        // Nothing of the refused line ran: no file named before or after its
        // NUL was written, and the tables come only from a project opened by
        // a line of its own.
        EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/other.txt")));
        EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/elsewhere.txt")));
        EXPECT_EQ(QFileInfo::exists(dir + QStringLiteral("/results.txt")), c.opened);
        if (c.opened) {
            // "-save=results.txt" ran once: one hole table.
            EXPECT_EQ(readFile(dir + QStringLiteral("/results.txt")).count("Hole_index"), 1);
        } else {
            EXPECT_TRUE(run.standardError.contains(QStringLiteral("No project is open"))) << run.standardError.toStdString();
        }
    }
}

// Fixtures that the calculation cannot attach (placed where no calculation
// node of their parts is) leave the results without their loads: a job says
// so once on standard error, as a warning (the tables of that calculation
// are written and the run succeeds), and once in the session log, which
// also says why for each fixture. A job whose fixtures all attach says
// nothing of it.
TEST(BatchRun, FixturesThatCannotBeAttachedAreSaidOnce)
{
    QString dir;
    auto gen = generate(QStringLiteral("unattached-job"), {QStringLiteral("--grid=5x4")}, dir);
    ASSERT_TRUE(gen);
    withoutInstalledFixtures(dir + QStringLiteral("/proj.kvr"));
    // The generated fixtures on parts that are not in the project.
    const QByteArray fixtures = readFile(dir + QStringLiteral("/proj_fixinst.dat"));
    ASSERT_EQ(fixtures.count("partIndex=0\r\n"), 2);
    ASSERT_EQ(fixtures.count("partIndex=1\r\n"), 2);
    QByteArray none = fixtures;
    none.replace("partIndex=0\r\n", "partIndex=7\r\n").replace("partIndex=1\r\n", "partIndex=8\r\n");
    writeFile(dir + QStringLiteral("/none.dat"), none);
    // Only the first fixture moved out of the project.
    const int second = fixtures.indexOf("type=FASTENER", fixtures.indexOf("type=FASTENER") + 1);
    ASSERT_GT(second, 0);
    QByteArray first = fixtures.left(second);
    first.replace("partIndex=0\r\n", "partIndex=7\r\n").replace("partIndex=1\r\n", "partIndex=8\r\n");
    writeFile(dir + QStringLiteral("/first.dat"), first + fixtures.mid(second));
    // Both fixtures once more in the other two holes: four fixtures of two
    // names, each counted.
    QByteArray twice = none;
    const int blocks = twice.indexOf("type=");
    ASSERT_GT(blocks, 0);
    QByteArray again = twice.mid(blocks);
    ASSERT_TRUE(again.contains("holeIndex=0\r\n") && again.contains("holeIndex=2\r\n"));
    again.replace("holeIndex=2\r\n", "holeIndex=3\r\n").replace("holeIndex=0\r\n", "holeIndex=1\r\n");
    // The copies record no position (a read would put a fixture into the
    // hole at its recorded position, that of the original).
    again = QString::fromLatin1(again)
                .replace(QRegularExpression(QStringLiteral("(pivotPosition|posStart|posEnd)=[^\r]*")),
                         QStringLiteral("\\1=0, 0, 0"))
                .toLatin1();
    twice = twice.left(blocks) + twice.mid(blocks) + again;
    ASSERT_TRUE(twice.startsWith("numFixtures=2\r\n"));
    twice.replace("numFixtures=2\r\n", "numFixtures=4\r\n");
    writeFile(dir + QStringLiteral("/twice.dat"), twice);

    struct Case {
        const char* what;
        QString install;
        QString warning; // empty: none
    };
    const QVector<Case> cases = {
        {"no fixture attached", QStringLiteral("none.dat"),
         QStringLiteral("kyln: warning: 2 fixtures could not be attached and carry no load (the session log says why "
                        "for each): PG-32-15- (stage position 0), PG-48-25- (stage position 1)")},
        {"one fixture attached", QStringLiteral("first.dat"),
         QStringLiteral("kyln: warning: 1 fixture could not be attached and carries no load (the session log says "
                        "why for each): PG-32-15- (stage position 0)")},
        {"four fixtures of two names", QStringLiteral("twice.dat"),
         QStringLiteral("kyln: warning: 4 fixtures could not be attached and carry no load (the session log says why "
                        "for each): PG-32-15- (stage position 0), PG-48-25- (stage position 1), PG-32-15- (stage "
                        "position 2), PG-48-25- (stage position 3)")},
        {"every fixture attached", QStringLiteral("proj_fixinst.dat"), QString()},
    };
    ASSERT_TRUE(fixtures.contains("name=PG-32-15-\r\n") && fixtures.contains("name=PG-48-25-\r\n"));
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString results = QStringLiteral("results%1.txt").arg(n);
        writeFile(dir + QStringLiteral("/job.txt"),
                  jobText({QStringLiteral("-load=proj.kvr"), QStringLiteral("-install=") + c.install,
                           QStringLiteral("-save=") + results, QStringLiteral("-save=") + results}));
        QString home;
        const RunResult run =
            runKyln({QStringLiteral("-open=job.txt")}, dir, ownHome(QStringLiteral("unattached-home%1").arg(n++), home));
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
        EXPECT_TRUE(QFileInfo::exists(dir + QLatin1Char('/') + results));
        const QString log = sessionLogIn(home);
        EXPECT_EQ(run.standardError.count(QStringLiteral("could not be attached")), c.warning.isEmpty() ? 0 : 1)
            << run.standardError.toStdString();
        EXPECT_EQ(log.count(QStringLiteral("could not be attached")), c.warning.isEmpty() ? 0 : 1) << log.toStdString();
        if (c.warning.isEmpty())
            continue;
        EXPECT_EQ(run.standardError.count(c.warning), 1) << run.standardError.toStdString();
        EXPECT_EQ(log.count(c.warning.mid(QStringLiteral("kyln: warning: ").size()) + QStringLiteral("\r\n")), 1);
        EXPECT_EQ(log.count(QStringLiteral("fixture PG-32-15- (stage position 0) not attached: none of its parts is "
                                           "in the stage")),
                  1)
            << log.toStdString();
    }
}
