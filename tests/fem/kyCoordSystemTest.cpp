/*
 * Tests that coordinate systems and nodes accept or refuse the right input and keep their values.
 * Component digits are checked first, then both kinds of system are written to a buffer, rebuilt
 * through the factory and compared. The last two tests parse card texts and pass the cards to
 * initFromBdf, whose result says whether the object may be used.
 */
#include "fem/kyBdfNode.h"
#include "fem/kyCoordSystem.h"
#include "fem/kyCoordSystem1.h"
#include "fem/kyCoordSystem2.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <memory>

TEST(CoordSystem, ComponentStrings)
{
    // An empty string counts as valid, but one digit outside 1 to 6 spoils the whole string, even
    // after a good one as in "17".
    EXPECT_TRUE(isComponentString(QString()));
    EXPECT_TRUE(isComponentString(QStringLiteral("123456")));
    EXPECT_FALSE(isComponentString(QStringLiteral("7")));
    EXPECT_FALSE(isComponentString(QStringLiteral("17")));
    EXPECT_FALSE(isComponentString(QStringLiteral("0")));
    kyBdfNode node;
    EXPECT_TRUE(node.addComponent(QLatin1Char('1')));
    EXPECT_TRUE(node.addComponent(QLatin1Char('6')));
    EXPECT_FALSE(node.addComponent(QLatin1Char('7')));
    // Component c sets bit c - 1: '1' gives 0x01 and '6' gives 0x20, together 0x21. The refused
    // '7' leaves the mask as it was.
    EXPECT_EQ(node.constraints, 0x21);
}

TEST(CoordSystem, BinaryRecordsRoundTrip)
{
    kyCoordSystem1 c1(2);
    c1.id = 10;
    c1.secondId = 11;
    c1.name = QStringLiteral("CORD1R10");
    for (int k = 0; k < 6; ++k)
        c1.grids[k] = k + 1;
    kyCoordSystem2 c2(6);
    c2.id = 5;
    c2.secondId = 0;
    c2.name = QStringLiteral("CORD2S5");
    for (int k = 0; k < 9; ++k)
        c2.points[k] = 0.5f * k;
    const kyCoordSystem* all[] = {&c1, &c2};
    for (const kyCoordSystem* c : all) {
        QBuffer buf;
        buf.open(QIODevice::ReadWrite);
        c->writeBinary(buf);
        buf.seek(0);
        qint32 type = 0;
        // The type has to be read first because create needs it to choose the class; readBinary
        // then goes on from the byte after it.
        buf.read(reinterpret_cast<char*>(&type), 4);
        std::unique_ptr<kyCoordSystem> back(kyCoordSystem::create(type));
        ASSERT_TRUE(back);
        ASSERT_TRUE(back->readBinary(buf));
        EXPECT_TRUE(buf.atEnd());
        EXPECT_EQ(back->name, c->name);
        EXPECT_EQ(back->id, c->id);
        EXPECT_EQ(back->secondId, c->secondId);
        if (c->gridIds()) {
            // The second triple is grids 3 to 5, holding 4, 5 and 6.
            EXPECT_EQ(back->gridTriple(1)[2], 6);
            EXPECT_EQ(back->definingPoints(), nullptr);
        } else {
            EXPECT_EQ(back->definingPoints()[8], 4.0f);
            EXPECT_EQ(back->gridIds(), nullptr);
        }
    }
    // An empty name fails the record.
    kyCoordSystem2 unnamed(5);
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    unnamed.writeBinary(buf);
    // Skips the four-byte type, which readBinary does not read itself.
    buf.seek(4);
    kyCoordSystem2 back(5);
    EXPECT_FALSE(back.readBinary(buf));
}

#include "fem/kyBdfElementCord1R.h"
#include "fem/kyBdfElementCord2R.h"
#include "fem/kyBdfElementGrid.h"
#include "kyFemTestCards.h"

TEST(CoordSystem, NodeFromGridCard)
{
    kyBdfNode node;
    auto grid = parsedCard<kyBdfElementGrid>({"GRID", "4", "", "1.", "1.5-3", "-2.", "", "126"});
    ASSERT_TRUE(node.initFromBdf(*grid));
    EXPECT_EQ(node.id, 4);
    // "1.5-3" is a real with its exponent sign but no E: 1.5e-3, or 0.0015.
    EXPECT_FLOAT_EQ(node.y, 0.0015f);
    EXPECT_EQ(node.z, -2.0f);
    // Digits 1, 2 and 6 set 0x01, 0x02 and 0x20, which make 0x23.
    EXPECT_EQ(node.constraints, 0x23);

    kyBdfNode local;
    // A node takes a grid whose system field is blank or 0; system 3 is refused.
    EXPECT_FALSE(local.initFromBdf(*parsedCard<kyBdfElementGrid>({"GRID", "4", "3", "1."})));
    kyBdfNode badPs;
    EXPECT_FALSE(badPs.initFromBdf(*parsedCard<kyBdfElementGrid>({"GRID", "4", "0", "1.", "", "", "", "127"})));
    kyBdfNode noId;
    EXPECT_FALSE(noId.initFromBdf(*parsedCard<kyBdfElementGrid>({"GRID", "", "0", "1."})));
}

TEST(CoordSystem, SystemsFromCards)
{
    struct Case { QStringList tokens; bool ok; int second; };
    // A second system is optional but must be complete, with an id above 0 and three different
    // grids. The -1 stands for no second system.
    const Case cord1[] = {
        {{"CORD1R", "10", "1", "2", "3"}, true, -1},
        {{"CORD1R", "10", "1", "2", "3", "11", "4", "5", "6"}, true, 11},
        {{"CORD1R", "10", "1", "2", "3", "", "4"}, false, -1},
        {{"CORD1R", "10", "1", "1", "3"}, false, -1},
        {{"CORD1R", "10", "1", "2", "3", "0", "4", "5", "6"}, false, -1},
        {{"CORD1R", "10", "1", "2", "3", "11", "4", "5", "4"}, false, -1},
    };
    for (const Case& c : cord1) {
        kyCoordSystem1 sys(2);
        EXPECT_EQ(sys.initFromBdf(*parsedCard<kyBdfElementCord1R>(c.tokens)), c.ok) << c.tokens.join(' ').toStdString();
        if (c.ok) {
            EXPECT_EQ(sys.secondId, c.second);
            EXPECT_EQ(sys.name, QStringLiteral("CORD1R10"));
            EXPECT_EQ(sys.gridTriple(0)[1], 2);
        }
    }
    // Trailing blank coordinates are accepted. A system that refers to itself fails, and so does
    // one whose first two points are both (1, 0, 0), since they give no axis direction.
    const Case cord2[] = {
        {{"CORD2R", "5", "", "1.", "0.", "0.", "1.", "0.", "1.", "2.", "0.", "0."}, true, 0},
        {{"CORD2R", "5", "0", "1.", "0.", "0.", "1.", "0.", "1.", "2."}, true, 0},
        {{"CORD2R", "5", "5", "1.", "0.", "0.", "1.", "0.", "1.", "2.", "0.", "0."}, false, 0},
        {{"CORD2R", "5", "", "1.", "0.", "0.", "1.", "0.", "0.", "2.", "0.", "0."}, false, 0},
    };
    for (const Case& c : cord2) {
        kyCoordSystem2 sys(5);
        EXPECT_EQ(sys.initFromBdf(*parsedCard<kyBdfElementCord2R>(c.tokens)), c.ok) << c.tokens.join(' ').toStdString();
        if (c.ok) {
            // Here secondId holds the reference system, and a blank field gives 0 just as an
            // explicit 0 does.
            EXPECT_EQ(sys.secondId, 0);
            EXPECT_EQ(sys.name, QStringLiteral("CORD2R5"));
            EXPECT_EQ(sys.definingPoints()[6], 2.0f);
        }
    }
}
