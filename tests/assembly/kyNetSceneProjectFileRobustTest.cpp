// Damaged project files whose counts reach the limits of an int: each gives
// its format code at once instead of overflowing a sum or a loop bound.

#include "kyTestEnv.h"

#include "assembly/kyNetScene.h"
#include "common/kyErrorTexts.h"
#include "common/kyHeadlessServices.h"
#include "common/kyMainServices.h"

#include <QFile>

#include <gtest/gtest.h>

TEST(ProjectFileRobust, MatrixCountsAtTheIntLimit)
{
    const QString dir = kytest::freshDir("project-robust");
    const QByteArray head = "NumParts = 2\r\nA a.stl\r\nB b.stl\r\nAssemblyNumber = 0\r\nSubAreaNumber = 0\r\n";
    auto absoluteNet = [](const char* count) {
        return QByteArray("CalcNetStructure = n.str\r\nNumMatrices = ") + count
            + "\r\nRigidityMatrix1 = a.bnr\r\nRigidityMatrix2 = b.bnr\r\nInitialGap = g.dat\r\n";
    };
    const QByteArray half = absoluteNet("1073741823");
    const struct
    {
        const char* what;
        QByteArray text;
        int code;
    } cases[] = {
        {"relative count at the limit",
         head + "DispCalc = Relative\r\nNetNumber = 1\r\nCalcNetStructure = n.str\r\nNumMatrices = 2147483647\r\n"
                "R1 = r.bnr\r\nRig = k.bnr\r\nInitialGap = g.dat\r\n",
         4},
        {"absolute count at the limit",
         head + "DispCalc = Absolute\r\nNetNumber = 1\r\n" + absoluteNet("2147483647"), 3},
        // The counts of three nets sum beyond an int: the missing rigidity
        // files must still be noticed.
        {"three nets summing beyond an int",
         head + "DispCalc = Absolute\r\nNetNumber = 3\r\n" + half + half + half, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir + QLatin1Char('/') + QString::fromLatin1(c.what).replace(' ', '_') + ".kvr";
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.text);
        f.close();
        setErrorDetail(QString());
        headlessServices().clearRecords();
        kyNetScene scene(nullptr);
        EXPECT_EQ(scene.readProjectFile(path), c.code);
        EXPECT_TRUE(headlessServices().errorCodes().isEmpty());
        EXPECT_TRUE(errorDetail.startsWith(shownPath(path) + (c.code == 3 ? ": the nets need" : ", line ")))
            << errorDetail.toStdString();
    }
}
