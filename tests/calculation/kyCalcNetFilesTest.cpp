// Structure, gap, stiffness and gravity files of a net read from small
// hand-made fixtures: their rules and their hostile variants.

#include "kyCalcTestSupport.h"
#include "kyTestEnv.h"

#include "calculation/kyPartRecord.h"
#include "calculation/kyCalcModelBuilder.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyCalcQuad.h"
#include "calculation/kyGapFileLayout.h"
#include "calculation/kyProblemSet.h"
#include "common/kyErrorTexts.h"
#include "common/kySessionLog.h"
#include "solver/kyDenseMatrix.h"
#include "solver/kyQuadraticProblem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kycalctest;

namespace {

// What a failed read must leave alone.
struct Snapshot {
    int nodeCount, subAreaCount, netNodes, netQuads, netSubAreas;
    explicit Snapshot(const kyNetScene& s, const kyCalcNet& n)
        : nodeCount(s.complexNodes.size()), subAreaCount(s.subAreas.size()), netNodes(n.nodes.size()),
          netQuads(n.quads.size()), netSubAreas(n.subAreas.size())
    {
    }
    bool operator==(const Snapshot& o) const
    {
        return nodeCount == o.nodeCount && subAreaCount == o.subAreaCount && netNodes == o.netNodes
               && netQuads == o.netQuads && netSubAreas == o.netSubAreas;
    }
};

} // namespace

TEST(CalcNetStructure, NodesTangentsAreasAndTrees)
{
    const QString dir = kytest::freshDir("structure");
    auto s = sceneWithParts(2);
    kyCalcNet* net = addNet(*s, 0);
    writeFile(dir + "/n.str", structureText(2, 4, 4));
    ASSERT_EQ(net->readStructure(dir + "/n.str", 1), 0);
    ASSERT_EQ(net->nodes.size(), 32);
    ASSERT_EQ(net->quads.size(), 2);
    EXPECT_EQ(net->innerQuadIds, QVector<int>({1, 2}));
    const kyCalcQuad* q = net->quads.at(0);
    EXPECT_EQ(q->redCount, 4);
    EXPECT_EQ(q->blueCount, 4);
    // Normal (0, 0, -1): tangent (nz, 0, -nx) = (-1, 0, 0).
    EXPECT_EQ(s->complexNodes.at(0).tangent, kyV3d(-1, 0, 0));
    // Tributary areas of a 3 x 3-cell grid of unit cells: corner 1/4, edge
    // 1/2, inner 1; they sum to the quadrangle's area 9.
    const auto area = [&](int k) { return s->complexNodes.at(net->findNetNode(0, k + 1)).netValues.at(0); };
    EXPECT_DOUBLE_EQ(area(0), 0.25);
    EXPECT_DOUBLE_EQ(area(1), 0.5);
    EXPECT_DOUBLE_EQ(area(5), 1.0);
    double sum = 0.0;
    for (int k = 0; k < 16; ++k)
        sum += area(k);
    EXPECT_DOUBLE_EQ(sum, 9.0);
    EXPECT_FALSE(net->hasKdTrees());

    // A second net listing the same nodes shares their records.
    kyCalcNet* net1 = addNet(*s, 1);
    ASSERT_EQ(net1->readStructure(dir + "/n.str", 2), 0);
    EXPECT_EQ(s->complexNodes.size(), 32);
    EXPECT_EQ(net1->nodes, net->nodes);
    EXPECT_EQ(s->complexNodes.at(0).quadList.size(), 2);
}

TEST(CalcNetStructure, TreesFromMoreThanHundredNodes)
{
    const QString dir = kytest::freshDir("trees");
    for (const auto& c : {std::make_pair(10, false), std::make_pair(11, true)}) {
        // 2 parts x 5 x c.first nodes: 100 or 110.
        auto s = sceneWithParts(2);
        kyCalcNet* net = addNet(*s, 0);
        writeFile(dir + "/t.str", structureText(2, 5, c.first));
        ASSERT_EQ(net->readStructure(dir + "/t.str", 1), 0);
        EXPECT_EQ(net->hasKdTrees(), c.second) << net->nodes.size();
    }
    // The 3-D and tangent columns.
    auto s = sceneWithParts(1);
    kyCalcNet* net = addNet(*s, 0);
    writeFile(dir + "/d.str", "NumNodes = 1\nNodeCoordinates\nId X Y Z Nx Ny Nz Tau_X Tau_Y Tau_Z 3D_flag\n"
                              "7 1 2 3 0 2 0 0 0 5 4 9 0 1\n");
    ASSERT_EQ(net->readStructure(dir + "/d.str", 1), 0);
    const kyComplexNode& c = s->complexNodes.at(0);
    EXPECT_EQ(c.normal, kyV3d(0, 1, 0));
    EXPECT_EQ(c.tangent, kyV3d(0, 0, 1));
    EXPECT_EQ(c.subAreaId, 4);
    EXPECT_EQ(c.fileNumber2, 9);
    EXPECT_TRUE(c.is3D);
}

// Hostile structure files give their code and leave the net and the scene
// as they were (the good default net stays intact).
TEST(CalcNetStructure, HostileFilesChangeNothing)
{
    const QString dir = kytest::freshDir("hostile-structure");
    const QByteArray good = structureText(2, 3, 3);
    struct Case {
        const char* name;
        QByteArray text;
        int code;
    };
    QByteArray unknownNode = good;
    unknownNode.replace("1009\r\n", "99999\r\n");
    QByteArray truncatedRows = good.left(good.indexOf("1005 "));
    QByteArray hugeCount = good;
    hugeCount.replace("NumNodes = 18", "NumNodes = 2000000000");
    QByteArray negativeCount = good;
    negativeCount.replace("NumNodes = 18", "NumNodes = -5");
    QByteArray hugeParts = good;
    hugeParts.replace("QuadParts = 2", "QuadParts = 2000000000");
    QByteArray badDivision = good;
    badDivision.replace("RedDivision = 2", "RedDivision = -7");
    QByteArray badKey = good;
    badKey.replace("NodeCoordinates", "NodeCoordinate");
    // Node 1005 is "1005 1 1 0 0 0 -1 0 0 0": a coordinate, a normal's
    // component, a value beyond the float range.
    auto nodeRow = [&good](const char* row) { return QByteArray(good).replace("1005 1 1 0 0 0 -1", row); };
    const Case cases[] = {
        {"nan coordinate", nodeRow("1005 nan 1 0 0 0 -1"), 3},
        {"inf coordinate", nodeRow("1005 1 -inf 0 0 0 -1"), 3},
        {"nan normal", nodeRow("1005 1 1 0 0 NaN -1"), 3},
        {"coordinate beyond float", nodeRow("1005 1 1 1e39 0 0 -1"), 3},
        {"missing", QByteArray(), 1},
        {"empty", QByteArray(""), 3},
        {"bad third key", badKey, 3},
        {"ends inside the node rows", truncatedRows, 3},
        {"node count past the end", hugeCount, 3},
        {"negative node count", negativeCount, 3},
        {"QuadParts count past the end", hugeParts, 3},
        {"negative division", badDivision, 3},
        {"grid names an unknown node", unknownNode, 7},
        {"binary junk", QByteArray("NumNodes\0\xff\xfe", 11), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = sceneWithParts(2);
        kyCalcNet* net0 = addNet(*s, 0);
        writeFile(dir + "/good.str", good);
        ASSERT_EQ(net0->readStructure(dir + "/good.str", 2), 0);
        kyCalcNet* net1 = addNet(*s, 1);
        const QString path = dir + "/bad.str";
        QFile::remove(path);
        if (!c.text.isNull())
            writeFile(path, c.text);
        const Snapshot before(*s, *net1);
        const QVector<kyComplexNode> nodes = s->complexNodes;
        EXPECT_EQ(net1->readStructure(path, 2), c.code);
        EXPECT_TRUE(Snapshot(*s, *net1) == before);
        ASSERT_EQ(s->complexNodes.size(), nodes.size());
        for (int i = 0; i < nodes.size(); ++i) {
            EXPECT_EQ(s->complexNodes.at(i).netValues, nodes.at(i).netValues);
            EXPECT_EQ(s->complexNodes.at(i).quadList, nodes.at(i).quadList);
        }
    }
}

// A refused structure file is named with the line that holds the fault,
// also when the file ends before the value a key needs (nothing is read
// past the last value).
TEST(CalcNetStructure, RefusalsNameTheLineOfTheFault)
{
    const QString dir = kytest::freshDir("structure-lines");
    const QByteArray good = structureText(2, 3, 3);
    QByteArray hugeParts = good;
    hugeParts.replace("QuadParts = 2", "QuadParts = 2000000000");
    QByteArray partsOnNextLine = good;
    partsOnNextLine.replace("QuadParts = 2, 0, 1", "QuadParts =\r\n\r\n 99, 0, 1");
    QByteArray badDivision = good;
    badDivision.replace("BlueDivision = 2", "BlueDivision = 1000001");
    const struct {
        const char* name;
        QByteArray text;
        const char* lineOf; // the line that holds this text is named
        bool last;          // its last occurrence, else its first
        const char* said;
    } cases[] = {
        {"QuadParts the last value", good + "QuadrangleId = 3\r\nQuadParts", "QuadParts", true,
         "the file ends after QuadParts, before its count"},
        {"QuadParts the last value, line ends after it", good + "QuadrangleId = 3\r\nQuadParts =\r\n\r\n",
         "QuadParts", true, "the file ends after QuadParts, before its count"},
        {"QuadParts count past the end", hugeParts, "QuadParts = 2000000000", false,
         "QuadParts count 2000000000 runs past the end"},
        {"QuadParts count on a later line", partsOnNextLine, "99, 0, 1", false,
         "QuadParts count 99 runs past the end"},
        {"QuadParts count past the end at the file's end", good + "QuadParts 3", "QuadParts 3", true,
         "QuadParts count 3 runs past the end"},
        {"division out of range", badDivision, "BlueDivision = 1000001", false, "division 1000001 out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int at = c.last ? c.text.lastIndexOf(c.lineOf) : c.text.indexOf(c.lineOf);
        ASSERT_GE(at, 0);
        const int line = int(c.text.left(at).count('\n')) + 1;
        const QString path = dir + "/bad.str";
        writeFile(path, c.text);
        auto s = sceneWithParts(2);
        kyCalcNet* net = addNet(*s, 0);
        EXPECT_EQ(net->readStructure(path, 1), 3);
        EXPECT_EQ(net->lastReadError.toStdString(),
                  (path + QStringLiteral(", line %1: ").arg(line) + QString::fromLatin1(c.said)).toStdString());
        EXPECT_TRUE(s->complexNodes.isEmpty());
    }
}

// A value that is no finite number is refused with the file and its line;
// files that are no regular files are refused at once.
TEST(CalcNetStructure, NotFiniteAndSpecialFilesAreRefusedByName)
{
    const QString dir = kytest::freshDir("structure-refused");
    const QString path = dir + "/nan.str";
    writeFile(path, structureText(2, 3, 3).replace("1005 1 1 0", "1005 1 1 inf"));
    const QString log = sessionLog.getFilePath();
    const qint64 before = QFileInfo(log).size();
    auto s = sceneWithParts(2);
    kyCalcNet* net = addNet(*s, 0);
    EXPECT_EQ(net->readStructure(path, 1), 3);
    const QString said = QString::fromLocal8Bit(kytest::readBytes(log).mid(int(before)));
    EXPECT_TRUE(said.contains(path) && said.contains("line 17") && said.contains("\"inf\""))
        << said.toStdString();
    EXPECT_TRUE(s->complexNodes.isEmpty());

    const QString fifo = dir + "/fifo.str";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", dir + "/zero.str"));
    ASSERT_TRUE(QDir().mkpath(dir + "/folder.str"));
    ASSERT_TRUE(QFile::link(dir + "/none", dir + "/dangling.str"));
    ASSERT_TRUE(QFile::link(dir + "/loop.str", dir + "/loop.str"));
    QFile sparse(dir + "/sparse.str");
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly) && sparse.resize(qint64(3) << 30));
    sparse.close();
    for (const char* name : {"fifo.str", "zero.str", "folder.str", "dangling.str", "loop.str", "sparse.str"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(net->readStructure(dir + "/" + name, 1), 1);
        EXPECT_TRUE(s->complexNodes.isEmpty());
    }
}

namespace {

// Two or three plates of 2 x 1 nodes in net 0.
std::unique_ptr<kyNetScene> smallNet(int parts, const QString& dir)
{
    auto s = sceneWithParts(parts);
    kyCalcNet* net = addNet(*s, 0);
    writeFile(dir + "/s.str", structureText(parts, 2, 1));
    EXPECT_EQ(net->readStructure(dir + "/s.str", 1), 0);
    return s;
}

} // namespace

TEST(CalcNetGapFile, RowFormsAndLayerOrder)
{
    const QString dir = kytest::freshDir("gap");
    auto s = smallNet(3, dir);
    kyCalcNet* net = s->netSet->netByIndex(0);
    // Rows of (P1, P2) first, then (P0, P1): the node on P0 is appended last.
    writeFile(dir + "/g.dat", "SubAreaId = 0\r\nPartId1 = 1\r\nPartId2 = 2\r\n1001 2001 0.2\r\n"
                              "SubAreaId = 0\r\nPartId1 = 0\r\nPartId2 = 1\r\n1 1001 7 0.1\r\n"
                              "1 1001 0.15\r\n"
                              "2 1002 0.5 0.25 1.0 0.3\r\n");
    s->calcOutdated = true;
    ASSERT_EQ(net->readInitialGap(dir + "/g.dat"), 0);
    ASSERT_EQ(net->subAreas.size(), 2);
    const kySubArea& a = s->subAreas.at(net->subAreas.at(0));
    EXPECT_EQ(a.nodes.size(), 3);
    EXPECT_EQ(a.parts, QVector<int>({1, 2, 0}));
    ASSERT_EQ(a.gaps.size(), 2);
    // The repeated row updated the pair's gaps in place.
    EXPECT_FLOAT_EQ(a.gaps.at(1).initialGap, 0.15f);
    EXPECT_FLOAT_EQ(a.gaps.at(1).gap, -1.0f);
    // Six values: d1 = 0.25, d2 = 1.0, g0 = 0.3, gap = d1 + g0 - d2.
    const kySubArea& b = s->subAreas.at(net->subAreas.at(1));
    EXPECT_FLOAT_EQ(b.gaps.at(0).gap, 0.25f + 0.3f - 1.0f);
    EXPECT_FLOAT_EQ(s->complexNodes.at(b.nodes.at(0)).displacement.z, -0.25f);
    // A last row of five or more values does not mark the calculation current.
    EXPECT_TRUE(s->calcOutdated);
    // Every node lists the sub-areas that hold it.
    EXPECT_EQ(s->complexNodes.at(a.nodes.at(0)).subAreas, QVector<int>({a.index}));
}

TEST(CalcNetGapFile, WrittenFileReadsBackAndFurtherNetCopies)
{
    const QString dir = kytest::freshDir("gap-write");
    auto s = smallNet(2, dir);
    kyCalcNet* net = s->netSet->netByIndex(0);
    writeFile(dir + "/g.dat", "SubAreaId = 0\nPartId1 = 0\nPartId2 = 1\n1 1001 0.125\n2 1002 0.25\n");
    ASSERT_EQ(net->readInitialGap(dir + "/g.dat"), 0);
    ASSERT_TRUE(net->writeGap(dir + "/out", true, true));
    const QByteArray text = readFile(dir + "/out_initgap_net0.txt");
    EXPECT_TRUE(text.startsWith("SubAreaId = 0\r\nPartId1 = 0\r\nPartId2 = 1\r\n1  1001 0  0  0  0  0  0  0.125\r\n"))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith("0.25\r\n\r\n"));

    // A further net of the same nodes copies the sub-areas and, reading the
    // written file, only updates its copies; written back, its file holds
    // the rows it read (its copies are its own gaps).
    kyCalcNet* net1 = addNet(*s, 1);
    writeFile(dir + "/s1.str", structureText(2, 2, 1));
    ASSERT_EQ(net1->readStructure(dir + "/s1.str", 2), 0);
    net1->copySubAreasFromDefaultNet();
    ASSERT_EQ(net1->subAreas.size(), 2);
    EXPECT_EQ(s->complexNodes.at(0).subAreas, QVector<int>({0, 2}));
    ASSERT_EQ(net1->readInitialGap(dir + "/out_initgap_net0.txt"), 0);
    EXPECT_EQ(net1->subAreas.size(), 2);
    EXPECT_TRUE(s->calcOutdated);
    ASSERT_TRUE(net1->writeGap(dir + "/out", true, true));
    EXPECT_EQ(readFile(dir + "/out_initgap_net1.txt"), text);
}

namespace {

// Three parts in two part sets (0: parts 0, 1, 2; 5: parts 2, 0, 1) and four
// sub-areas: A (id 0: parts 0, 1, 2), B (id 5: parts 2, 0), C (id 0, but its
// nodes carry id 5: parts 0, 1), D (id 0: parts 1, 2).
std::unique_ptr<kyNetScene> groupedGapScene(const QString& dir)
{
    auto s = sceneWithParts(3);
    s->project.absoluteDisplacements = true;
    kyPartRecord* other = new kyPartRecord(QStringLiteral("Stack5"));
    other->kind = kyPartRecord::SUBAREA;
    other->number = 5;
    other->members = {2, 0, 1};
    s->partRecords.append(other);
    kyCalcNet* net = addNet(*s, 0);
    writeFile(dir + "/s.str", structureText(3, 3, 1));
    EXPECT_EQ(net->readStructure(dir + "/s.str", 1), 0);
    auto node = [&](int part, int k) {
        const int id = part * 1000 + k + 1;
        for (int i = 0; i < s->complexNodes.size(); ++i)
            if (s->complexNodes.at(i).nodeId == id && s->complexNodes.at(i).partIndex == part)
                return i;
        ADD_FAILURE() << "node " << id;
        return 0;
    };
    struct Area {
        int id;
        QVector<int> nodes;
        QVector<float> gaps;
        int nodeSubArea;
    };
    const QVector<Area> areas = {{0, {node(0, 0), node(1, 0), node(2, 0)}, {0.125f, -0.5f}, 0},
                                 {5, {node(2, 1), node(0, 1)}, {1e-7f}, 5},
                                 {0, {node(0, 2), node(1, 2)}, {3.0f}, 5},
                                 {0, {node(1, 1), node(2, 2)}, {123456.7f}, 0}};
    for (const Area& a : areas) {
        kySubArea area;
        area.id = a.id;
        area.index = s->subAreas.size();
        area.net = net;
        area.nodes = a.nodes;
        for (int j = 0; j < a.nodes.size(); ++j) {
            area.parts.append(s->complexNodes.at(a.nodes.at(j)).partIndex);
            s->complexNodes[a.nodes.at(j)].subAreaId = a.nodeSubArea;
        }
        for (int j = 0; j < a.gaps.size(); ++j)
            area.gaps.append(kyLayerGap{a.nodes.at(j), a.nodes.at(j + 1), a.gaps.at(j), 0.0f});
        s->subAreas.append(area);
        net->subAreas.append(area.index);
    }
    return s;
}

} // namespace

// Rows are grouped by the sub-area id of their two nodes (not of the sub-area
// that holds them) and by the layer pairs of that id's part set, each group
// in the order of the net's sub-areas and their layers.
TEST(CalcNetGapFile, RowsGroupedByTheirNodesSubAreaAndLayerPair)
{
    const QString dir = kytest::freshDir("gap-groups");
    auto s = groupedGapScene(dir);
    kyCalcNet* net = s->netSet->netByIndex(0);
    ASSERT_TRUE(net->writeGap(dir + "/out", false, false));
    const QByteArray expected = "SubAreaId = 0\r\nPartId1 = 0\r\nPartId2 = 1\r\n"
                                "1  1001 0  0  0  0  0  0  0.125\r\n"
                                "\r\n"
                                "SubAreaId = 0\r\nPartId1 = 1\r\nPartId2 = 2\r\n"
                                "1001  2001 0  0  0  0  0  0  -0.5\r\n"
                                "1002  2003 1  0  0  2  0  0  123457\r\n"
                                "\r\n"
                                "SubAreaId = 5\r\nPartId1 = 2\r\nPartId2 = 0\r\n"
                                "2002  2 1  0  0  1  0  0  1e-07\r\n"
                                "\r\n"
                                "SubAreaId = 5\r\nPartId1 = 0\r\nPartId2 = 1\r\n"
                                "3  1003 2  0  0  2  0  0  3\r\n"
                                "\r\n";
    EXPECT_EQ(readFile(dir + "/out_net0.dat"), expected);
}

// The text around the values is kept from one write to the next only while
// everything it was made from stays the same: after each change below the
// file differs from the one before and equals what a fresh layout writes.
TEST(CalcNetGapFile, KeptTextFollowsEveryChange)
{
    const QString dir = kytest::freshDir("gap-kept");
    auto s = groupedGapScene(dir);
    kyCalcNet* net = s->netSet->netByIndex(0);
    auto fresh = [&net] { return kyGapFileLayout().content(*net, false); };
    auto nodeOf = [&s](int id) {
        for (int i = 0; i < s->complexNodes.size(); ++i)
            if (s->complexNodes.at(i).nodeId == id)
                return i;
        return 0;
    };
    QByteArray last = net->gapFileContent(false);
    ASSERT_EQ(last, fresh());
    struct Change {
        const char* name;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"gap values", [&] { s->subAreas[0].gaps[0].gap = 0.0f; s->subAreas[3].gaps[0].gap = -2.5e-3f; }},
        {"a node's position", [&] { s->complexNodes[nodeOf(1001)].position.y = 0.5f; }},
        {"a node's id", [&] { s->complexNodes[nodeOf(2001)].nodeId = 2077; }},
        {"a node's sub-area id", [&] { s->complexNodes[nodeOf(3)].subAreaId = 0; }},
        {"a part set's order", [&] { s->partRecords.last()->members = {0, 1, 2}; }},
        {"relative displacements", [&] { s->project.absoluteDisplacements = false; }},
        {"a fixed part", [&] { s->fixedParts = {1}; }},
        {"a sub-area's layers", [&] {
             s->subAreas[0].nodes.removeLast();
             s->subAreas[0].gaps.removeLast();
         }},
        {"the net's sub-areas", [&] { net->subAreas.removeFirst(); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        c.apply();
        const QByteArray now = net->gapFileContent(false);
        EXPECT_NE(now, last);
        EXPECT_EQ(now, fresh());
        last = now;
    }
    // The initial gaps come from the same layout.
    EXPECT_EQ(net->gapFileContent(true), kyGapFileLayout().content(*net, true));
}

// The numbers of the file are written as Qt writes them with six
// significant digits, also where a quicker conversion differs from Qt:
// exact ties (Qt rounds them away from zero), -0, the exponent form, the
// ends of the float range, infinities and NaN; then floats all over the
// range.
TEST(CalcNetGapFile, NumbersAsQtWritesThem)
{
    auto same = [](float v) {
        QByteArray out = "x";
        kyGapFileLayout::appendNumber(out, v);
        return out == "x" + QByteArray::number(double(v), 'g', 6);
    };
    const float table[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.125f, 2678.125f, -2678.125f, 123456.5f, -430492.5f,
                           999999.5f, 999999.4f, 1e6f, 1e-5f, -1e-5f, 1e-4f, 9.999995e-5f, 3.0517578125e-05f,
                           0.000244140625f, 1e-7f, std::numeric_limits<float>::denorm_min(),
                           std::numeric_limits<float>::min(), std::numeric_limits<float>::max(),
                           -std::numeric_limits<float>::max(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    for (float v : table)
        EXPECT_TRUE(same(v)) << QByteArray::number(double(v), 'g', 6).constData();
    int wrong = 0;
    for (std::uint64_t u = 0; u < (std::uint64_t(1) << 32); u += 16411) {
        const std::uint32_t bits = std::uint32_t(u);
        float v;
        std::memcpy(&v, &bits, sizeof v);
        if (!same(v) && ++wrong <= 5)
            ADD_FAILURE() << "float bits " << bits;
    }
    EXPECT_EQ(wrong, 0);
}

TEST(CalcNetGapFile, HostileFilesChangeNothing)
{
    const QString dir = kytest::freshDir("gap-hostile");
    struct Case {
        const char* name;
        QByteArray text;
        int code;
    };
    const Case cases[] = {
        {"missing", QByteArray(), 1},
        {"short row after good rows", "SubAreaId = 0\nPartId1 = 0\nPartId2 = 1\n1 1001 0.1\n2 1002\n", 3},
        {"unknown node after good rows", "SubAreaId = 0\nPartId1 = 0\nPartId2 = 1\n1 1001 0.1\n2 999 0.1\n", 7},
        {"row before the part headers", "1 1001 0.1\n", 7},
        {"nan gap after good rows", "SubAreaId = 0\nPartId1 = 0\nPartId2 = 1\n1 1001 0.1\n2 1002 nan\n", 3},
        {"inf displacement", "SubAreaId = 0\nPartId1 = 0\nPartId2 = 1\n1 1001 0.5 inf 0.25 0.1\n", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = smallNet(2, dir);
        kyCalcNet* net = s->netSet->netByIndex(0);
        const QString path = dir + "/bad.dat";
        QFile::remove(path);
        if (!c.text.isNull())
            writeFile(path, c.text);
        const Snapshot before(*s, *net);
        EXPECT_EQ(net->readInitialGap(path), c.code);
        EXPECT_TRUE(Snapshot(*s, *net) == before);
        for (const kyComplexNode& n : s->complexNodes)
            EXPECT_TRUE(n.subAreas.isEmpty());
    }
}

// Hostile stiffness and gravity files of a generated project: each gives its
// code and leaves the problem (or the gravity list) as it was.
TEST(CalcNetMatrixFiles, HostileStiffnessAndGravityFiles)
{
    QString dir;
    auto gen = generate(QStringLiteral("hostile-matrix"), {QStringLiteral("--grid=4x3")}, dir);
    ASSERT_TRUE(gen);
    auto scene = open(dir);
    ASSERT_TRUE(scene->netSet);
    kyProblemSet* set = scene->problemSet;
    kyQuadraticProblem* P = set->findProblem(0, 0, false, 0);
    ASSERT_TRUE(P);
    const std::vector<double> k0 = P->blocks.at(0)->data;
    const QString k0Name = dir + "/" + gen->stiffnessFile(0, 0, false);
    const QString k1Name = dir + "/" + gen->stiffnessFile(0, 1, false);
    const QByteArray good = readFile(k0Name);
    const int n = 12;

    auto header = [](qint32 a, qint32 b) {
        QByteArray h(8, 0);
        std::memcpy(h.data(), &a, 4);
        std::memcpy(h.data() + 4, &b, 4);
        return h;
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* suffix;
        int code;
    };
    const Case cases[] = {
        {"short values", good.left(8 + 8 * n * n - 8), ".bnr", 1},
        {"header only", good.left(8), ".bnr", 1},
        {"huge order", header(2000000000, 1) + good.mid(8), ".bnr", 1},
        {"negative order", header(-3, 1) + good.mid(8), ".bnr", 1},
        {"one node too many", header(n + 1, 1) + good.mid(8), ".bnr", 1},
        {"text without node count", "Matrix\n1\n", ".txt", 3},
        {"text with too few values", "NumNodes = 12\nnumDOF = 1\nMatrix\n1\n2\n", ".txt", 1},
        {"text with a huge order", "NumNodes = 2000000000\nnumDOF = 1\n1\n", ".txt", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = dir + "/bad" + c.suffix;
        writeFile(name, c.bytes);
        EXPECT_EQ(set->loadRigidityMatrices(0, 0, 2, {name, k1Name}), c.code);
        ASSERT_EQ(P->blocks.size(), 2u);
        EXPECT_EQ(P->blocks.at(0)->data, k0);
        EXPECT_EQ(P->size, 2 * n);
    }
    // A good text block of the same values is taken.
    QByteArray text = "NumNodes = 12\r\nnumDOF = 1\r\nMatrix\r\n";
    for (double v : k0)
        text += QByteArray::number(v, 'g', 17) + "\r\n";
    writeFile(dir + "/good.txt", text);
    EXPECT_EQ(set->loadRigidityMatrices(0, 0, 2, {dir + "/good.txt", k1Name}), 0);
    EXPECT_EQ(P->blocks.at(0)->data, k0);
    // Values padded with blanks and tabs, blank lines and a "Matrix Free"
    // marker between them, a last value without a newline: the same block;
    // a value with trailing junk reads as 0.
    {
        QByteArray padded = "NumNodes = 12\nnumDOF = 1\n\nMatrix Free\n";
        std::vector<double> expected = k0;
        for (size_t i = 0; i < k0.size(); ++i) {
            if (i == 5) {
                padded += " \t" + QByteArray::number(k0[i], 'g', 17) + "x\n";
                expected[i] = 0.0;
                continue;
            }
            padded += (i % 2 ? "\t" : "  ") + QByteArray::number(k0[i], 'g', 17) + (i % 3 ? " \r" : "");
            if (i + 1 < k0.size())
                padded += i == 7 ? "\n\n" : "\n";
        }
        writeFile(dir + "/padded.txt", padded);
        EXPECT_EQ(set->loadRigidityMatrices(0, 0, 2, {dir + "/padded.txt", k1Name}), 0);
        EXPECT_EQ(P->blocks.at(0)->data, expected);
        // One value too many is refused.
        writeFile(dir + "/long.txt", padded + "\n1\n");
        EXPECT_EQ(set->loadRigidityMatrices(0, 0, 2, {dir + "/long.txt", k1Name}), 1);
        EXPECT_EQ(P->blocks.at(0)->data, expected);
    }

    // Gravity files.
    kyCalcNet* net = scene->netSet->netByIndex(0);
    const QString g0 = dir + "/" + gen->gravityFile(0, 0);
    const QString g1 = dir + "/" + gen->gravityFile(0, 1);
    ASSERT_EQ(net->readGravityMatrices(0, 2, {g0, g1}), 0);
    ASSERT_EQ(net->gravityMatrices.size(), 2);
    EXPECT_EQ(net->gravityMatrices.at(1).partNumber, 1);
    EXPECT_EQ(net->gravityMatrices.at(0).nodes.size(), n);
    const QByteArray gGood = readFile(g0);
    QByteArray hugeN = gGood;
    const qint32 big = 1 << 30;
    const char* bigBytes = reinterpret_cast<const char*>(&big);
    hugeN.replace(4 + 7, 4, bigBytes, 4); // after "Plate0" + NUL
    QByteArray hugeName = gGood;
    hugeName.replace(0, 4, bigBytes, 4);
    QByteArray hugeValues = gGood;
    hugeValues.replace(4 + 7 + 12, 4, bigBytes, 4);
    const std::pair<const char*, QByteArray> gravityCases[] = {
        {"truncated", gGood.left(gGood.size() - 3)},
        {"node count past the end", hugeN},
        {"name length past the end", hugeName},
        {"value count past the end", hugeValues},
        {"empty", QByteArray("")},
    };
    for (const auto& c : gravityCases) {
        SCOPED_TRACE(c.first);
        const QString bad = dir + "/GravMatrPlate0_9.bnr";
        writeFile(bad, c.second);
        EXPECT_EQ(net->readGravityMatrices(0, 2, {bad, g1}), 1);
        EXPECT_EQ(net->gravityMatrices.size(), 2);
        EXPECT_EQ(net->gravityMatrices.at(0).nodes.size(), n);
    }
    EXPECT_EQ(net->readGravityMatrices(0, 2, {g0}), 1); // fewer names than the range
    EXPECT_EQ(net->gravityMatrices.size(), 2);
}

// The unknowns follow the net's node order and the blocks are stacked in
// part order: a structure file that does not group its nodes by part is
// refused by the stiffness reader with a message, not solved with matrices
// applied to the wrong nodes.
TEST(CalcNetMatrixFiles, NodesNotGroupedByPartAreRefused)
{
    QString dir;
    auto gen = generate(QStringLiteral("order"), {QStringLiteral("--grid=3x2")}, dir);
    ASSERT_TRUE(gen);
    const QString str = dir + "/" + gen->structureFile(0);
    QByteArray text = readFile(str);
    // Swap the first node rows of part 0 and part 1.
    QList<QByteArray> lines = text.split('\n');
    int a = -1, b = -1;
    for (int i = 0; i < lines.size(); ++i) {
        if (a < 0 && lines[i].startsWith("1 "))
            a = i;
        if (b < 0 && lines[i].startsWith("100001 "))
            b = i;
    }
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    std::swap(lines[a], lines[b]);
    writeFile(str, lines.join('\n'));
    int netsCode = -1, problemsCode = -1;
    auto scene = open(dir, &netsCode, &problemsCode);
    EXPECT_EQ(netsCode, 0);
    EXPECT_EQ(problemsCode, 10);
}

// A solve that needs a problem the project does not have fails with a
// message instead of touching a missing problem.
TEST(CalcNetMatrixFiles, MissingProblemsAreReported)
{
    QString dir;
    auto gen = generate(QStringLiteral("missing"), {QStringLiteral("--grid=3x2")}, dir);
    ASSERT_TRUE(gen);
    auto scene = open(dir);
    kyProblemSet* set = scene->problemSet;
    scene->solveSettings.solve3d = true; // no 3-D data in this project
    EXPECT_FALSE(set->applyGravity(0));
    EXPECT_FALSE(set->applyGravity(5));
    EXPECT_FALSE(set->loadInitialGaps(5));
    EXPECT_FALSE(set->createRelativeProblem(0, true));
    EXPECT_FALSE(set->buildNodeConstraintMap3D(0));
    EXPECT_EQ(set->loadRigidityMatrices(0, 0, 1, {dir + "/" + gen->stiffnessFile(0, 0, false) + "_3D.bnr"}), 1);
}

// A stiffness file that fails at the open is named in the open's error, with
// what is wrong with it: a short file, a value that is not a number (binary
// and text) and a block that is not positive definite, each in the second
// file of the net.
TEST(CalcNetMatrixFiles, TheFailingFileAndItsFaultAreNamedAtTheOpen)
{
    QString dir;
    auto gen = generate(QStringLiteral("named"), {QStringLiteral("--grid=4x3")}, dir);
    ASSERT_TRUE(gen);
    const QString k1 = dir + "/" + gen->stiffnessFile(0, 1, false);
    const QByteArray good = readFile(k1);
    const int n = 12;
    auto withValue = [&good](int row, int col, double v) {
        QByteArray b = good;
        b.replace(8 + 8 * (row * n + col), 8, reinterpret_cast<const char*>(&v), 8);
        return b;
    };
    struct Case {
        const char* what;
        QByteArray bytes;
        QByteArray reason;
    };
    const Case cases[] = {
        {"short", good.left(good.size() - 12), QByteArray("does not match the file length ")
                                                   + QByteArray::number(good.size() - 12)},
        {"not a number", withValue(2, 5, std::numeric_limits<double>::quiet_NaN()),
         "the value at row 3, column 6 is not a number"},
        {"infinite", withValue(0, 0, std::numeric_limits<double>::infinity()),
         "the value at row 1, column 1 is infinite"},
        {"indefinite", withValue(4, 4, -1.0), "block 1 of net 0 (order 12) is not positive definite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh caches each time: the factors are computed from the blocks.
        QDir(dir + "/calc_tmp").removeRecursively();
        writeFile(k1, c.bytes);
        setErrorDetail(QString());
        int problems = -1;
        auto scene = open(dir, nullptr, &problems);
        EXPECT_EQ(problems, 10);
        EXPECT_TRUE(errorDetail.startsWith(k1 + ": ")) << errorDetail.toStdString();
        EXPECT_TRUE(errorDetail.endsWith(QString::fromLatin1(c.reason))) << errorDetail.toStdString();
        EXPECT_EQ(errorText(10), "File is invalid:  " + errorDetail);
    }
    // A text file with "nan" on a value line.
    const QString k0 = dir + "/" + gen->stiffnessFile(0, 0, false);
    writeFile(k1, good);
    QByteArray text = "NumNodes = 12\nnumDOF = 1\n";
    for (int i = 0; i < n * n; ++i)
        text += i == 13 ? "nan\n" : (i % (n + 1) == 0 ? "4\n" : "0\n");
    writeFile(dir + "/k0.txt", text);
    auto scene = open(dir);
    ASSERT_TRUE(scene->problemSet);
    EXPECT_EQ(scene->problemSet->loadRigidityMatrices(0, 0, 2, {dir + "/k0.txt", k1}), 1);
    EXPECT_EQ(scene->problemSet->failedMatrixFile, dir + "/k0.txt");
    EXPECT_EQ(scene->problemSet->failedMatrixReason, "the value at row 2, column 2 is not a number");
}
