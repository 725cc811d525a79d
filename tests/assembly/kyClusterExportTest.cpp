// The cluster solver's model folder and gap translation of generated
// projects: the layout of the files, the faults that end an export with
// nothing written, and (suite ClusterExportReader, its own CTest entry) an
// independent Python reader that rebuilds the primal problem from the folder
// alone, solves it with scipy and compares with the program's solution.

#ifdef KYLN_HAVE_PROJGEN

#include "kyGenOptions.h"
#include "kyGenProject.h"
#include "kyOpenedProject.h"
#include "kyTestEnv.h"

#include "assembly/kyClusterModelExport.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyProblemSet.h"
#include "common/kyPromptService.h"
#include "common/kySafeFileWriter.h"
#include "common/kyPendingWrites.h"
#include "common/kySaveTransaction.h"
#include "solver/kyMatrixFile.h"
#include "solver/kyQuadraticProblem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSysInfo>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>
#include <iostream>

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int32_t i32At(const QByteArray& b, int offset)
{
    return qFromLittleEndian<int32_t>(reinterpret_cast<const uchar*>(b.constData() + offset));
}

struct Calculated {
    QString dir;
    std::unique_ptr<kyNetScene> scene;
    kyQuadraticProblem* P = nullptr;

    bool make(const QString& tag, const QStringList& args)
    {
        // Generated here (not by the shared helper, which leaves the gap
        // files out).
        kyGenOptions opt;
        QString error;
        if (!opt.parse(QStringList(args) << kytest::freshDir(tag), &dir, &error)) {
            ADD_FAILURE() << error.toStdString();
            return false;
        }
        kyGenProject gen(opt);
        if (!gen.build(&error) || !gen.write(dir, &error)) {
            ADD_FAILURE() << error.toStdString();
            return false;
        }
        const QString path = dir + QStringLiteral("/proj.kvr");
        scene = kytest::openProject(path);
        if (!scene)
            return false;
        scene->netSet->dataFolder = dir;
        scene->calcOutdated = true;
        unattendedPrompts().queueAnswer(int(kyPromptService::Yes));
        const bool solved = scene->netSet->computeNets();
        unattendedPrompts().clearAnswers();
        EXPECT_TRUE(solved) << tag.toStdString();
        P = scene->problemSet->findProblem(scene->netSet->currentNet()->index(), 0, false, 0);
        return solved && P;
    }
    // The program's displacements as a matrix file (n x 1).
    void writeSolution(const QString& file) const
    {
        ASSERT_TRUE(kyMatrixFile::write(file, P->size, 1, P->solution.data(), P->size));
    }
};

struct PromptLog {
    PromptLog()
    {
        unattendedPrompts().clearAnswers();
        unattendedPrompts().clearTranscript();
    }
    ~PromptLog() { unattendedPrompts().clearAnswers(); }
    QString all() const { return unattendedPrompts().transcript().join('\n'); }
};

TEST(ClusterExport, FolderLayoutOfGeneratedProject)
{
    Calculated c;
    ASSERT_TRUE(c.make(QStringLiteral("cluster-layout"), {QStringLiteral("--grid=5x4"), QStringLiteral("--seed=3")}));
    const QString out = kytest::freshDir(QStringLiteral("cluster-layout-out"));
    // An older file of the folder is replaced, other files stay.
    QFile stale(out + "/gapVec.bin");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("old");
    stale.close();
    QFile other(out + "/notes.txt");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("keep");
    other.close();

    PromptLog log;
    kyClusterModelExport ex(c.scene.get());
    ASSERT_TRUE(ex.exportModel(out, -1, true)) << ex.errorText().toStdString();
    const int m = c.P->cnum;
    const QByteArray pairs = bytesOf(out + "/constrIdxVec.bin");
    ASSERT_EQ(pairs.size(), 4 + 8 * m);
    EXPECT_EQ(i32At(pairs, 0), 2 * m);
    for (int k = 0; k < m; ++k) {
        EXPECT_EQ(i32At(pairs, 4 + 8 * k), c.P->pairs[size_t(k)].first);
        EXPECT_EQ(i32At(pairs, 8 + 8 * k), c.P->pairs[size_t(k)].second);
    }
    const QByteArray gaps = bytesOf(out + "/gapVec.bin");
    ASSERT_EQ(gaps.size(), 4 + 8 * m);
    EXPECT_EQ(0, memcmp(gaps.constData() + 4, c.P->gaps.data(), size_t(8 * m)));
    // The force files: P's pairs and gaps first, then one pair per fastened
    // layer pair (every second hole holds a fastener through both plates).
    const QByteArray force = bytesOf(out + "/constrIdxVecForce.bin");
    const int q = (i32At(force, 0) - 2 * m) / 2;
    EXPECT_GT(q, 0);
    EXPECT_EQ(force.mid(4, 8 * m), pairs.mid(4));
    const QByteArray forceGaps = bytesOf(out + "/gapVecForce.bin");
    EXPECT_EQ(i32At(forceGaps, 0), 1);
    EXPECT_EQ(i32At(forceGaps, 4), m + q);
    EXPECT_EQ(forceGaps.size(), 8 + 8 * (m + q));
    EXPECT_EQ(forceGaps.mid(8, 8 * m), gaps.mid(4));
    // Matrix files of P, D and (when prepared) R.
    for (const char* name : {"/rigMatr_0.bin", "/rigMatr_1.bin", "/cholMatr.bin", "/icholMatr.bin",
                             "/rigMatrD_0.bin", "/flexD_0.bin", "/flexD_1.bin", "/cholMatrD.bin", "/icholMatrD.bin"})
        EXPECT_TRUE(QFileInfo::exists(out + name)) << name;
    const QByteArray chol = bytesOf(out + "/cholMatr.bin");
    EXPECT_EQ(i32At(chol, 4), -1);
    // The packed layout: n(n + 3) / 2 doubles (the lower triangle and one working row).
    EXPECT_EQ(chol.size(), 8 + 8 * int64_t(c.P->size) * (c.P->size + 3) / 2);
    // Hole lists: the fastened holes, no drill, nothing selected.
    const QByteArray fast = bytesOf(out + "/fastHoles.slv");
    EXPECT_TRUE(fast.endsWith(' '));
    EXPECT_EQ(fast.count(' '), c.scene->stageTermCount());
    EXPECT_TRUE(QFileInfo::exists(out + "/selectedHoles.slv"));
    EXPECT_EQ(QFileInfo(out + "/selectedHoles.slv").size(), 0);
    EXPECT_EQ(bytesOf(out + "/drillData.bin"), QByteArray(4, '\0'));
    const QByteArray holes = bytesOf(out + "/holeForce.bin");
    EXPECT_EQ(i32At(holes, 0), c.scene->holes.size());
    // One record per sub-area of the net, each with its one layer pair.
    const QByteArray nc = bytesOf(out + "/nodeConstraints.bin");
    const int records = i32At(nc, 0);
    EXPECT_EQ(records, c.scene->netSet->currentNet()->subAreaCount());
    EXPECT_EQ(nc.size(), 4 + 12 * records);
    EXPECT_EQ(bytesOf(out + "/notes.txt"), QByteArray("keep"));
    // Nothing of the temporary folder is left.
    EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).filter(".kyln").size(), 0);
    // The export changed no load of the model: a second one writes the same.
    // The first built the dual operator and left its caches complete, so the
    // second writes the operator straight from its cache and copies the
    // factor files, loading nothing.
    kyQuadraticProblem* D = c.scene->problemSet->findProblem(c.P->netIndex, 1, false, 0);
    ASSERT_TRUE(D);
    const QString again = kytest::freshDir(QStringLiteral("cluster-layout-again"));
    ASSERT_TRUE(kyClusterModelExport(c.scene.get()).exportModel(again, -1, true));
    EXPECT_TRUE(D->blocks.empty());
    EXPECT_FALSE(D->hasFactors());
    for (const QString& f : ex.writtenFiles())
        EXPECT_EQ(bytesOf(out + f), bytesOf(again + f)) << f.toStdString();
    // What a run over a gap cloud leaves in the problem is not exported:
    // the gap vectors are the project's.
    for (double& g : c.P->gaps)
        g = 7.5;
    const QString afterRun = kytest::freshDir(QStringLiteral("cluster-layout-afterrun"));
    ASSERT_TRUE(kyClusterModelExport(c.scene.get()).exportModel(afterRun, -1, true));
    EXPECT_EQ(bytesOf(afterRun + "/gapVec.bin"), gaps);
    EXPECT_EQ(bytesOf(afterRun + "/gapVecForce.bin"), forceGaps);
}

TEST(ClusterExport, ExcludedPartAndLibraryLoads)
{
    Calculated c;
    ASSERT_TRUE(c.make(QStringLiteral("cluster-excl"),
                       {QStringLiteral("--grid=4x4"), QStringLiteral("--plates=3"), QStringLiteral("--seed=2")}));
    const QString out = kytest::freshDir(QStringLiteral("cluster-excl-out"));
    PromptLog log;
    // Every sub-area holds every plate: excluding one leaves no record.
    ASSERT_TRUE(kyClusterModelExport(c.scene.get()).exportModel(out, 1, false)) << log.all().toStdString();
    EXPECT_EQ(bytesOf(out + "/nodeConstraints.bin"), QByteArray(4, '\0'));
    // Library loads: every hole gets the force of its default fastener.
    const QByteArray holes = bytesOf(out + "/holeForce.bin");
    const float load = qFromLittleEndian<float>(reinterpret_cast<const uchar*>(holes.constData() + 20));
    EXPECT_GT(load, 0.0f);
}

TEST(ClusterExport, FaultsEndWithNothingWritten)
{
    Calculated c;
    ASSERT_TRUE(c.make(QStringLiteral("cluster-faults"), {QStringLiteral("--tiny")}));
    PromptLog log;
    const QString out = kytest::freshDir(QStringLiteral("cluster-faults-out"));
    auto entries = [&]() {
        return QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    {
        // Not enough free space: refused before anything is written.
        kyClusterModelExport ex(c.scene.get());
        ex.spaceMargin = int64_t(1) << 60;
        EXPECT_FALSE(ex.exportModel(out, -1, true));
        EXPECT_TRUE(ex.errorText().contains("free space")) << ex.errorText().toStdString();
        EXPECT_TRUE(entries().isEmpty());
    }
    {
        // A default fastener name the library does not hold (library loads).
        const QString saved = c.scene->holes.at(0)->defaultFastenerName();
        c.scene->holes.at(0)->setDefaultFastenerName("NOT-IN-LIBRARY");
        kyClusterModelExport ex(c.scene.get());
        EXPECT_FALSE(ex.exportModel(out, -1, false));
        EXPECT_TRUE(log.all().contains("forces in some fasteners cannot be written"));
        EXPECT_TRUE(entries().isEmpty());
        c.scene->holes.at(0)->setDefaultFastenerName(saved);
    }
    {
        // A folder in the way of one of the files: nothing is moved in.
        ASSERT_TRUE(QDir(out).mkdir("holeForce.bin"));
        kyClusterModelExport ex(c.scene.get());
        EXPECT_FALSE(ex.exportModel(out, -1, true));
        EXPECT_TRUE(ex.errorText().contains("holeForce.bin")) << ex.errorText().toStdString();
        EXPECT_EQ(entries(), QStringList{"holeForce.bin"});
        QDir(out).rmdir("holeForce.bin");
    }
    {
        // Without the dual problem the export says so.
        kyProblemSet* set = c.scene->problemSet;
        kyQuadraticProblem* D = set->findProblem(0, 1, false, 0);
        ASSERT_TRUE(D);
        D->dualFlag = 2; // no longer found as the dual problem
        kyClusterModelExport ex(c.scene.get());
        EXPECT_FALSE(ex.exportModel(out, -1, true));
        EXPECT_TRUE(ex.errorText().contains("no dual problem")) << ex.errorText().toStdString();
        D->dualFlag = 1;
        EXPECT_TRUE(entries().isEmpty());
    }
    // The translation: no gap file in the folder.
    kyClusterModelExport ex(c.scene.get());
    const QString empty = kytest::freshDir(QStringLiteral("cluster-nogaps"));
    QDir(empty).mkdir("sub.bin");
    EXPECT_FALSE(ex.translateGaps(empty));
    EXPECT_TRUE(log.all().contains("Can't read gaps from this folder"));
}

// Every entry of a folder (files by their bytes, folders as "<folder>").
QMap<QString, QByteArray> folderContent(const QString& dir)
{
    QMap<QString, QByteArray> out;
    for (const QFileInfo& f : QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        out.insert(f.fileName(), f.isDir() ? QByteArray("<folder>") : bytesOf(f.filePath()));
    return out;
}

// The files are moved into place all or none: a move that fails in the
// middle puts back the files moved before it, and what an export killed
// during its moves left (its journal, the files not yet moved, the kept
// previous ones, the folder of a process that is gone) is finished or
// undone by the next export before anything else.
TEST(ClusterExport, MovesIntoPlaceAllOrNone)
{
    Calculated c;
    ASSERT_TRUE(c.make(QStringLiteral("cluster-moves"), {QStringLiteral("--tiny")}));
    PromptLog log;
    const QString out = kytest::freshDir(QStringLiteral("cluster-moves-out"));
    kyClusterModelExport first(c.scene.get());
    ASSERT_TRUE(first.exportModel(out, -1, true)) << first.errorText().toStdString();
    // A second state differs in a file moved early ("/selectedHoles.slv")
    // and in the last one ("/nodeConstraints.bin": a part excluded).
    c.scene->holes.at(0)->selected = true;
    const QString fresh = kytest::freshDir(QStringLiteral("cluster-moves-new"));
    ASSERT_TRUE(kyClusterModelExport(c.scene.get()).exportModel(fresh, 0, true));
    const auto oldSet = folderContent(out);
    const auto newSet = folderContent(fresh);
    ASSERT_NE(oldSet.value("selectedHoles.slv"), newSet.value("selectedHoles.slv"));
    ASSERT_NE(oldSet.value("nodeConstraints.bin"), newSet.value("nodeConstraints.bin"));

    // A file near the end cannot be moved (a folder in its place): every
    // file moved before it gets its old content back, and the failure
    // names it.
    ASSERT_TRUE(QFile::remove(out + "/holeForce.bin"));
    ASSERT_TRUE(QDir(out).mkdir("holeForce.bin"));
    auto expected = oldSet;
    expected["holeForce.bin"] = "<folder>";
    {
        kyClusterModelExport ex(c.scene.get());
        EXPECT_FALSE(ex.exportModel(out, 0, true));
        EXPECT_TRUE(ex.errorText().contains("holeForce.bin")) << ex.errorText().toStdString();
        EXPECT_EQ(folderContent(out), expected);
    }
    ASSERT_TRUE(QDir(out).rmdir("holeForce.bin"));
    ASSERT_TRUE(QFile::copy(fresh + "/holeForce.bin", out + "/holeForce.bin"));

    // What a kill leaves: the journal of the moves, the first file moved
    // (its previous content kept aside), the second not yet, and the
    // temporary folder of the killed process.
    const QString owner = kyClusterModelExport::recoveryOwner(out);
    const QString token = QStringLiteral("0123456789ab");
    const QString part = out + "/.kyln-part-" + QSysInfo::machineHostName() + "-999999999";
    auto killedExport = [&](bool committed) {
        QByteArray journal = "kyln save journal 1\ntarget selectedHoles.slv\ntarget nodeConstraints.bin\nend 2\n";
        if (committed)
            journal += "commit\n";
        ASSERT_TRUE(kytest::writeBytes(kySaveTransaction::journalName(owner, token), journal));
        const QString kept = kySafeFileWriter::temporaryName(out + "/selectedHoles.slv", token) + ".old";
        ASSERT_TRUE(QFile::rename(out + "/selectedHoles.slv", kept));
        ASSERT_TRUE(QFile::copy(fresh + "/selectedHoles.slv", out + "/selectedHoles.slv"));
        ASSERT_TRUE(QFile::copy(fresh + "/nodeConstraints.bin",
                                kySafeFileWriter::temporaryName(out + "/nodeConstraints.bin", token)));
        ASSERT_TRUE(QDir().mkpath(part + "/sub"));
        ASSERT_TRUE(kytest::writeBytes(part + "/rigMatr_0.bin", "partial"));
        // The records the killed export made before it wrote.
        kyPendingWrites::Record moves, folder;
        ASSERT_TRUE(moves.begin(kyPendingWrites::rootFor(owner), "export",
                                {{kyPendingWrites::Kind::Journal, kySaveTransaction::journalName(owner, token)}}, false,
                                token));
        ASSERT_TRUE(folder.begin(kyPendingWrites::rootFor(part), "export",
                                 {{kyPendingWrites::Kind::TemporaryFolder, part}}));
        moves.abandon();
        folder.abandon();
    };
    // The next export stops at its space check, after the recovery.
    auto nextExport = [&]() {
        kyClusterModelExport ex(c.scene.get());
        ex.spaceMargin = int64_t(1) << 60;
        EXPECT_FALSE(ex.exportModel(out, -1, true));
        EXPECT_TRUE(ex.errorText().contains("free space")) << ex.errorText().toStdString();
    };
    expected = oldSet;
    expected["holeForce.bin"] = newSet.value("holeForce.bin");
    {
        SCOPED_TRACE("killed before the moves were committed: undone");
        killedExport(false);
        nextExport();
        EXPECT_FALSE(QFileInfo::exists(part));
        EXPECT_EQ(folderContent(out), expected);
    }
    {
        SCOPED_TRACE("killed during the committed moves: finished");
        killedExport(true);
        // The recovery names the export, and each file it put in place.
        const QStringList lines = kyClusterModelExport::recoverInterrupted(out);
        const QString said = lines.join('\n');
        EXPECT_TRUE(said.contains(QStringLiteral("An interrupted export of the model into %1 was completed (replaced: ")
                                      .arg(QDir(out).absolutePath())))
            << said.toStdString();
        EXPECT_TRUE(said.contains("nodeConstraints.bin")) << said.toStdString();
        EXPECT_FALSE(said.contains("constrIdxVec.bin")) << said.toStdString();
        EXPECT_FALSE(QFileInfo::exists(part));
        expected["selectedHoles.slv"] = newSet.value("selectedHoles.slv");
        expected["nodeConstraints.bin"] = newSet.value("nodeConstraints.bin");
        EXPECT_EQ(folderContent(out), expected);
    }
    // A whole export afterwards leaves the new set and nothing else.
    ASSERT_TRUE(kyClusterModelExport(c.scene.get()).exportModel(out, 0, true));
    EXPECT_EQ(folderContent(out), newSet);
}

TEST(ClusterExport, TranslationRecordsFollowTheirFiles)
{
    Calculated c;
    ASSERT_TRUE(c.make(QStringLiteral("cluster-translate"),
                       {QStringLiteral("--grid=4x3"), QStringLiteral("--gap-files=3"), QStringLiteral("--seed=4")}));
    const QString gaps = c.dir + "/gapcloud";
    QDir(gaps).mkdir("folder.bin"); // not a gap file
    PromptLog log;
    kyClusterModelExport ex(c.scene.get());
    ASSERT_TRUE(ex.translateGaps(gaps)) << ex.errorText().toStdString() << log.all().toStdString();
    const int m = c.P->cnum;
    const QByteArray t = bytesOf(gaps + "/translate/gaps_3.bin");
    ASSERT_EQ(t.size(), 8 + 24 * m);
    EXPECT_EQ(i32At(t, 0), 3);
    EXPECT_EQ(i32At(t, 4), m);
    // Each record is its own file's: the three differ.
    EXPECT_NE(t.mid(8, 8 * m), t.mid(8 + 8 * m, 8 * m));
    EXPECT_NE(t.mid(8 + 8 * m, 8 * m), t.mid(8 + 16 * m, 8 * m));
    // The last record is the last file's gaps, as the calculation would
    // give them to the primal problem.
    kyNetScene& s = *c.scene;
    const std::vector<double> own = c.P->gaps;
    ASSERT_TRUE(s.loadGapFromBin(gaps + "/" + kyClusterModelExport::gapFiles(gaps).last(), false));
    ASSERT_TRUE(s.problemSet->loadInitialGaps(s.netSet->currentNet()->index()));
    EXPECT_EQ(0, memcmp(t.constData() + 8 + 16 * m, c.P->gaps.data(), size_t(8 * m)));
    c.P->gaps = own;
}

// However the translation ends, the project's initial gaps, the primal
// right-hand side and the state of the results are afterwards what they
// were: a save writes the project's own gaps, not a member's.
TEST(ClusterExport, TranslationPutsTheProjectsGapsBack)
{
    Calculated c;
    ASSERT_TRUE(c.make(QStringLiteral("cluster-putback"),
                       {QStringLiteral("--grid=5x4"), QStringLiteral("--gap-files=3"), QStringLiteral("--seed=6")}));
    kyNetScene& s = *c.scene;
    const QString gaps = c.dir + "/gapcloud";
    const QStringList members = kyClusterModelExport::gapFiles(gaps);
    ASSERT_EQ(members.size(), 3);
    const QByteArray initial = s.gapBinaryBytes(true);
    const QByteArray current = s.gapBinaryBytes(false);
    const QByteArray fingerprint = s.saveInPlaceFingerprint();
    ASSERT_FALSE(fingerprint.isEmpty());
    const std::vector<double> rhs = c.P->gaps;
    const QByteArray second = bytesOf(gaps + "/" + members.at(1));

    struct Case {
        const char* name;
        bool outdated;   // the results outdated before
        int stopBefore;  // the progress says stop before this file (-1 never)
        bool brokenFile; // the second member cannot be read
        bool ok;
    };
    const Case cases[] = {
        {"complete", false, -1, false, true},
        {"complete, results outdated before", true, -1, false, true},
        {"refused at the second file", false, -1, true, false},
        {"stopped before the third file", false, 2, false, false},
        {"stopped before the first file", true, 0, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        PromptLog log;
        QDir(gaps + "/translate").removeRecursively();
        ASSERT_TRUE(kytest::writeBytes(gaps + "/" + members.at(1),
                                       k.brokenFile ? second.left(second.size() / 2) : second));
        s.calcOutdated = k.outdated;
        QVector<int> asked;
        kyClusterModelExport ex(&s);
        const bool ok = ex.translateGaps(gaps, [&](int done, int total) {
            EXPECT_EQ(total, 3);
            asked << done;
            return done != k.stopBefore;
        });
        EXPECT_EQ(ok, k.ok) << ex.errorText().toStdString();
        EXPECT_EQ(ex.stopped(), k.stopBefore >= 0);
        EXPECT_TRUE(s.gapBinaryBytes(true) == initial) << "the project's initial gaps";
        EXPECT_TRUE(s.gapBinaryBytes(false) == current) << "the results of the nodes";
        EXPECT_EQ(s.saveInPlaceFingerprint(), fingerprint) << "nothing left to save";
        EXPECT_TRUE(c.P->gaps == rhs) << "the primal right-hand side";
        EXPECT_EQ(s.calcOutdated, k.outdated);
        const QStringList written = QDir(gaps + "/translate").entryList(QDir::Files | QDir::Hidden | QDir::Dirs
                                                                       | QDir::NoDotAndDotDot);
        if (k.ok) {
            EXPECT_EQ(written, QStringList{"gaps_3.bin"});
            EXPECT_EQ(asked, (QVector<int>{0, 1, 2, 3}));
            EXPECT_TRUE(log.all().isEmpty()) << log.all().toStdString();
        } else {
            // The folder this run made goes again when nothing was written.
            EXPECT_TRUE(written.isEmpty()) << written.join(' ').toStdString();
            EXPECT_FALSE(QFileInfo::exists(gaps + "/translate"));
        }
        if (k.brokenFile) {
            EXPECT_TRUE(log.all().contains("Cannot read gap from file:")) << log.all().toStdString();
            EXPECT_TRUE(ex.errorText().contains(members.at(1))) << ex.errorText().toStdString();
        }
        if (k.stopBefore >= 0) {
            // The window says it stopped; the translation shows no box.
            EXPECT_TRUE(log.all().isEmpty()) << log.all().toStdString();
            EXPECT_EQ(asked.last(), k.stopBefore);
            EXPECT_TRUE(ex.errorText().contains(QStringLiteral("Stopped after %1 of 3").arg(k.stopBefore)))
                << ex.errorText().toStdString();
        }
    }
    EXPECT_TRUE(kytest::writeBytes(gaps + "/" + members.at(1), second));
    // A folder that was there before a stopped run stays, with what it held.
    ASSERT_TRUE(QDir().mkpath(gaps + "/translate"));
    ASSERT_TRUE(kytest::writeBytes(gaps + "/translate/note.txt", "kept"));
    kyClusterModelExport stopped(&s);
    EXPECT_FALSE(stopped.translateGaps(gaps, [](int done, int) { return done < 1; }));
    EXPECT_TRUE(stopped.stopped());
    EXPECT_EQ(QDir(gaps + "/translate").entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{"note.txt"});
    // An empty folder that was there stays too.
    QDir(gaps + "/translate").removeRecursively();
    ASSERT_TRUE(QDir().mkpath(gaps + "/translate"));
    EXPECT_FALSE(stopped.translateGaps(gaps, [](int done, int) { return done < 1; }));
    EXPECT_TRUE(QFileInfo(gaps + "/translate").isDir());
    QDir(gaps + "/translate").removeRecursively();
}

// The independent reader (tests/cluster/check_cluster_export.py). Runs in
// its own CTest entry (KYLN_CLUSTER_READER set), skipped without numpy/scipy.
TEST(ClusterExportReader, ScipyRebuildsTheProgramSolution)
{
    if (qEnvironmentVariableIsEmpty("KYLN_CLUSTER_READER"))
        GTEST_SKIP() << "runs in the cluster_export_reader entry";
    // The first Python 3 with numpy and scipy (Debian's when another one
    // comes first on the path).
    QString python;
    for (const QString& candidate : {QStringLiteral("python3"), QStringLiteral("/usr/bin/python3")}) {
        QProcess probe;
        probe.start(candidate, {"-c", "import numpy, scipy.optimize, scipy.linalg"});
        if (probe.waitForFinished(60000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0) {
            python = candidate;
            break;
        }
    }
    if (python.isEmpty())
        GTEST_SKIP() << "python3 with numpy and scipy is not installed";
    const QString script = kytest::sourceDir() + "/tests/cluster/check_cluster_export.py";
    struct Variant {
        const char* tag;
        QStringList args;
    };
    const Variant variants[] = {
        {"reader-tiny", {"--tiny", "--gap-files=2"}},
        {"reader-grid", {"--grid=6x5", "--seed=1", "--gap-files=3"}},
        {"reader-seed7", {"--grid=7x4", "--seed=7", "--gap-files=2"}},
        {"reader-three", {"--grid=5x4", "--plates=3", "--seed=2", "--gap-files=2"}},
        {"reader-fixed", {"--grid=5x5", "--plates=3", "--fixed=0", "--seed=5", "--gap-files=2"}},
        {"reader-nets", {"--grid=9x5", "--nets=2", "--seed=3", "--gap-files=2"}},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.tag);
        Calculated c;
        ASSERT_TRUE(c.make(QString::fromLatin1(v.tag), v.args));
        PromptLog log;
        const QString model = c.dir + "/cluster-model";
        ASSERT_TRUE(QDir().mkpath(model));
        ASSERT_TRUE(kyClusterModelExport(c.scene.get()).exportModel(model, -1, true));
        const QString solution = c.dir + "/program_x.bin";
        c.writeSolution(solution);
        const QString gaps = c.dir + "/gapcloud";
        kyClusterModelExport tr(c.scene.get());
        ASSERT_TRUE(tr.translateGaps(gaps)) << tr.errorText().toStdString();
        QProcess py;
        py.setProcessChannelMode(QProcess::MergedChannels);
        py.start(python, {script, "--model", model, "--solution", solution, "--project", c.dir, "--translation",
                             tr.writtenFiles().value(0), "--gap-folder", gaps});
        ASSERT_TRUE(py.waitForFinished(120000));
        const QString text = QString::fromUtf8(py.readAll());
        EXPECT_EQ(py.exitCode(), 0) << text.toStdString();
        std::cout << v.tag << ": " << text.trimmed().toStdString() << std::endl;
    }
}

} // namespace

#endif
