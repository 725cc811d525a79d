// The trial computations that give forces or gaps, each against a fresh
// project with the same inputs (the member's gap file as its initial gap,
// then Calculate, then the computation): the forces over a gap cloud (the
// info rows, the histograms' running maxima, the summary), the forces in
// fasteners, in nodes and the pressure after Load Init gap without a
// Calculate, the random force test's failed flags, the verification's
// samples and the gaps the arrangement by gap reports when the required gap
// is out of reach; in two and three dimensions, on two plates, three plates
// and two or three plates of which one is held fixed.

#include "kyArrangeTestSupport.h"
#include "kyGenTestSupport.h"
#include "kyTestEnv.h"

#include "arrangement/kyArrangeByGap.h"
#include "arrangement/kyCloudForces.h"
#include "arrangement/kyGapCloudVerifier.h"
#include "arrangement/kyRandomForceTest.h"
#include "arrangement/kyVerifyResults.h"
#include "assembly/kyHoleTerm.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyComplexNode.h"
#include "calculation/kyProblemSet.h"
#include "calculation/kySubArea.h"
#include "common/kyHeadlessServices.h"
#include "common/kyPromptService.h"
#include "common/kySessionLog.h"
#include "common/kyTextFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

using namespace kyarrtest;

namespace {

QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

QVector<double> numbersOf(const QString& text)
{
    QVector<double> out;
    for (const QString& piece : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        out.append(piece.toDouble());
    return out;
}

struct TrialCase {
    const char* name;
    bool threeD;
    QStringList args;
};

void PrintTo(const TrialCase& c, std::ostream* out)
{
    *out << c.name;
}

// What a fresh project gives for one initial gap.
struct FreshMember {
    QVector<QPair<float, float>> fastenerForces;
    QVector<float> holeForces;
    QVector<QPair<float, float>> nodeForces;
    QVector<float> pressures;
    float largestGap = 0.0f; // the largest current gap of any sub-area
    QVector<float> netGaps;  // every layer-pair gap of the current net
};

class TrialForces : public ::testing::TestWithParam<TrialCase>
{
protected:
    void SetUp() override
    {
        const TrialCase& c = GetParam();
        tag = QStringLiteral("trialforces-%1").arg(QString::fromLatin1(c.name));
        QStringList args = c.args;
        args << QStringLiteral("--grid=7x5") << QStringLiteral("--gap-files=3") << QStringLiteral("--no-reference");
        if (c.threeD)
            args << QStringLiteral("--3d");
        ASSERT_TRUE(kytest::generateProject(tag, args, dir));
        cloud = dir + QStringLiteral("/gapcloud");
        QDir(dir).mkpath(QStringLiteral("gaps_TEST"));
        headlessServices().setDataPath(dir);
        sessionLog.setFolder(dir);
        members = kyCloudForces::gapFiles(cloud);
        ASSERT_EQ(members.size(), 3);
        auto s = openProject(dir);
        ASSERT_TRUE(s);
        // Fasteners in every other hole; the rest are the arrangement's
        // candidates.
        for (int h = 0; h < s->holes.size(); h += 2)
            fastened.append(h);
        ASSERT_GE(s->holes.size(), 4);
    }
    void TearDown() override { kytest::resetDataPath(); }

    // The project opened with the case's fasteners and dimension, its
    // initial gap from gapFile when given, calculated.
    std::unique_ptr<kyNetScene> opened(const QString& gapFile = QString(), const QVector<int>& more = {})
    {
        auto s = openProject(dir);
        if (!s)
            return s;
        s->solveSettings.solve3d = GetParam().threeD;
        for (int h = 0; h < s->holes.size(); ++h)
            s->setHoleFastened(h, false);
        for (int h : fastened + more)
            EXPECT_TRUE(s->setHoleFastened(h, true));
        if (!gapFile.isEmpty()) {
            EXPECT_TRUE(s->loadGapFromBin(gapFile, false));
        }
        s->setCalcOutdated(true, true);
        s->getCalcNetSet()->solveCurrentNet();
        EXPECT_FALSE(s->calcOutdated) << s->getCalcNetSet()->lastMessage.toStdString();
        return s;
    }

    FreshMember fresh(const QString& gapFile)
    {
        FreshMember out;
        auto s = opened(gapFile);
        if (!s)
            return out;
        for (const kySubArea& a : s->subAreas)
            out.largestGap = std::max(out.largestGap, a.maxGap());
        kyCalcNet* net = s->getCalcNetSet()->currentNet();
        net->collectGaps(out.netGaps, -1);
        out.fastenerForces = s->problemSet->computeFastenerForces(net->index(), delta);
        EXPECT_FALSE(out.fastenerForces.isEmpty()) << s->problemSet->forceFailure.toStdString();
        out.holeForces = net->holeForces;
        out.nodeForces = s->problemSet->computeNodeForces(net->index(), target);
        EXPECT_FALSE(out.nodeForces.isEmpty()) << s->problemSet->forceFailure.toStdString();
        EXPECT_TRUE(s->problemSet->computePressure(net->index())) << s->problemSet->forceFailure.toStdString();
        for (const kyComplexNode& n : s->complexNodes)
            out.pressures.append(n.pressure);
        return out;
    }

    // The largest gap over the cloud of a fresh project with the holes
    // fastened besides the case's.
    float freshCloudMax(const QVector<int>& more)
    {
        float largest = 0.0f;
        for (const QString& m : members) {
            auto s = opened(m, more);
            if (!s)
                return -1.0f;
            largest = std::max(largest, s->lastMaxGap);
        }
        return largest;
    }

    QString tag, dir, cloud;
    QStringList members;
    QVector<int> fastened;
    const float delta = 0.0f;
    const float target = 0.0f;
};

void expectPairsNear(const QVector<QPair<float, float>>& a, const QVector<QPair<float, float>>& b, float tolerance)
{
    ASSERT_EQ(a.size(), b.size());
    for (int i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a.at(i).first, b.at(i).first) << i;
        EXPECT_NEAR(a.at(i).second, b.at(i).second, tolerance * std::max(1.0f, std::fabs(b.at(i).second))) << i;
    }
}

} // namespace

TEST_P(TrialForces, AgreeWithFreshProjectsOfTheSameInputs)
{
    // The texts below are those of the C locale.
    kytest::LocaleScope cLocale("C");
    const bool threeD = GetParam().threeD;
    QVector<FreshMember> ref;
    for (const QString& m : members) {
        SCOPED_TRACE(m.toStdString());
        ref.append(fresh(m));
    }
    ASSERT_EQ(ref.size(), 3);
    // The members differ: a computation that read the project's own gap
    // would not pass for theirs.
    EXPECT_NE(ref.at(0).holeForces, ref.at(2).holeForces);

    auto trial = opened();
    ASSERT_TRUE(trial);
    kyNetScene& s = *trial;
    kyCalcNet* net = s.getCalcNetSet()->currentNet();
    const int holes = s.holes.size();

    {
        SCOPED_TRACE("forces over the cloud");
        unattendedPrompts().clearTranscript();
        const auto r = kyCloudForces::run(s, dir, cloud, dir + QStringLiteral("/summary"), delta);
        ASSERT_EQ(r.outcome, kyCloudForces::Done) << unattendedPrompts().transcript().join('\n').toStdString();
        // Info rows: one per member, its forces per diameter group.
        const QString info = readText(dir + QStringLiteral("/gaps_TEST/_forces_INFO.txt"));
        for (int i = 0; i < members.size(); ++i) {
            QString row = QFileInfo(members.at(i)).fileName();
            for (const auto& p : ref.at(i).fastenerForces)
                row += QStringLiteral("  ") + QString::number(double(p.second), 'f', 3);
            EXPECT_TRUE(info.contains(QStringLiteral("\r\n") + row + QStringLiteral("\r\n")))
                << row.toStdString() << "\n" << info.toStdString();
        }
        // Histograms: the running maximum of each hole after each member;
        // summary: the mean and the largest.
        QVector<float> running(holes, 0.0f), sum(holes, 0.0f);
        QVector<QVector<double>> expected(holes);
        for (const FreshMember& f : ref)
            for (int h = 0; h < holes; ++h) {
                const float v = f.holeForces.value(h);
                running[h] = std::max(running.at(h), v);
                sum[h] += v;
                expected[h].append(double(running.at(h)));
            }
        for (int h = 0; h < holes; ++h)
            EXPECT_EQ(numbersOf(readText(dir + QStringLiteral("/gaps_TEST/Forces_histograms/forces_in_hole_%1.txt").arg(h))),
                      expected.at(h))
                << "hole " << h;
        const QStringList lines = readText(r.summaryFile).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), holes + 1);
        for (int h = 0; h < holes; ++h) {
            const QVector<double> v = numbersOf(lines.at(h + 1));
            ASSERT_EQ(v.size(), 6);
            EXPECT_NEAR(v.at(4), double(sum.at(h)) / 3.0, 1e-3 * std::max(1.0, v.at(4))) << "mean, hole " << h;
            EXPECT_EQ(v.at(5), double(running.at(h))) << "largest, hole " << h;
        }
        EXPECT_TRUE(unattendedPrompts().transcript().join('\n').contains(QStringLiteral("Forces are calculated")));
    }

    {
        // Gap > Load Init gap without a Calculate: every computation reads
        // the gap in force now.
        SCOPED_TRACE("Load Init gap without Calculate");
        const FreshMember& last = ref.at(2);
        ASSERT_TRUE(s.loadGapFromBin(members.at(2), false));
        const auto fasteners = s.problemSet->computeFastenerForces(net->index(), delta);
        expectPairsNear(fasteners, last.fastenerForces, 0.0f);
        EXPECT_EQ(net->holeForces, last.holeForces);
        expectPairsNear(s.problemSet->computeNodeForces(net->index(), target), last.nodeForces, 1e-4f);
        ASSERT_TRUE(s.problemSet->computePressure(net->index()));
        ASSERT_EQ(s.complexNodes.size(), last.pressures.size());
        for (int i = 0; i < last.pressures.size(); ++i)
            EXPECT_NEAR(s.complexNodes.at(i).pressure, last.pressures.at(i),
                        1e-4f * std::max(1.0f, std::fabs(last.pressures.at(i))))
                << "node " << i;

        // The random force test with the nominal forces (0 %): a run fails
        // exactly when the fresh solve's largest gap is above the critical
        // gap.
        for (const float critical : {last.largestGap * 0.999f - 1e-4f, last.largestGap * 1.001f + 1e-4f}) {
            const auto r = kyRandomForceTest::run(s, dir + QStringLiteral("/"), critical, 2, 0.0f, true, 1);
            ASSERT_TRUE(r.done) << r.error.toStdString();
            EXPECT_EQ(r.failed, critical < last.largestGap ? 2 : 0) << critical << " against " << last.largestGap;
        }
    }

    {
        // Required gap out of reach over the cloud: the best arrangement the
        // run found said with its largest gap over the cloud, which a fresh
        // solve of every member with its holes gives; no better than every
        // empty hole fastened or none.
        SCOPED_TRACE("arrangement by gap");
        QVector<int> empty;
        for (int h = 0; h < holes; ++h)
            if (!s.holes.at(h)->installedFixture)
                empty.append(h);
        const float all = freshCloudMax(empty);
        const float reached = freshCloudMax({});
        unattendedPrompts().clearTranscript();
        const int code = kyArrangeByGap::arrangeByGap(false, s, 1e-6f, 60.0f, 1, 2, true, cloud);
        const QString said = unattendedPrompts().transcript().join('\n');
        ASSERT_EQ(code, 5) << said.toStdString();
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("leaves a largest gap over the gap cloud of ([-0-9.e]+) mm, with "
                                              "(no fastener added|a new fastener in hole|new fasteners in holes)(.*)\\."))
                .match(said);
        ASSERT_TRUE(m.hasMatch()) << said.toStdString();
        QVector<int> added;
        for (const QString& name : m.captured(3).split(QStringLiteral(", "), Qt::SkipEmptyParts))
            for (int h = 0; h < holes; ++h)
                if (s.holes.at(h)->name == name.trimmed())
                    added.append(h);
        EXPECT_EQ(added.size(), m.captured(3).split(QStringLiteral(", "), Qt::SkipEmptyParts).size());
        const float best = freshCloudMax(added);
        EXPECT_NEAR(m.captured(1).toDouble(), double(best), 1e-5 * std::max(1.0, double(best)));
        EXPECT_LE(best, std::min(all, reached) + 1e-6f);
        EXPECT_FALSE(said.contains(QStringLiteral("minimum possible gap")));
    }

    {
        // The verification of the installed fasteners over the cloud: the
        // samples of every member's fresh solve.
        SCOPED_TRACE("verification");
        writeTextToFile(QString(), dir + QStringLiteral("/gaps_TEST/__slavesList.txt"), true);
        kyGapCloudVerifier v(s, dir);
        ASSERT_TRUE(v.verifyGapCloud(cloud, false)) << v.lastError.toStdString();
        double total = 0.0;
        int count = 0;
        for (const FreshMember& f : ref)
            for (float g : f.netGaps)
                if (g >= 0.0f) {
                    total += double(g);
                    ++count;
                }
        kyVerifyResults results(dir);
        ASSERT_TRUE(results.read());
        EXPECT_EQ(int(results.sampleCount()), count);
        EXPECT_NEAR(results.sum(), total, 1e-4 * std::max(1.0, total));
        // The shares of each member: the percentage of its gaps at most
        // each value of the gap scale.
        const QString info = readText(v.infoFile());
        for (int i = 0; i < members.size(); ++i) {
            const QVector<float>& gaps = ref.at(i).netGaps;
            QString shares;
            for (float bound : s.gapScale) {
                int below = 0;
                for (float g : gaps)
                    below += g <= bound ? 1 : 0;
                shares += QStringLiteral("    ")
                          + QString::number(double(100.0f * float(below) / float(gaps.size())), 'f', 2);
            }
            const QString rows = QStringLiteral(" %1 All_slots N = %2\r\n")
                                     .arg(QFileInfo(members.at(i)).fileName())
                                     .arg(gaps.size())
                                 + shares + QStringLiteral("\r\n");
            EXPECT_TRUE(info.contains(rows)) << rows.toStdString() << "\n" << info.toStdString();
        }
    }
    (void)threeD;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, TrialForces,
    ::testing::Values(TrialCase{"twoPlates2D", false, {}}, TrialCase{"threePlates2D", false, {QStringLiteral("--plates=3")}},
                      TrialCase{"heldPart2D", false, {QStringLiteral("--fixed=0")}},
                      TrialCase{"twoPlates3D", true, {}}, TrialCase{"threePlates3D", true, {QStringLiteral("--plates=3")}},
                      TrialCase{"heldPart3D", true, {QStringLiteral("--fixed=0")}},
                      TrialCase{"heldPartOfThree3D", true, {QStringLiteral("--plates=3"), QStringLiteral("--fixed=0")}}),
    [](const ::testing::TestParamInfo<TrialCase>& info) { return std::string(info.param.name); });
