// The companion files of generated projects (every generator variant) read
// into a scene and written back give the same bytes: stages, fixture library,
// installed fixtures, hole definitions and fastener-hole links.

#include "kyTestEnv.h"

#include "assembly/kyFixtureLibrary.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "assembly/kyStage.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

#ifdef KYLN_HAVE_PROJGEN
#include "kyGenProject.h"

namespace {

// A file that cannot be opened gives an empty array, just like an empty file. The test therefore
// asserts that the scene or library has read a generated file before it compares that file's
// bytes.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns the directory even when parsing or building failed: the ASSERT macros need a void
// function, so failures are recorded with EXPECT and the test runs on into its own asserts.
QString generate(const QString& name, const QStringList& args)
{
    kyGenOptions opt;
    QString dir = kytest::freshDir(name);
    QString unused;
    QString error;
    QStringList all = args;
    // The directory goes last, after the variant's switches, as the one argument without a leading
    // dash.
    all << "--gap-files=0" << "--no-reference" << dir;
    EXPECT_TRUE(opt.parse(all, &unused, &error)) << error.toStdString();
    kyGenProject project(opt);
    // The && keeps a failed build from being written, and the error text then comes from the step
    // that failed.
    EXPECT_TRUE(project.build(&error) && project.write(dir, &error)) << error.toStdString();
    return dir;
}

struct Variant
{
    const char* name;
    QStringList args;
};

class CompanionRoundTrip : public ::testing::TestWithParam<int>
{
};

// The names also label the directories and, with the hyphens dropped, the test cases, so they must
// stay distinct without hyphens.
const Variant variants[] = {
    {"default", {}},
    {"tiny", {"--tiny"}},
    {"three-plates", {"--plates=3", "--seed=5"}},
    {"nets-fixed", {"--plates=3", "--nets=2", "--fixed=1", "--grid=7x5"}},
    {"three-d-text", {"--3d", "--text-matrices", "--grid=5x5"}},
};

TEST_P(CompanionRoundTrip, EveryCompanionFileWritesBackItsBytes)
{
    const Variant& v = variants[GetParam()];
    SCOPED_TRACE(v.name);
    const QString dir = generate(QStringLiteral("rt-") + v.name, v.args);
    const QString out = kytest::freshDir(QStringLiteral("rt-out-") + v.name);

    auto scene = std::make_unique<kyNetScene>(nullptr);
    scene->projectFilePath = dir + "/proj.kvr";
    ASSERT_EQ(scene->readProjectFile(dir + "/proj.kvr"), 0);

    // Hole definitions.
    ASSERT_EQ(scene->readHoleDefinitions(dir + "/proj_fastmap.dat", scene->project.partCount,
                                         scene->subAreaRecordCount()),
              0);
    // Without holes the byte comparison below would prove little.
    ASSERT_FALSE(scene->holes.isEmpty());
    QByteArray holeMap;
    ASSERT_EQ(scene->holeFastenerMapBytes(out + "/fastmap.dat", &holeMap), 0);
    EXPECT_EQ(holeMap, fileBytes(dir + "/proj_fastmap.dat"));

    // Fixture library.
    kyFixtureLibrary library;
    ASSERT_TRUE(library.read(dir + "/fixlib.dat"));
    ASSERT_TRUE(library.write(out + "/fixlib.dat"));
    EXPECT_EQ(fileBytes(out + "/fixlib.dat"), fileBytes(dir + "/fixlib.dat"));
    // The library above serves only its own round trip; the scene loads the file into its own
    // member.
    ASSERT_TRUE(scene->fixtureLibrary.read(dir + "/fixlib.dat"));

    // Fastener-hole links.
    scene->createDiameterGroups();
    ASSERT_EQ(scene->readDiameterGroups(dir + "/proj_fasthole.dat"), 0);
    EXPECT_TRUE(scene->allHolesHaveDefaultFasteners());
    EXPECT_EQ(scene->diameterGroupsBytes(), fileBytes(dir + "/proj_fasthole.dat"));

    // Installed fixtures, into a fresh stage.
    scene->createStage("Initial stage");
    ASSERT_TRUE(scene->readInstalledFixtures(dir + "/proj_fixinst.dat"));
    ASSERT_GT(scene->stageTermCount(), 0);
    // A term's index must equal its position in the stage, counted from 0.
    for (int i = 0; i < scene->stageTermCount(); ++i)
        EXPECT_EQ(scene->stageTermAt(i)->index, i);
    ASSERT_TRUE(scene->writeInstalledFixtures(out + "/fixinst.dat"));
    EXPECT_EQ(fileBytes(out + "/fixinst.dat"), fileBytes(dir + "/proj_fixinst.dat"));

    // Stages: replace the stage made above by the file's.
    scene->deleteStage(0);
    ASSERT_EQ(scene->readStages(dir + "/proj_stages.bin"), 0);
    ASSERT_EQ(scene->stages.size(), 2);
    EXPECT_EQ(scene->currentStage, 1);
    // Counts holes that point to a fixture. Equality with the term count shows that the links were
    // restored along with the terms.
    int linked = 0;
    for (const kyHoleTerm* h : scene->holes)
        linked += h->installedFixture ? 1 : 0;
    EXPECT_EQ(linked, scene->stageTermCount());
    ASSERT_TRUE(scene->writeStages(out + "/stages.bin"));
    EXPECT_EQ(fileBytes(out + "/stages.bin"), fileBytes(dir + "/proj_stages.bin"));
}

// The range excludes its upper end: five variants give the indices 0 to 4, and a new row in the
// table is picked up by itself.
INSTANTIATE_TEST_SUITE_P(Generated, CompanionRoundTrip,
                         ::testing::Range(0, int(sizeof(variants) / sizeof(variants[0]))),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // GoogleTest does not accept hyphens in parameter names, so
                             // "nets-fixed" becomes "netsfixed".
                             QString n = QString::fromLatin1(variants[info.param].name);
                             return n.remove('-').toStdString();
                         });

} // namespace
#endif
