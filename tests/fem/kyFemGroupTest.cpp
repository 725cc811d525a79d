/*
 * Checks property groups along the same paths as the elements: card text, binary records and
 * filling from parsed cards, plus the default group names. Type codes 1 to 7 select the class in
 * kyFemGroup::create, and the code at the head of a binary record is read by the caller before
 * readBinary. The shared ids and values arrays hold most of the data, and their positions follow
 * each card's own field order, so the expected indices below depend on that order. Two kinds,
 * PBEAM and PFAST, can be filled and stored in binary but give no card text.
 */
#include "fem/kyFemGroup.h"
#include "fem/kyFemGroupBar.h"
#include "fem/kyFemGroupBeam.h"
#include "fem/kyFemGroupBush.h"
#include "fem/kyFemGroupFast.h"
#include "fem/kyFemGroupShell.h"
#include "fem/kyFemGroupSolid.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <memory>

TEST(FemGroup, Names)
{
    // Numbers are padded to two digits and longer ones are kept whole: 5 gives 05, 123 stays 123.
    EXPECT_EQ(groupName(5), QStringLiteral("Group05"));
    EXPECT_EQ(groupName(123), QStringLiteral("Group123"));
}

TEST(FemGroup, ShellCards)
{
    kyFemGroupShell g;
    g.id = 3;
    g.ids[0] = 1;
    g.values[0] = 2.5f;
    QByteArray out;
    g.writeCard(out);
    // Only the first material and the thickness are set, so the card ends after them with no
    // trailing blank fields.
    EXPECT_EQ(out, QByteArray("PSHELL  3       1       2.5000  \r\n"));

    // All four MIDs equal: at most eight optional fields, no MID4.
    for (int k = 0; k < 4; ++k)
        g.ids[k] = 1;
    g.values[4] = 0.1f;
    out.clear();
    g.writeCard(out);
    EXPECT_EQ(out, QByteArray("PSHELL  3       1       2.5000  1               1                       \r\n"
                              "        0.1000  \r\n"));

    // Once the fourth material differs from the others it is written, after the 0.1000 and one
    // blank field that keeps its position.
    g.ids[3] = 4;
    out.clear();
    g.writeCard(out);
    EXPECT_TRUE(out.endsWith("0.1000          4       \r\n"));
}

TEST(FemGroup, SolidRodBarBushCards)
{
    kyFemGroupSolid solid;
    solid.id = 1;
    solid.setMaterialId(2);
    QByteArray out;
    solid.writeCard(out);
    EXPECT_EQ(out, QByteArray("PSOLID  1       2       \r\n"));
    solid.cordm = 3;
    out.clear();
    solid.writeCard(out);
    EXPECT_EQ(out, QByteArray("PSOLID  1       2       3       \r\n"));

    std::unique_ptr<kyFemGroup> rod(kyFemGroup::create(4));
    rod->id = 7;
    rod->setMaterialId(1);
    rod->values[0] = 2.0f;
    out.clear();
    rod->writeCard(out);
    // Ids are right-aligned on this card: material 1 ends its eight-character field and the area
    // 2.0000 starts the next, which reads as 12.0000. PBAR below joins 1 and 1.0000 to 11.0000 in
    // the same way.
    EXPECT_EQ(out, QByteArray("PROD           7       12.0000                  \r\n"));

    kyFemGroupBar bar;
    bar.id = 2;
    bar.setMaterialId(1);
    bar.values[0] = 1.0f;
    // For a bar, valuesGiven decides how far the card runs. With 1 it ends after the area; with 14
    // it runs on to values[13] on a third line.
    bar.valuesGiven = 1;
    out.clear();
    bar.writeCard(out);
    EXPECT_EQ(out, QByteArray("PBAR           2       11.0000  \r\n"));
    bar.values[13] = 0.5f;
    bar.valuesGiven = 14;
    out.clear();
    bar.writeCard(out);
    EXPECT_EQ(out.count("\r\n"), 3);
    // Sixteen blanks are the name column and one empty field, so values[13] is the second field of
    // the last line.
    EXPECT_TRUE(out.endsWith("\r\n                0.5000  \r\n"));

    kyFemGroupBush bush;
    bush.id = 9;
    // The first six values follow the K keyword and the last four the RCV keyword, which starts a
    // line of its own.
    for (int k = 0; k < 10; ++k)
        bush.values[k] = float(k + 1);
    out.clear();
    bush.writeCard(out);
    EXPECT_EQ(out, QByteArray("PBUSH   9       K       1.0000  2.0000  3.0000  4.0000  5.0000  6.0000  \r\n"
                              "                RCV     7.0000  8.0000  9.0000  10.0000 \r\n"));

    // PBEAM and PFAST are not written.
    out.clear();
    kyFemGroupBeam().writeCard(out);
    kyFemGroupFast().writeCard(out);
    EXPECT_TRUE(out.isEmpty());
}

TEST(FemGroup, BinaryRecordsRoundTrip)
{
    for (int type = 1; type <= 7; ++type) {
        std::unique_ptr<kyFemGroup> g(kyFemGroup::create(type));
        g->id = 4;
        g->name = groupName(4);
        for (int i = 0; i < g->idCount; ++i)
            g->ids[i] = 10 + i;
        // Multiples of one half are exact in a float, so the values can be compared for equality
        // after the round trip.
        for (int i = 0; i < g->valueCount; ++i)
            g->values[i] = 0.5f * i;
        if (auto* s = dynamic_cast<kyFemGroupSolid*>(g.get()))
            s->cordm = 6;
        if (auto* b = dynamic_cast<kyFemGroupBeam*>(g.get())) {
            // These two fields, like cordm, mcid and mflag around them, lie outside the shared
            // arrays, so each class must carry them in its own part of the record.
            b->valuesGiven = 17;
            b->sectionKeyword = 2;
        }
        if (auto* f = dynamic_cast<kyFemGroupFast*>(g.get())) {
            f->mcid = -1;
            f->mflag = 1;
        }
        QBuffer buf;
        buf.open(QIODevice::ReadWrite);
        g->writeBinary(buf);
        buf.seek(0);
        qint32 code = 0;
        buf.read(reinterpret_cast<char*>(&code), 4);
        ASSERT_EQ(code, type);
        std::unique_ptr<kyFemGroup> back(kyFemGroup::create(code));
        ASSERT_TRUE(back->readBinary(buf)) << type;
        EXPECT_TRUE(buf.atEnd());
        EXPECT_EQ(back->name, g->name);
        EXPECT_EQ(back->id, 4);
        for (int i = 0; i < g->idCount; ++i)
            EXPECT_EQ(back->ids[i], g->ids[i]);
        for (int i = 0; i < g->valueCount; ++i)
            EXPECT_EQ(back->values[i], g->values[i]);
        if (auto* s = dynamic_cast<kyFemGroupSolid*>(back.get())) {
            EXPECT_EQ(s->cordm, 6);
        }
        if (auto* b = dynamic_cast<kyFemGroupBeam*>(back.get())) {
            // One number checks both fields: 17 * 10 + 2 = 172. The fastener check below works
            // alike: -1 * 10 + 1 = -9.
            EXPECT_EQ(b->valuesGiven * 10 + b->sectionKeyword, 172);
        }
        if (auto* f = dynamic_cast<kyFemGroupFast*>(back.get())) {
            EXPECT_EQ(f->mcid * 10 + f->mflag, -9);
        }

        // A record of another kind does not read as this one.
        if (type != 3 && type != 4) {
            // Goes back to just after the type code and hands the rest to an object of another
            // class: a type 2 record to type 5, the others to type 2.
            buf.seek(4);
            std::unique_ptr<kyFemGroup> other(kyFemGroup::create(type == 2 ? 5 : 2));
            EXPECT_FALSE(other->readBinary(buf)) << type;
        }
    }
}

#include "fem/kyBdfElementPBush.h"
#include "fem/kyBdfElementPFast.h"
#include "fem/kyBdfElementPRod.h"
#include "fem/kyBdfElementPShell.h"
#include "fem/kyBdfElementPbeam.h"
#include "kyFemTestCards.h"
#include "kyTestEnv.h"

#include <QDir>
#include <QFile>

TEST(FemGroup, FilledFromCards)
{
    struct Case { int type; QStringList tokens; bool ok; };
    // PBEAM end-A values: A I1 I2 I12 J NSM.
    const QStringList beamA = {"PBEAM", "1", "2", "1.", "2.", "3.", "0.", "1.", "0."};
    // Each refused card has one value out of range. For the beam with I12 = 3, the square 9
    // exceeds I1 * I2 = 2 * 3 = 6. A fastener's system of -2, its flag of 2 and its diameter of 0
    // are refused, as are a shell thickness of -1 and a shell material of 0.
    const Case cases[] = {
        {4, {"PROD", "1", "2", "1.", "-1."}, false},
        {4, {"PROD", "1", "2", "1.", "1.", "", "5."}, true},
        // A blank stiffness is 0, as the format reads it.
        {7, {"PBUSH", "1", "K", "1.", "2.", "3.", "4.", "5.", "", "", "RCV", "1.", "2.", "3.", "4."}, true},
        {7, {"PBUSH", "1", "K", "1.", "2.", "3.", "4.", "5.", "6.", "", "RCV", "1.", "2.", "3.", "4."}, true},
        {1, {"PFAST", "1", "2.", "-2"}, false},
        {1, {"PFAST", "1", "2.", "", "2"}, false},
        {1, {"PFAST", "1", "0."}, false},
        {6, beamA, true},
        {6, beamA + QStringList{"", "", "", "", "", "", "", "", "YES", "1.", "1.", "2.", "3."}, true},
        // No end-B station: the line after end A is the K1, K2, S1 ... line.
        {6, beamA + QStringList{"", "", "", "", "", "", "", "", "", "", "1."}, true},
        {6, {"PBEAM", "1", "2", "1.", "2.", "3.", "3."}, false},   // I12 squared above I1 I2
        {6, {"PBEAM", "1", "2", "0.", "2.", "3."}, false},         // A not above 0
        {2, {"PSHELL", "1", "2", "-1."}, false},
        {2, {"PSHELL", "1", "0", "1."}, false},
    };
    for (const Case& c : cases) {
        std::unique_ptr<kyFemGroup> g(kyFemGroup::create(c.type));
        std::unique_ptr<kyBdfElementAbstract> card;
        bool parsed = false;
        switch (c.type) {
        case 1: card = parsedCard<kyBdfElementPFast>(c.tokens, &parsed); break;
        case 2: card = parsedCard<kyBdfElementPShell>(c.tokens, &parsed); break;
        case 4: card = parsedCard<kyBdfElementPRod>(c.tokens, &parsed); break;
        case 6: card = parsedCard<kyBdfElementPbeam>(c.tokens, &parsed); break;
        case 7: card = parsedCard<kyBdfElementPBush>(c.tokens, &parsed); break;
        }
        // The parse must succeed even for cards that are to be refused, so that a false result
        // comes from initFromBdf and not from an unreadable card.
        ASSERT_TRUE(parsed) << c.tokens.join(' ').toStdString();
        EXPECT_EQ(g->initFromBdf(*card), c.ok) << c.tokens.join(' ').toStdString();
    }

    {
        // A damping line in place of the "RCV" line: stiffnesses kept, the
        // damping values not taken as stress recovery.
        bool parsed = false;
        // The lower-case k is accepted as the stiffness keyword. The blank fields after 3. fill
        // the rest of the first line and the first field of the second, which puts B where RCV
        // would stand.
        auto card = parsedCard<kyBdfElementPBush>(
            {"PBUSH", "60", "k", "1.", "2.", "3.", "", "", "", "", "B", "7.", "8.", "9."}, &parsed);
        ASSERT_TRUE(parsed);
        std::unique_ptr<kyFemGroup> g(kyFemGroup::create(7));
        ASSERT_TRUE(g->initFromBdf(*card));
        // Three stiffnesses, then zeros for the blank ones and for the four stress recovery
        // values; a 7 at index 6 would mean that the damping line was misread.
        const float expected[10] = {1, 2, 3, 0, 0, 0, 0, 0, 0, 0};
        for (int k = 0; k < 10; ++k)
            EXPECT_EQ(g->values[k], expected[k]) << k;
    }

    kyFemGroupFast fast;
    ASSERT_TRUE(fast.initFromBdf(*parsedCard<kyBdfElementPFast>({"PFAST", "3", "2."})));
    // A blank coordinate system is held as -1, which is why -1 is in range while -2 is refused
    // above.
    EXPECT_EQ(fast.mcid, -1);
    EXPECT_EQ(fast.name, QStringLiteral("Group03"));

    kyFemGroupBeam beam;
    ASSERT_TRUE(beam.initFromBdf(*parsedCard<kyBdfElementPbeam>(
        beamA + QStringList{"", "", "", "", "", "", "", "", "YES", "1.", "1.", "2.", "3."})));
    // YES on the end-B line is held as 2; it is a keyword and takes no place among the values.
    EXPECT_EQ(beam.sectionKeyword, 2);
    // Six end-A values take indices 0 to 5 and the eight blank stress points 6 to 13. The station
    // 1. is then 14, A is 15, I1 is 16 and I2 is 17, so valuesGiven is 18.
    EXPECT_EQ(beam.values[17], 3.0f);
    EXPECT_EQ(beam.valuesGiven, 18);
}

// A file of the current folder is the user's: filling a shell group (which
// once deleted "__BDFreadWarnings.log" there, a file the program never
// writes) leaves it.
TEST(FemGroup, ShellFillLeavesTheCurrentFolderAlone)
{
    const QString dir = kytest::freshDir(QStringLiteral("pshell"));
    // The current folder is shared by the whole process, so the old path is kept and set again
    // once the fill is done.
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir);
    QFile f(QStringLiteral("__BDFreadWarnings.log"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    kyFemGroupShell g;
    ASSERT_TRUE(g.initFromBdf(*parsedCard<kyBdfElementPShell>({"PSHELL", "1", "2", ".1", "", "", "", "", "", "", ".05"})));
    EXPECT_TRUE(QFile::exists(QStringLiteral("__BDFreadWarnings.log")));
    QDir::setCurrent(old);
    EXPECT_EQ(g.ids[0], 2);
    // A blank material id is held as -1 and written as a blank field.
    EXPECT_EQ(g.ids[1], -1);
    EXPECT_FLOAT_EQ(g.values[5], 0.05f);
    QByteArray out;
    g.writeCard(out);
    // 0.05 is written as 5.0000-2, the short exponent form without the letter E, which keeps five
    // digits within eight characters.
    EXPECT_EQ(out, QByteArray("PSHELL  1       2       0.1000                                          \r\n"
                              "                5.0000-2\r\n"));
}
