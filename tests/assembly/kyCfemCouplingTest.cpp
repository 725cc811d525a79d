// The scene's external-solver coupling: the control and points files, the
// projection file, a run of the real solver program on a plate against the
// plate's series solution, values the solver cannot give written as "n/a",
// paths that leave the "cfem" folder, links planted at the names of the
// files a run writes, a solver that hangs, fails or is not there, the solver
// program and its CalculiX ending when the program is killed, and the
// reading of the solver's table (a generated project's "cfem" folder:
// kyCfemGeneratedTest.cpp).

#include "assembly/kyNetScene.h"

#include "common/kyPromptService.h"
#include "common/kySessionLog.h"
#include "gaps/kyCfemModel.h"
#include "kyTestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>

namespace {

const double kSide = 100.0, kThickness = 2.0, kE = 70000.0, kNu = 0.3, kLoad = 100.0;
const int kCells = 20;

QString field(const QString& t)
{
    return t.leftJustified(8, QLatin1Char(' '), true);
}

int gid(int i, int j)
{
    return 1000 + j * (kCells + 1) + i;
}

// A simply supported square plate (w = 0 on the edges) with a point load.
QString plateBulk(int li, int lj)
{
    QString d = QStringLiteral("MAT1    1       70000.          0.3\nPSHELL  1       1       2.\n");
    const double h = kSide / kCells;
    for (int j = 0; j <= kCells; ++j)
        for (int i = 0; i <= kCells; ++i)
            d += QStringLiteral("GRID    ") + field(QString::number(gid(i, j))) + field(QString())
                + field(QString::number(i * h, 'f', 2)) + field(QString::number(j * h, 'f', 2)) + field(QStringLiteral("0."))
                + QLatin1Char('\n');
    int e = 0;
    for (int j = 0; j < kCells; ++j)
        for (int i = 0; i < kCells; ++i)
            d += QStringLiteral("CQUAD4  ") + field(QString::number(++e)) + field(QStringLiteral("1"))
                + field(QString::number(gid(i, j))) + field(QString::number(gid(i + 1, j)))
                + field(QString::number(gid(i + 1, j + 1))) + field(QString::number(gid(i, j + 1))) + QLatin1Char('\n');
    for (int j = 0; j <= kCells; ++j)
        for (int i = 0; i <= kCells; ++i)
            if (i == 0 || j == 0 || i == kCells || j == kCells)
                d += QStringLiteral("SPC1    1       3       ") + QString::number(gid(i, j)) + QLatin1Char('\n');
    d += QStringLiteral("SPC1    1       12      %1\nSPC1    1       2       %2\n").arg(gid(0, 0)).arg(gid(kCells, 0));
    d += QStringLiteral("FORCE   2       ") + field(QString::number(gid(li, lj))) + QStringLiteral("0       100.    0.      0.      1.\n");
    return d;
}

// Deflection of the continuous simply supported plate (Navier series).
double navier(double x0, double y0, double x, double y)
{
    const double pi = 3.14159265358979323846;
    const double D = kE * std::pow(kThickness, 3) / (12 * (1 - kNu * kNu));
    double w = 0;
    for (int m = 1; m <= 150; ++m)
        for (int n = 1; n <= 150; ++n) {
            const double k = (m * m + n * n) / (kSide * kSide);
            w += std::sin(m * pi * x0 / kSide) * std::sin(n * pi * y0 / kSide) * std::sin(m * pi * x / kSide)
                * std::sin(n * pi * y / kSide) / (k * k);
        }
    return 4 * kLoad / (pi * pi * pi * pi * D * kSide * kSide) * w;
}

QString solverProgram()
{
    const QString p = QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/fesolve/kyln_fesolve");
    return QFileInfo(p).isExecutable() ? QFileInfo(p).canonicalFilePath() : QString();
}

class CfemCoupling : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_old = QDir::currentPath();
        project = kytest::freshDir(QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        QDir(project).mkpath(QStringLiteral("cfem"));
        cfem = project + QStringLiteral("/cfem");
        QDir::setCurrent(project);
    }
    void TearDown() override
    {
        appSettings()->remove(QStringLiteral("CFEM solver"));
        appSettings()->remove(QStringLiteral("CFEM solver time-out"));
        QDir::setCurrent(m_old);
    }
    void put(const QString& name, const QString& text) { ASSERT_TRUE(kytest::writeBytes(cfem + QLatin1Char('/') + name, text.toLatin1())); }

    // The plate as the coupled model (with an MPC_ include for the contact
    // bulk data), a run deck of the same plate, and the points.
    void writePlateCoupling(const QString& points, const QString& extraBulk = QString())
    {
        put(QStringLiteral("MPC_ties.bdf"), QStringLiteral("$ contact ties\n"));
        put(QStringLiteral("plate.bdf"), plateBulk(10, 6) + extraBulk + QStringLiteral("INCLUDE 'MPC_ties.bdf'\n"));
        put(QStringLiteral("run.bdf"), QStringLiteral("SOL 101\nCEND\nSUBCASE 1\n  SPC = 1\n  LOAD = 2\nBEGIN BULK\n")
                                           + plateBulk(10, 6) + extraBulk + QStringLiteral("INCLUDE 'MPC_ties.bdf'\nENDDATA\n"));
        put(QStringLiteral("points.dat"), points);
        put(QStringLiteral("cfem.dat"), QStringLiteral("BDF = run.bdf\nINTERPOLATE = plate.bdf\nPOINTS = points.dat\nOUT = out.dat\n"));
    }

    kyNetScene scene{nullptr};
    QString project, cfem, m_old;
};

TEST_F(CfemCoupling, RunsTheSolverAndGivesThePlateDeflectionAtThePoints)
{
    const QString solver = solverProgram();
    if (solver.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("ccx")).isEmpty())
        GTEST_SKIP() << "the solver program or CalculiX is not there";
    appSettings()->setValue(QStringLiteral("CFEM solver"), solver);
    // On a node, inside an element, on an edge, and one without a name.
    writePlateCoupling(QStringLiteral("N1 50 30 0\nQ2 37.5 62.5 0\nE3 72.5 45 0\n61.25 18.75 0\n"));
    ASSERT_EQ(scene.readCfemModel(project), kyCfemModel::AllMatched) << qPrintable(scene.cfemError);
    EXPECT_EQ(kytest::readBytes(project + QStringLiteral("/projections.dat")).left(24), QByteArray("N1 50.000 30.000 0.000\r\n"));

    ASSERT_TRUE(scene.runCfem()) << qPrintable(scene.cfemError);
    EXPECT_TRUE(QFile::exists(cfem + QStringLiteral("/run_contact.bdf")));
    EXPECT_TRUE(QFile::exists(cfem + QStringLiteral("/MPC_ties_contact.bdf")));
    const QList<QByteArray> rows = kytest::readBytes(cfem + QStringLiteral("/out.dat")).split('\n');
    const double X[4][2] = {{50, 30}, {37.5, 62.5}, {72.5, 45}, {61.25, 18.75}};
    const char* names[4] = {"N1", "Q2", "E3", ""};
    double peak = navier(50, 30, 50, 30);
    for (int k = 0; k < 4; ++k) {
        ASSERT_GT(rows.size(), k);
        const QList<QByteArray> w = rows[k].trimmed().split(' ');
        const int o = k == 3 ? 0 : 1;
        ASSERT_EQ(w.size(), 3 + o) << rows[k].constData();
        if (o) {
            EXPECT_EQ(w[0], QByteArray(names[k]));
        }
        EXPECT_NEAR(w[o].toDouble(), X[k][0], 1e-3);
        const double ref = navier(50, 30, X[k][0], X[k][1]);
        // The mesh's discretisation difference: within 2 % of the peak.
        EXPECT_NEAR(w[o + 2].toDouble(), ref, 0.02 * peak) << names[k];
    }
    EXPECT_TRUE(rows[3].startsWith(' ')) << "a point without a name starts with a blank";
    const QByteArray cfemOut = kytest::readBytes(cfem + QStringLiteral("/outCFEM.dat"));
    EXPECT_TRUE(cfemOut.startsWith("Ux   Uy   Uz   Rotx   Roty    Rotz\r\nN1 "));
    EXPECT_EQ(kytest::readBytes(cfem + QStringLiteral("/outGAP.dat")), QByteArray("N1 0.000\r\nQ2 0.000\r\nE3 0.000\r\n 0.000\r\n"));
}

TEST_F(CfemCoupling, ControlAndPointsFilesAndResultCodes)
{
    // No control file.
    EXPECT_EQ(scene.readCfemModel(project), kyCfemModel::NoControlFile);
    EXPECT_EQ(scene.cfemModel, nullptr);

    writePlateCoupling(QStringLiteral("A 50 30 0\n 40 40 0 \nB 500 500 500\nC 10 10 0\nD 1\nE 20 20 0\n"));
    const int r = scene.readCfemModel(project);
    EXPECT_EQ(r, 2) << "the index of point B, the first without a match";
    ASSERT_NE(scene.cfemModel, nullptr);
    // A two-word entry ends the points file.
    EXPECT_EQ(scene.cfemModel->points.size(), 4);
    EXPECT_EQ(scene.cfemModel->pointNames, QVector<QString>({"A", "", "B", "C"}));
    EXPECT_EQ(scene.cfemModel->projections.size(), 3);
    EXPECT_EQ(scene.cfemModel->resultNodeIds.first(), gid(10, 6));

    // One pair alone gives two tokens and no pair; lower-case keys are ignored.
    scene.cfemOutputFile.clear();
    put(QStringLiteral("cfem.dat"), QStringLiteral("OUT = first.dat\n"));
    scene.readCfemModel(project);
    EXPECT_TRUE(scene.cfemOutputFile.isEmpty());
    put(QStringLiteral("cfem.dat"), QStringLiteral("out = low.dat\n  OUT  =  second.dat  \n"));
    scene.readCfemModel(project);
    EXPECT_EQ(scene.cfemOutputFile, QFileInfo(cfem).canonicalFilePath() + QStringLiteral("/second.dat"));

    // The solver's table: the first row of an id counts; a short row, a
    // missing id, "n/a" and a word that is no finite number give values that
    // are not available (NaN), never 0.
    scene.cfemModel->resultNodeIds = {7, 8, 9, 10, 11};
    put(QStringLiteral("r.f06"), QStringLiteral("             7      G   1.0E-01   2.0E-01   3.0E-01   4.0E-01   5.0E-01   6.0E-01\n"
                                                "             8      G   1.0E-01\n"
                                                "             7      G   9.0E+00   9.0E+00   9.0E+00   9.0E+00   9.0E+00   9.0E+00\n"
                                                "            10      G   1.0E-01   2.0E-01   3.0E-01       n/a       n/a       n/a\n"
                                                "            11      G       n/a       n/a       n/a   4.0E-01       inf   6.0E-01\n"));
    QVector<kyV3d> t, rot;
    EXPECT_EQ(scene.readCfemResults(cfem + QStringLiteral("/r.f06"), t, rot), 0);
    ASSERT_EQ(t.size(), 5);
    EXPECT_EQ(t[0], kyV3d(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(rot[0], kyV3d(0.4f, 0.5f, 0.6f));
    EXPECT_EQ(t[3], kyV3d(0.1f, 0.2f, 0.3f));
    const bool given[5][2] = {{true, true}, {false, false}, {false, false}, {true, false}, {false, false}};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(std::isfinite(t[k].x) && std::isfinite(t[k].y) && std::isfinite(t[k].z), given[k][0]) << "id " << 7 + k;
        EXPECT_EQ(std::isfinite(rot[k].x) && std::isfinite(rot[k].y) && std::isfinite(rot[k].z), given[k][1]) << "id " << 7 + k;
    }
    EXPECT_EQ(scene.readCfemResults(cfem + QStringLiteral("/none.f06"), t, rot), 104);
    EXPECT_TRUE(t.isEmpty());
}

TEST_F(CfemCoupling, PathsOutsideTheCfemFolderAreRefused)
{
    ASSERT_TRUE(kytest::writeBytes(project + QStringLiteral("/outside.dat"), "X 1 2 3\n"));
    ASSERT_TRUE(QFile::link(QDir::tempPath(), cfem + QStringLiteral("/link")));
    put(QStringLiteral("cfem.dat"), QStringLiteral("OUT = ../victim.dat\nPOINTS = ../outside.dat\nBDF = link/deck.bdf\n"
                                                   "INTERPOLATE = /etc/../../x.bdf\nOUT = sub/../fine.dat\n"));
    EXPECT_EQ(scene.readCfemModel(project), kyCfemModel::AllMatched);
    EXPECT_TRUE(scene.cfemModel->points.isEmpty()) << "the points file outside was not read";
    EXPECT_TRUE(scene.cfemModelFile.isEmpty());
    // "sub" does not exist, so "sub/../fine.dat" resolves lexically inside.
    EXPECT_EQ(scene.cfemOutputFile, QFileInfo(cfem).canonicalFilePath() + QStringLiteral("/fine.dat"));
    for (const char* refused : {"OUT = ../victim.dat", "POINTS = ../outside.dat", "BDF = link/deck.bdf"})
        EXPECT_TRUE(scene.cfemError.contains(QLatin1String(refused))) << refused << ": " << qPrintable(scene.cfemError);
    EXPECT_FALSE(QFile::exists(project + QStringLiteral("/victim.dat")));
}

TEST_F(CfemCoupling, SolverThatHangsFailsOrIsMissing)
{
    writePlateCoupling(QStringLiteral("A 50 30 0\n"));
    ASSERT_EQ(scene.readCfemModel(project), kyCfemModel::AllMatched);
    const QString deck = cfem + QStringLiteral("/run.bdf");
    auto script = [&](const QString& name, const QString& body) {
        const QString path = project + QLatin1Char('/') + name;
        EXPECT_TRUE(kytest::writeBytes(path, ("#!/bin/sh\n" + body + "\n").toLatin1()));
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    };

    appSettings()->setValue(QStringLiteral("CFEM solver"), QStringLiteral("/nonexistent/solver"));
    EXPECT_FALSE(scene.runCfemSolver(deck));
    EXPECT_TRUE(scene.cfemError.contains(QStringLiteral("\"/nonexistent/solver\" (setting \"CFEM solver\") is not there")))
        << qPrintable(scene.cfemError);

    appSettings()->setValue(QStringLiteral("CFEM solver"), script(QStringLiteral("fails.sh"), QStringLiteral("echo 'unsupported card CHEXA (file run.bdf, line 9)' >&2; exit 2")));
    EXPECT_FALSE(scene.runCfemSolver(deck));
    EXPECT_TRUE(scene.cfemError.contains(QStringLiteral("exit code 2: unsupported card CHEXA (file run.bdf, line 9)")))
        << qPrintable(scene.cfemError);

    appSettings()->setValue(QStringLiteral("CFEM solver"), script(QStringLiteral("hangs.sh"), QStringLiteral("exec sleep 60")));
    appSettings()->setValue(QStringLiteral("CFEM solver time-out"), 1);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(scene.runCfemSolver(deck));
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_TRUE(scene.cfemError.contains(QStringLiteral("did not finish within 1 s"))) << qPrintable(scene.cfemError);
    EXPECT_FALSE(QFile::exists(cfem + QStringLiteral("/out.dat"))) << "a failed run writes no output";
}

bool haveSolverAndCcx()
{
    return !solverProgram().isEmpty() && !QStandardPaths::findExecutable(QStringLiteral("ccx")).isEmpty();
}

// A point on a grid that only an RBE2 carries above the plate: the solver
// gives its translation but no rotation, so its rotation columns say "n/a"
// (never 0), and so does the run's message and the session log; a point on
// the plate gets its rotation, the slope of the plate there.
TEST_F(CfemCoupling, RotationsTheSolverCannotGiveAreNotAvailable)
{
    if (!haveSolverAndCcx())
        GTEST_SKIP() << "the solver program or CalculiX is not there";
    appSettings()->setValue(QStringLiteral("CFEM solver"), solverProgram());
    writePlateCoupling(QStringLiteral("N1 50 70 0\nR9 50 70 10\n"),
                       QStringLiteral("GRID    998             50.     70.     10.\nRBE2    1       ")
                           + field(QString::number(gid(10, 14))) + QStringLiteral("123     998\n"));
    ASSERT_EQ(scene.readCfemModel(project), kyCfemModel::AllMatched) << qPrintable(scene.cfemError);
    unattendedPrompts().clearTranscript();
    ASSERT_TRUE(scene.runCfem()) << qPrintable(scene.cfemError);
    QMap<QByteArray, QList<QByteArray>> rows;
    for (const QByteArray& line : kytest::readBytes(cfem + QStringLiteral("/outCFEM.dat")).split('\n'))
        if (line.trimmed().split(' ').size() == 7)
            rows.insert(line.trimmed().split(' ').first(), line.trimmed().split(' ').mid(1));
    const QList<QByteArray> n1 = rows.value("N1"), r9 = rows.value("R9");
    ASSERT_EQ(n1.size(), 6);
    ASSERT_EQ(r9.size(), 6);
    for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(r9[a].toDouble(), n1[a].toDouble(), 1e-5 * std::fabs(n1[2].toDouble())) << "carried along in translation";
        EXPECT_EQ(r9[3 + a], QByteArray("n/a"));
    }
    // On the line x = 50 through the load, between the load (y = 30) and
    // the edge y = 100: the plate turns about x, not about y.
    EXPECT_GT(std::fabs(n1[3].toDouble()), 1e-4);
    EXPECT_LT(std::fabs(n1[4].toDouble()), 0.2 * std::fabs(n1[3].toDouble()));
    EXPECT_EQ(scene.cfemNotAvailable, QStringList{"R9"});
    const QString said = unattendedPrompts().transcript().join(QLatin1Char('\n'));
    const QString note = QStringLiteral("Rotations or translations not available at 1 of 2 points (\"n/a\" in the output files): R9");
    EXPECT_TRUE(said.contains(QStringLiteral("Run CFEM: CFEM executed\nWritten: "))) << qPrintable(said);
    EXPECT_TRUE(said.contains(QStringLiteral("/outGAP.dat (2 points)\n") + note)) << qPrintable(said);
    EXPECT_TRUE(QString::fromLocal8Bit(kytest::readBytes(sessionLog.getFilePath())).contains(note));
    const QList<QByteArray> out = kytest::readBytes(cfem + QStringLiteral("/out.dat")).split('\n');
    ASSERT_GE(out.size(), 2);
    EXPECT_FALSE(out[1].contains("n/a")) << "the displaced position of R9 is known: " << out[1].constData();
}

// Links planted at the names of the files a coupling run writes into the
// "cfem" folder, leading outside the project: each is replaced by the file,
// and nothing outside changes.
TEST_F(CfemCoupling, LinksLeadingOutsideAreReplacedByTheFiles)
{
    if (!haveSolverAndCcx())
        GTEST_SKIP() << "the solver program or CalculiX is not there";
    appSettings()->setValue(QStringLiteral("CFEM solver"), solverProgram());
    writePlateCoupling(QStringLiteral("N1 50 30 0\n"));
    const QString outside = QFileInfo(project).absolutePath() + QStringLiteral("/outside_") + QFileInfo(project).fileName();
    ASSERT_TRUE(QDir().mkpath(outside));
    const QStringList planted = {cfem + QStringLiteral("/run_contact.bdf"), cfem + QStringLiteral("/MPC_ties_contact.bdf"),
                                 cfem + QStringLiteral("/run_contact.f06"), cfem + QStringLiteral("/outCFEM.dat"),
                                 cfem + QStringLiteral("/outGAP.dat")};
    auto plant = [&](const QString& at) {
        const QString victim = outside + QLatin1Char('/') + QFileInfo(at).fileName();
        ASSERT_TRUE(kytest::writeBytes(victim, "keep\n"));
        QFile::remove(at);
        ASSERT_TRUE(QFile::link(victim, at)) << qPrintable(at);
    };
    for (const QString& at : planted)
        plant(at);
    ASSERT_EQ(scene.readCfemModel(project), kyCfemModel::AllMatched) << qPrintable(scene.cfemError);
    // The output file named by the control file, planted after it was read.
    plant(cfem + QStringLiteral("/out.dat"));
    ASSERT_TRUE(scene.runCfem()) << qPrintable(scene.cfemError);
    for (const QString& at : planted + QStringList{cfem + QStringLiteral("/out.dat")}) {
        EXPECT_FALSE(QFileInfo(at).isSymLink()) << qPrintable(at);
        EXPECT_TRUE(QFileInfo(at).isFile()) << qPrintable(at);
        EXPECT_EQ(kytest::readBytes(outside + QLatin1Char('/') + QFileInfo(at).fileName()), QByteArray("keep\n")) << qPrintable(at);
    }
    EXPECT_TRUE(kytest::readBytes(cfem + QStringLiteral("/outCFEM.dat")).startsWith("Ux"));
    QDir(outside).removeRecursively();
}

// The program killed during a run (SIGKILL, no chance to clean up): the
// solver program it started ends with it, and so does the solver program's
// CalculiX. The run happens in a second copy of this test program
// (CfemKilledProgram below), which is killed here.
TEST(CfemKilledProgram, SolverAndCalculiXEndWithTheProgram)
{
    if (solverProgram().isEmpty())
        GTEST_SKIP() << "the solver program is not there";
    const QString dir = kytest::freshDir(QStringLiteral("CfemKilledProgram"));
    const QString pidFile = dir + QStringLiteral("/ccx.pid");
    const QString ccx = dir + QStringLiteral("/ccx");
    ASSERT_TRUE(kytest::writeBytes(ccx, "#!/bin/sh\necho $$ > '" + QFile::encodeName(pidFile) + "'; exec sleep 60\n"));
    QFile(ccx).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KYLN_CFEM_KILLED_DIR"), dir);
    env.insert(QStringLiteral("KYLN_CCX"), ccx);
    program.setProcessEnvironment(env);
    program.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=CfemKilledProgram.RunUntilKilled")});
    ASSERT_TRUE(program.waitForStarted());
    auto readPid = [](const QString& file) {
        QElapsedTimer clock;
        clock.start();
        for (; clock.elapsed() < kytest::eventWaitMs; QThread::msleep(20))
            if (QFile(file).size() > 1 && kytest::readBytes(file).endsWith('\n'))
                return kytest::readBytes(file).trimmed().toLongLong();
        return 0LL;
    };
    const qint64 ccxPid = readPid(pidFile);
    ASSERT_GT(ccxPid, 0) << program.readAllStandardOutput().constData();
    // The solver program: the parent of CalculiX.
    const QByteArray stat = kytest::readBytes(QStringLiteral("/proc/%1/stat").arg(ccxPid));
    const qint64 solverPid = stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(1).toLongLong();
    ASSERT_GT(solverPid, 1);
    program.kill();
    program.waitForFinished();
    auto endsWithin = [](qint64 pid, int ms) {
        QElapsedTimer clock;
        clock.start();
        for (;; QThread::msleep(20)) {
            const QByteArray s = kytest::readBytes(QStringLiteral("/proc/%1/stat").arg(pid));
            const int close = s.lastIndexOf(')');
            if (close < 0 || s.size() < close + 3 || s[close + 2] == 'Z' || s[close + 2] == 'X')
                return true;
            if (clock.elapsed() > ms)
                return false;
        }
    };
    EXPECT_TRUE(endsWithin(solverPid, kytest::eventWaitMs)) << "the solver program runs on";
    EXPECT_TRUE(endsWithin(ccxPid, kytest::eventWaitMs)) << "CalculiX runs on";
    // The killed copy's private folders.
    const QString root = QString::fromLocal8Bit(kytest::readBytes(dir + QStringLiteral("/root")));
    if (root.startsWith(QDir::tempPath() + QStringLiteral("/kyln-test-")))
        QDir(root).removeRecursively();
}

// The copy that the test above starts and kills: runs the solver program on
// a plate deck (with a CalculiX that never ends) and waits. Skipped in a
// plain run of the tests.
TEST(CfemKilledProgram, RunUntilKilled)
{
    const QString dir = qEnvironmentVariable("KYLN_CFEM_KILLED_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "run by SolverAndCalculiXEndWithTheProgram";
    ASSERT_TRUE(kytest::writeBytes(dir + QStringLiteral("/root"), QFile::encodeName(kytest::tempRoot())));
    ASSERT_TRUE(kytest::writeBytes(dir + QStringLiteral("/run.bdf"),
                                   (QStringLiteral("SOL 101\nCEND\nSUBCASE 1\n  SPC = 1\n  LOAD = 2\nBEGIN BULK\n") + plateBulk(10, 6)
                                    + QStringLiteral("ENDDATA\n"))
                                       .toLatin1()));
    appSettings()->setValue(QStringLiteral("CFEM solver"), solverProgram());
    kyNetScene scene(nullptr);
    scene.runCfemSolver(dir + QStringLiteral("/run.bdf"));
    ADD_FAILURE() << "the run ended before it was killed: " << qPrintable(scene.cfemError);
}

} // namespace
