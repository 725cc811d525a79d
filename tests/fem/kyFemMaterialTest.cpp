/*
 * Checks materials of types 1, 2, 8 and 9: completing isotropic constants, writing large-field
 * cards, the binary record and filling from parsed cards. Values sit in one parameter array in
 * card order, for type 1 the modulus E, the shear modulus G, Poisson's ratio and the density.
 * Filling a card leaves a blank constant at zero, and completeIsotropic is a separate step that
 * derives it afterwards.
 */
#include "fem/kyFemMaterial.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <memory>

TEST(FemMaterial, CompleteIsotropicConstants)
{
    struct Case { float e, g, nu; bool ok; float e2, g2, nu2; };
    // The relation is E = 2 G (1 + nu), with 0 standing for a missing constant. 70e9 / (2 * 1.25)
    // gives 28e9, and 70 / 56 - 1 gives 0.25. With three given values nothing is changed, even
    // though 2 * 26 * 1.3 = 67.6 does not match 70. One value alone is not enough.
    const Case cases[] = {
        {70e9f, 0, 0.25f, true, 70e9f, 28e9f, 0.25f},
        {0, 28e9f, 0.25f, true, 70e9f, 28e9f, 0.25f},
        {70e9f, 28e9f, 0, true, 70e9f, 28e9f, 0.25f},
        {70e9f, 26e9f, 0.3f, true, 70e9f, 26e9f, 0.3f},
        {70e9f, 0, 0, false, 0, 0, 0},
        {0, 0, 0, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        std::unique_ptr<kyFemMaterial> m(kyFemMaterial::create(1));
        m->setParameter(0, c.e);
        m->setParameter(1, c.g);
        m->setParameter(2, c.nu);
        ASSERT_EQ(m->completeIsotropic(), c.ok);
        if (c.ok) {
            EXPECT_FLOAT_EQ(m->parameters()[0], c.e2);
            EXPECT_FLOAT_EQ(m->parameters()[1], c.g2);
            // Deriving the ratio subtracts 1 from a number close to it, which loses float digits,
            // so a tolerance is used here.
            EXPECT_NEAR(m->parameters()[2], c.nu2, 1e-6);
        }
    }
}

TEST(FemMaterial, LargeFieldCards)
{
    std::unique_ptr<kyFemMaterial> m1(kyFemMaterial::create(1));
    m1->id = 1;
    const float p[4] = {7.0e10f, 2.6e10f, 0.3f, 2700.0f};
    for (int i = 0; i < 4; ++i)
        m1->setParameter(i, p[i]);
    QByteArray out;
    m1->writeCardLarge(out);
    // Each field is 16 characters with the exponent written without E. The id takes one of the
    // four fields of the first line, so the density moves to the second.
    EXPECT_EQ(out, QByteArray("MAT1*   1               7.000000+10     2.600000+10     3.000000-01     \r\n"
                              "*       2.700000+03     \r\n"));

    out.clear();
    // So small a value is written as a blank field, and the next one keeps its place.
    m1->setParameter(1, 1e-30f);
    m1->setParameter(2, -2.5f);
    m1->writeCardLarge(out);
    EXPECT_TRUE(out.startsWith("MAT1*   1               7.000000+10                     -2.500000+00    \r\n"));

    std::unique_ptr<kyFemMaterial> m9(kyFemMaterial::create(9));
    m9->id = 3;
    for (int i = 0; i < 22; ++i)
        m9->setParameter(i, float(i + 1));
    out.clear();
    m9->writeCardLarge(out);
    const QList<QByteArray> lines = out.split('\n');
    ASSERT_EQ(lines.size(), 7); // six lines and the empty rest after the last CR LF
    // The id and three values fill the first line, four lines hold 16 more and the last holds 3,
    // which makes 22. The + 1 is the CR that splitting at LF leaves behind.
    EXPECT_EQ(lines[0].size(), 8 + 16 + 3 * 16 + 1);
    for (int k = 1; k < 5; ++k)
        EXPECT_EQ(lines[k].size(), 8 + 4 * 16 + 1);
    EXPECT_EQ(lines[5].size(), 8 + 3 * 16 + 1);
    // The upper triangle of a 6 x 6 matrix has 21 terms, so index 20 is the last one.
    EXPECT_EQ(m9->propertyLabels()[20], QStringLiteral("S66 (Pa)"));
}

TEST(FemMaterial, BinaryRecordRoundTrip)
{
    for (int type : {1, 2, 8, 9}) {
        std::unique_ptr<kyFemMaterial> m(kyFemMaterial::create(type));
        m->id = 12;
        m->name = QStringLiteral("Material12");
        for (int i = 0; i < m->parameterCount; ++i)
            m->setParameter(i, 1.5f * (i + 1));
        QBuffer buf;
        buf.open(QIODevice::ReadWrite);
        ASSERT_TRUE(m->writeBinary(buf));
        buf.seek(0);
        qint32 code = 0;
        buf.read(reinterpret_cast<char*>(&code), 4);
        EXPECT_EQ(code, type);
        std::unique_ptr<kyFemMaterial> back(kyFemMaterial::create(code));
        ASSERT_TRUE(back->readBinary(buf));
        EXPECT_EQ(back->id, 12);
        EXPECT_EQ(back->name, m->name);
        for (int i = 0; i < m->parameterCount; ++i)
            EXPECT_EQ(back->parameters()[i], m->parameters()[i]);
        EXPECT_TRUE(buf.atEnd());
    }
}

TEST(FemMaterial, BinaryRecordWithFewerParametersOrBadValues)
{
    // A MAT1 record holding two parameters: the rest stay as they were.
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    // The name length 4 does not count the terminating NUL, yet five bytes follow it. The record
    // has no type code, because readBinary starts after that.
    const qint32 head[] = {4};
    buf.write(reinterpret_cast<const char*>(head), 4);
    buf.write("Mat7", 5);
    const qint32 rest[] = {7, 2};
    buf.write(reinterpret_cast<const char*>(rest), 8);
    const float params[] = {5.0f, 6.0f};
    buf.write(reinterpret_cast<const char*>(params), 8);
    buf.seek(0);
    std::unique_ptr<kyFemMaterial> m(kyFemMaterial::create(1));
    m->setParameter(3, 9.0f);
    ASSERT_TRUE(m->readBinary(buf));
    EXPECT_EQ(m->parameters()[0], 5.0f);
    EXPECT_EQ(m->parameters()[1], 6.0f);
    EXPECT_EQ(m->parameters()[3], 9.0f);

    // Too many parameters, a bad id, a short record, a name count of 0.
    auto fails = [](const QByteArray& bytes) {
        QBuffer b;
        b.setData(bytes);
        b.open(QIODevice::ReadOnly);
        std::unique_ptr<kyFemMaterial> x(kyFemMaterial::create(1));
        return !x->readBinary(b);
    };
    QByteArray good = buf.data();
    QByteArray tooMany = good;
    // Byte offsets in the record: 0 name length, 4 name with its NUL, 9 id, 13 parameter count, 17
    // the two floats, 25 bytes in total. Changing the low byte is enough, as the numbers are small
    // and little-endian.
    tooMany[13] = 5;
    QByteArray badId = good;
    badId[9] = 0;
    QByteArray noName = good;
    noName[0] = 0;
    EXPECT_TRUE(fails(tooMany));
    EXPECT_TRUE(fails(badId));
    EXPECT_TRUE(fails(noName));
    EXPECT_TRUE(fails(good.left(good.size() - 2)));
    // The unchanged record must still pass, which shows that the four refusals come from the
    // changes and not from the helper.
    EXPECT_FALSE(fails(good));
}

#include "fem/kyBdfElementMat1.h"
#include "fem/kyBdfElementMat8.h"
#include "kyFemTestCards.h"

TEST(FemMaterial, FilledFromCards)
{
    std::unique_ptr<kyFemMaterial> m(kyFemMaterial::create(1));
    ASSERT_TRUE(m->initFromBdf(*parsedCard<kyBdfElementMat1>({"MAT1", "7", "7.e10", "", ".3", "2700."})));
    EXPECT_EQ(m->id, 7);
    EXPECT_EQ(m->name, QStringLiteral("Material7"));
    EXPECT_EQ(m->parameters()[1], 0.0f);
    ASSERT_TRUE(m->completeIsotropic());
    // Floats near 2.7e10 are 2048 apart, so a tolerance of 1e4 allows a few rounding steps only.
    EXPECT_NEAR(m->parameters()[1], 7e10 / 2.6, 1e4);
    EXPECT_EQ(m->parameters()[3], 2700.0f);

    std::unique_ptr<kyFemMaterial> onlyE(kyFemMaterial::create(1));
    ASSERT_TRUE(onlyE->initFromBdf(*parsedCard<kyBdfElementMat1>({"MAT1", "2", "7.e10"})));
    // The fill accepts a card with E alone; it is the completion that refuses it.
    EXPECT_FALSE(onlyE->completeIsotropic());

    std::unique_ptr<kyFemMaterial> m8(kyFemMaterial::create(8));
    EXPECT_FALSE(m8->initFromBdf(*parsedCard<kyBdfElementMat8>({"MAT8", "0", "1."})));
    ASSERT_TRUE(m8->initFromBdf(*parsedCard<kyBdfElementMat8>({"MAT8", "3", "1.", "2.", ".3", "4.", "5.", "6.", "7."})));
    EXPECT_EQ(m8->parameters()[6], 7.0f);
}
