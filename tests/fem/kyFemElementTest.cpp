/*
 * Checks that finite elements keep their data along three paths: written as fixed-width bulk data
 * cards, written to and read back from binary records, and filled from parsed cards. Card text is
 * compared byte for byte, so field widths, padding and CR LF line ends all count. A binary record
 * opens with a type code that the caller reads first; createByType then makes the object whose
 * readBinary takes the rest. Cards reach initFromBdf through parsedCard, which parses a token
 * list, and the fill returns false for values it refuses.
 */
#include "fem/kyFemElement.h"
#include "fem/kyFemElementBar.h"
#include "fem/kyFemElementBeam.h"
#include "fem/kyFemElementBush.h"
#include "fem/kyFemElementFast.h"
#include "fem/kyFemElementHexa.h"
#include "fem/kyFemElementQuad4.h"
#include "fem/kyFemElementQuad8.h"
#include "fem/kyFemElementTri3.h"
#include "fem/kyFemElementTri6.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Consecutive nodes make the expected cards easy to check: first = 11 on the hexahedron gives
// corners 11 to 18. The loop runs to cornerCount, so one helper serves types with different corner
// counts.
void setNodes(kyFemElement& e, int first)
{
    e.id = 5;
    e.propertyId = 2;
    for (unsigned i = 0; i < e.cornerCount; ++i)
        e.corners[i] = first + int(i);
}

} // namespace

TEST(FemElement, ShellCards)
{
    kyFemElementTri3 tri;
    setNodes(tri, 1);
    QByteArray out;
    tri.writeCard(out);
    EXPECT_EQ(out, QByteArray("CTRIA3  5       2       1       2       3       \r\n"));
    // One thickness is enough to bring in a second line. The first line is then padded with two
    // blank fields, and 0.5000 comes after the name column and two blank fields; the two zero
    // thicknesses stay blank.
    tri.thickness[0] = 0.5f;
    out.clear();
    tri.writeCard(out);
    EXPECT_EQ(out, QByteArray("CTRIA3  5       2       1       2       3                       \r\n"
                              "                        0.5000                  \r\n"));
    // With the thickness back at zero the second line goes away. -45.0000 fills its eight
    // characters exactly, so no blank is left before the line end.
    tri.thickness[0] = 0.0f;
    tri.theta = -45.0f; // a negative angle is written too
    out.clear();
    tri.writeCard(out);
    EXPECT_EQ(out, QByteArray("CTRIA3  5       2       1       2       3       -45.0000\r\n"));

    kyFemElementTri6 tri6;
    setNodes(tri6, 1);
    tri6.extras[0] = 4;
    tri6.extras[2] = 6; // G5 blank: the head writes 0 for it
    out.clear();
    tri6.writeCard(out);
    EXPECT_EQ(out, QByteArray("CTRIA6  5       2       1       2       3       4       0       6       \r\n"));

    kyFemElementQuad8 quad8;
    setNodes(quad8, 1);
    // No mid-side node is set here, so their four fields stay blank, unlike the 0 written between
    // 4 and 6 above. Two of them end the first line and two come before the thickness on the
    // second.
    quad8.thickness[0] = 1.0f;
    out.clear();
    quad8.writeCard(out);
    EXPECT_EQ(out, QByteArray("CQUAD8  5       2       1       2       3       4                       \r\n"
                              "                        1.0000" "                          \r\n"));

    kyFemElementHexa hexa;
    // Id, property and eight corners are ten values. At eight fields a line, corners 17 and 18 go
    // to the continuation.
    setNodes(hexa, 11);
    out.clear();
    hexa.writeCard(out);
    EXPECT_EQ(out, QByteArray("CHEXA   5       2       11      12      13      14      15      16      \r\n"
                              "        17      18      \r\n"));
    out.clear();
    // Large fields are 16 characters wide, four to a line, so the same ten values take 4 + 4 + 2:
    // two continuation lines, each starting with an asterisk in the name column.
    hexa.writeCardLarge(out, QStringLiteral("CHEXA"));
    EXPECT_EQ(out.count("\r\n*       "), 2);
    EXPECT_TRUE(out.startsWith("CHEXA*  5               2               11              12              \r\n"));
}

TEST(FemElement, LineAndFastenerCards)
{
    kyFemElementBar bar;
    setNodes(bar, 1);
    bar.orientation[1] = 1.0f;
    QByteArray out;
    bar.writeCard(out);
    EXPECT_EQ(out, QByteArray("CBAR    5       2       1       2       0.0000  1.0000  0.0000  \r\n        \r\n"));
    // A node takes the place of the vector: 7 goes in the first of the three orientation fields
    // and the other two are blank, although orientation[1] still holds 1.
    bar.orientationNode = 7;
    bar.entries[0] = 1;
    out.clear();
    bar.writeCard(out);
    EXPECT_EQ(out, QByteArray("CBAR    5       2       1       2       7               \r\n        1               \r\n"));

    kyFemElementBeam beam;
    setNodes(beam, 1);
    beam.orientationNode = 7;
    for (int k = 0; k < 6; ++k)
        beam.offsets[k] = float(k + 1);
    beam.offsetCount = 6;
    // The first two entries belong before the offsets on the second line and are blank here; the
    // third opens the third line.
    beam.entries[2] = 1;
    out.clear();
    beam.writeCard(out);
    EXPECT_EQ(out, QByteArray("CBEAM   5       2       1       2       7                               \r\n"
                              "                        1.0000  2.0000  3.0000  4.0000  5.0000  6.0000  \r\n"
                              "        1               \r\n"));

    kyFemElementBush bush;
    setNodes(bush, 1);
    bush.orientationNode = -10;
    // An entry of 0 is a real value and must be written. A blank entry is held as -1, as the fill
    // test below shows.
    bush.entries[0] = 0;
    out.clear();
    bush.writeCard(out);
    EXPECT_EQ(out, QByteArray("CBUSH   5       2       1       2                               0       \r\n"
                              "        0.0000  \r\n"));

    kyFemElementFast fast;
    fast.id = 3;
    fast.propertyId = 4;
    fast.ida = 10;
    fast.idb = 11;
    // A gs of 0 is written as a blank field, while the zero coordinates next to 1.5 are written
    // out as 0.0000.
    fast.gs = 0;
    fast.location[0] = 1.5f;
    out.clear();
    fast.writeCard(out);
    EXPECT_EQ(out, QByteArray("CFAST   3       4       ELEM    10      11                              \r\n"
                              "        1.5000  0.0000  0.0000  \r\n"));
}

TEST(FemElement, BinaryRecordsRoundTrip)
{
    for (int type = 0; type <= 11; ++type) {
        std::unique_ptr<kyFemElement> e(kyFemElement::createByType(type));
        ASSERT_TRUE(e);
        setNodes(*e, 3);
        for (unsigned j = 0; j < e->extraCount; ++j)
            e->extras[j] = 100 + int(j);
        // The card comparison further down is not relied on for this field; it is checked on its
        // own after the read.
        e->spare1 = 77;
        if (auto* s = dynamic_cast<kyFemElement2D*>(e.get())) {
            s->thickness[0] = 0.25f;
            s->mcid = 3;
            s->theta = 12.0f;
            s->zoffs = -0.5f;
            s->tflag = 1;
        }
        if (auto* l = dynamic_cast<kyFemElement1D*>(e.get())) {
            l->orientationNode = 9;
            l->orientation[2] = 1.0f;
            for (int k = 0; k < l->entryCount; ++k)
                l->entries[k] = k + 1;
            l->offsetCount = 3;
            l->offsets[2] = 4.0f;
        }
        if (auto* f = dynamic_cast<kyFemElementFast*>(e.get())) {
            f->typeText = QStringLiteral("PROP");
            f->ida = 1;
            f->idb = 2;
            f->location[1] = 3.0f;
        }
        QBuffer buf;
        buf.open(QIODevice::ReadWrite);
        e->writeBinary(buf);
        buf.seek(0);
        // Starts at -1 because 0 is a valid type: a read that delivers nothing cannot pass for
        // type 0.
        qint32 code = -1;
        buf.read(reinterpret_cast<char*>(&code), 4);
        ASSERT_EQ(code, type);
        std::unique_ptr<kyFemElement> back(kyFemElement::createByType(code));
        ASSERT_TRUE(back->readBinary(buf)) << type;
        // The reader must consume exactly what the writer produced, or a following record in the
        // same stream would start at the wrong byte.
        EXPECT_TRUE(buf.atEnd());
        QByteArray a, b;
        // Comparing the two cards covers the fields that the card writer prints for this type
        // without listing them per class.
        e->writeCard(a);
        back->writeCard(b);
        EXPECT_EQ(a, b) << type;
        EXPECT_EQ(back->spare1, 77);
        for (unsigned j = 0; j < e->extraCount; ++j)
            EXPECT_EQ(back->extras[j], e->extras[j]);
        if (auto* s = dynamic_cast<kyFemElement2D*>(back.get())) {
            // Checks two fields at once: tflag 1 and mcid 3 give 1 * 100 + 3 = 103.
            EXPECT_EQ(s->tflag * 100 + s->mcid, 103);
        }
        if (auto* l = dynamic_cast<kyFemElement1D*>(back.get())) {
            EXPECT_EQ(l->offsets[2], 4.0f);
        }
        if (auto* f = dynamic_cast<kyFemElementFast*>(back.get())) {
            EXPECT_EQ(f->typeText, QStringLiteral("PROP"));
        }
    }

    // A quadrilateral record does not read as a triangle; a fastener record
    // with another type code fails.
    kyFemElementQuad4 quad;
    setNodes(quad, 1);
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    quad.writeBinary(buf);
    // Skips the four-byte type code, since readBinary expects the stream to stand just after it.
    buf.seek(4);
    kyFemElementTri3 tri;
    EXPECT_FALSE(tri.readBinary(buf));

    kyFemElementFast fast;
    setNodes(fast, 1);
    fast.typeText = QStringLiteral("OTHER");
    QBuffer fb;
    fb.open(QIODevice::ReadWrite);
    fast.writeBinary(fb);
    fb.seek(4);
    kyFemElementFast fastBack;
    EXPECT_FALSE(fastBack.readBinary(fb));
}

#include "fem/kyBdfElementBar.h"
#include "fem/kyBdfElementBush.h"
#include "fem/kyBdfElementFast.h"
#include "fem/kyBdfElementQuad4.h"
#include "fem/kyBdfElementTria6.h"
#include "fem/kyBdfElementBeam.h"
#include "kyFemTestCards.h"

TEST(FemElement, FilledFromCards)
{
    kyFemElementQuad4 q;
    // Refused because node 1 is used for both the first and the third corner.
    EXPECT_FALSE(q.initFromBdf(*parsedCard<kyBdfElementQuad4>({"CQUAD4", "1", "1", "1", "2", "1", "4"})));
    kyFemElementQuad4 q2;
    // The 5 has no decimal point, so it is taken as a coordinate system id and lands in mcid
    // rather than in the angle.
    ASSERT_TRUE(q2.initFromBdf(*parsedCard<kyBdfElementQuad4>(
        {"CQUAD4", "1", "1", "1", "2", "3", "4", "5", "0.5", "", "1", "0.1", "0.2", "0.3", "0.4"})));
    EXPECT_EQ(q2.mcid, 5);
    EXPECT_EQ(q2.zoffs, 0.5f);
    EXPECT_EQ(q2.tflag, 1);
    EXPECT_FLOAT_EQ(q2.thickness[3], 0.4f);
    kyFemElementQuad4 q3;
    // The last token is the thickness flag; 1 was accepted above, 2 is refused.
    EXPECT_FALSE(q3.initFromBdf(*parsedCard<kyBdfElementQuad4>(
        {"CQUAD4", "1", "1", "1", "2", "3", "4", "", "", "", "2"})));

    kyFemElementTri6 t6;
    ASSERT_TRUE(t6.initFromBdf(*parsedCard<kyBdfElementTria6>({"CTRIA6", "1", "1", "1", "2", "3", "4", "", "6", "30."})));
    EXPECT_EQ(t6.extras[1], 0);
    EXPECT_EQ(t6.theta, 30.0f);
    kyFemElementTri6 t6b;
    // Mid-side node 2 repeats a corner, which is refused like a repeated corner.
    EXPECT_FALSE(t6b.initFromBdf(*parsedCard<kyBdfElementTria6>({"CTRIA6", "1", "1", "1", "2", "3", "4", "2"})));

    kyFemElementBar bar;
    // The orientation node is the bar's own first node, so it could give no direction.
    EXPECT_FALSE(bar.initFromBdf(*parsedCard<kyBdfElementBar>({"CBAR", "1", "1", "1", "2", "1"})));
    kyFemElementBar bar2;
    // Pin codes are made of the digits 1 to 6, so 17 is refused, while 0 and 12 pass on the next
    // card.
    EXPECT_FALSE(bar2.initFromBdf(*parsedCard<kyBdfElementBar>({"CBAR", "1", "1", "1", "2", "0.", "1.", "0.", "", "17"})));
    kyFemElementBar bar3;
    ASSERT_TRUE(bar3.initFromBdf(*parsedCard<kyBdfElementBar>(
        {"CBAR", "1", "1", "1", "2", "0.", "1.", "0.", "", "0", "12", "", "", "3."})));
    EXPECT_EQ(bar3.entries[0], 0);
    EXPECT_EQ(bar3.entries[1], 12);
    // The count runs to the last offset given, blanks before it included: two blanks and 3. make
    // 3.
    EXPECT_EQ(bar3.offsetCount, 3);
    EXPECT_EQ(bar3.orientation[1], 1.0f);

    kyFemElementBeam beam;
    // The 0 is the first field of the third line, the place where entries[2] was written above.
    EXPECT_FALSE(beam.initFromBdf(*parsedCard<kyBdfElementBeam>(
        {"CBEAM", "1", "1", "1", "2", "3", "", "", "", "", "", "", "", "", "", "", "", "0"})));

    kyFemElementBush bush;
    ASSERT_TRUE(bush.initFromBdf(*parsedCard<kyBdfElementBush>({"CBUSH", "1", "1", "1", "2", "1.", "", "0."})));
    EXPECT_EQ(bush.orientationNode, -10);
    EXPECT_EQ(bush.entries[0], -1);
    QByteArray out;
    bush.writeCard(out);
    // The expected text is written with ids 5 and 2, and the replace turns that pair into this
    // card's 1 and 1.
    EXPECT_EQ(out, QByteArray("CBUSH   5       2       1       2       \r\n        0.0000  \r\n").replace("5       2", "1       1"));
    kyFemElementBush bush2;
    ASSERT_TRUE(bush2.initFromBdf(*parsedCard<kyBdfElementBush>(
        {"CBUSH", "1", "1", "1", "2", "3", "", "", "0", ".5", "0", "1.", "2.", "3."})));
    // The location .5 is held as the first offset, followed by 1., 2. and 3., hence four values
    // with the last at index 3.
    EXPECT_EQ(bush2.offsetCount, 4);
    EXPECT_EQ(bush2.offsets[3], 3.0f);
    kyFemElementBush bush3;
    EXPECT_FALSE(bush3.initFromBdf(*parsedCard<kyBdfElementBush>({"CBUSH", "1", "1", "1", "2", "3", "", "", "-1"})));

    kyFemElementFast fast;
    // A fastener must join two different items; 3 and 3 is refused.
    EXPECT_FALSE(fast.initFromBdf(*parsedCard<kyBdfElementFast>({"CFAST", "1", "1", "ELEM", "3", "3"})));
    kyFemElementFast fast2;
    ASSERT_TRUE(fast2.initFromBdf(*parsedCard<kyBdfElementFast>(
        {"CFAST", "1", "1", "PROP", "3", "4", "", "", "", "1.", "", "3."})));
    EXPECT_EQ(fast2.gs, 0);
    EXPECT_EQ(fast2.location[2], 3.0f);
    out.clear();
    fast2.writeCard(out);
    EXPECT_TRUE(out.endsWith("\r\n        1.0000  0.0000  3.0000  \r\n"));
    kyFemElementFast fast3;
    EXPECT_FALSE(fast3.initFromBdf(*parsedCard<kyBdfElementFast>({"CFAST", "1", "1", "GRID", "3", "4"})));
}
