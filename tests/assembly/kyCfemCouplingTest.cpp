// The scene's external-solver coupling: the control and points files, the
// projection file, a run of the real solver program on a plate against the
// plate's series solution, paths that leave the "cfem" folder, a solver that
// hangs, fails or is not there, and the reading of the solver's table (a
// generated project's "cfem" folder: kyCfemGeneratedTest.cpp).

#include "assembly/kyNetScene.h"

#include "common/kySessionLog.h"
#include "gaps/kyCfemModel.h"
#include "kyTestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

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
    void writePlateCoupling(const QString& points)
    {
        put(QStringLiteral("MPC_ties.bdf"), QStringLiteral("$ contact ties\n"));
        put(QStringLiteral("plate.bdf"), plateBulk(10, 6) + QStringLiteral("INCLUDE 'MPC_ties.bdf'\n"));
        put(QStringLiteral("run.bdf"), QStringLiteral("SOL 101\nCEND\nSUBCASE 1\n  SPC = 1\n  LOAD = 2\nBEGIN BULK\n")
                                           + plateBulk(10, 6) + QStringLiteral("INCLUDE 'MPC_ties.bdf'\nENDDATA\n"));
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

    // The solver's table: short rows and missing ids leave zeros.
    scene.cfemModel->resultNodeIds = {7, 8, 9};
    put(QStringLiteral("r.f06"), QStringLiteral("             7      G   1.0E-01   2.0E-01   3.0E-01   4.0E-01   5.0E-01   6.0E-01\n"
                                                "             8      G   1.0E-01\n"
                                                "             7      G   9.0E+00   9.0E+00   9.0E+00   9.0E+00   9.0E+00   9.0E+00\n"));
    QVector<kyV3d> t, rot;
    EXPECT_EQ(scene.readCfemResults(cfem + QStringLiteral("/r.f06"), t, rot), 0);
    ASSERT_EQ(t.size(), 3);
    EXPECT_EQ(t[0], kyV3d(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(rot[0], kyV3d(0.4f, 0.5f, 0.6f));
    EXPECT_EQ(t[1], kyV3d());
    EXPECT_EQ(t[2], kyV3d());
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
    EXPECT_TRUE(scene.cfemError.contains(QStringLiteral("\"/nonexistent/solver\" is not there"))) << qPrintable(scene.cfemError);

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

} // namespace
