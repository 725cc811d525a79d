// The four-part splice generator on a generated stack of four plates named
// skin, splice, bar and corners, with one stack without splice and one
// without skin: the gaps of each stack add up to the total field at its
// skin node, recomputed here.

#include "kyArrangeTestSupport.h"

#include "arrangement/kySpliceGapRun.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "common/kyRandom.h"
#include "common/kySessionLog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kyarrtest;

namespace {

// Finds the index of the gap record that joins nodes a and b. Either end may be node1, so a record
// stored as 7-3 also answers to 3-7; if several match, the first wins, and -1 means no such
// record.
int recordOf(const kySubArea& s, int a, int b)
{
    for (int i = 0; i < s.gaps.size(); ++i)
        if ((s.gaps[i].node1 == a && s.gaps[i].node2 == b) || (s.gaps[i].node1 == b && s.gaps[i].node2 == a))
            return i;
    return -1;
}

// Node of the stack on the given part. The part may be listed more than once and the last entry
// counts, the same entry the test blanks with -1 below, so a negative result covers both a part
// not in the stack and a node taken away.
int nodeOn(const kySubArea& s, int part)
{
    const int j = s.parts.lastIndexOf(part);
    return j < 0 ? -1 : s.nodeAt(j);
}

} // namespace

TEST(SpliceGapRun, StacksAddUpToTheTotalFieldAndCloudLeavesTheModel)
{
    QString dir;
    auto scene = generateAndOpen(QStringLiteral("splice"),
                                 {QStringLiteral("--plates=4"), QStringLiteral("--grid=6x4"), QStringLiteral("--seed=2")},
                                 dir);
    ASSERT_TRUE(scene);
    sessionLog.setFolder(dir);
    const char* names[] = {"skin", "splice", "bar", "corners"};
    for (int i = 0; i < 4; ++i)
        scene->project.partNames[i] = QLatin1String(names[i]);
    // The values follow the order of names above, so each serves as the part index passed to
    // nodeOn.
    enum { S, P, B, C };

    const kyCalcNet* net = scene->getCalcNetSet()->currentNet();
    // Two stacks are altered below; the rest must still be ordinary four-part stacks.
    ASSERT_GE(net->subAreaCount(), 6);
    // Stack 1: no splice node, and a record skin-bar. Stack 2: no skin node.
    const int noSplice = net->subAreaIndex(1), noSkin = net->subAreaIndex(2);
    {
        kySubArea s = scene->getSubArea(noSplice);
        const int nS = nodeOn(s, S), nB = nodeOn(s, B);
        // Only the node is removed. The records that named it stay in the list, and the check
        // below expects their gaps unchanged.
        s.nodes[s.parts.lastIndexOf(P)] = -1;
        kyLayerGap g;
        g.node1 = nS;
        g.node2 = nB;
        // A value that the generator has to overwrite with the whole field at the skin node.
        g.initialGap = 9.0f;
        s.gaps.append(g);
        scene->setSubArea(noSplice, s);
        kySubArea t = scene->getSubArea(noSkin);
        t.nodes[t.parts.lastIndexOf(S)] = -1;
        scene->setSubArea(noSkin, t);
    }
    // Taken after both edits, so it includes the added record and can serve as the base of every
    // expected value.
    kyGapVector before;
    scene->getSubAreaGaps(before);

    // The fields recomputed: skin points and splice points laid into X-Z.
    QVector<kyV3d> skinPts, splicePts;
    // The points are collected in the net's stack order; the check below walks the same order to
    // pair field values with stacks.
    for (int k = 0; k < net->subAreaCount(); ++k) {
        const kySubArea& s = scene->subAreas.at(net->subAreaIndex(k));
        if (nodeOn(s, S) < 0)
            continue;
        const kyV3d a = scene->complexNodes.at(nodeOn(s, S)).position;
        // Swaps y and z: a node at (1, 2, 3) becomes the field point (1, 3, 2).
        skinPts << kyV3d(a.x, a.z, a.y);
        if (nodeOn(s, P) >= 0) {
            const kyV3d b = scene->complexNodes.at(nodeOn(s, P)).position;
            splicePts << kyV3d(b.x, b.z, b.y);
        }
    }
    ASSERT_EQ(skinPts.size(), net->subAreaCount() - 1);
    // Two fewer, since the stack without skin is passed over before its splice node is looked at.
    ASSERT_EQ(splicePts.size(), net->subAreaCount() - 2);

    kyRandomGapRun::Settings st;
    st.field.alpha = 0.05f;
    st.field.beta = 0.05f;
    st.field.amplitude = 0.5f;
    st.tests = 2;
    QTemporaryDir data;
    auto out = kySpliceGapRun::generate(*scene, st, data.path(), 8u);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(QFileInfo(out.folder).fileName(), QStringLiteral("randgap_for_W36_g=0.5_al=0.0500_n=2"));
    kyGapVector after;
    scene->getSubAreaGaps(after);
    // In cloud mode the members go to files only, and the model's gaps are as they were.
    EXPECT_EQ(after, before);
    EXPECT_TRUE(QFile::exists(out.folder + QStringLiteral("/txt_testGap1_initgap_net%1.dat").arg(net->index())));

    for (int m = 0; m < 2; ++m) {
        QVector<float> T, W;
        // One seed serves both fields of a member: the splice field continues the random sequence
        // where the skin field left it, so swapping the next two calls would change both.
        kySrand(kyRandomGapField::memberSeed(8u, m));
        kyRandomGapField::generate(skinPts, st.field, T);
        kyRandomGapField::generate(splicePts, st.field, W);
        const kyGapVector g = scene->readGapBin(out.folder + QStringLiteral("/testGap_%1.bin").arg(m));
        ASSERT_EQ(g.size(), before.size());
        // p counts stacks with a skin node, q those that also have a splice node. They drift apart
        // after the stack without splice, so one counter could not index both fields.
        int p = 0, q = 0;
        for (int k = 0; k < net->subAreaCount(); ++k) {
            const int index = net->subAreaIndex(k);
            const kySubArea& s = scene->subAreas.at(index);
            kyGapVector::value_type expected = before[index];
            if (index == noSkin) {
                EXPECT_EQ(g[index], expected) << "no skin node: untouched";
                // Leaves before p advances, because this stack gave no point to either field.
                continue;
            }
            if (index == noSplice) {
                expected[recordOf(s, nodeOn(s, S), nodeOn(s, B))] = T[p];
            } else {
                const int sp = recordOf(s, nodeOn(s, S), nodeOn(s, P));
                const int pb = recordOf(s, nodeOn(s, P), nodeOn(s, B));
                ASSERT_GE(sp, 0);
                ASSERT_GE(pb, 0);
                expected[sp] = W[q];
                // The splice field takes its share first and the bar gets the remainder: with T =
                // 0.4 and W = 0.1 the records are 0.1 and 0.3. The sum is compared with a
                // tolerance because the float subtraction may round.
                expected[pb] = T[p] - W[q];
                EXPECT_NEAR(g[index][sp] + g[index][pb], T[p], 1e-6f);
                ++q;
            }
            ++p;
            // Compares the whole stack, so a change to a record outside the skin, splice and bar
            // pairs fails too.
            EXPECT_EQ(g[index], expected) << "member " << m << " sub-area " << index;
        }
    }

    // Outside cloud mode one test stays in the model.
    st.cloud = false;
    out = kySpliceGapRun::generate(*scene, st, data.path(), 8u);
    EXPECT_TRUE(out.ok());
    after.clear();
    scene->getSubAreaGaps(after);
    // The model must hold member 0, although two tests were asked for.
    EXPECT_EQ(after, scene->readGapBin(data.path() + "/gaps_TEST/randgap_for_W36_g=0.5_al=0.0500_n=2/testGap_0.bin"));
    EXPECT_TRUE(scene->calcOutdated);
}

// One scene serves all the cases, so each refusal must leave the gaps untouched for the next one
// to start from the same state.
TEST(SpliceGapRun, RefusesModelsWithoutTheFourRoles)
{
    QString dir;
    auto scene = generateAndOpen(QStringLiteral("spliceroles"),
                                 {QStringLiteral("--plates=4"), QStringLiteral("--grid=4x3")}, dir);
    ASSERT_TRUE(scene);
    sessionLog.setFolder(dir);
    kyGapVector before;
    scene->getSubAreaGaps(before);
    struct Case {
        QStringList names;
        // In turn: a name that differs only in its capital letter, a doubled bar with no corners,
        // and a project of three parts.
        int partCount;
    } cases[] = {{{"Skin", "splice", "bar", "corners"}, 4},
                 {{"skin", "splice", "bar", "bar"}, 4},
                 {{"skin", "splice", "bar"}, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.join(',').toStdString());
        for (int i = 0; i < 4; ++i)
            scene->project.partNames[i] = c.names.value(i);
        scene->project.partCount = c.partCount;
        QTemporaryDir data;
        QString error;
        kyRandomGapRun::Settings st;
        st.tests = 3;
        const auto out = kySpliceGapRun::generate(*scene, st, data.path(), 1u, {}, &error);
        EXPECT_FALSE(out.started);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(QDir(out.folder).entryList(QDir::Files).isEmpty());
        kyGapVector after;
        scene->getSubAreaGaps(after);
        EXPECT_EQ(after, before);
    }
}
