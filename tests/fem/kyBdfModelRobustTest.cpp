// Damaged cards whose ranges reach the limits of an int: the model load ends
// at once, with the grids of the range constrained or with the card named as
// the error, never walking or storing every id of the range.

#include "kyTestEnv.h"

#include "common/kyLoadingSignals.h"
#include "fem/kyBdfConstraintSet.h"
#include "fem/kyBdfModel.h"
#include "fem/kyBdfNode.h"

#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

namespace {

const char plate[] =
    "GRID    30              1.      1.      0.\r\n"
    "GRID    10              0.      0.      0.\r\n"
    "GRID    20              1.      0.      0.\r\n"
    "GRID    40              0.      1.      0.\r\n"
    "MAT1    1       7.e10           .3\r\n"
    "PSHELL  5       1       .1\r\n"
    "CQUAD4  1       5       10      20      30      40\r\n";

// An SPC1 card in the large-field format, whose fields hold ten digits:
// SID, C and G1 on the first line, "THRU" and G2 on the second.
QByteArray largeSpc1(const char* c, const char* g1, const char* g2)
{
    return QByteArray("SPC1*").leftJustified(8, ' ') + QByteArray("1").leftJustified(16, ' ')
        + QByteArray(c).leftJustified(16, ' ') + QByteArray(g1).leftJustified(16, ' ')
        + QByteArray("THRU").leftJustified(16, ' ') + "\r\n" + QByteArray("*").leftJustified(8, ' ')
        + QByteArray(g2) + "\r\n";
}

} // namespace

TEST(BdfModelRobust, Spc1RangesAtTheIntLimit)
{
    const QString dir = kytest::freshDir("bdf-model-robust");
    const struct
    {
        QByteArray card;
        bool loads;
        int constraints[4]; // of nodes 1..4 (file ids 10, 20, 30, 40)
        const char* error;
    } cases[] = {
        {largeSpc1("123", "20", "2000000000"), true, {0, 7, 7, 7}, ""},
        {largeSpc1("123", "-2000000000", "2147483647"), true, {7, 7, 7, 7}, ""},
        {largeSpc1("4", "11", "19"), true, {0, 0, 0, 0}, ""},
        // Scalar points are held one by one: a range of two billion is more
        // than a small deck can use, refused at the card's line.
        {largeSpc1("0", "1", "2000000000"), false, {}, "The scalar-point ranges of the deck"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.card.constData());
        const QString path = dir + QStringLiteral("/spc1.bdf");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(plate) + c.card);
        f.close();
        kyLoadingSignals sig;
        kyBdfModel model(&sig);
        QElapsedTimer timer;
        timer.start();
        const bool loaded = model.loadFile(path);
        EXPECT_LT(timer.elapsed(), 5000) << "the range was walked id by id";
        ASSERT_EQ(loaded, c.loads) << model.errorMessage().toStdString();
        if (!loaded) {
            EXPECT_TRUE(model.errorMessage().startsWith(QString::fromLatin1(c.error))) << model.errorMessage().toStdString();
            EXPECT_TRUE(model.errorMessage().contains(QStringLiteral("spc1.bdf, line "))) << model.errorMessage().toStdString();
            continue;
        }
        ASSERT_EQ(model.nodes.size(), 4);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(model.nodeById(k + 1)->constraints, c.constraints[k]) << "node " << k + 1;
    }
}
