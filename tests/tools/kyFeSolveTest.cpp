// The coupling's solver program: a simply supported plate under a point load
// against the plate's series solution (deflection and slopes), multipoint
// constraints and included large-field cards, load combinations and enforced
// displacements, the decks it refuses with the card and its line, what it
// refuses before CalculiX starts, "n/a" for what a run cannot give, a link
// at the table's name, its time-out, and its end with its parent.

#include "kyGenPlateModel.h"
#include "kyTestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <sys/stat.h>

namespace {

QString field(const QString& t)
{
    return t.leftJustified(8, QLatin1Char(' '), true);
}
QString f8(double v)
{
    QString s = QString::number(v, 'f', 3);
    return field(s);
}

const double kSide = 100.0, kThickness = 2.0, kE = 70000.0, kNu = 0.3, kLoad = 100.0;
const int kCells = 20;

int gid(int i, int j)
{
    return j * (kCells + 1) + i + 1;
}

// A square plate of kCells x kCells quadrangles, simply supported on all
// edges (w = 0, in-plane motion held at two corners), with a load at (i, j).
QString plateBulk(int li, int lj, bool largeForce)
{
    QString d = QStringLiteral("MAT1    1       70000.          0.3\nPSHELL  1       1       2.\n");
    for (int j = 0; j <= kCells; ++j)
        for (int i = 0; i <= kCells; ++i)
            d += QStringLiteral("GRID    ") + field(QString::number(gid(i, j))) + field(QString()) + f8(i * kSide / kCells)
                + f8(j * kSide / kCells) + f8(0) + QLatin1Char('\n');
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
    if (largeForce)
        d += QStringLiteral("FORCE*  ") + QStringLiteral("2").leftJustified(16)
            + QString::number(gid(li, lj)).leftJustified(16) + QStringLiteral("0").leftJustified(16)
            + QStringLiteral("100.0\n*       0.0             0.0             1.0\n");
    else
        d += QStringLiteral("FORCE   2       ") + field(QString::number(gid(li, lj)))
            + QStringLiteral("0       100.    0.      0.      1.\n");
    return d;
}

QString caseControl(int mpc = 0)
{
    QString c = QStringLiteral("SOL 101\nCEND\nSUBCASE 1\n  SPC = 1\n  LOAD = 2\n");
    if (mpc)
        c += QStringLiteral("  MPC = %1\n").arg(mpc);
    return c + QStringLiteral("  DISPLACEMENT = ALL\nBEGIN BULK\n");
}

struct SolveRun {
    int code = -1;
    QString err;
};

QProcessEnvironment environment(const QStringList& extraEnv)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& kv : extraEnv)
        env.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
    return env;
}

// The coupling's argument list, the output folder the deck's own unless
// given; extra arguments go at the end.
QStringList couplingArguments(const QString& deck, const QString& out = QString(), const QStringList& extra = {})
{
    const QString dir = out.isEmpty() ? QFileInfo(deck).absolutePath() + QLatin1Char('/') : out;
    return QStringList{deck, QStringLiteral("out=") + dir, QStringLiteral("notify = no"), QStringLiteral("scratch=yes"),
                       QStringLiteral("old =no"), QStringLiteral("news=no"), QStringLiteral("delete=f04")}
        + extra;
}

SolveRun solve(const QString& deck, const QStringList& extraEnv = {}, const QStringList& args = {})
{
    QProcess p;
    p.setProcessEnvironment(environment(extraEnv));
    p.start(QStringLiteral(KYLN_FESOLVE), args.isEmpty() ? couplingArguments(deck) : args);
    SolveRun r;
    if (!p.waitForFinished(60000))
        return r;
    r.code = p.exitCode();
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// T3 of every grid in the printed table.
QMap<int, double> deflections(const QString& f06)
{
    QMap<int, double> w;
    for (const QByteArray& line : kytest::readBytes(f06).split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() == 8 && words[1] == "G")
            w.insert(words[0].toInt(), words[4].toDouble());
    }
    return w;
}

// The rows of the printed table by grid id: the six words after "G".
QMap<int, QList<QByteArray>> tableRows(const QString& f06)
{
    QMap<int, QList<QByteArray>> rows;
    for (const QByteArray& line : kytest::readBytes(f06).split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() == 8 && words[1] == "G")
            rows.insert(words[0].toInt(), words.mid(2));
    }
    return rows;
}

// The slopes (dw/dx, dw/dy) of the continuous simply supported a x b plate
// under a unit point load at (x0, y0), D = 1: the derivatives of the Navier
// series.
void navierSlope(double a, double b, double x0, double y0, double x, double y, int terms, double* dx, double* dy)
{
    const double pi = 3.14159265358979323846;
    double sx = 0, sy = 0;
    for (int m = 1; m <= terms; ++m)
        for (int k = 1; k <= terms; ++k) {
            const double q = double(m * m) / (a * a) + double(k * k) / (b * b);
            const double c = std::sin(m * pi * x0 / a) * std::sin(k * pi * y0 / b) / (q * q);
            sx += c * (m * pi / a) * std::cos(m * pi * x / a) * std::sin(k * pi * y / b);
            sy += c * std::sin(m * pi * x / a) * (k * pi / b) * std::cos(k * pi * y / b);
        }
    *dx = 4.0 / (std::pow(pi, 4) * a * b) * sx;
    *dy = 4.0 / (std::pow(pi, 4) * a * b) * sy;
}

// An executable shell script standing in for CalculiX.
QString script(const QString& path, const QByteArray& body)
{
    EXPECT_TRUE(kytest::writeBytes(path, "#!/bin/sh\n" + body + "\n"));
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// True when the process is gone or a zombie (ended, not yet reaped).
bool ended(qint64 pid)
{
    const QByteArray stat = kytest::readBytes(QStringLiteral("/proc/%1/stat").arg(pid));
    const int close = stat.lastIndexOf(')');
    return close < 0 || stat.size() < close + 3 || stat[close + 2] == 'Z' || stat[close + 2] == 'X';
}

// Waits up to ms for the process to end.
bool endsWithin(qint64 pid, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!ended(pid)) {
        if (clock.elapsed() > ms)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// Waits up to 20 s for a file that a started process writes its id into.
qint64 pidFrom(const QString& file)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20000) {
        const QByteArray text = kytest::readBytes(file).trimmed();
        if (!text.isEmpty() && QFile(file).size() > 0)
            return text.toLongLong();
        QThread::msleep(20);
    }
    return 0;
}

bool haveCcx()
{
    return !QStandardPaths::findExecutable(QStringLiteral("ccx")).isEmpty();
}

TEST(FeSolve, PlateUnderPointLoadMatchesSeriesSolution)
{
    if (!haveCcx())
        GTEST_SKIP() << "CalculiX (ccx) is not installed";
    const QString dir = kytest::freshDir(QStringLiteral("FeSolvePlate"));
    const int li = 10, lj = 6;
    ASSERT_TRUE(kytest::writeBytes(dir + QStringLiteral("/plate.bdf"),
                                   (caseControl() + plateBulk(li, lj, false) + QStringLiteral("ENDDATA\n")).toLatin1()));
    const SolveRun r = solve(dir + QStringLiteral("/plate.bdf"));
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    const QMap<int, double> w = deflections(dir + QStringLiteral("/plate.f06"));
    ASSERT_EQ(w.size(), (kCells + 1) * (kCells + 1));
    const double D = kE * std::pow(kThickness, 3) / (12 * (1 - kNu * kNu));
    const double h = kSide / kCells;
    double largest = 0, worst = 0;
    for (int j = 2; j <= kCells - 2; j += 3)
        for (int i = 2; i <= kCells - 2; i += 3) {
            const double ref = kLoad / D
                * kyGenPlateModel::navierDeflection(kSide, kSide, li * h, lj * h, i * h, j * h, 120);
            largest = std::max(largest, std::fabs(ref));
            worst = std::max(worst, std::fabs(w.value(gid(i, j)) - ref));
        }
    // The mesh's discretisation difference: within 2 % of the peak deflection.
    EXPECT_LT(worst, 0.02 * largest) << "peak " << largest;
    EXPECT_TRUE(QDir(dir).entryList({QStringLiteral("*_ccx.*")}, QDir::Dirs).isEmpty()) << "scratch folder left";

    // The rotations: R1 = dw/dy, R2 = -dw/dx of the series, R3 = 0, at
    // the same points (none at the load, where the slope turns fastest).
    const QMap<int, QList<QByteArray>> rows = tableRows(dir + QStringLiteral("/plate.f06"));
    double peakSlope = 0, worstSlope = 0;
    for (int j = 2; j <= kCells - 2; j += 3)
        for (int i = 2; i <= kCells - 2; i += 3) {
            double dx = 0, dy = 0;
            navierSlope(kSide, kSide, li * h, lj * h, i * h, j * h, 120, &dx, &dy);
            dx *= kLoad / D;
            dy *= kLoad / D;
            const QList<QByteArray> r = rows.value(gid(i, j));
            ASSERT_EQ(r.size(), 6) << "grid " << gid(i, j);
            peakSlope = std::max({peakSlope, std::fabs(dx), std::fabs(dy)});
            worstSlope = std::max({worstSlope, std::fabs(r[3].toDouble() - dy), std::fabs(r[4].toDouble() + dx)});
            EXPECT_LT(std::fabs(r[5].toDouble()), 1e-6 * std::fabs(dx) + 1e-12) << "no drilling in pure bending";
        }
    EXPECT_LT(worstSlope, 0.04 * peakSlope) << "peak slope " << peakSlope;
    std::printf("[ figures  ] plate under a point load: rotations within %.2f %% of the peak slope %.4g\n",
                100 * worstSlope / peakSlope, peakSlope);
}

TEST(FeSolve, IncludedLargeFieldCardsAndMultipointConstraints)
{
    if (!haveCcx())
        GTEST_SKIP() << "CalculiX (ccx) is not installed";
    const QString dir = kytest::freshDir(QStringLiteral("FeSolveInclude"));
    // The bulk data in an include file, with the load in large field; an MPC
    // set through MPCADD (its continuation line) ties w of two grids on opposite sides of the load,
    // and an RBE2 carries a free grid above the plate along in translation.
    const int a = gid(5, 10), b = gid(15, 4);
    QString bulk = plateBulk(10, 10, true);
    // The set of the tie is listed on the MPCADD's continuation line.
    bulk += QStringLiteral("MPCADD  7       1       2       3       4       5       6       9\n        8\n");
    bulk += QStringLiteral("MPC     8       ") + field(QString::number(a)) + field(QStringLiteral("3")) + field(QStringLiteral("1."))
        + field(QString::number(b)) + field(QStringLiteral("3")) + field(QStringLiteral("-1.")) + QLatin1Char('\n');
    bulk += QStringLiteral("GRID    999             50.     50.     10.\n");
    bulk += QStringLiteral("RBE2    1       ") + field(QString::number(gid(10, 10))) + QStringLiteral("123     999\n");
    ASSERT_TRUE(kytest::writeBytes(dir + QStringLiteral("/bulk.bdf"), bulk.toLatin1()));
    ASSERT_TRUE(kytest::writeBytes(dir + QStringLiteral("/run.bdf"),
                                   (caseControl(7) + QStringLiteral("INCLUDE 'bulk.bdf'\nENDDATA\n")).toLatin1()));
    const SolveRun r = solve(dir + QStringLiteral("/run.bdf"));
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    const QMap<int, double> w = deflections(dir + QStringLiteral("/run.f06"));
    EXPECT_GT(w.value(gid(10, 10)), 0.1) << "the large-field load was applied";
    EXPECT_NEAR(w.value(a), w.value(b), 1e-9 + 1e-6 * std::fabs(w.value(a)));
    EXPECT_NE(w.value(gid(5, 16)), w.value(gid(15, 16))) << "grids without the tie differ";
    EXPECT_NEAR(w.value(999), w.value(gid(10, 10)), 1e-6 * std::fabs(w.value(gid(10, 10))));
}

// The selections the coupling's contact bulk data needs: an SPC set as the
// union of sets (SPCADD), and a LOAD combination of a force set and a set of
// enforced displacements (SPCD), each scaled.
TEST(FeSolve, LoadCombinationsAndEnforcedDisplacements)
{
    if (!haveCcx())
        GTEST_SKIP() << "CalculiX (ccx) is not installed";
    const QString dir = kytest::freshDir(QStringLiteral("FeSolveEnforced"));
    const int held = gid(5, 5);
    const QString head = QStringLiteral("SOL 101\nCEND\nSUBCASE 1\n  SPC = 100\n  LOAD = 100\nBEGIN BULK\n");
    const QString bulk = plateBulk(10, 10, false) + QStringLiteral("SPCADD  100     1       7\n")
        + QStringLiteral("SPC1    7       3       %1\n").arg(held);
    // LOAD 100 selects the force set (2) and the enforced displacement of
    // grid `held` (set 9), each with the product of the two scales.
    auto run = [&](const QString& load, QMap<int, double>* w) {
        const QString deck = dir + QStringLiteral("/run.bdf");
        const QString spcd = QStringLiteral("SPCD    9       ") + field(QString::number(held)) + QStringLiteral("3       .05\n");
        ASSERT_TRUE(kytest::writeBytes(deck, (head + bulk + load + spcd + QStringLiteral("ENDDATA\n")).toLatin1()));
        const SolveRun r = solve(deck);
        ASSERT_EQ(r.code, 0) << qPrintable(load) << ": " << qPrintable(r.err);
        *w = deflections(dir + QStringLiteral("/run.f06"));
    };
    QMap<int, double> once, thrice, enforced;
    run(QStringLiteral("LOAD    100     1.      1.      2\n"), &once);
    run(QStringLiteral("LOAD    100     2.      1.5     2\n"), &thrice);
    run(QStringLiteral("LOAD    100     1.      1.      2       -2.     9\n"), &enforced);
    ASSERT_EQ(once.size(), (kCells + 1) * (kCells + 1));
    EXPECT_EQ(once.value(held), 0.0) << "held by the second set of the SPCADD";
    EXPECT_GT(once.value(gid(10, 10)), 0.1);
    for (auto it = once.constBegin(); it != once.constEnd(); ++it)
        EXPECT_NEAR(thrice.value(it.key()), 3 * it.value(), 1e-5 * std::fabs(once.value(gid(10, 10)))) << "grid " << it.key();
    EXPECT_NEAR(enforced.value(held), -0.1, 1e-9) << "the enforced value times its scale";
    EXPECT_LT(enforced.value(gid(10, 10)), once.value(gid(10, 10))) << "the plate pulled down at the held grid";
}

// The cards of the contact bulk data: an SPC set made of others through
// SPCADD, and an enforced displacement (SPCD) of the selected load set; an
// SPCD of another set is left out.
TEST(FeSolve, SpcSetsThroughSpcaddAndEnforcedDisplacements)
{
    if (!haveCcx())
        GTEST_SKIP() << "CalculiX (ccx) is not installed";
    const QString dir = kytest::freshDir(QStringLiteral("FeSolveSpcd"));
    const int held = gid(5, 5), pushed = gid(15, 15), other = gid(5, 15);
    QString bulk = plateBulk(10, 10, false);
    bulk.replace(QStringLiteral("SPC1    1 "), QStringLiteral("SPC1    11"));
    bulk += QStringLiteral("SPCADD  5       11      12\n");
    bulk += QStringLiteral("SPC1    12      3       ") + field(QString::number(held)) + field(QString::number(pushed))
        + QLatin1Char('\n');
    bulk += QStringLiteral("SPCD    2       ") + field(QString::number(pushed)) + field(QStringLiteral("3"))
        + field(QStringLiteral(".05")) + QLatin1Char('\n');
    bulk += QStringLiteral("SPCD    9       ") + field(QString::number(held)) + field(QStringLiteral("3"))
        + field(QStringLiteral("1.")) + QLatin1Char('\n');
    QString head = caseControl();
    head.replace(QStringLiteral("SPC = 1"), QStringLiteral("SPC = 5"));
    ASSERT_TRUE(kytest::writeBytes(dir + QStringLiteral("/run.bdf"), (head + bulk + QStringLiteral("ENDDATA\n")).toLatin1()));
    const SolveRun r = solve(dir + QStringLiteral("/run.bdf"));
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    const QMap<int, double> w = deflections(dir + QStringLiteral("/run.f06"));
    EXPECT_EQ(w.value(held), 0.0) << "held by the added set; the SPCD of set 9 is not selected";
    EXPECT_NEAR(w.value(pushed), 0.05, 1e-12);
    EXPECT_EQ(w.value(gid(0, 7)), 0.0) << "the edges stay supported through SPCADD";
    EXPECT_GT(std::fabs(w.value(other)), 1e-6) << "the plate between deflects";
    EXPECT_GT(w.value(gid(10, 10)), 0.1);
}

TEST(FeSolve, RefusedDecksNameTheCardAndLine)
{
    const QString dir = kytest::freshDir(QStringLiteral("FeSolveRefused"));
    const QString head = caseControl();
    const int headLines = head.count(QLatin1Char('\n'));
    const QString base = QStringLiteral("MAT1    1       70000.          0.3\nPSHELL  1       1       2.\n");
    const QString plate = plateBulk(3, 3, false); // its first two lines are the base's
    struct Case {
        const char* what;
        QString extra;   // appended after the two base cards
        QString expect;  // in the message
        int line;        // 0: no line expected
    } cases[] = {
        {"solid element", QStringLiteral("CHEXA   1       1       1       2       3       4       5       6\n"),
         QStringLiteral("unsupported card CHEXA"), headLines + 3},
        {"grid in a local system", QStringLiteral("GRID    1       5       0.      0.      0.\n"),
         QStringLiteral("GRID with a coordinate system"), headLines + 3},
        {"force in a local system", QStringLiteral("GRID    1               0.      0.      0.\nFORCE   2       1       3       1.      0.      0.      1.\n"),
         QStringLiteral("FORCE in a coordinate system"), headLines + 4},
        {"rigid element with rotations only", QStringLiteral("RBE2    1       1       45      2\n"),
         QStringLiteral("RBE2 with components 45"), headLines + 3},
        {"pressure load", QStringLiteral("PLOAD4  2       1       1.\n"),
         QStringLiteral("unsupported card PLOAD4"), headLines + 3},
        {"enforced displacement of a grid the SPC set leaves free",
         plate.section(QLatin1Char('\n'), 2) + QStringLiteral("SPCD    2       %1.5\n").arg(field(QString::number(gid(5, 5))) + field(QStringLiteral("3"))),
         QStringLiteral("SPCD on grid %1 component 3, which the selected SPC set leaves free").arg(gid(5, 5)),
         headLines + plate.count(QLatin1Char('\n')) + 1},
        {"include outside the folder", QStringLiteral("INCLUDE '../outside.bdf'\n"),
         QStringLiteral("outside the deck's folder"), headLines + 3},
    };
    ASSERT_TRUE(kytest::writeBytes(QFileInfo(dir).absolutePath() + QStringLiteral("/outside.bdf"), "PARAM   POST    -1\n"));
    for (const Case& c : cases) {
        const QString deck = dir + QStringLiteral("/deck.bdf");
        ASSERT_TRUE(kytest::writeBytes(deck, (head + base + c.extra + QStringLiteral("ENDDATA\n")).toLatin1()));
        const SolveRun r = solve(deck, {QStringLiteral("KYLN_CCX=/nonexistent/ccx")});
        EXPECT_EQ(r.code, 2) << c.what << ": " << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains(c.expect)) << c.what << ": " << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains(QStringLiteral("line %1)").arg(c.line))) << c.what << ": " << qPrintable(r.err);
    }
    // A deck it can translate, but no CalculiX to run it.
    const QString deck = dir + QStringLiteral("/ok.bdf");
    ASSERT_TRUE(kytest::writeBytes(deck, (head + plateBulk(3, 3, false) + QStringLiteral("ENDDATA\n")).toLatin1()));
    const SolveRun r = solve(deck, {QStringLiteral("KYLN_CCX=/nonexistent/ccx")});
    EXPECT_EQ(r.code, 3);
    EXPECT_TRUE(r.err.contains(QStringLiteral("CalculiX (ccx) not found"))) << qPrintable(r.err);
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/ok.f06")));
}

// --help (and -h) prints the usage on standard output and ends with 0;
// without a deck the usage follows the reason on standard error.
TEST(FeSolve, HelpPrintsTheUsage)
{
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        QProcess p;
        p.start(QStringLiteral(KYLN_FESOLVE), {QLatin1String(option)});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0);
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        EXPECT_TRUE(out.startsWith(QStringLiteral("usage: kyln_fesolve DECK"))) << qPrintable(out);
        EXPECT_TRUE(out.contains(QStringLiteral("Exit codes:"))) << qPrintable(out);
        EXPECT_TRUE(p.readAllStandardError().isEmpty());
    }
    QProcess p;
    p.start(QStringLiteral(KYLN_FESOLVE), QStringList{});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 1);
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    EXPECT_TRUE(err.startsWith(QStringLiteral("kyln_fesolve: no run deck given\nusage: kyln_fesolve DECK")))
        << qPrintable(err);
}

// Everything it is given is checked before CalculiX starts: a deck that is
// no regular file, an output folder outside the deck's folder (also through a
// link or ".."), a folder at the table's name, a bad time-out and an included
// pipe are refused at once, and the stand-in CalculiX never runs.
TEST(FeSolve, RefusesWhatItIsGivenBeforeCalculiXStarts)
{
    const QString dir = kytest::freshDir(QStringLiteral("FeSolveChecks"));
    const QString deckDir = dir + QStringLiteral("/deck"), elsewhere = dir + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(deckDir + QStringLiteral("/sub")) && QDir().mkpath(elsewhere));
    const QString deck = deckDir + QStringLiteral("/plate.bdf");
    const QByteArray plate = (caseControl() + plateBulk(3, 3, false) + QStringLiteral("ENDDATA\n")).toLatin1();
    ASSERT_TRUE(kytest::writeBytes(deck, plate));
    const QString pipe = deckDir + QStringLiteral("/pipe.bdf");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ASSERT_TRUE(kytest::writeBytes(deckDir + QStringLiteral("/includesPipe.bdf"),
                                   (caseControl() + QStringLiteral("INCLUDE 'pipe.bdf'\nENDDATA\n")).toLatin1()));
    ASSERT_TRUE(QFile::link(elsewhere, deckDir + QStringLiteral("/away")));
    const QString started = dir + QStringLiteral("/ccx.started");
    const QString ccx = script(dir + QStringLiteral("/ccx"), "touch '" + QFile::encodeName(started) + "'; exit 1");

    const struct Case {
        const char* what;
        QStringList args;
        int code;
        QString expect;
        QString setUp; // a folder made at this path first
    } cases[] = {
        {"deck is a pipe", couplingArguments(pipe), 1, QStringLiteral("is no regular file"), QString()},
        {"deck is a device", couplingArguments(QStringLiteral("/dev/zero"), deckDir + QLatin1Char('/')), 1,
         QStringLiteral("is no regular file"), QString()},
        {"deck is a folder", couplingArguments(deckDir + QStringLiteral("/sub")), 1, QStringLiteral("is no regular file"), QString()},
        {"deck is missing", couplingArguments(deckDir + QStringLiteral("/none.bdf")), 1, QStringLiteral("is no regular file"), QString()},
        {"output folder beside the deck's", couplingArguments(deck, elsewhere + QLatin1Char('/')), 1,
         QStringLiteral("lies outside the deck's folder"), QString()},
        {"output folder through \"..\"", couplingArguments(deck, deckDir + QStringLiteral("/sub/../../elsewhere/")), 1,
         QStringLiteral("lies outside the deck's folder"), QString()},
        {"output folder through a link", couplingArguments(deck, deckDir + QStringLiteral("/away/")), 1,
         QStringLiteral("lies outside the deck's folder"), QString()},
        {"output folder missing", couplingArguments(deck, deckDir + QStringLiteral("/none/")), 1,
         QStringLiteral("does not exist"), QString()},
        {"a folder at the table's name", couplingArguments(deck, deckDir + QStringLiteral("/sub/")), 1,
         QStringLiteral("plate.f06 is no file"), deckDir + QStringLiteral("/sub/plate.f06")},
        {"time-out of no seconds", couplingArguments(deck, QString(), {QStringLiteral("timeout=0")}), 1,
         QStringLiteral("timeout=0 is no number of seconds"), QString()},
        {"an included pipe", couplingArguments(deckDir + QStringLiteral("/includesPipe.bdf")), 2,
         QStringLiteral("pipe.bdf"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.setUp.isEmpty()) {
            ASSERT_TRUE(QDir().mkpath(c.setUp));
        }
        QElapsedTimer clock;
        clock.start();
        const SolveRun r = solve(deck, {QStringLiteral("KYLN_CCX=") + ccx}, c.args);
        EXPECT_EQ(r.code, c.code) << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains(c.expect)) << qPrintable(r.err);
        EXPECT_LT(clock.elapsed(), 10000);
        EXPECT_FALSE(QFile::exists(started)) << "CalculiX was started";
        EXPECT_TRUE(QDir(elsewhere).isEmpty()) << "something was written outside";
        if (!c.setUp.isEmpty())
            QDir(c.setUp).removeRecursively();
    }
    // What it accepts reaches CalculiX: an output folder below the deck's.
    const SolveRun r = solve(deck, {QStringLiteral("KYLN_CCX=") + ccx}, couplingArguments(deck, deckDir + QStringLiteral("/sub/")));
    EXPECT_EQ(r.code, 3) << qPrintable(r.err);
    EXPECT_TRUE(QFile::exists(started));
    EXPECT_TRUE(QDir(deckDir + QStringLiteral("/sub")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
        << "a failed run leaves no scratch folder and no table";
}

// A stand-in CalculiX that prints the same translation for every node: the
// plate's grids get rotations (none: the plate moves without turning), a
// grid that only an RBE2 carries gets its translation and "n/a" for its
// rotation, and a grid that nothing connects gets "n/a" throughout. A link
// at the table's name that leads outside is replaced by the table.
TEST(FeSolve, NotAvailableWhereTheRunGivesNoValueAndTheTableReplacesALink)
{
    const QString dir = kytest::freshDir(QStringLiteral("FeSolveNotAvailable"));
    const QString deckDir = dir + QStringLiteral("/deck");
    ASSERT_TRUE(QDir().mkpath(deckDir));
    const QString deck = deckDir + QStringLiteral("/plate.bdf");
    const QString extra = QStringLiteral("GRID    998             50.     50.     10.\nGRID    999             60.     50.     10.\n")
        + QStringLiteral("RBE2    1       ") + field(QString::number(gid(2, 2))) + QStringLiteral("123     998\n");
    ASSERT_TRUE(kytest::writeBytes(deck, (caseControl() + plateBulk(2, 2, false) + extra + QStringLiteral("ENDDATA\n")).toLatin1()));
    const QString victim = dir + QStringLiteral("/victim.txt");
    ASSERT_TRUE(kytest::writeBytes(victim, "keep me\n"));
    ASSERT_TRUE(QFile::link(victim, deckDir + QStringLiteral("/plate.f06")));
    const QString ccx = script(dir + QStringLiteral("/ccx"),
                               "printf ' displacements (vx,vy,vz) for set NALL and time  1.0\\n\\n' > job.dat\n"
                               "i=1; while [ $i -le 600 ]; do echo \" $i 1.0E-03 0.0 -2.0E-03\" >> job.dat; i=$((i+1)); done");
    const SolveRun r = solve(deck, {QStringLiteral("KYLN_CCX=") + ccx});
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_EQ(kytest::readBytes(victim), QByteArray("keep me\n")) << "written through the link";
    EXPECT_FALSE(QFileInfo(deckDir + QStringLiteral("/plate.f06")).isSymLink());
    const QMap<int, QList<QByteArray>> rows = tableRows(deckDir + QStringLiteral("/plate.f06"));
    ASSERT_EQ(rows.size(), (kCells + 1) * (kCells + 1) + 2);
    const QList<QByteArray> n = {"n/a", "n/a", "n/a"};
    EXPECT_EQ(rows.value(999), n + n);
    EXPECT_EQ(rows.value(998).mid(3), n);
    EXPECT_EQ(rows.value(998)[0].toDouble(), 1e-3);
    for (int g : {gid(0, 0), gid(2, 2), gid(kCells, kCells)}) {
        const QList<QByteArray> row = rows.value(g);
        ASSERT_EQ(row.size(), 6);
        EXPECT_EQ(row[2].toDouble(), -2e-3) << g;
        for (int a = 3; a < 6; ++a)
            EXPECT_EQ(row[a].toDouble(), 0.0) << g << " " << row[a].constData();
    }
}

// A small plate's deck in the folder "deck" of a fresh folder, and a
// stand-in CalculiX that writes its process id and never ends.
struct HangingRun {
    explicit HangingRun(const QString& name)
        : dir(kytest::freshDir(name))
        , deckDir(dir + QStringLiteral("/deck"))
        , deck(deckDir + QStringLiteral("/plate.bdf"))
        , pidFile(dir + QStringLiteral("/ccx.pid"))
    {
        EXPECT_TRUE(QDir().mkpath(deckDir));
        EXPECT_TRUE(kytest::writeBytes(deck, (caseControl() + plateBulk(2, 2, false) + QStringLiteral("ENDDATA\n")).toLatin1()));
        ccx = script(dir + QStringLiteral("/ccx"), "echo $$ > '" + QFile::encodeName(pidFile) + "'; exec sleep 60");
    }
    QString dir, deckDir, deck, pidFile, ccx;
};

// Its own time-out, from its argument or from the environment: CalculiX is
// stopped, the run fails with exit code 5 and leaves nothing behind.
TEST(FeSolve, TimeOutStopsCalculiX)
{
    const HangingRun h(QStringLiteral("FeSolveTimeOut"));
    const QString &deck = h.deck, &deckDir = h.deckDir, &pidFile = h.pidFile, &ccx = h.ccx;
    const struct {
        const char* what;
        QStringList env, args;
    } cases[] = {
        {"timeout=1", {QStringLiteral("KYLN_CCX=") + ccx}, couplingArguments(deck, QString(), {QStringLiteral("timeout=1")})},
        {"KYLN_FESOLVE_TIMEOUT=1", {QStringLiteral("KYLN_CCX=") + ccx, QStringLiteral("KYLN_FESOLVE_TIMEOUT=1")}, couplingArguments(deck)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(pidFile);
        QElapsedTimer clock;
        clock.start();
        const SolveRun r = solve(deck, c.env, c.args);
        EXPECT_EQ(r.code, 5) << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains(QStringLiteral("did not finish within 1 s"))) << qPrintable(r.err);
        EXPECT_LT(clock.elapsed(), 15000);
        const qint64 ccxPid = pidFrom(pidFile);
        ASSERT_GT(ccxPid, 0);
        EXPECT_TRUE(endsWithin(ccxPid, 5000)) << "CalculiX runs on";
        EXPECT_TRUE(QDir(deckDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden) == QStringList{"plate.bdf"})
            << qPrintable(QDir(deckDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).join(' '));
    }
}

// The program ends with its parent (here a shell that is killed) and ends
// CalculiX with it; killed itself, CalculiX still ends; asked to stop
// (SIGTERM), it stops CalculiX, removes its scratch folder and says so.
TEST(FeSolve, EndsWithItsParentAndEndsCalculiXWithItself)
{
    const HangingRun h(QStringLiteral("FeSolveParent"));
    const QString &deck = h.deck, &deckDir = h.deckDir, &pidFile = h.pidFile;
    const QString driverPidFile = h.dir + QStringLiteral("/driver.pid");
    const QProcessEnvironment env = environment({QStringLiteral("KYLN_CCX=") + h.ccx});

    {
        SCOPED_TRACE("the parent is killed");
        QFile::remove(pidFile);
        QProcess shell;
        shell.setProcessEnvironment(env);
        shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("\"$0\" \"$1\" & echo $! > \"$2\"; wait"),
                                                QStringLiteral(KYLN_FESOLVE), deck, driverPidFile});
        ASSERT_TRUE(shell.waitForStarted());
        const qint64 ccxPid = pidFrom(pidFile), driverPid = pidFrom(driverPidFile);
        ASSERT_GT(ccxPid, 0);
        ASSERT_GT(driverPid, 0);
        shell.kill();
        shell.waitForFinished();
        EXPECT_TRUE(endsWithin(driverPid, 5000)) << "the program runs on without its parent";
        EXPECT_TRUE(endsWithin(ccxPid, 5000)) << "CalculiX runs on";
    }
    for (const bool killed : {true, false}) {
        SCOPED_TRACE(killed ? "killed" : "asked to stop");
        QFile::remove(pidFile);
        // What a killed run could not remove.
        for (const QString& left : QDir(deckDir).entryList({QStringLiteral("*_ccx.*")}, QDir::Dirs))
            QDir(deckDir + QLatin1Char('/') + left).removeRecursively();
        QProcess driver;
        driver.setProcessEnvironment(env);
        driver.start(QStringLiteral(KYLN_FESOLVE), couplingArguments(deck));
        ASSERT_TRUE(driver.waitForStarted());
        const qint64 ccxPid = pidFrom(pidFile);
        ASSERT_GT(ccxPid, 0);
        killed ? driver.kill() : driver.terminate();
        ASSERT_TRUE(driver.waitForFinished(10000));
        EXPECT_TRUE(endsWithin(ccxPid, 5000)) << "CalculiX runs on";
        if (!killed) {
            EXPECT_EQ(driver.exitCode(), 4);
            EXPECT_TRUE(driver.readAllStandardError().contains("stopped"));
            EXPECT_TRUE(QDir(deckDir).entryList({QStringLiteral("*_ccx.*")}, QDir::Dirs | QDir::Hidden).isEmpty())
                << "scratch folder left";
        }
    }
}

} // namespace
