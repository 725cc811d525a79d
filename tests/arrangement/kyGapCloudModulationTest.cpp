// Modulation of a gap cloud on a generated lap joint: every output file is
// its input plus a field recomputed here; the model comes back; an unreadable
// member stops the run; the alpha list refuses a step that never ends it.

#include "kyArrangeTestSupport.h"

#include "arrangement/kyGapCloudModulation.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "common/kySessionLog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

using namespace kyarrtest;

namespace {

// The three scene tests share these generator options; only the folder name given to
// generateAndOpen differs.
const QStringList kLap{QStringLiteral("--grid=8x5"), QStringLiteral("--seed=6")};

// The cloud and its modulation both start from these settings, so parts 0 and 1 name the same slot
// in each step. Tests change single fields on their own copy.
kyRandomGapRun::Settings slotSettings()
{
    kyRandomGapRun::Settings st;
    st.upperPart = 0;
    st.lowerPart = 1;
    st.field.alpha = 0.03f;
    st.field.beta = 0.03f;
    st.field.amplitude = 0.3f;
    return st;
}

// A cloud of `count` members written by the random gap run into data.
QString makeCloud(kyNetScene& scene, const QString& data, int count)
{
    kyRandomGapRun::Settings st = slotSettings();
    st.tests = count;
    // Seed 99 differs from the seeds 4, 1 and 3 passed to the modulations, so the field added
    // later is not drawn from the cloud's own seed.
    const auto out = kyRandomGapRun::generateGapCloud(scene, st, data, 99u);
    // An ASSERT cannot stand in a function that returns a value, so a failed run is recorded here
    // and the folder is still returned.
    EXPECT_TRUE(out.ok());
    return out.folder;
}

} // namespace

TEST(GapCloudModulation, OutputsAreInputsPlusRecomputedFieldsAndModelComesBack)
{
    QString dir;
    auto scene = generateAndOpen(QStringLiteral("modulate"), kLap, dir);
    ASSERT_TRUE(scene);
    sessionLog.setFolder(dir);
    QTemporaryDir data;
    const QString input = makeCloud(*scene, data.path(), 3);
    kyGapVector before;
    scene->getSubAreaGaps(before);
    // Cleared by hand, so that a run which leaves the flag set fails the check after it.
    scene->calcOutdated = false;

    kyRandomGapRun::Settings st = slotSettings();
    // Amplitude and plane now differ from those the cloud was made with, so the output can match
    // only if the modulation uses the settings passed to it.
    st.field.amplitude = 0.05f;
    st.plane = kyRandomGapRun::PlaneXZ;
    const QString output = input + "/Mod x";
    const auto out = kyGapCloudModulation::modulateFolder(*scene, st, input, output, 4u);
    EXPECT_TRUE(out.ok());
    EXPECT_EQ(out.written, 3);
    // The model's gaps come back, and with them its results and the
    // outdated flag as they were (current here).
    EXPECT_FALSE(scene->calcOutdated);
    kyGapVector after;
    scene->getSubAreaGaps(after);
    EXPECT_EQ(after, before);

    kyRandomGapRun::Slot slot;
    // The slot's positions, subAreas and records are parallel lists: entry k of each belongs to
    // field value k.
    ASSERT_TRUE(kyRandomGapRun::collectSlotNodes(*scene, st, slot));
    const int net = scene->getCalcNetSet()->currentNet()->index();
    for (int i = 0; i < 3; ++i) {
        const QString name = QStringLiteral("testGap_%1").arg(i);
        const kyGapVector in = scene->readGapBin(input + "/" + name + ".bin");
        const kyGapVector got = scene->readGapBin(output + "/" + name + ".bin");
        ASSERT_EQ(got.size(), in.size());
        QVector<float> field;
        // Seed 4 and member number i must be those of the run: file testGap_i takes member i,
        // because the three names sort in that order.
        kyRandomGapField::generateMember(slot.positions, st.field, 4u, i, field);
        kyGapVector expected = in;
        // Only the slot's records receive the field; everything else in expected stays as read.
        // The comparison is exact, so the run also has to add in single precision.
        for (int k = 0; k < slot.size(); ++k)
            expected[slot.subAreas[k]][slot.records[k]] += field[k];
        EXPECT_EQ(got, expected) << name.toStdString();
        EXPECT_TRUE(QFile::exists(output + QStringLiteral("/txt%1_initgap_net%2.dat").arg(name).arg(net)));
    }
}

TEST(GapCloudModulation, UnreadableMemberStopsTheRunAndEmptyFolderWritesNothing)
{
    QString dir;
    auto scene = generateAndOpen(QStringLiteral("modulatebad"), kLap, dir);
    ASSERT_TRUE(scene);
    sessionLog.setFolder(dir);
    QTemporaryDir data;
    const QString input = makeCloud(*scene, data.path(), 3);
    // Sorted between testGap_0 and testGap_1: a gap file cut short.
    QFile bad(input + "/testGap_00.bin");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The name sorts after testGap_0.bin because '.' comes before '0' in ASCII. Six bytes do not
    // make two whole 4-byte floats.
    bad.write(QByteArray(6, '\x01'));
    bad.close();
    kyGapVector before;
    scene->getSubAreaGaps(before);

    auto out = kyGapCloudModulation::modulateFolder(*scene, slotSettings(), input, input + "/out", 1u);
    EXPECT_FALSE(out.ok());
    EXPECT_EQ(out.unreadable, input + "/testGap_00.bin");
    // testGap_0 is written before the bad file is reached; testGap_1 and testGap_2 come after it
    // and get no output.
    EXPECT_EQ(out.written, 1);
    EXPECT_EQ(kyGapCloudModulation::gapFiles(input + "/out"), QStringList{"testGap_0.bin"});
    kyGapVector after;
    scene->getSubAreaGaps(after);
    EXPECT_EQ(after, before);

    QTemporaryDir empty;
    // An empty input is a success with nothing to do: the output folder is still created, but
    // holds no files.
    out = kyGapCloudModulation::modulateFolder(*scene, slotSettings(), empty.path(), empty.path() + "/out", 1u);
    EXPECT_TRUE(out.ok());
    EXPECT_EQ(out.written, 0);
    EXPECT_TRUE(QDir(empty.path() + "/out").exists());
    EXPECT_TRUE(QDir(empty.path() + "/out").entryList(QDir::Files).isEmpty());
}

TEST(GapCloudModulation, AlphaListTable)
{
    // The upper bound is exclusive: 0 to 10 by 0.5 gives 0, 0.5 and so on up to 9.5, which is 20
    // values. When min is not below max the list is empty and valid, even with step 0. Otherwise a
    // zero, negative or NaN step is refused, and so is 1e-6 over 0 to 10, which would make about
    // ten million values.
    struct Case {
        float min, max, step;
        bool ok;
        int count;
    } cases[] = {
        {0.01f, 0.05f, 0.01f, true, 5},  {0.05f, 0.01f, 0.01f, true, 0}, {0.05f, 0.05f, 0.0f, true, 0},
        {0.01f, 0.05f, 0.0f, false, 0},  {0.01f, 0.05f, -0.01f, false, 0}, {0.01f, 0.05f, NAN, false, 0},
        {0.0f, 10.0f, 1e-6f, false, 0},  {0.0f, 10.0f, 0.5f, true, 20},
    };
    for (const Case& c : cases) {
        // The list starts with one value, so a count of 0 also proves that old contents are
        // cleared, on refusal too.
        QVector<float> alphas{1.0f};
        QString error;
        EXPECT_EQ(kyGapCloudModulation::alphaList(c.min, c.max, c.step, alphas, &error), c.ok)
            << c.min << " " << c.max << " " << c.step;
        EXPECT_EQ(alphas.size(), c.count) << c.min << " " << c.max << " " << c.step;
        EXPECT_EQ(error.isEmpty(), c.ok);
    }
    QVector<float> alphas;
    ASSERT_TRUE(kyGapCloudModulation::alphaList(0.01f, 0.05f, 0.01f, alphas));
    // The single-precision sum after four steps stays just below 0.05.
    EXPECT_EQ(alphas.last(), 0.049999997f);
    EXPECT_LT(alphas.last(), 0.05f);
}

TEST(GapCloudModulation, AlphaListCyclesAlphasOverTheFiles)
{
    QString dir;
    auto scene = generateAndOpen(QStringLiteral("modulatealpha"), kLap, dir);
    ASSERT_TRUE(scene);
    sessionLog.setFolder(dir);
    QTemporaryDir data;
    const QString input = makeCloud(*scene, data.path(), 3);
    kyGapVector before;
    scene->getSubAreaGaps(before);
    const QVector<float> alphas{0.01f, 0.02f};

    // A layer no sub-area has: refused, nothing written.
    auto out = kyGapCloudModulation::modulateWithAlphaList(*scene, 7, 0.15f, 200, alphas, input, 3u);
    // A refusal of the arguments shows as started being false with an error text, and not even an
    // output folder is made.
    EXPECT_FALSE(out.started);
    EXPECT_FALSE(out.error.isEmpty());
    EXPECT_EQ(QDir(input).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 0);

    out = kyGapCloudModulation::modulateWithAlphaList(*scene, 0, 0.15f, 200, alphas, input, 3u);
    EXPECT_TRUE(out.ok());
    // Two alphas times three input files.
    EXPECT_EQ(out.written, 6);
    kyGapVector after;
    scene->getSubAreaGaps(after);
    EXPECT_EQ(after, before);
    const QString first = input + "/Mod G=0.15,a from 0.01 to 0.01";
    const QString second = input + "/Mod G=0.15,a from 0.01 to 0.02";
    EXPECT_EQ(kyGapCloudModulation::gapFiles(first).size(), 3);
    EXPECT_EQ(kyGapCloudModulation::gapFiles(second).size(), 3);
    const int net = scene->getCalcNetSet()->currentNet()->index();
    EXPECT_TRUE(QFile::exists(second + QStringLiteral("/tmp_testGap_2.bin_initgap_net%1.dat").arg(net)));

    // Second output, file 1: member 3 + 1, alpha index 1 mod 2.
    const kyCalcNet* cn = scene->getCalcNetSet()->currentNet();
    QVector<kyV3d> points;
    QVector<int> subAreas;
    for (int k = 0; k < cn->subAreaCount(); ++k) {
        const kySubArea& s = scene->subAreas.at(cn->subAreaIndex(k));
        // A sub-area takes part only with a valid first node and at least one gap record. The
        // order of this walk matters, since point k receives field value k.
        if (s.nodeAt(0) >= 0 && s.gaps.size() > 0) {
            subAreas << cn->subAreaIndex(k);
            points << scene->complexNodes.at(s.nodeAt(0)).position;
        }
    }
    kyRandomGapField::Params p;
    // The alpha from the list serves as beta too, and the amplitude is the 0.15 passed to the run.
    p.alpha = p.beta = 0.02f;
    p.amplitude = 0.15f;
    QVector<float> field;
    // Members count on across the outputs: the first folder uses 0 to 2, so file 1 of the second
    // is 1 * 3 + 1 = 4.
    kyRandomGapField::generateMember(points, p, 3u, 4, field);
    kyGapVector expected = scene->readGapBin(input + "/testGap_1.bin");
    for (int k = 0; k < subAreas.size(); ++k)
        expected[subAreas[k]][0] += field[k];
    EXPECT_EQ(scene->readGapBin(second + "/testGap_1.bin"), expected);
}
