// Text blocks and binary records of the fixture terms.

#include "kyTermTestSupport.h"

#include "assembly/kyClampTerm.h"
#include "assembly/kyDrillTerm.h"
#include "assembly/kyFastenerTerm.h"
#include "assembly/kyFixtureTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyProbeTerm.h"
#include "assembly/kyTermFunctions.h"

#include <QBuffer>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// Overwrites the int32 at a byte offset.
void putInt32(QByteArray& bytes, int at, qint32 value)
{
    // Writes the low byte first, as the record stores its integers; -5 becomes FB FF FF FF. The
    // unsigned cast keeps the shifts free of sign handling. All four bytes from the offset must
    // already exist in the array.
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((quint32(value) >> (8 * i)) & 0xff);
}

using TermPtr = std::unique_ptr<kyThroughConnectionTerm>;

// EXPECT_FLOAT_EQ allows a few units in the last place, which leaves room for values that were
// recomputed or printed and parsed again.
void expectV3d(const kyV3d& a, const kyV3d& b)
{
    EXPECT_FLOAT_EQ(a.x, b.x);
    EXPECT_FLOAT_EQ(a.y, b.y);
    EXPECT_FLOAT_EQ(a.z, b.z);
}

// The fields both records carry; the binary record also carries the sub-area
// index, a clamp's result and a fixture's colour without the alpha rule.
void expectSameRecordedFields(const kyThroughConnectionTerm& a, const kyThroughConnectionTerm& b,
                              bool binary)
{
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.name, b.name);
    expectV3d(a.normal, b.normal);
    expectV3d(a.pivotPosition, b.pivotPosition);
    // The loops below index both terms with one counter, so a size mismatch has to stop here. A
    // fatal assertion returns from this helper only, which is why it returns void; the calling
    // test carries on.
    ASSERT_EQ(a.partIndices, b.partIndices);
    for (int i = 0; i < a.partIndices.size(); ++i) {
        expectV3d(a.startPositions.at(i), b.startPositions.at(i));
        expectV3d(a.endPositions.at(i), b.endPositions.at(i));
    }
    if (binary) {
        EXPECT_EQ(a.subAreaIndex, b.subAreaIndex);
    }
    auto* fa = dynamic_cast<const kyFixtureTerm*>(&a);
    auto* fb = dynamic_cast<const kyFixtureTerm*>(&b);
    // Both terms must be fixtures or neither, so that testing one pointer below is enough before
    // using both.
    ASSERT_EQ(fa == nullptr, fb == nullptr);
    if (fa) {
        EXPECT_FLOAT_EQ(fa->forceN, fb->forceN);
        EXPECT_FLOAT_EQ(fa->pressure, fb->pressure);
        EXPECT_FLOAT_EQ(fa->thickness, fb->thickness);
        EXPECT_FLOAT_EQ(fa->length, fb->length);
        EXPECT_FLOAT_EQ(fa->diameter, fb->diameter);
        EXPECT_EQ(fa->holeIndex, fb->holeIndex);
    }
    auto* da = dynamic_cast<const kyDrillTerm*>(&a);
    auto* db = dynamic_cast<const kyDrillTerm*>(&b);
    // A drill is also a fixture, but its force is kept as one number per part. It is therefore
    // tested first, and the force vector and colour are compared just for the other fixtures.
    if (da) {
        ASSERT_TRUE(db);
        ASSERT_EQ(da->partForces.size(), db->partForces.size());
        for (int i = 0; i < da->partForces.size(); ++i)
            EXPECT_FLOAT_EQ(da->partForces.at(i), db->partForces.at(i));
    } else if (fa) {
        expectV3d(fa->force, fb->force);
        EXPECT_EQ(fa->color, fb->color);
    }
    auto* ca = dynamic_cast<const kyClampTerm*>(&a);
    auto* cb = dynamic_cast<const kyClampTerm*>(&b);
    if (ca) {
        ASSERT_TRUE(cb);
        ASSERT_EQ(ca->forces.size(), cb->forces.size());
        for (int i = 0; i < ca->forces.size(); ++i)
            expectV3d(ca->forces.at(i), cb->forces.at(i));
        EXPECT_FLOAT_EQ(ca->thickness, cb->thickness);
        if (binary) {
            EXPECT_FLOAT_EQ(ca->result, cb->result);
        } else {
            // The text block has no line for the result, so a clamp read from text still has its
            // initial value.
            EXPECT_FLOAT_EQ(cb->result, 3.4e38f);
        }
    }
}

// Picks the class from the type line, then lets that object parse the block again from the start.
// An unknown kind or a failed parse returns null and leaves rest untouched. On success rest points
// into the caller's byte array, so that array must outlive it.
TermPtr readText(const QByteArray& text, const char** rest = nullptr)
{
    const int kind = readTermKind(text.constData());
    TermPtr term(createTerm(kind));
    if (!term)
        return nullptr;
    const char* end = nullptr;
    if (!term->readText(text.constData(), &end))
        return nullptr;
    if (rest)
        *rest = end;
    return term;
}

// Reads one term from an in-memory device and takes ownership of it. Input that cannot be read as
// a record comes back as null, which the tests on damaged bytes rely on.
TermPtr readRecord(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return TermPtr(readTermRecord(&buffer));
}

} // namespace

TEST(TermRecords, EveryKindRoundTripsAsTextBlock)
{
    for (int kind = 0; kind <= 6; ++kind) {
        SCOPED_TRACE(kind);
        TermPtr original(makeSampleTerm(kind));
        const QByteArray text = termText(*original);
        EXPECT_TRUE(text.startsWith("type=" + termKindName(kind).toLatin1() + "\r\n"));
        const char* rest = nullptr;
        TermPtr copy = readText(text, &rest);
        ASSERT_TRUE(copy);
        // Reading stops right behind the last value, so the final line break is still there. A
        // reader that left a field behind, or ran past the block, would leave something else.
        EXPECT_STREQ(rest, "\r\n") << "the block is read whole";
        expectSameRecordedFields(*original, *copy, false);
    }
}

TEST(TermRecords, EveryKindRoundTripsAsBinaryRecord)
{
    for (int kind = 0; kind <= 6; ++kind) {
        SCOPED_TRACE(kind);
        TermPtr original(makeSampleTerm(kind));
        const QByteArray bytes = termRecord(*original);
        TermPtr copy = readRecord(bytes);
        ASSERT_TRUE(copy);
        expectSameRecordedFields(*original, *copy, true);
        // Writing the copy again and comparing bytes also covers what the field comparison leaves
        // out, such as the order of fields and the terminator after the name.
        EXPECT_EQ(termRecord(*copy), bytes);
    }
}

TEST(TermRecords, FastenerRecordMatchesHandBuiltBytes)
{
    // Nearly every field gets a distinct value so that two swapped fields in the record would
    // change the bytes.
    kyFastenerTerm f;
    f.name = QStringLiteral("F\xe9");  // one Latin-1 byte per character
    f.normal = kyV3d(0.0f, 0.0f, 1.0f);
    f.pivotPosition = kyV3d(1.0f, 2.0f, 3.0f);
    f.subAreaIndex = 5;
    f.partIndices = {3};
    f.startPositions = {kyV3d(0.5f, 0.0f, -1.0f)};
    f.endPositions = {kyV3d(0.5f, 0.0f, 2.0f)};
    f.force = kyV3d(0.0f, 0.0f, 1000.0f);
    f.pressure = 0.25f;
    f.length = 20.0f;
    f.thickness = 4.0f;
    f.diameter = 3.2f;
    f.holeIndex = 9;
    f.color = 0xFFAAAA1Fu;

    QByteArray expected;
    auto i32 = [&expected](qint32 v) {
        char b[4];
        qToLittleEndian<qint32>(v, b);
        expected.append(b, 4);
    };
    auto f32 = [&i32](float v) {
        // Copies the bit pattern of the float into an integer, so both helpers share one
        // little-endian path and no value conversion takes place.
        qint32 bits;
        std::memcpy(&bits, &v, 4);
        i32(bits);
    };
    i32(1);                                  // kind: fastener
    i32(2);                                  // name length
    expected.append("F\xe9", 2);
    // The terminating zero is written after the name but is not counted in the length of 2 above.
    expected.append('\0');
    f32(0); f32(0); f32(1);                  // normal
    f32(1); f32(2); f32(3);                  // pivot
    i32(5);                                  // sub-area
    i32(1);                                  // one part
    // One part takes 28 bytes: its index, then three floats for the start and three for the end.
    i32(3); f32(0.5f); f32(0); f32(-1); f32(0.5f); f32(0); f32(2);
    f32(0); f32(0); f32(1000);               // force
    // The record puts length before thickness, whereas the text block has thickness first.
    f32(0.25f); f32(20); f32(4); f32(3.2f);  // pressure, length, thickness, diameter
    i32(9);                                  // hole
    i32(qint32(0xFFAAAA1Fu));                // colour
    // Compared as hex so that a mismatch prints readably.
    EXPECT_EQ(termRecord(f).toHex(), expected.toHex());

    TermPtr back = readRecord(expected);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, QStringLiteral("F\xe9"));
    // The record holds the force as a vector, and reading derives forceN from it along the normal:
    // (0, 0, 1000) on (0, 0, 1) gives 1000.
    EXPECT_FLOAT_EQ(static_cast<kyFixtureTerm*>(back.get())->forceN, 1000.0f);
}

TEST(TermRecords, LibraryExampleBlockReads)
{
    const QByteArray text =
        "type=FASTENER\r\nname=41-32-00-17-\r\nnormal=0, 0, 1\r\npivotPosition=0, 0, 0\r\n"
        "numParts=1\r\npartIndex=0\r\nposStart=1.1, 1.6, 0.41\r\nposEnd=1.1, 1.6, 0.41\r\n"
        "force=0, 0, 1000\r\npressure=0.9\r\nthickness=300\r\nlength=20\r\ndiameter=3.2\r\n"
        "holeIndex=0\r\ncolor=170, 170, 31\r\n";
    TermPtr t = readText(text);
    ASSERT_TRUE(t);
    auto* f = dynamic_cast<kyFastenerTerm*>(t.get());
    ASSERT_TRUE(f);
    EXPECT_EQ(f->name, QStringLiteral("41-32-00-17-"));
    EXPECT_FLOAT_EQ(f->forceN, 1000.0f);
    // The colour line has just red, green and blue; reading adds full alpha, so 170, 170, 31
    // becomes 0xFFAAAA1F.
    EXPECT_EQ(f->color, 0xFFAAAA1Fu);
    EXPECT_EQ(termText(*f), text) << "written back line for line";
}

TEST(TermRecords, FixtureBlockWithoutColourLeavesNextBlockUnread)
{
    // Blanks serve as separators here in place of line breaks, and the vectors have no blank after
    // the comma; the reader accepts both. The colour is the optional last line of a fixture, so
    // the reader has to look at the next key, find type instead, and leave it unread.
    const QByteArray text =
        "type=RIVET name=R1 normal=0,0,1 pivotPosition=0,0,0 numParts=0 force=0,0,5 pressure=1 "
        "thickness=2 length=3 diameter=4 holeIndex=2\r\ntype=PROBE name=P normal=0,0,1 "
        "pivotPosition=0,0,0 numParts=0\r\n";
    const char* rest = nullptr;
    TermPtr rivet = readText(text, &rest);
    ASSERT_TRUE(rivet);
    EXPECT_EQ(static_cast<kyFixtureTerm*>(rivet.get())->color, 0xFFAAAA1Fu);
    // If the search for a colour had consumed the word type, the second block could no longer be
    // identified.
    EXPECT_EQ(readTermKind(rest), int(kyTERM_PROBE));
    TermPtr probe = readText(QByteArray(rest));
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->name, QStringLiteral("P"));
}

// The force along the normal is the force the text gives, at every size:
// only the noise of a vector and a normal printed in six digits (within
// 1e-5 of the force) is taken off, never an absolute step, and no force
// becomes 0.
TEST(TermRecords, ForceAlongNormalKeepsTheGivenForceAtEveryScale)
{
    // The expected value is the force projected on the normal. For the slanted case, 106.066 *
    // 0.707107 taken twice gives about 150.00002, and the small excess is rounding noise from
    // printing. With the normal pointing down, a force of -1.5e-07 counts as positive. In the last
    // row, 0.6 * 9e-05 + 0.8 * 0.00012 gives 1.5e-4, which must not be rounded away.
    struct Case {
        const char* normal;
        const char* force;
        float expected;
    } cases[] = {{"0,0,1", "0, 0, 150", 150.0f},
                 {"0,0,1", "0, 0, 999.98", 999.98f},
                 {"0,0,1", "0, 0, -2.5", -2.5f},
                 {"0,0,1", "0, 0, -3.005", -3.005f},
                 {"0,0,1", "0, 0, 0.995", 0.995f},
                 {"0,0,1", "0, 0, 0.5", 0.5f},
                 {"0,0,1", "0, 0, 0.01", 0.01f},
                 {"0,0,1", "0, 0, 0.006", 0.006f},
                 {"0,0,1", "0, 0, -0.004", -0.004f},
                 {"0,0,-1", "0, 0, -1.5e-07", 1.5e-7f},
                 {"0,0,1", "0, 0, 0", 0.0f},
                 // 150 along a slanted normal, each printed in six digits.
                 {"0.707107,0.707107,0", "106.066, 106.066, 0", 150.0f},
                 {"0.6,0,0.8", "90, 0, 120", 150.0f},
                 // The same at a millionth: kept as computed, not made 0.
                 {"0.6,0,0.8", "9e-05, 0, 0.00012", 1.5e-4f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.normal) + " . " + c.force);
        const QByteArray text = QByteArray("type=FASTENER name=F normal=") + c.normal
            + " pivotPosition=0,0,0 numParts=0 force=" + c.force
            + " pressure=0 thickness=0 length=0 diameter=0 holeIndex=0";
        TermPtr t = readText(text);
        ASSERT_TRUE(t);
        EXPECT_FLOAT_EQ(static_cast<kyFixtureTerm*>(t.get())->forceN, c.expected);
    }
}

TEST(TermRecords, DrillForcesTravelAlongTheNormal)
{
    kyDrillTerm d;
    d.partIndices = {0, 1};
    d.startPositions = {kyV3d(), kyV3d()};
    d.endPositions = {kyV3d(), kyV3d()};
    d.partForces = {25.0f, 0.0f};
    const QByteArray text = termText(d);
    // Each part gets a force line of its own, made from its single number times the normal, so 25
    // becomes 0, 0, 25. A part with no force still gets its line, which keeps lines and parts in
    // step.
    EXPECT_TRUE(text.contains("force=0, 0, 25\r\nforce=0, 0, 0\r\npressure="));
    EXPECT_FALSE(text.contains("color="));
    TermPtr back = readText(text);
    ASSERT_TRUE(back);
    auto* drill = static_cast<kyDrillTerm*>(back.get());
    // Reading projects every vector back on the normal, which recovers the two plain numbers.
    EXPECT_EQ(drill->partForces, QVector<float>({25.0f, 0.0f}));
    // forceN is the first part's force, as an install puts it there.
    EXPECT_FLOAT_EQ(drill->forceN, 25.0f);
}

TEST(TermRecords, TextReadStopsAtFirstWrongKey)
{
    // The first row misspells name, the second has no posEnd for its part, the clamp row has no
    // force for its one part, and the drill row ends without holeIndex. No partly filled term may
    // come back from any of them.
    const char* cases[] = {
        "type=PROBE nome=P normal=0,0,1 pivotPosition=0,0,0 numParts=0",
        "type=PROBE name=P normal=0,0,1 pivotPosition=0,0,0 numParts=1 partIndex=0 posStart=0,0,0",
        "type=CLAMP name=C normal=0,0,1 pivotPosition=0,0,0 numParts=1 partIndex=0 posStart=0,0,0 "
        "posEnd=0,0,0 thickness=1",
        "type=DRILL name=D normal=0,0,1 pivotPosition=0,0,0 numParts=0 pressure=1 thickness=1 "
        "length=1 diameter=1",
        // A name with a blank: the first word is the name, then the next key fails.
        "type=PROBE name=Two words normal=0,0,1 pivotPosition=0,0,0 numParts=0",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(readText(QByteArray(text)));
    }
}

TEST(TermRecords, LongNameIsCutToThirtyCharacters)
{
    const QByteArray text = "type=PROBE name=ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 normal=0,0,1 "
                            "pivotPosition=0,0,0 numParts=0";
    TermPtr t = readText(text);
    ASSERT_TRUE(t);
    // The 36 characters are cut to 26 letters plus 0123. The excess is still consumed, otherwise
    // the search for normal would hit the leftover digits and the read would fail.
    EXPECT_EQ(t->name, QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"));
}

TEST(TermRecords, KindNames)
{
    const char* names[] = {"RIVET", "FASTENER", "CLAMP", "PROBE", "DRILL", "HOLE", "BLACKFIX"};
    // Checks both directions, since kind numbers are stored in binary records and kind names in
    // text blocks.
    for (int k = 0; k < 7; ++k) {
        EXPECT_EQ(termKindName(k), QLatin1String(names[k]));
        EXPECT_EQ(termKindFromName(QLatin1String(names[k])), k);
    }
    EXPECT_EQ(termKindName(7), QStringLiteral("unknown_type"));
    EXPECT_EQ(termKindName(-1), QStringLiteral("unknown_type"));
    // Names match by exact case, and -1 marks a name that is not known.
    EXPECT_EQ(termKindFromName(QStringLiteral("rivet")), -1);
    // White space before the key and around the equals sign is skipped, but the first key has to
    // be type, as the next line shows.
    EXPECT_EQ(readTermKind(" \r\ntype = DRILL"), int(kyTERM_DRILL));
    EXPECT_EQ(readTermKind("name=DRILL"), -1);
    EXPECT_EQ(readTermKind("type=SCREW"), -1);
}

TEST(TermRecords, ClampRecordForceCountIsChecked)
{
    kyClampTerm clamp;
    clamp.partIndices = {0, 1};
    clamp.startPositions = {kyV3d(), kyV3d()};
    clamp.endPositions = {kyV3d(), kyV3d()};
    clamp.forces = {kyV3d(1, 2, 3), kyV3d(4, 5, 6)};
    clamp.result = 7.0f;
    clamp.thickness = 8.0f;
    const QByteArray good = termRecord(clamp);
    // The force count follows the base record: kind, name (4 + 6 + 1), 6 floats,
    // sub-area, part count and two parts of 28 bytes.
    const int countAt = 4 + 4 + 7 + 24 + 4 + 4 + 2 * 28;
    auto withCount = [&](qint32 count) {
        QByteArray b = good;
        putInt32(b, countAt, count);
        return b;
    };
    EXPECT_TRUE(readRecord(good));
    // A count of zero is refused for a clamp that has parts, and so is a count larger than the
    // number of parts. A smaller non-zero count is accepted, as shown below.
    EXPECT_FALSE(readRecord(withCount(0)));
    EXPECT_FALSE(readRecord(withCount(3)));
    // One force for two parts: the list is padded so every part has one.
    QByteArray shortList = withCount(1);
    // Cuts out the second force, which starts after the 4-byte count and the 12 bytes of the first
    // one. Without the cut, its floats would be taken for the fields that follow the list.
    shortList.remove(countAt + 4 + 12, 12);
    TermPtr padded = readRecord(shortList);
    ASSERT_TRUE(padded);
    auto* c = static_cast<kyClampTerm*>(padded.get());
    ASSERT_EQ(c->forces.size(), 2);
    EXPECT_FLOAT_EQ(c->forces.at(1).x, 0.0f);
    // These two fields come after the forces in the record, so their values prove that reading
    // went on at the right offset after the short list.
    EXPECT_FLOAT_EQ(c->result, 7.0f);
    EXPECT_FLOAT_EQ(c->thickness, 8.0f);
}

TEST(TermRecords, BinaryCountsAndLengthsAreBounded)
{
    TermPtr drill(makeSampleTerm(kyTERM_DRILL));
    const QByteArray good = termRecord(*drill);
    // The intact record must read first, otherwise the failures expected below would prove
    // nothing.
    ASSERT_TRUE(readRecord(good));

    // Every truncation fails instead of reading past the end.
    for (int n = 0; n < good.size(); ++n)
        EXPECT_FALSE(readRecord(good.left(n))) << "cut at " << n;

    // Each call patches a fresh copy, so one damaged field does not carry over into the next
    // check.
    auto patched = [&](int at, qint32 value) {
        QByteArray b = good;
        putInt32(b, at, value);
        return b;
    };
    const int nameLength = drill->name.size();
    // Kind and name length, the name with its terminator, six floats and the sub-area index come
    // before the part count. Using the name's character count works because the record stores one
    // byte per character.
    const int partCountAt = 4 + 4 + nameLength + 1 + 24 + 4;
    EXPECT_FALSE(readRecord(patched(4, 0x7fffffff))) << "name length";
    EXPECT_FALSE(readRecord(patched(4, -1))) << "negative name length";
    // At 28 bytes each, this many parts would need 2.8e9 bytes, more than a signed 32-bit size can
    // hold, so the count must be checked without relying on such a product.
    EXPECT_FALSE(readRecord(patched(partCountAt, 100000000))) << "part count";
    EXPECT_FALSE(readRecord(patched(partCountAt, -5))) << "negative part count";
    // Skips the part count and two parts, so the sample drill must keep exactly two parts for this
    // offset to hit the force count.
    const int forceCountAt = partCountAt + 4 + 2 * 28;
    // At four bytes a float, 1 << 29 entries come to 2^31 bytes, one more than a signed 32-bit
    // integer can hold.
    EXPECT_FALSE(readRecord(patched(forceCountAt, 1 << 29))) << "drill force count";
    // Kinds run from 0 to 6, which makes 7 the first unknown one.
    EXPECT_FALSE(readRecord(patched(0, 7))) << "unknown kind";
}
