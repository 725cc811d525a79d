/*
 * Tests the rigid elements and multipoint constraints in the forms they take: bulk-data card text,
 * binary records and parsed cards. The first tests fix the exact column layout of written cards,
 * and the next ones the binary records, including damaged ones. The last test closes the loop: it
 * writes connectors as text, reads that text with the bulk-data reader and fills new connectors
 * from the resulting cards, so writer, reader and initFromBdf must agree on field positions.
 */
#include "fem/kyFemConnector.h"
#include "fem/kyFemConnectorMPC.h"
#include "fem/kyFemConnectorRBE1.h"
#include "fem/kyFemConnectorRBE2.h"
#include "fem/kyFemConnectorRBE3.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

TEST(FemConnector, Rbe2CardWrapsAfterFiveNodes)
{
    kyFemConnectorRBE2 rbe;
    rbe.id = 1;
    rbe.independentNode = 2;
    rbe.dependentComponents = 123456;
    // Nodes 10 to 21. The id, independent node and components leave room for five nodes on the
    // first line, so the other seven go on a continuation line with a blank name field.
    for (int k = 0; k < 12; ++k)
        rbe.dependentNodes.append(10 + k);
    QByteArray out;
    rbe.writeCard(out);
    const QList<QByteArray> lines = out.split('\n');
    // Two lines give three pieces, because the split leaves an empty one after the last newline.
    // Each line keeps its '\r'.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QByteArray("RBE2    1       2       123456  10      11      12      13      14      \r"));
    EXPECT_EQ(lines[1], QByteArray("        15      16      17      18      19      20      21      \r"));
}

TEST(FemConnector, MpcCardPutsTwoTermsOnEachLine)
{
    kyFemConnectorMPC mpc;
    mpc.id = 7;
    for (int k = 0; k < 3; ++k) {
        mpc.terms.append({k + 1, k == 1 ? 0 : 3});
        mpc.coefficients.append(k == 2 ? 1.5e-5f : 1.0f);
    }
    QByteArray out;
    mpc.writeCard(out);
    // A term takes three fields, so two terms after the id fill the line. The continuation leaves
    // fields 1 and 2 blank to put the third node under the first one. Component 0 is written out,
    // and 1.5e-5 drops its E to fit eight columns.
    EXPECT_EQ(out, QByteArray("MPC     7       1       3       1.0000  2       0       1.0000  \r\n"
                              "                3       3       1.5000-5\r\n"));
}

TEST(FemConnector, Rbe1CardPutsUmInFieldTwo)
{
    // One, three and four independent pairs: "UM" always stands in field 2 of
    // the line after them, never after an empty line.
    for (int pairs : {1, 3, 4}) {
        // The id and three pairs fill the first line, so three pairs test the exact fit and four
        // the wrap.
        kyFemConnectorRBE1 rbe;
        rbe.id = 9;
        for (int k = 0; k < pairs; ++k)
            rbe.independents.append({k + 1, 123});
        rbe.dependents.append({20, 456});
        QByteArray out;
        rbe.writeCard(out);
        const QList<QByteArray> lines = out.split('\n');
        EXPECT_FALSE(out.contains("\r\n\r\n")) << pairs;
        // The last piece is empty, so the one before it is the last real line. With a single
        // dependent pair, that is the line with "UM".
        const QByteArray umLine = lines[lines.size() - 2];
        EXPECT_TRUE(umLine.startsWith("        UM      20      456     ")) << pairs << out.constData();
        // Only the empty piece after the final newline may be blank; a line of spaces or a lone
        // '\r' fails.
        for (const QByteArray& line : lines)
            EXPECT_FALSE(!line.isEmpty() && line.trimmed().isEmpty()) << pairs;
    }
    // Three dependents fill the line; the card then ends without a blank line.
    kyFemConnectorRBE1 rbe;
    rbe.id = 9;
    rbe.independents.append({1, 123});
    for (int k = 0; k < 3; ++k)
        rbe.dependents.append({20 + k, 456});
    QByteArray out;
    rbe.writeCard(out);
    EXPECT_TRUE(out.endsWith("22      456     \r\n"));
}

TEST(FemConnector, Rbe3CardPutsUmAfterTheGroups)
{
    kyFemConnectorRBE3 rbe;
    rbe.id = 4;
    rbe.referenceNode = 100;
    rbe.referenceComponents = 123456;
    kyRbe3WeightGroup g;
    g.weight = 1.0f;
    g.components = 123;
    g.nodes = {1, 2}; // four values: the first line is full
    rbe.weightGroups.append(g);
    rbe.dependents.append({100, 4});
    QByteArray out;
    rbe.writeCard(out);
    // Field 3 stays blank between the id and the reference node. "UM" opens a new line after one
    // blank field, as on the RBE1 card.
    EXPECT_EQ(out, QByteArray("RBE3    4               100     123456  1.0000  123     1       2       \r\n"
                              "        UM      100     4       \r\n"));
}

TEST(FemConnector, BinaryRecordsRoundTrip)
{
    kyFemConnectorRBE1 r1;
    r1.id = 1;
    r1.independents = {{1, 123}, {2, 456}};
    r1.dependents = {{3, 1}};
    kyFemConnectorRBE2 r2;
    r2.id = 2;
    r2.independentNode = 5;
    r2.dependentComponents = 123;
    r2.dependentNodes = {6, 7, 8};
    kyFemConnectorRBE3 r3;
    r3.id = 3;
    r3.referenceNode = 9;
    r3.referenceComponents = 12;
    kyRbe3WeightGroup g;
    g.weight = 0.5f;
    g.components = 3;
    g.nodes = {1, 2, 3};
    r3.weightGroups = {g, g};
    r3.dependents = {{9, 6}};
    kyFemConnectorMPC mpc;
    mpc.id = 4;
    mpc.terms = {{1, 1}, {2, 3}};
    mpc.coefficients = {1.0f, -2.5f};
    const kyFemConnector* all[] = {&r1, &r2, &r3, &mpc};
    for (const kyFemConnector* c : all) {
        QBuffer buf;
        buf.open(QIODevice::ReadWrite);
        c->writeBinary(buf);
        const QByteArray bytes = buf.data();
        buf.seek(0);
        qint32 kind = -1;
        buf.read(reinterpret_cast<char*>(&kind), 4);
        std::unique_ptr<kyFemConnector> back(kyFemConnector::create(kind));
        ASSERT_TRUE(back);
        ASSERT_TRUE(back->readBinary(buf)) << kind;
        EXPECT_TRUE(buf.atEnd());
        QBuffer again;
        again.open(QIODevice::ReadWrite);
        back->writeBinary(again);
        // Comparing a second write with the first covers every stored value without a separate
        // check for each kind.
        EXPECT_EQ(again.data(), bytes) << kind;

        // A record cut short or with a huge count fails instead of reading on.
        QBuffer cut;
        // Dropping four bytes cuts into the last value, so the counts read before it promise more
        // data than there is.
        cut.setData(bytes.left(bytes.size() - 4));
        cut.open(QIODevice::ReadOnly);
        cut.seek(4);
        std::unique_ptr<kyFemConnector> partial(kyFemConnector::create(kind));
        EXPECT_FALSE(partial->readBinary(cut)) << kind;
    }
    // Little-endian kind 3, id 1 and a term count of 0x7fffffff, with no terms behind it.
    QByteArray huge = QByteArray::fromHex("03000000" "01000000" "ffffff7f");
    QBuffer hb(&huge);
    hb.open(QIODevice::ReadOnly);
    hb.seek(4);
    kyFemConnectorMPC bad;
    EXPECT_FALSE(bad.readBinary(hb));

    // An id below 1 fails.
    QByteArray zeroId = QByteArray::fromHex("03000000" "00000000" "00000000");
    QBuffer zb(&zeroId);
    zb.open(QIODevice::ReadOnly);
    zb.seek(4);
    kyFemConnectorMPC zero;
    EXPECT_FALSE(zero.readBinary(zb));
}

#include "fem/kyBdfElementMpc.h"
#include "fem/kyBdfElementRBE1.h"
#include "fem/kyBdfElementRBE2.h"
#include "fem/kyBdfElementRBE3.h"
#include "kyFemTestCards.h"

TEST(FemConnector, FilledFromCards)
{
    bool parsed = false;
    kyFemConnectorRBE2 rbe2;
    // The trailing real is not a node: the list must stop at 5.
    ASSERT_TRUE(rbe2.initFromBdf(*parsedCard<kyBdfElementRBE2>({"RBE2", "1", "2", "123456", "3", "4", "5", "1.E-5"})));
    EXPECT_EQ(rbe2.id, 1);
    EXPECT_EQ(rbe2.independentNode, 2);
    EXPECT_EQ(rbe2.dependentComponents, 123456);
    EXPECT_EQ(rbe2.dependentNodes, (QVector<int>{3, 4, 5}));
    kyFemConnectorRBE2 rbe2b;
    EXPECT_FALSE(rbe2b.initFromBdf(*parsedCard<kyBdfElementRBE2>({"RBE2", "1", "2", "127", "3"})));
    kyFemConnectorRBE2 rbe2c;
    EXPECT_FALSE(rbe2c.initFromBdf(*parsedCard<kyBdfElementRBE2>({"RBE2", "1", "2", "123", "3", "0"})));

    kyFemConnectorMPC mpc;
    // The blank component becomes 0. The two blanks after the second term are the last field of
    // one line and the first of the next, and must not be taken for a term.
    auto mpcCard = parsedCard<kyBdfElementMpc>(
        {"MPC", "3", "1", "", "1.", "2", "1", "-1.", "", "", "3", "6", "2.5"}, &parsed);
    ASSERT_TRUE(parsed);
    ASSERT_TRUE(mpc.initFromBdf(*mpcCard));
    ASSERT_EQ(mpc.terms.size(), 3);
    EXPECT_EQ(mpc.terms[0].components, 0);
    EXPECT_EQ(mpc.terms[2].node, 3);
    EXPECT_EQ(mpc.coefficients[2], 2.5f);
    kyFemConnectorMPC mpc0;
    auto zeroGrid = parsedCard<kyBdfElementMpc>({"MPC", "3", "0", "1", "1."}, &parsed);
    // Either the parser or initFromBdf may refuse grid 0; the test only needs one of them to do
    // so.
    EXPECT_FALSE(parsed && mpc0.initFromBdf(*zeroGrid));

    kyFemConnectorRBE3 rbe3;
    // A blank weight is kept as the marker -999999. The real "2." ends the node list 1, 2, 3 and
    // starts the second group, and "UM" ends the groups.
    auto rbe3Card = parsedCard<kyBdfElementRBE3>(
        {"RBE3", "7", "", "100", "123456", "", "123", "1", "2", "3", "2.", "12", "4", "UM", "100", "4"}, &parsed);
    ASSERT_TRUE(parsed);
    ASSERT_TRUE(rbe3.initFromBdf(*rbe3Card));
    ASSERT_EQ(rbe3.weightGroups.size(), 2);
    EXPECT_EQ(rbe3.weightGroups[0].weight, -999999.0f);
    EXPECT_EQ(rbe3.weightGroups[0].nodes, (QVector<int>{1, 2, 3}));
    EXPECT_EQ(rbe3.weightGroups[1].components, 12);
    ASSERT_EQ(rbe3.dependents.size(), 1);
    EXPECT_EQ(rbe3.dependents[0].components, 4);

    kyFemConnectorRBE1 rbe1;
    // Three blanks fill up the first line so that "UM" starts the next one; they must not add an
    // independent pair.
    auto rbe1Card = parsedCard<kyBdfElementRBE1>(
        {"RBE1", "9", "1", "123", "2", "456", "", "", "", "UM", "3", "123", "4", "1"}, &parsed);
    ASSERT_TRUE(parsed);
    ASSERT_TRUE(rbe1.initFromBdf(*rbe1Card));
    ASSERT_EQ(rbe1.independents.size(), 2);
    EXPECT_EQ(rbe1.independents[1].node, 2);
    EXPECT_EQ(rbe1.independents[1].components, 456);
    ASSERT_EQ(rbe1.dependents.size(), 2);
    EXPECT_EQ(rbe1.dependents[1].node, 4);
}

#include "fem/kyBdfReader.h"

#include <QTextStream>

namespace {

// Reads card text back through the bulk-data reader and fills one connector
// of the same kind from each card.
QVector<kyFemConnector*> readBack(const QByteArray& text, int kind)
{
    // The stream reads from this array through a pointer, so the array has to outlive the read.
    QByteArray bytes = text;
    QTextStream stream(&bytes, QIODevice::ReadOnly);
    kyBdfReader reader;
    // The caller owns the returned connectors and must delete them.
    QVector<kyFemConnector*> out;
    EXPECT_TRUE(reader.readStream(stream, nullptr)) << reader.errorMessage.toStdString() << text.constData();
    for (const kyBdfElementAbstract* card : reader.cards) {
        kyFemConnector* c = kyFemConnector::create(kind);
        EXPECT_TRUE(c->initFromBdf(*card)) << text.constData();
        out.append(c);
    }
    return out;
}

QByteArray recordBytes(const kyFemConnector& c)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    c.writeBinary(buf);
    return buf.data();
}

} // namespace

TEST(FemConnector, WrittenCardsReadBackThroughTheReader)
{
    QVector<kyFemConnector*> written;
    // RBE1 with one to six independent pairs and one to seven dependents.
    for (int pairs = 1; pairs <= 6; ++pairs) {
        // Zero dependents is included, so a card with independent pairs alone must read back too.
        for (int deps : {0, 1, 3, 7}) {
            auto* r = new kyFemConnectorRBE1;
            r->id = 10 * pairs + deps;
            for (int k = 0; k < pairs; ++k)
                r->independents.append({k + 1, k % 2 ? 456 : 123});
            for (int k = 0; k < deps; ++k)
                r->dependents.append({100 + k, 123456});
            written.append(r);
        }
    }
    // RBE3 whose groups end inside a line and exactly at a line end.
    for (int nodes : {1, 2, 4, 6, 8, 10}) { // 4 and 8 end the groups at a line end
        auto* r = new kyFemConnectorRBE3;
        r->id = nodes;
        r->referenceNode = 500;
        r->referenceComponents = 123;
        kyRbe3WeightGroup g;
        g.weight = 0.25f;
        g.components = 123;
        for (int k = 0; k < nodes; ++k)
            g.nodes.append(k + 1);
        r->weightGroups = {g, g};
        // "UM" and three pairs fill a line, so the fourth pair tests the wrap.
        r->dependents = {{500, 456}, {501, 1}, {502, 2}, {503, 3}};
        written.append(r);
    }
    // MPC with small coefficients, which keep their digits.
    auto* mpc = new kyFemConnectorMPC;
    mpc->id = 3;
    mpc->terms = {{1, 1}, {2, 2}, {3, 0}, {4, 6}};
    mpc->coefficients = {1.0f, -4.5e-5f, 1.2e-4f, 3.0e-12f};
    written.append(mpc);

    for (const kyFemConnector* c : written) {
        QByteArray text;
        c->writeCard(text);
        const QVector<kyFemConnector*> back = readBack(text, c->kind);
        ASSERT_EQ(back.size(), 1) << text.constData();
        // Kind 3 is the MPC. Its coefficients pass through eight-column text and may lose digits,
        // so they are compared within a relative 1e-4; the other kinds must match byte for byte.
        if (c->kind == 3) {
            auto* m = static_cast<kyFemConnectorMPC*>(back[0]);
            ASSERT_EQ(m->terms.size(), 4);
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(m->coefficients[k], mpc->coefficients[k], 1e-4 * std::fabs(mpc->coefficients[k]));
        } else {
            EXPECT_EQ(recordBytes(*back[0]), recordBytes(*c)) << text.constData();
        }
        qDeleteAll(back);
    }
    qDeleteAll(written);
}
