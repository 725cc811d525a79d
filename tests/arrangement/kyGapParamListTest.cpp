// The parameter-list files of the batch runs: list and pair modes, the
// number of tests, the lines that are reported, and the verification folder
// names.

#include "arrangement/kyGapParamList.h"

#include <gtest/gtest.h>

namespace {

using Pairs = QVector<QPair<float, float>>;

} // namespace

TEST(GapParamList, ModesTokensAndReportedLines)
{
    const struct {
        const char* text;
        bool verification;
        Pairs pairs;
        int numTests;
        int problems;
    } cases[] = {
        // Lists without a final line break: every G with every alpha.
        {"G 0.1 0.2\nalpha 0.002 0.004", false, {{0.1f, 0.002f}, {0.1f, 0.004f}, {0.2f, 0.002f}, {0.2f, 0.004f}}, 0, 0},
        // The same with a final line break: the empty line pairs them.
        {"G 0.1 0.2\nalpha 0.002 0.004\n", false, {{0.1f, 0.002f}, {0.2f, 0.004f}}, 0, 0},
        {"0.1; 0.002\n0.2; 0.004", false, {{0.1f, 0.002f}, {0.2f, 0.004f}}, 0, 0},
        {"alpha = 0.001, 0.002; 0.003\nG=0.5", false, {{0.5f, 0.001f}, {0.5f, 0.002f}, {0.5f, 0.003f}}, 0, 0},
        // numTest only counts for a verification; without a value it is reported.
        {"numTest = 500\n0.5 0.002", false, {{0.5f, 0.002f}}, 0, 0},
        {"numTest = 500\r0.5\t0.002\r\n", true, {{0.5f, 0.002f}}, 500, 0},
        {"numTest\n0.5 0.002", true, {{0.5f, 0.002f}}, 0, 1},
        // A shorter alpha list in pair mode: the G without alpha is reported.
        {"G 0.1 0.2 0.3\nalpha 0.002\n", false, {{0.1f, 0.002f}}, 0, 1},
        // A pair line with one number, or a word: reported, nothing misaligned.
        {"0.1\n0.2 x\n0.3 0.004", false, {{0.3f, 0.004f}}, 0, 2},
        {"G 0.1 nan\nalpha 0.002", false, {{0.1f, 0.002f}}, 0, 1},
        {"G 0.1", false, {}, 0, 1},
        // Text after a NUL byte is not read.
        {"0.1 0.002\n", false, {{0.1f, 0.002f}}, 0, 0},
        {"", false, {}, 0, 0},
    };
    for (const auto& c : cases) {
        const auto list = kyGapParamList::parse(QByteArray(c.text), c.verification);
        EXPECT_EQ(list.pairs, c.pairs) << c.text;
        EXPECT_EQ(list.numTests, c.numTests) << c.text;
        EXPECT_EQ(list.problems.size(), c.problems) << c.text << ": " << list.problems.join(" | ").toStdString();
    }
    QByteArray withNul("0.1 0.002\n", 10);
    withNul.append('\0').append("0.2 0.004\n");
    EXPECT_EQ(kyGapParamList::parse(withNul, false).pairs, (Pairs{{0.1f, 0.002f}}));
}

TEST(GapParamList, VerificationFolderNames)
{
    const struct {
        float alpha, g;
        int n;
        const char* name;
    } cases[] = {{0.002f, 0.5f, 1000, "randGap_al=0,002_g=0,5_n=10"},
                 {0.0025f, 0.25f, 200, "randGap_al=0,0025_g=0,25_n=2"},
                 {0.01f, 1.0f, 50, "randGap_al=0,010_g=1_n=0,5"},
                 {0.002f, 0.5f, 0, "randGap_al=0,002_g=0,5_n=0"}};
    for (const auto& c : cases)
        EXPECT_EQ(kyGapParamList::verifyFolderName(c.alpha, c.g, c.n), QLatin1String(c.name)) << c.name;
}
