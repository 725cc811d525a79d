// The coupling's solver program: a simply supported plate under a point load
// against the plate's series solution, multipoint constraints and included
// large-field cards, load combinations and enforced displacements, and the
// decks it refuses with the card and its line.

#include "kyGenPlateModel.h"
#include "kyTestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cmath>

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

SolveRun solve(const QString& deck, const QStringList& extraEnv = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& kv : extraEnv)
        env.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
    p.setProcessEnvironment(env);
    const QString dir = QFileInfo(deck).absolutePath();
    p.start(QStringLiteral(KYLN_FESOLVE),
            {deck, QStringLiteral("out=") + dir + QLatin1Char('/'), QStringLiteral("notify = no"),
             QStringLiteral("scratch=yes"), QStringLiteral("old =no"), QStringLiteral("news=no"),
             QStringLiteral("delete=f04")});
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

} // namespace
