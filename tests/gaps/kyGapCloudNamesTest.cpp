// Folder and file names of gap clouds: the naming rules, and part names that
// try to leave the cloud's base folder.

#include "gaps/kyGapCloudNames.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace {

// A name that stays one path component right below base.
void expectOneComponent(const QString& name)
{
    EXPECT_FALSE(name.isEmpty());
    EXPECT_FALSE(name.contains(QLatin1Char('/'))) << name.toStdString();
    EXPECT_FALSE(name.contains(QLatin1Char('\\'))) << name.toStdString();
    EXPECT_NE(name, QLatin1String("."));
    EXPECT_NE(name, QLatin1String(".."));
    EXPECT_LE(name.toUtf8().size(), 255) << name.toStdString();
    for (QChar c : name)
        EXPECT_GE(c.unicode(), 0x20) << name.toStdString();
    EXPECT_FALSE(name.toUtf8().contains('\0'));
}

} // namespace

TEST(GapCloudNames, RulesTable)
{
    const QString skin = QStringLiteral("skin"), splice = QStringLiteral("splice");
    struct Case {
        QString got, expected;
    } cases[] = {
        {kyGapCloudNames::randomCloudFolder(skin, splice, 0.5f, 0.0025f, 0.0025f, true, 100, 200),
         QStringLiteral("randGap_skin_splice_g=0.5_a=0.0025_n = 100")},
        // Two trailing zeros go, the point stays; beta is named when not isotropic.
        {kyGapCloudNames::randomCloudFolder(skin, splice, 5.0f, 0.0025f, 0.01f, false, 3, 200),
         QStringLiteral("randGap_skin_splice_g=5._a=0.0025_b=0.010_n = 3")},
        {kyGapCloudNames::randomCloudFolder(skin, splice, 0.5f, 0.0025f, 0.0025f, true, 7, 50),
         QStringLiteral("randGap_skin_splice_g=0.5_a=0.0025_n = 7_niter=50")},
        {kyGapCloudNames::spliceCloudFolder(0.5f, 0.0025f, 0.0025f, true, 10),
         QStringLiteral("randgap_for_W36_g=0.5_al=0.0025_n=10")},
        {kyGapCloudNames::spliceCloudFolder(0.5f, 0.0025f, 0.004f, false, 10),
         QStringLiteral("randgap_for_W36_g=0.5_al=0.0025_bet=0.0040_n=10")},
        {kyGapCloudNames::modulationFolder(skin, splice, 0.5f, 0.0025f, 0.0025f),
         QStringLiteral("Mod skin_splice, G=0.5 a=0.0025")},
        {kyGapCloudNames::modulationFolder(skin, splice, 0.5f, 0.0025f, 0.005f),
         QStringLiteral("Mod skin_splice, G=0.5 a=0.0025 b=0.005")},
        {kyGapCloudNames::toleranceModulationFolder(skin, splice, 0.25f),
         QStringLiteral("Mod skin_splice, G=0.125(Tol=0.25),a=0.02")},
        // The fifth alpha of 0.01 + 4 x 0.01 in single precision.
        {kyGapCloudNames::alphaListFolder(0.15f, 0.01f, 0.049999997f), QStringLiteral("Mod G=0.15,a from 0.01 to 0.05")},
        {kyGapCloudNames::memberGapFile(0), QStringLiteral("testGap_0.bin")},
        {kyGapCloudNames::memberGapFile(199), QStringLiteral("testGap_199.bin")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got.toStdString(), c.expected.toStdString());
}

// The zeros cut from a random cloud's name are the numbers' only: part names
// ending in 0 stay whole, so that two pairs never share a name. Where the
// part names hold no "0_" the name is the one earlier versions gave.
TEST(GapCloudNames, RandomCloudNamesKeepPartNamesWhole)
{
    const QString p0 = QStringLiteral("Plate0"), p1 = QStringLiteral("Plate1"), p2 = QStringLiteral("Plate2"),
                  p10 = QStringLiteral("Plate10");
    EXPECT_EQ(kyGapCloudNames::randomCloudFolder(p0, p1, 0.5f, 0.0025f, 0.0025f, true, 100, 200),
              "randGap_Plate0_Plate1_g=0.5_a=0.0025_n = 100");
    EXPECT_EQ(kyGapCloudNames::randomCloudFolderOldRule(p0, p1, 0.5f, 0.0025f, 0.0025f, true, 100, 200),
              "randGap_Plate_Plate1_g=0.5_a=0.0025_n = 100");
    EXPECT_NE(kyGapCloudNames::randomCloudFolder(p10, p2, 5, 0.01f, 0.01f, true, 3, 200),
              kyGapCloudNames::randomCloudFolder(p1, p2, 5, 0.01f, 0.01f, true, 3, 200));
    EXPECT_EQ(kyGapCloudNames::randomCloudFolderOldRule(p10, p2, 5, 0.01f, 0.01f, true, 3, 200),
              kyGapCloudNames::randomCloudFolder(p1, p2, 5, 0.01f, 0.01f, true, 3, 200));
    EXPECT_EQ(kyGapCloudNames::randomCloudFolderNames(p10, p2, 5, 0.01f, 0.01f, true, 3, 200),
              (QStringList{"randGap_Plate10_Plate2_g=5._a=0.010_n = 3", "randGap_Plate1_Plate2_g=5._a=0.010_n = 3"}));
    EXPECT_EQ(kyGapCloudNames::randomCloudFolderNames(p1, p2, 5, 0.01f, 0.01f, true, 3, 200).size(), 1);
    // A part name of "0_" inside, and one of zeros only.
    EXPECT_EQ(kyGapCloudNames::randomCloudFolder(QStringLiteral("a00_b"), QStringLiteral("00"), 10, 0.1f, 0.2f,
                                                 false, 1, 7),
              "randGap_a00_b_00_g=10._a=0.100_b=0.200_n = 1_niter=7");

    // The numbers as before, over amplitudes and alphas with 0, 1 and 2 zeros
    // to cut, and more.
    const float values[] = {0.0f, 0.5f, 5.0f, 10.0f, 100.0f, 0.25f, 0.0025f, 0.002f, 0.01f, 0.1f, 0.12345f,
                            1e-6f, 3.14159f, 250.0f, 0.00001f};
    for (float g : values)
        for (float a : values)
            for (bool isotropic : {true, false}) {
                const QString got = kyGapCloudNames::randomCloudFolder(QStringLiteral("skin"), QStringLiteral("splice"),
                                                                       g, a, a * 2, isotropic, 9, 200);
                EXPECT_EQ(got, kyGapCloudNames::randomCloudFolderOldRule(QStringLiteral("skin"),
                                                                         QStringLiteral("splice"), g, a, a * 2,
                                                                         isotropic, 9, 200))
                    << g << " " << a;
            }
}

TEST(GapCloudNames, HostilePartNamesStayOneComponentBelowTheBase)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString base = tmp.path() + QStringLiteral("/gaps_TEST");
    ASSERT_TRUE(QDir().mkpath(base));
    const QString longName(1000, QChar(0x00e9)); // 2000 bytes of UTF-8
    const QString emoji = QString::fromUtf8("\xf0\x9f\x94\xa9");
    const QString hostile[] = {QStringLiteral("/"),
                               QStringLiteral(".."),
                               QStringLiteral("../../escape"),
                               QStringLiteral("/tmp/abs"),
                               QStringLiteral("a\\b"),
                               QString(),
                               QStringLiteral("."),
                               QStringLiteral("line\nbreak\ttab"),
                               QString(QChar(0)) + QStringLiteral("nul"),
                               longName,
                               QString(300, emoji.at(0)) + emoji, // lone high surrogates then a pair
                               QString(100, QChar(0)).append(emoji).repeated(20),
                               QString::fromUtf8("\xd0\xba\xd1\x80\xd1\x8b\xd0\xbb\xd0\xbe")};
    for (const QString& part : hostile) {
        const QString names[] = {kyGapCloudNames::randomCloudFolder(part, part, 1e9f, 2, 2, false, 10000, 1000),
                                 kyGapCloudNames::numberedFolder(
                                     kyGapCloudNames::randomCloudFolder(part, part, 1e9f, 2, 2, false, 10000, 1000),
                                     12),
                                 kyGapCloudNames::modulationFolder(part, QStringLiteral("x"), 1e9f, 1, 2),
                                 kyGapCloudNames::toleranceModulationFolder(QStringLiteral("x"), part, 10),
                                 kyGapCloudNames::safeComponent(part)};
        for (const QString& name : names) {
            SCOPED_TRACE(name.toStdString());
            expectOneComponent(name);
            // Created right below the base, and nowhere else.
            const QString path = base + QLatin1Char('/') + name;
            ASSERT_TRUE(QDir().mkpath(path));
            EXPECT_EQ(QFileInfo(path).canonicalPath(), QFileInfo(base).canonicalFilePath());
        }
    }
    // Nothing was created beside the base.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("gaps_TEST")});
    // Ordinary non-ASCII names stay readable.
    EXPECT_EQ(kyGapCloudNames::safePartName(QString::fromUtf8("\xd0\xba\xd1\x80\xd1\x8b\xd0\xbb\xd0\xbe")),
              QString::fromUtf8("\xd0\xba\xd1\x80\xd1\x8b\xd0\xbb\xd0\xbe"));
    EXPECT_EQ(kyGapCloudNames::safePartName(longName).toUtf8().size(), 64);
}

// The numbered forms of a name another pair's cloud has: the name itself
// first, then " (k)" after it, kept whole when the name is cut to fit.
TEST(GapCloudNames, NumberedFoldersKeepTheirNumber)
{
    const QString name = kyGapCloudNames::randomCloudFolder(QStringLiteral("A_B"), QStringLiteral("C"), 0.4f, 0.02f,
                                                            0.01f, true, 200, 200);
    EXPECT_EQ(kyGapCloudNames::numberedFolder(name, 1), name);
    EXPECT_EQ(kyGapCloudNames::numberedFolder(name, 2), name + QStringLiteral(" (2)"));
    const QString longest = kyGapCloudNames::randomCloudFolder(QString(64, QChar(0x00e9)), QString(200, QChar(0x00e9)),
                                                               0.4f, 0.02f, 0.01f, false, 200, 50);
    const QString tenth = kyGapCloudNames::numberedFolder(longest, 10);
    EXPECT_TRUE(tenth.endsWith(QStringLiteral(" (10)"))) << tenth.toStdString();
    EXPECT_LE(tenth.toUtf8().size(), 255);
    EXPECT_NE(tenth, kyGapCloudNames::numberedFolder(longest, 11));
}
