// The net export: one ".net" file per part with the part's net nodes, their
// results and the default net's quadrangles of the part.

#include "kyCalcTestSupport.h"
#include "kyTestEnv.h"

#include "calculation/kyPartRecord.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyCalcQuad.h"
#include "common/kyErrorTexts.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace kycalctest;

namespace {

std::unique_ptr<kyNetScene> namedParts(const QStringList& names)
{
    auto s = sceneWithParts(names.size());
    for (int p = 0; p < names.size(); ++p) {
        delete s->partRecords[p];
        s->partRecords[p] = new kyPartRecord(names.at(p));
    }
    return s;
}

QStringList lines(const QString& path)
{
    QStringList l = QString::fromLatin1(readFile(path)).split(QStringLiteral("\r\n"));
    if (!l.isEmpty() && l.last().isEmpty())
        l.removeLast();
    return l;
}

} // namespace

// A quadrangle of red division 2 and blue division 3 on part 0 (one of its
// nodes on part 1): out.net gives out_wing1.net and out_clip.net with the
// node table, the swapped red and blue counts and -1 for the foreign node.
TEST(NetExport, FilesPerPartWithNodesAndQuadrangles)
{
    auto s = namedParts({QStringLiteral("wing1"), QStringLiteral("clip")});
    kyCalcNet* net = addNet(*s, 0);
    net->active = true;
    auto* q = new kyCalcQuad;
    q->id = 5;
    q->partId = 0;
    q->redCount = 3;
    q->blueCount = 4;
    for (int k = 0; k < 12; ++k) {
        kyComplexNode n;
        n.nodeId = k + 1;
        n.partIndex = k == 7 ? 1 : 0;
        n.position = kyV3d(float(k % 3), float(k / 3), 0.0f);
        s->complexNodes.append(n);
        q->nodes.append(k);
        net->nodes.append(k);
    }
    s->complexNodes[0].displacement = kyV3d(0, 0, 0.5f);
    s->complexNodes[0].appliedForce = kyV3d(0, 0, 1.5f);
    s->complexNodes[0].force = kyV3d(0.2f, 0, 0);
    q->net = net;
    net->appendQuad(q);

    const QString dir = kytest::freshDir("netexport");
    ASSERT_TRUE(s->exportNet(dir + "/out.net"));
    const QStringList w = lines(dir + "/out_wing1.net");
    ASSERT_EQ(w.size(), 7 + 11 + 1 + 2 + 12);
    EXPECT_EQ(w.mid(0, 7), (QStringList{"offset = 0.0   0.0   0.0", "scale = 1", "NumNets = 1", "", "NumNodes = 11",
                                        "  NodeCoordinates and properties:",
                                        "x y z  +   Ux Uy Uz /  Fx Fy Fz  +   Rx Ry Rz"}));
    EXPECT_EQ(w.at(7), QStringLiteral("0   0   0   0   0   0.5   0.0000000e+00   0.0000000e+00   -1.5000000e+01   "
                                      "-2.0000000e-01   0.0000000e+00   0.0000000e+00"));
    EXPECT_EQ(w.at(8).left(12), QStringLiteral("1   0   0   "));
    EXPECT_EQ(w.at(18), QStringLiteral(" NumPolys  1"));
    EXPECT_EQ(w.at(19), QStringLiteral(" NumNodesRed  4"));
    EXPECT_EQ(w.at(20), QStringLiteral(" NumNodesBlue  3"));
    QStringList numbers;
    for (int k = 0; k < 12; ++k)
        numbers << QString::number(k < 7 ? k : k == 7 ? -1 : k - 1);
    EXPECT_EQ(w.mid(21), numbers);

    const QStringList c = lines(dir + "/out_clip.net");
    ASSERT_EQ(c.size(), 9);
    EXPECT_EQ(c.at(4), QStringLiteral("NumNodes = 1"));
    EXPECT_EQ(c.at(7).left(12), QStringLiteral("1   2   0   "));
    EXPECT_EQ(c.at(8), QStringLiteral(" NumPolys  0"));
    // Each file is its three header lines and its part's block.
    EXPECT_EQ(readFile(dir + "/out_clip.net"),
              QByteArray("offset = 0.0   0.0   0.0\r\nscale = 1\r\nNumNets = 1\r\n") + s->netBlockText(1));
}

// A part without net nodes gets an empty table; a file that cannot be
// created fails the export (false, errorDetail names it) and no file of it
// is written.
TEST(NetExport, EmptyPartAndUnwritableFile)
{
    auto s = namedParts({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    addNet(*s, 0)->active = true;
    const QString dir = kytest::freshDir("netexport2");
    ASSERT_TRUE(s->exportNet(dir + "/x.net"));
    EXPECT_EQ(lines(dir + "/x_b.net"), (QStringList{"offset = 0.0   0.0   0.0", "scale = 1", "NumNets = 1", "",
                                                      "NumNodes = 0", "  NodeCoordinates and properties:",
                                                      "x y z  +   Ux Uy Uz /  Fx Fy Fz  +   Rx Ry Rz",
                                                      " NumPolys  0"}));
    const QString other = kytest::freshDir("netexport3");
    ASSERT_TRUE(QDir().mkpath(other + "/y_b.net"));
    errorDetail.clear();
    EXPECT_FALSE(s->exportNet(other + "/y.net"));
    EXPECT_EQ(errorDetail, other + "/y_b.net");
    EXPECT_FALSE(QFileInfo::exists(other + "/y_a.net"));
    EXPECT_FALSE(QFileInfo::exists(other + "/y_c.net"));
}
