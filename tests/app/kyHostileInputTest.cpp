// Hostile companions of a project, run through the real program as a batch
// job ("-load", "-install", "-save"): for each kind of file a named pipe, a
// device, a sparse file beyond its bound, and the cut, huge or foreign
// contents that once crashed, hung or were read in part without a word. Each
// run is a child with a time-out of 60 s and an address space of 4 GB; it
// must end with its exit code, name the file on standard error and write
// nothing beside the result tables. About 60 runs of the program: a suite of
// the slow label. KYLN_HOSTILE_TRACE=1 prints the table (kind, case, exit
// code, time).

#include "kyBatchTestSupport.h"

#include "kyGenProject.h"
#include "kyTestEnv.h"

#include "common/kyInputFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kybatchtest;

namespace {

// The cast comes before the shift because 4 << 30 does not fit a 32-bit int; as qint64 it gives
// 4294967296 bytes. The sparse stiffness case needs this limit to stay below its 7.2 GB block.
constexpr qint64 addressSpace = qint64(4) << 30;
// The limit is handed to waitForFinished for one child at a time, so it counts from the moment the
// test begins to wait for that child, not from the child's start.
constexpr int timeLimitMs = 60000;

// The program with its address space bounded, as a user's shell limit does.
class LimitedProcess : public QProcess
{
protected:
    // QProcess calls this in the forked child before the program is executed. The limit survives
    // the exec, so it binds the program under test while the test process keeps its own address
    // space. Code added here must stay as small as this, since little is permitted between fork
    // and exec.
    void setupChildProcess() override
    {
        // Soft and hard limit are the same, so an unprivileged child cannot raise its bound again.
        const struct rlimit limit = {rlim_t(addressSpace), rlim_t(addressSpace)};
        ::setrlimit(RLIMIT_AS, &limit);
    }
};

// Rebuilds the folder tree file by file, so an empty folder is not carried over. The target should
// be fresh, because QFile::copy refuses to overwrite. A failed assertion leaves this function
// only; the calling test goes on with the failure recorded.
void copyFolder(const QString& from, const QString& to)
{
    // Without QDir::Hidden in the filter, files whose name starts with a dot are passed over.
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        // The tail keeps its leading slash as long as the folder is given without one at its end:
        // from "/a/src", the file "/a/src/sub/x.dat" gives "/sub/x.dat".
        const QString target = to + source.mid(from.size());
        // QFile::copy creates no folders, so the parent must exist first; mkpath also succeeds
        // when it is already there.
        QDir().mkpath(QFileInfo(target).path());
        ASSERT_TRUE(QFile::copy(source, target)) << source.toStdString();
    }
}

using Spoil = std::function<void(const QString& path)>;

// Nobody ever writes to the pipe, so a plain blocking open for reading would wait without end;
// that is the hang the time limit turns into a failure.
Spoil fifo()
{
    return [](const QString& path) {
        // mkfifo fails on a path that exists, so the generated file has to go first.
        QFile::remove(path);
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << path.toStdString();
    };
}

// The file becomes a symbolic link to a device that delivers zero bytes without end, so a reader
// that waits for the end of the file never finishes.
Spoil device()
{
    return [](const QString& path) {
        // QFile::link does not replace an existing file, hence the removal.
        QFile::remove(path);
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path));
    };
}

Spoil missing()
{
    // The removal is asserted so that a misspelt file name in the table fails here instead of
    // running an unspoiled project.
    return [](const QString& path) { ASSERT_TRUE(QFile::remove(path)); };
}

// A sparse file of the given length (only the first bytes written).
Spoil sparse(qint64 length, const QByteArray& head = QByteArray())
{
    // Both values are captured by copy because the function object runs long after the factory has
    // returned.
    return [length, head](const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(head);
        // Growing the file leaves a hole that reads as zeros and takes next to no disk space where
        // the file system supports it. The length must not be below that of the head, or the head
        // itself is cut.
        ASSERT_TRUE(f.resize(length)) << "no sparse file of " << length << " bytes here";
    };
}

Spoil content(const QByteArray& bytes)
{
    return [bytes](const QString& path) { writeFile(path, bytes); };
}

// The file cut after the given number of bytes (from its end when negative).
Spoil cut(qint64 at)
{
    return [at](const QString& path) {
        const QByteArray bytes = readFile(path);
        // With at = -3 a file of 100 bytes keeps its first 97; with at = 40 it keeps 40. A count
        // beyond the size leaves the contents whole, so such a case would spoil nothing.
        writeFile(path, bytes.left(at >= 0 ? at : bytes.size() + at));
    };
}

// The project file without the line that starts with the key.
void dropProjectKey(const QString& dir, const QByteArray& key)
{
    // Splitting at '\n' leaves a '\r' in its line, so the line ends survive. The match is by
    // prefix: a longer key with the same beginning is dropped too. A file that ends in a newline
    // gains one more, since the empty piece after it is written out as a line.
    QByteArray out;
    for (const QByteArray& line : readFile(dir + QStringLiteral("/proj.kvr")).split('\n'))
        if (!line.startsWith(key))
            out += line + '\n';
    writeFile(dir + QStringLiteral("/proj.kvr"), out);
}

// The table fills this by position, so the order of the fields matters; the defaults at the end
// let most rows stop after the exit code.
struct Case {
    const char* kind;
    const char* name;
    // Relative to the project folder, and also the text looked for on standard error when no
    // message is given.
    QString file;        // the project's file that is spoiled
    Spoil spoil;
    int exitCode;
    // Joined to the project's path in the job file, so it names a file inside the copied project.
    QString install = QStringLiteral("proj.slv");
    QString message;     // on standard error; the file's name when empty
    // Runs on the copy before the spoiling, and so before the snapshot of the folder; its changes
    // do not count as writes of the program.
    std::function<void(const QString& dir)> prepare = nullptr;
};

struct Child {
    // A QProcess can be neither copied nor moved; holding it by pointer lets the whole record move
    // into the vector.
    std::unique_ptr<LimitedProcess> process;
    QString project;
    QString work;
    // Taken after the spoiling and before the start, so a difference later on comes from the run.
    QMap<QString, QString> projectBefore;
    QElapsedTimer clock;
};

} // namespace

// One project is generated and copied afresh for each case, so no case sees the damage or the
// caches of another. Each batch goes through two loops: the first prepares and starts the
// children, the second waits for them and checks them in the same order.
TEST(HostileCompanionsSlow, EveryKindEndsWithItsCodeAndNamesTheFile)
{
    QString source;
    auto gen = generate(QStringLiteral("hostile"), {QStringLiteral("--grid=5x4")}, source);
    ASSERT_TRUE(gen);
    const QByteArray holeMap = readFile(source + QStringLiteral("/proj_fastmap.dat"));
    // Cut in the middle of the second hole line of the first block.
    const int secondLine = holeMap.indexOf("\n0  ", holeMap.indexOf("PivotPartId")) + 1;
    // cut() keeps this many bytes from the start: with the newline at offset 200 the value is 206,
    // which keeps that newline and the five bytes after it, so the file ends inside the following
    // line.
    const int cutHoleMap = holeMap.indexOf('\n', secondLine + 1) + 6;
    // As qint64 the order makes the length below computable: 8 * 30000 * 30000 is 7200000000, plus
    // 8 bytes of head, far more than an int holds.
    const qint64 order = 30000; // a stiffness block of 7.2 GB, beyond the address space
    QByteArray stiffnessHead(8, '\0');
    // Four bytes are taken from an eight-byte value; on a little-endian machine these are the low
    // half and hold 30000. The head thus states the order twice, and the length of the sparse file
    // agrees with it, so the size of the file alone does not give the case away.
    std::memcpy(stiffnessHead.data(), &order, 4);
    std::memcpy(stiffnessHead.data() + 4, &order, 4);
    auto withoutStages = [](const QString& dir) { dropProjectKey(dir, "OperationStages"); };

    // A length of bound + 1 is the smallest one past the limit, and taking the bounds from
    // kyInputFile keeps the cases right when a bound changes. The last row alone expects exit code
    // 0 and a text of its own.
    const std::vector<Case> cases = {
        {"project file", "named pipe", "proj.kvr", fifo(), 1},
        {"project file", "device", "proj.kvr", device(), 1},
        {"project file", "sparse beyond its bound", "proj.kvr", sparse(kyInputFile::projectFileBytes + 1), 1},
        {"part mesh", "named pipe", "plate1.stl", fifo(), 1},
        {"part mesh", "device", "plate1.stl", device(), 1},
        {"part mesh", "sparse beyond its bound", "plate1.stl", sparse(kyInputFile::meshFileBytes + 1), 1},
        {"hole map", "named pipe", "proj_fastmap.dat", fifo(), 1},
        {"hole map", "device", "proj_fastmap.dat", device(), 1},
        {"hole map", "sparse beyond its bound", "proj_fastmap.dat", sparse(kyInputFile::holeMapBytes + 1), 1},
        {"hole map", "cut in a line", "proj_fastmap.dat", cut(cutHoleMap), 1},
        {"hole map", "hello world", "proj_fastmap.dat", content("hello world\n"), 1},
        {"coordinate grid", "named pipe", "proj_grid.dat", fifo(), 1},
        {"coordinate grid", "device", "proj_grid.dat", device(), 1},
        {"coordinate grid", "sparse beyond its bound", "proj_grid.dat", sparse(kyInputFile::coordinateGridBytes + 1), 1},
        {"coordinate grid", "missing", "proj_grid.dat", missing(), 1},
        {"net structure", "named pipe", "net0.str", fifo(), 1},
        {"net structure", "device", "net0.str", device(), 1},
        {"net structure", "sparse beyond its bound", "net0.str", sparse(kyInputFile::netFileBytes + 1), 1},
        {"initial gaps", "named pipe", "proj_initgap0.dat", fifo(), 1},
        {"initial gaps", "device", "proj_initgap0.dat", device(), 1},
        {"stiffness", "named pipe", "K_Plate0_net0.bnr", fifo(), 1},
        {"stiffness", "device", "K_Plate0_net0.bnr", device(), 1},
        {"stiffness", "sparse block of order 30000", "K_Plate0_net0.bnr", sparse(8 + 8 * order * order, stiffnessHead), 1},
        {"flexibility", "named pipe", "C_Plate0_net0.flx", fifo(), 1},
        {"flexibility", "device", "C_Plate0_net0.flx", device(), 1},
        {"flexibility", "missing", "C_Plate0_net0.flx", missing(), 1},
        {"gravity", "named pipe", "GravMatrPlate0_0.bnr", fifo(), 1},
        {"gravity", "device", "GravMatrPlate0_0.bnr", device(), 1},
        {"gravity", "sparse beyond its bound", "GravMatrPlate0_0.bnr", sparse(kyInputFile::gravityFileBytes + 1), 1},
        {"gravity", "missing", "GravMatrPlate0_0.bnr", missing(), 1},
        {"gravity", "cut", "GravMatrPlate0_0.bnr", cut(-3), 1},
        {"monitor points", "named pipe", "monitor0.dat", fifo(), 1},
        {"monitor points", "device", "monitor0.dat", device(), 1},
        {"monitor points", "missing", "monitor0.dat", missing(), 1},
        {"links", "named pipe", "proj_fasthole.dat", fifo(), 1},
        {"links", "device", "proj_fasthole.dat", device(), 1},
        {"links", "sparse beyond its bound", "proj_fasthole.dat", sparse(kyInputFile::linksFileBytes + 1), 1},
        {"links", "2147483647 links", "proj_fasthole.dat",
         content("numLinks=2147483647\r\nHole diameter  / Fastener name\r\n3.2   PG-32-15-\r\n"), 1},
        {"links", "missing", "proj_fasthole.dat", missing(), 1},
        {"stencils", "named pipe", "proj_initGapStencil.bin", fifo(), 1},
        {"stencils", "device", "proj_initGapStencil.bin", device(), 1},
        {"stencils", "cut", "proj_initGapStencil.bin", cut(-1), 1},
        {"stages", "named pipe", "proj_stages.bin", fifo(), 1},
        {"stages", "device", "proj_stages.bin", device(), 1},
        {"stages", "sparse beyond its bound", "proj_stages.bin", sparse(kyInputFile::stagesFileBytes + 1), 1},
        {"stages", "cut", "proj_stages.bin", cut(-1), 1},
        {"installed fixtures (open)", "named pipe", "proj_fixinst.dat", fifo(), 1, QStringLiteral("proj.slv"), {},
         withoutStages},
        {"installed fixtures (open)", "device", "proj_fixinst.dat", device(), 1, QStringLiteral("proj.slv"), {},
         withoutStages},
        {"installed fixtures (open)", "missing", "proj_fixinst.dat", missing(), 1, QStringLiteral("proj.slv"), {},
         withoutStages},
        {"fixture library", "named pipe", "fixlib.dat", fifo(), 1},
        {"fixture library", "device", "fixlib.dat", device(), 1},
        {"fixture library", "one bad block", "fixlib.dat", content("numFixtures=1\r\nno block\r\n"), 1},
        {"-install fixtures", "named pipe", "proj_fixinst.dat", fifo(), 1, QStringLiteral("proj_fixinst.dat")},
        {"-install fixtures", "device", "proj_fixinst.dat", device(), 1, QStringLiteral("proj_fixinst.dat")},
        {"-install fixtures", "sparse beyond its bound", "proj_fixinst.dat",
         sparse(kyInputFile::installedFixturesBytes + 1), 1, QStringLiteral("proj_fixinst.dat")},
        {"-install .slv", "named pipe", "proj.slv", fifo(), 1},
        {"-install .slv", "device", "proj.slv", device(), 1},
        {"-install .slv", "sparse beyond its bound", "proj.slv", sparse(kyInputFile::holeListBytes + 1), 1},
        // Passed over, not refused: said on standard error, the run goes on.
        {"-install .slv", "holes 99, -5, 1000000", "proj.slv", content("99 -5 1000000 0\n"), 0, QStringLiteral("proj.slv"),
         QStringLiteral("proj.slv: 3 hole numbers that name no hole of the 4 passed over: 99 (line 1), -5 (line 1), "
                        "1000000 (line 1)")},
    };

    // The cases run four at a time.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without these variables the child does not pick up the display or the Qt platform of the
    // session that runs the tests.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    const size_t batch = 4;
    for (size_t first = 0; first < cases.size(); first += batch) {
        std::vector<Child> runs;
        // The last batch may be short: with 59 cases it starts at 56 and ends at 59, not 60.
        for (size_t k = first; k < std::min(cases.size(), first + batch); ++k) {
            const Case& c = cases[k];
            SCOPED_TRACE(std::string(c.kind) + ": " + c.name);
            Child run;
            // The case index makes the folders distinct, which matters because the children of a
            // batch run at the same time.
            run.project = kytest::freshDir(QStringLiteral("hostile-project%1").arg(k));
            run.work = kytest::freshDir(QStringLiteral("hostile-work%1").arg(k));
            copyFolder(source, run.project);
            if (c.prepare)
                c.prepare(run.project);
            // Comes after prepare, which may itself read and rewrite files of the project and
            // needs them readable.
            c.spoil(run.project + QLatin1Char('/') + c.file);
            // The project is named by its path because the child runs in the work folder; the
            // relative name after -save makes the tables land there, apart from the project.
            writeFile(run.work + QStringLiteral("/job.txt"),
                      ("-load=" + run.project + "/proj.kvr\n-install=" + run.project + "/" + c.install
                       + "\n-save=results.txt\n")
                          .toUtf8());
            run.projectBefore = folderState(run.project);
            run.process = std::make_unique<LimitedProcess>();
            run.process->setProcessEnvironment(environment);
            run.process->setWorkingDirectory(run.work);
            run.clock.start();
            run.process->start(QStringLiteral(KYLN_BINARY), {QStringLiteral("-open=job.txt")});
            runs.push_back(std::move(run));
        }
        for (size_t r = 0; r < runs.size(); ++r) {
            const Case& c = cases[first + r];
            Child& run = runs[r];
            SCOPED_TRACE(std::string(c.kind) + ": " + c.name);
            // The children of a batch were all started before the first wait, so they overlap; the
            // next batch starts when the last of these has been dealt with.
            const bool finished = run.process->waitForFinished(timeLimitMs);
            if (!finished) {
                run.process->kill();
                // The second wait collects the killed child, so that its output and exit status
                // are settled before they are read.
                run.process->waitForFinished(5000);
            }
            const QString standardError = QString::fromUtf8(run.process->readAllStandardError());
            // The time runs until this loop reaches the child, so it can include the wait for
            // earlier ones: if the first takes 9 s and the second 1 s, both show about 9 s.
            if (qEnvironmentVariableIsSet("KYLN_HOSTILE_TRACE"))
                std::fprintf(stdout, "%-28s %-30s exit %d %lld ms\n", c.kind, c.name, run.process->exitCode(),
                             qint64(run.clock.elapsed()));
            // From here on the checks are EXPECT, so one bad case does not stop the checks of the
            // rest of its batch.
            EXPECT_TRUE(finished) << "no end within 60 s";
            // Checked apart from the exit code, because that code means nothing for a child ended
            // by a signal.
            EXPECT_EQ(run.process->exitStatus(), QProcess::NormalExit) << standardError.toStdString();
            EXPECT_EQ(run.process->exitCode(), c.exitCode) << standardError.toStdString();
            const QString message = c.message.isEmpty() ? c.file : c.message;
            EXPECT_TRUE(standardError.contains(message))
                << "no \"" << message.toStdString() << "\" in\n" << standardError.toStdString();

            // Nothing is written beside the tables: the job's folder holds its
            // command file and the tables, the project's folder only gains
            // the calculation's caches and gap files.
            QStringList written = QDir(run.work).entryList(QDir::Files | QDir::Hidden);
            // The known names are removed if present, so a refused run without tables passes as
            // well.
            written.removeOne(QStringLiteral("job.txt"));
            for (const char* table : {"results.txt", "results_allGaps.dat", "results_allNodes.dat"})
                written.removeOne(QString::fromLatin1(table));
            EXPECT_TRUE(written.isEmpty()) << written.join(' ').toStdString();
            EXPECT_EQ(QDir(run.work).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
            auto after = folderState(run.project);
            for (auto it = after.begin(); it != after.end();) {
                // erase returns the next entry, so the iterator is advanced by hand in the other
                // branch only. Just the later state is filtered; the generated project must
                // therefore hold nothing in these two folders before the run.
                if (it.key().startsWith(QLatin1String("calc_tmp/")) || it.key().startsWith(QLatin1String("calc_gap/")))
                    it = after.erase(it);
                else
                    ++it;
            }
            // The comparison works both ways: a file that has vanished from the project fails it
            // just as a new one does.
            EXPECT_EQ(after, run.projectBefore);
        }
    }
}
