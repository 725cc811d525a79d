// Exports of the contact state: the contact-zone file, the contact bulk data
// and its set-id file (golden files made by hand from the formats), the
// FORCE* cards, and the same exports of a generated project after a
// calculation read back by the bulk-data reader.

#include "kyCalcTestSupport.h"
#include "kyTestEnv.h"

#include "calculation/kyPartRecord.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyCalcQuad.h"
#include "calculation/kyProblemSet.h"
#include "common/kyErrorTexts.h"
#include "fem/kyBdfModel.h"
#include "fem/kyBdfNode.h"
#include "fem/kyBdfReader.h"
#include "fem/kyFemConnectorMPC.h"
#include "solver/kyQuadraticProblem.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QSet>

#include <cmath>

#include <gtest/gtest.h>

using namespace kycalctest;

namespace {

QByteArray fixture(const char* name)
{
    return readFile(kytest::sourceDir() + QStringLiteral("/tests/calculation/data/exports/") + QLatin1String(name));
}

// A scene of two parts whose default net is active and holds one inner
// quadrangle that every added node lies on.
struct ExportScene {
    std::unique_ptr<kyNetScene> s;
    kyCalcNet* net = nullptr;
    kyCalcQuad* quad = nullptr;

    explicit ExportScene(int parts = 2)
        : s(sceneWithParts(parts))
    {
        net = addNet(*s, 0);
        net->active = true;
        quad = new kyCalcQuad;
        quad->id = 1;
        quad->partId = 0;
        quad->net = net;
        net->appendQuad(quad);
        net->appendInnerQuadId(1);
    }
    int node(int id, int part, const kyV3d& position, const kyV3d& normal = kyV3d(0, 0, 1))
    {
        kyComplexNode n;
        n.nodeId = id;
        n.partIndex = part;
        n.position = position;
        n.normal = normal;
        n.tangent = kyV3d(1, 0, 0);
        n.quadList.append(quad);
        s->complexNodes.append(n);
        net->nodes.append(s->complexNodes.size() - 1);
        return s->complexNodes.size() - 1;
    }
    // A sub-area of these nodes (layer k on part k) with the gaps of its pairs.
    int stack(const QVector<int>& nodes, const QVector<float>& gaps, const QVector<float>& initial, int id = 0,
              kyCalcNet* owner = nullptr)
    {
        kySubArea sa;
        sa.index = s->subAreas.size();
        sa.id = id;
        sa.net = owner ? owner : net;
        for (int k = 0; k < nodes.size(); ++k) {
            sa.nodes.append(nodes.at(k));
            sa.parts.append(k);
            s->complexNodes[nodes.at(k)].subAreas.append(sa.index);
        }
        for (int k = 0; k + 1 < nodes.size(); ++k)
            sa.gaps.append({nodes.at(k), nodes.at(k + 1), gaps.at(k), initial.at(k)});
        s->subAreas.append(sa);
        sa.net->subAreas.append(sa.index);
        return sa.index;
    }
    // One closed pair of nodes id and id + 100 at the point (2 layers).
    void closedPair(int id, const kyV3d& at, float initial, int subAreaId = 0)
    {
        const int a = node(id, 0, at);
        const int b = node(id + 100, 1, at);
        stack({a, b}, {0.0f}, {initial}, subAreaId);
    }
    QByteArray bulkData(const kyBdfModel* model = nullptr, bool* ok = nullptr)
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        const bool written = s->writeContactBulkData(&buffer, model);
        if (ok)
            *ok = written;
        return buffer.data();
    }
};

QStringList crlfLines(const QByteArray& text)
{
    QStringList lines = QString::fromLatin1(text).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Every data line of small-field bulk data: at most 72 columns, and every
// 8-column field holds one token (no blank between two characters), so no
// value runs into the next field.
void expectSmallFields(const QByteArray& text)
{
    for (const QString& line : crlfLines(text)) {
        if (line.startsWith(QLatin1Char('$')) || line.isEmpty())
            continue;
        EXPECT_LE(line.size(), 72) << line.toStdString();
        for (int f = 0; f * 8 < line.size(); ++f) {
            const QString field = line.mid(f * 8, 8).trimmed();
            EXPECT_FALSE(field.contains(QLatin1Char(' '))) << "field " << f << " of: " << line.toStdString();
        }
    }
}

} // namespace

// One closed pair: the bulk data, the set-id file and the contact-zone file
// equal the files made by hand.
TEST(ContactExports, OneClosedPairGoldenFiles)
{
    ExportScene e;
    e.closedPair(100, kyV3d(1, 2, 3), 0.25f, 7);
    const QByteArray bdf = e.bulkData();
    EXPECT_EQ(bdf, fixture("one_pair.bdf"));
    expectSmallFields(bdf);

    const QString dir = kytest::freshDir("onepair");
    ASSERT_TRUE(e.s->exportContactNodes(dir + "/zone.jac"));
    ASSERT_TRUE(e.s->exportContactNastran(dir + "/zone.jac"));
    // The set-id file takes the name with its own extension; the contact-zone
    // file just written stays.
    EXPECT_EQ(readFile(dir + "/zone.jac"), fixture("one_pair.jac"));
    EXPECT_EQ(readFile(dir + "/zone.ntc"), fixture("one_pair.ntc"));
    // Two exports of one state give the same ids.
    EXPECT_EQ(e.bulkData(), bdf);
}

TEST(ContactExports, SetIdFileNames)
{
    const QList<QPair<QString, QString>> cases = {
        {"/a/out.jac", "/a/out.ntc"},      {"/a/model.bdf", "/a/model.ntc"},
        {"/a/model.BDF", "/a/model.ntc"},  {"/a/dir.bdf/deck.dat", "/a/dir.bdf/deck.ntc"},
        {"/a/noext", "/a/noext.ntc"},      {"rel.x.bdf", "rel.x.ntc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kyNetScene::contactSetIdFileName(c.first), c.second) << c.first.toStdString();
}

// MPCADD continuation counting: seven entries on the first line, eight on
// each further one; twelve sets give 7 + 5, seven sets end the card with an
// empty continuation line; model connectors come first and move the base.
TEST(ContactExports, MpcAddContinuationsAndConnectors)
{
    ExportScene twelve;
    for (int k = 0; k < 12; ++k)
        twelve.closedPair(10 + k, kyV3d(float(k), 0, 0), 0.1f);
    const QByteArray bdf = twelve.bulkData();
    EXPECT_TRUE(bdf.startsWith(fixture("twelve_sets_head.bdf")));
    EXPECT_TRUE(bdf.endsWith(fixture("twelve_sets_tail.bdf")));
    EXPECT_EQ(bdf.count("\r\nMPC     "), 12);
    expectSmallFields(bdf);

    ExportScene seven;
    for (int k = 0; k < 7; ++k)
        seven.closedPair(10 + k, kyV3d(float(k), 0, 0), 0.1f);
    EXPECT_TRUE(seven.bulkData().contains("MPCADD  3       1       2       3       4       5       6       7       "
                                          "\r\n        \r\n$ MPC Constraints"));

    // Connectors 5 and 40 of the model: listed first, base 41, their cards
    // after the MPCADD card.
    kyBdfModel model;
    for (int id : {5, 40}) {
        auto* c = new kyFemConnectorMPC;
        c->id = id;
        model.mpcs.append(c);
    }
    ExportScene one;
    one.closedPair(100, kyV3d(1, 2, 3), 0.25f);
    const QByteArray withModel = one.bulkData(&model);
    EXPECT_TRUE(withModel.startsWith("$ Multipoint Constraints of Group : \r\nMPCADD  3       5       40      41      \r\n"))
        << withModel.left(120).toStdString();
    QByteArray cards;
    for (const kyFemConnectorMPC* c : model.mpcs)
        c->writeCard(cards);
    EXPECT_TRUE(withModel.contains("\r\n" + cards + "$ MPC Constraints for Points : \r\nMPC     41      "));
}

// What the writer leaves out: no closed pair, or a closed pair of a net that
// is not the current one, writes nothing at all; an id that does not fit its
// 8-character field refuses the whole export.
TEST(ContactExports, NothingWrittenOrRefused)
{
    ExportScene gapOpen;
    const int a = gapOpen.node(1, 0, kyV3d(0, 0, 0));
    const int b = gapOpen.node(2, 1, kyV3d(0, 0, 0));
    gapOpen.stack({a, b}, {0.02f}, {0.1f});
    bool ok = false;
    EXPECT_TRUE(gapOpen.bulkData(nullptr, &ok).isEmpty());
    EXPECT_TRUE(ok);

    ExportScene other;
    kyCalcNet* net1 = addNet(*other.s, 1);
    const int c = other.node(1, 0, kyV3d(0, 0, 0));
    const int d = other.node(2, 1, kyV3d(0, 0, 0));
    other.stack({c, d}, {0.0f}, {0.1f}, 0, net1); // closed, but net 1 is not current
    EXPECT_TRUE(other.bulkData().isEmpty());
    net1->active = true; // now net 1 is the current net
    EXPECT_EQ(other.bulkData().count("\r\nMPC     "), 1);

    struct Case {
        const char* what;
        int firstId;
        int nodeId;
    };
    for (const Case& k : {Case{"additional ids", 99999999, 1}, Case{"node id", 5550000, 99999999},
                          Case{"negative first id", -5, 1}}) {
        SCOPED_TRACE(k.what);
        ExportScene big;
        big.closedPair(k.nodeId - 100 > 0 ? k.nodeId - 100 : k.nodeId, kyV3d(0, 0, 0), 0.1f);
        big.closedPair(7, kyV3d(1, 0, 0), 0.1f);
        big.s->firstBulkDataId = k.firstId;
        errorDetail.clear();
        bool written = true;
        EXPECT_TRUE(big.bulkData(nullptr, &written).isEmpty());
        EXPECT_FALSE(written);
        EXPECT_TRUE(errorDetail.contains(QLatin1String("8-character"))) << errorDetail.toStdString();
    }
}

// Directions: the "wing" part's own normal in the one-direction mode; in 3-D
// mode a tangential constraint for a pair whose relative displacement in
// that direction has the size of the default tangential gap, with its sign;
// the term order of a component-1 direction with x = 0.
TEST(ContactExports, DirectionsAndThreeDimensionalRecords)
{
    {
        ExportScene e;
        delete e.s->partRecords[1];
        e.s->partRecords[1] = new kyPartRecord(QStringLiteral("wing2"));
        const int a = e.node(1, 0, kyV3d(0, 0, 0), kyV3d(0, 0, 1));
        const int b = e.node(2, 1, kyV3d(0, 0, 0), kyV3d(0, 1, 0));
        e.stack({a, b}, {0.0f}, {0.1f});
        // Direction b = (0, 1, 0): component 3 with z = 0 starts with component 2.
        EXPECT_TRUE(e.bulkData().contains("MPC     1       2       2       -1.0000 2       3       0.0000  "));
    }
    ExportScene e;
    e.s->solveSettings.solve3d = true;
    e.s->problemSet = new kyProblemSet(e.s.get());
    const int a = e.node(1, 0, kyV3d(0, 0, 0), kyV3d(0, 0, 1));
    const int b = e.node(2, 1, kyV3d(0, 0, 0), kyV3d(0, 0, 1));
    e.s->complexNodes[a].tangent = e.s->complexNodes[b].tangent = kyV3d(0, 1, 0);
    e.s->complexNodes[a].is3D = e.s->complexNodes[b].is3D = true;
    e.stack({a, b}, {0.0f}, {0.3f});
    kyQuadraticProblem* P = e.s->problemSet->addProblem(0, true);
    ASSERT_TRUE(P);
    // Unknowns (normal, tangent, normal x tangent) of a, then of b: relative
    // tangential displacement -0.2 (= -L) in direction 1, 0.1 in direction 2.
    P->solution = {0.0, -0.1, 0.05, 0.0, 0.1, -0.05};
    P->size = 6;
    const QByteArray bdf = e.bulkData();
    EXPECT_EQ(bdf.count("\r\nMPC     "), 2);
    // Record 2: component 1 along the tangent (0, 1, 0); x = 0, so its terms
    // start with component 3; value +L: enforced displacement -0.2 on component 1.
    EXPECT_TRUE(bdf.contains("MPC     2       2       3       0.0000  2       1       0.0000  \r\n"
                             "                2       2       -1.0000 3       1       0.0000  \r\n"))
        << bdf.toStdString();
    EXPECT_TRUE(bdf.contains("                5550001 1        1.     \r\n"));
    EXPECT_TRUE(bdf.contains("SPCD    54      5550001 1       -0.2000 5550001 2       0.0000  \r\n"));
    EXPECT_TRUE(bdf.contains("SPC1    8         3     5550000 THRU    5550001 "));
    // The normal record keeps the initial gap.
    EXPECT_TRUE(bdf.contains("SPCD    54      5550000 3       -0.3000 \r\n"));
    // Without the 3-D solution the pair keeps its normal constraint only.
    P->solution.clear();
    EXPECT_EQ(e.bulkData().count("\r\nMPC     "), 1);
}

// The contact-zone file: a three-layer sub-area with only pair 1-2 closed
// writes layers 1 and 2; of two sub-areas sharing their first node only the
// later one is looked at; inactive nets and nodes on no inner quadrangle are
// left out. The set-id file of two closed pairs counts them.
TEST(ContactExports, ContactZoneFileRules)
{
    ExportScene e(3);
    const int n0 = e.node(10, 0, kyV3d(0, 0, 0));
    const int n1 = e.node(11, 1, kyV3d(0, 0, 1));
    const int n2 = e.node(12, 2, kyV3d(0, 0, 2));
    e.stack({n0, n1, n2}, {0.5f, 0.0f}, {0.6f, 0.4f}, 3);
    // Shares n0 with the sub-area above and comes later: it hides it, and
    // writes nothing since its pair is open.
    const int m = e.node(13, 1, kyV3d(0, 0, 1));
    const int later = e.stack({n0, m}, {0.2f}, {0.2f}, 4);
    const QString dir = kytest::freshDir("zone");
    ASSERT_TRUE(e.s->exportContactNodes(dir + "/z.jac"));
    EXPECT_EQ(crlfLines(readFile(dir + "/z.jac")).size(), 2);
    e.s->subAreas[later].nodes[0] = m; // no longer shared
    ASSERT_TRUE(e.s->exportContactNodes(dir + "/z.jac"));
    const QStringList lines = crlfLines(readFile(dir + "/z.jac"));
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines.at(2), QStringLiteral(" cNodeInd = 3,  gap = 0.5:"));
    EXPECT_TRUE(lines.at(3).startsWith(QStringLiteral("\t 11   ")) && lines.at(3).endsWith(QStringLiteral("   0.4")));
    EXPECT_TRUE(lines.at(4).startsWith(QStringLiteral("\t 12   ")) && lines.at(4).endsWith(QStringLiteral("   0")));

    ASSERT_TRUE(e.s->exportContactNastran(dir + "/z.bdf"));
    QStringList ntc = crlfLines(readFile(dir + "/z.ntc"));
    EXPECT_EQ(ntc.at(6), QStringLiteral("lastIndexMPC = 1"));

    e.quad->id = 99; // the node's quadrangle is no longer an inner one
    ASSERT_TRUE(e.s->exportContactNodes(dir + "/z.jac"));
    EXPECT_EQ(crlfLines(readFile(dir + "/z.jac")).size(), 2);
    e.quad->id = 1;
    e.net->active = false;
    ASSERT_TRUE(e.s->exportContactNodes(dir + "/z.jac"));
    EXPECT_EQ(crlfLines(readFile(dir + "/z.jac")).size(), 2);

    ExportScene two;
    two.closedPair(1, kyV3d(0, 0, 0), 0.1f);
    two.closedPair(2, kyV3d(5, 0, 0), 0.1f);
    ASSERT_TRUE(two.s->exportContactNastran(dir + "/t.bdf"));
    ntc = crlfLines(readFile(dir + "/t.ntc"));
    EXPECT_EQ(ntc.at(6), QStringLiteral("lastIndexMPC = 2"));
    EXPECT_EQ(ntc.at(7), QStringLiteral("firstIndMPC = -3"));
    EXPECT_EQ(ntc.size(), 8 + 2 * 4);
    EXPECT_EQ(ntc.at(12), QStringLiteral("2   gapInit = 0.1"));
    EXPECT_EQ(ntc.at(15), QStringLiteral("5550001   -1   5  0  55.55  0  0  1"));

    // A file that cannot be written: false, and nothing else changes.
    QDir().mkpath(dir + "/blocked.jac");
    EXPECT_FALSE(two.s->exportContactNodes(dir + "/blocked.jac"));
    QDir().mkpath(dir + "/blocked.ntc");
    EXPECT_FALSE(two.s->exportContactNastran(dir + "/blocked.bdf"));
}

// FORCE* cards go to nodes with a load or a contact force that lie on
// exactly one node of the model (relative tolerance; a point at the origin
// matches too); a node on two model nodes or on none gets no card.
TEST(ContactExports, ForceCardsNeedExactlyOneModelNode)
{
    ExportScene e;
    e.s->complexNodes[e.node(1, 0, kyV3d(0, 0, 0))].appliedForce = kyV3d(0, 0, 1);
    e.s->complexNodes[e.node(2, 0, kyV3d(10, 0, 0))].force = kyV3d(1, 0, 0);
    e.node(3, 0, kyV3d(20, 0, 0));
    e.s->complexNodes[e.node(4, 0, kyV3d(30, 0, 0))].force = kyV3d(0, 2, 0);
    e.s->complexNodes[e.node(5, 0, kyV3d(40, 0, 0))].force = kyV3d(0, 0, 3);
    kyBdfModel model;
    const QVector<QPair<int, kyV3d>> grids = {{7, kyV3d(0, 0, 0)},       {8, kyV3d(10, 0, 0)},
                                              {9, kyV3d(10, 0, 0)},       {10, kyV3d(20, 0, 0)},
                                              {11, kyV3d(30.0001f, 0, 0)}, {12, kyV3d(40.01f, 0, 0)}};
    for (const auto& g : grids) {
        auto* n = new kyBdfNode;
        n->id = g.first;
        n->x = g.second.x;
        n->y = g.second.y;
        n->z = g.second.z;
        model.nodes.append(n);
    }
    EXPECT_EQ(e.s->exportContactForces(&model),
              QByteArray("LOAD     54      1.      1.       1\r\n"
                         "FORCE*  1               7               0               1.0             \r\n"
                         "*       0.000000e+00    0.000000e+00    -1.000000e+01   \r\n"
                         "FORCE*  1               11              0               1.0             \r\n"
                         "*       0.000000e+00    -2.000000e+00   0.000000e+00    \r\n"));
}

namespace {

// A generated project opened with its stages and calculated.
std::unique_ptr<kyNetScene> calculated(const QString& tag, const QStringList& args, QString& dir)
{
    auto gen = generate(tag, args, dir);
    if (!gen)
        return nullptr;
    auto scene = open(dir);
    EXPECT_EQ(scene->readStages(dir + QStringLiteral("/proj_stages.bin")), 0);
    scene->netSet->dataFolder = dir;
    scene->calcOutdated = true;
    EXPECT_TRUE(scene->netSet->computeNets()) << scene->netSet->lastMessage.toStdString();
    return scene;
}

} // namespace

// After a calculation of a generated project: the contact-zone file holds
// exactly the closed pairs' sub-areas; the bulk data read back by the
// bulk-data reader (after the model's grids) has one MPC, GRID and SPCD pair
// per closed pair and loads as a model; the FORCE* cards carry the stored
// loads and contact forces.
TEST(ContactExports, GeneratedProjectAfterCalculate)
{
    for (const QStringList& args : {QStringList{"--grid=7x6"}, QStringList{"--plates=3", "--grid=5x5"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        QString dir;
        auto scene = calculated(QStringLiteral("exports"), args, dir);
        ASSERT_TRUE(scene);
        kyNetScene& s = *scene;
        int closed = 0;
        QMap<int, int> closedPerSubArea; // first node -> closed pairs
        for (const kySubArea& sa : s.subAreas)
            for (const kyLayerGap& g : sa.gaps)
                if (std::fabs(g.gap) < 1e-5f) {
                    ++closed;
                    closedPerSubArea[sa.nodeAt(0)] += 1;
                }
        ASSERT_GT(closed, 0);
        ASSERT_LT(closed, s.subAreas.size() * (args.size() > 1 ? 2 : 1));

        // Contact-zone file: one block per sub-area with a closed pair, and
        // the node lines of the layers next to them.
        ASSERT_TRUE(s.exportContactNodes(dir + "/out.jac"));
        const QStringList jac = crlfLines(readFile(dir + "/out.jac"));
        int blocks = 0;
        QSet<int> idsListed;
        for (const QString& line : jac.mid(2)) {
            if (line.startsWith(QLatin1String(" cNodeInd = ")))
                ++blocks;
            else
                idsListed.insert(line.mid(2).section(QLatin1Char(' '), 0, 0).toInt());
        }
        EXPECT_EQ(blocks, closedPerSubArea.size());
        QSet<int> idsExpected;
        for (const kySubArea& sa : s.subAreas)
            for (const kyLayerGap& g : sa.gaps)
                if (std::fabs(g.gap) < 1e-5f)
                    idsExpected << s.complexNodes.at(g.node1).nodeId << s.complexNodes.at(g.node2).nodeId;
        EXPECT_EQ(idsListed, idsExpected);

        // Bulk data after the model's grids (one per contact node, id + 1).
        QByteArray deck;
        for (const kyComplexNode& n : s.complexNodes) {
            deck += QByteArray("GRID    ") + QByteArray::number(n.nodeId + 1).leftJustified(8, ' ') + "        ";
            for (float v : {n.position.x, n.position.y, n.position.z})
                deck += QByteArray::number(double(v), 'f', 3).leftJustified(8, ' ');
            deck += "\r\n";
        }
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(s.writeContactBulkData(&buffer));
        const QByteArray contact = buffer.data();
        expectSmallFields(contact);
        const QString deckPath = dir + "/contact.bdf";
        // A material, a property and one element, so that the deck loads as a model.
        QByteArray element = "MAT1    1       70000.          .33\r\nPSHELL  1       1       1.\r\nCQUAD4  1       1       ";
        for (int k = 0; k < 4; ++k)
            element += QByteArray::number(s.complexNodes.at(k).nodeId + 1).leftJustified(8, ' ');
        writeFile(deckPath, element + "\r\n" + deck + contact);

        kyBdfReader reader;
        ASSERT_TRUE(reader.readFiles(deckPath, nullptr)) << reader.getErrorMessage().toStdString();
        QMap<QString, int> counts;
        for (const kyBdfElementAbstract* c : reader.cards)
            counts[c->cardName] += 1;
        EXPECT_EQ(counts.value("GRID"), s.complexNodes.size() + closed);
        EXPECT_EQ(counts.value("MPC"), closed);
        EXPECT_EQ(counts.value("SPC1"), 2);
        // The cards the model leaves to the solver are the reader's own
        // deck's cards: passed over and counted, none of them unrecognised:
        // the MPCADD, SPCADD, dummy FORCE, two SPCD per pair and the closing
        // ENDDATA.
        EXPECT_EQ(reader.unrecognizedText, QString());
        EXPECT_EQ(reader.passedOver.value("MPCADD"), 1);
        EXPECT_EQ(reader.passedOver.value("SPCADD"), 1);
        EXPECT_EQ(reader.passedOver.value("FORCE"), 1);
        EXPECT_EQ(reader.passedOver.value("SPCD"), 2 * closed);
        EXPECT_EQ(reader.passedOver.value("ENDDATA"), 1);
        EXPECT_EQ(reader.passedOver.size(), 5);
        EXPECT_EQ(reader.passedOverSummary(),
                  QStringLiteral("%1: records passed over (loads, enforced displacements, set combinations and the end "
                                 "of the data, which the model does not use): 1 FORCE, %2 SPCD, 1 SPCADD, 1 MPCADD, "
                                 "1 ENDDATA")
                      .arg(deckPath)
                      .arg(2 * closed));

        kyBdfModel model;
        ASSERT_TRUE(model.loadFile(deckPath)) << model.errorMessage().toStdString();
        EXPECT_EQ(model.mpcs.size(), closed);
        EXPECT_EQ(model.nodes.size(), s.complexNodes.size() + closed);

        // FORCE*: a model whose grids are the part-0 nodes; every node of
        // the stack lies on one of them.
        QByteArray part0;
        for (const kyComplexNode& n : s.complexNodes)
            if (n.partIndex == 0) {
                part0 += QByteArray("GRID    ") + QByteArray::number(n.nodeId + 1).leftJustified(8, ' ') + "        ";
                for (float v : {n.position.x, n.position.y, n.position.z})
                    part0 += QByteArray::number(double(v), 'f', 3).leftJustified(8, ' ');
                part0 += "\r\n";
            }
        writeFile(dir + "/part0.bdf", element + "\r\n" + part0);
        kyBdfModel part0Model;
        ASSERT_TRUE(part0Model.loadFile(dir + "/part0.bdf"));
        const QByteArray forces = s.exportContactForces(&part0Model);
        EXPECT_TRUE(s.exportContactForces().isEmpty()); // no external-solver model
        QStringList lines = crlfLines(forces);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.takeFirst(), QStringLiteral("LOAD     54      1.      1.       1"));
        ASSERT_EQ(lines.size() % 2, 0);
        double sumCards[3] = {0, 0, 0};
        for (int i = 0; i < lines.size(); i += 2) {
            EXPECT_TRUE(lines.at(i).startsWith(QStringLiteral("FORCE*  1               "))) << lines.at(i).toStdString();
            EXPECT_EQ(lines.at(i).size(), 72);
            ASSERT_TRUE(lines.at(i + 1).startsWith(QStringLiteral("*       ")));
            EXPECT_EQ(lines.at(i + 1).size(), 56);
            for (int k = 0; k < 3; ++k)
                sumCards[k] += lines.at(i + 1).mid(8 + 16 * k, 16).trimmed().toDouble();
        }
        double expected[3] = {0, 0, 0};
        double scale = 1.0;
        int cards = 0;
        QSet<QString> part0Points;
        for (const kyComplexNode& c : s.complexNodes)
            if (c.partIndex == 0)
                part0Points.insert(QStringLiteral("%1 %2 %3").arg(c.position.x).arg(c.position.y).arg(c.position.z));
        kyCalcNet* net = s.netSet->currentNet();
        for (int n : net->getDofNodes(false)) {
            const kyComplexNode& c = s.complexNodes.at(n);
            if (c.appliedForce.length() == 0.0f && c.force.length() == 0.0f)
                continue;
            // Nodes off the model's grids (a third plate) get no card.
            if (!part0Points.contains(QStringLiteral("%1 %2 %3").arg(c.position.x).arg(c.position.y).arg(c.position.z)))
                continue;
            ++cards;
            const kyV3d F = c.appliedForce * -10.0f - c.force;
            expected[0] += F.x;
            expected[1] += F.y;
            expected[2] += F.z;
            scale = std::max(scale, double(F.length()));
        }
        EXPECT_EQ(lines.size() / 2, cards);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(sumCards[k], expected[k], 1e-5 * scale * cards) << "component " << k;

        // The copy with the contact forces reads back: its LOAD and FORCE*
        // records are passed over and counted, nothing is unrecognised.
        writeFile(dir + "/part0_contForce.bdf", element + "\r\n" + part0 + forces);
        kyBdfReader forceReader;
        ASSERT_TRUE(forceReader.readFiles(dir + "/part0_contForce.bdf", nullptr))
            << forceReader.getErrorMessage().toStdString();
        EXPECT_EQ(forceReader.unrecognizedText, QString());
        EXPECT_EQ(forceReader.passedOver.value("LOAD"), 1);
        EXPECT_EQ(forceReader.passedOver.value("FORCE"), cards);
    }
}
