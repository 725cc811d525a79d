// The solver test mode: one row per test configuration and fixture set in
// "TestSolvers.csv", rows that agree with each other, and the fixture-set
// folder's rules.

#include "kyCalcTestSupport.h"
#include "kySceneState.h"
#include "kyTestEnv.h"

#include "assembly/kyFixtureTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyStage.h"
#include "assembly/kyThroughConnectionTerm.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyProblemSet.h"
#include "common/kyPromptService.h"
#include "solver/kyQuadraticProblem.h"

#include <QDir>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

using namespace kycalctest;

namespace {

using Config = kyProblemSet::TestConfiguration;

const QVector<Config> kSolvable = {
    {kyPRIMAL, kyASM, false}, {kyPRIMAL, kyGPM, false}, {kyDUAL, kyASM, false}, {kyDUAL, kyIPM, false},
    {kyDUAL, kyGPM, false},   {kyDUAL, kyLM, false},    {kyPRIMAL, kyASM, true},
};

struct Project {
    QString dir;
    std::unique_ptr<kyNetScene> scene;
};

Project openProject(const QString& tag, const QStringList& args = {QStringLiteral("--grid=5x4")})
{
    Project p;
    auto gen = generate(tag, args, p.dir);
    EXPECT_TRUE(gen);
    p.scene = open(p.dir);
    // The holes, so that fixture sets can be read.
    EXPECT_EQ(p.scene->readHoleDefinitions(p.dir + QStringLiteral("/proj_fastmap.dat"), p.scene->project.partCount,
                                           p.scene->subAreaRecordCount()),
              0);
    EXPECT_EQ(p.scene->readStages(p.dir + QStringLiteral("/proj_stages.bin")), 0);
    p.scene->projectFilePath = p.dir + QStringLiteral("/proj.kvr");
    p.scene->netSet->dataFolder = p.dir;
    return p;
}

struct Row {
    QStringList f;
    int dimension() const { return f.at(0).toInt(); }
    int fasteners() const { return f.at(1).toInt(); }
    double accuracy() const { return f.at(3).toDouble(); }
};

// The table's lines after the header, each split at ";" (the last field,
// after the line's closing ";", dropped).
QVector<Row> rows(const QString& dir, QString* raw = nullptr)
{
    const QString text = QString::fromLatin1(readFile(dir + QStringLiteral("/TestSolvers.csv")));
    if (raw)
        *raw = text;
    QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QVector<Row> out;
    if (lines.isEmpty())
        return out;
    EXPECT_EQ(lines.takeFirst(), QStringLiteral("Problem dimension; Number of fasteners; Time, s; Accuracy; Problem "
                                                "type; Method; Number of active constraints;"));
    for (const QString& l : lines) {
        if (!l.endsWith(QLatin1Char(';')))
            continue; // text of a fixture set that could not be read
        Row r;
        r.f = l.split(QLatin1Char(';'));
        EXPECT_EQ(r.f.size(), 8) << l.toStdString();
        r.f.removeLast();
        out.append(r);
    }
    return out;
}

int stageFasteners(kyNetScene& s)
{
    int n = 0;
    for (const kyThroughConnectionTerm* t : s.currentStagePtr()->terms())
        n += t && t->type == 1;
    return n;
}

} // namespace

// Without a "fixinst" folder: one row per configuration on the installed
// fixtures; every row's residual is small and every configuration's
// displacements equal the others'.
TEST(SolverTestMode, OneRowPerConfigurationAndAgreeingSolutions)
{
    unattendedPrompts().clearAnswers();
    Project p = openProject(QStringLiteral("solvertests"));
    kyNetScene& s = *p.scene;
    kyProblemSet& set = *s.problemSet;
    ASSERT_TRUE(set.createRelativeProblem(0, false));
    const int fasteners = stageFasteners(s);
    ASSERT_GT(fasteners, 0);

    set.setTestConfigurations(kSolvable);
    ASSERT_TRUE(set.runSolverTests(0, true));
    const QVector<Row> all = rows(p.dir);
    ASSERT_EQ(all.size(), kSolvable.size());
    const kyQuadraticProblem* P = set.findProblem(0, 0, false, 0);
    double loadScale = 1.0;
    for (double f : P->loads)
        loadScale = std::max(loadScale, std::fabs(f));
    for (int i = 0; i < all.size(); ++i) {
        const Row& r = all.at(i);
        const Config& c = kSolvable.at(i);
        SCOPED_TRACE(r.f.join(';').toStdString());
        EXPECT_EQ(r.fasteners(), fasteners);
        EXPECT_GE(r.f.at(2).toDouble(), 0.0);
        EXPECT_LT(r.accuracy(), 1e-6 * loadScale);
        EXPECT_TRUE(r.f.at(3).contains(QLatin1Char('e')));
        EXPECT_EQ(r.f.at(4), kyProblemSet::problemTypeName(c.problemType)
                                 + (c.relative ? QStringLiteral(" RELATIVE") : QString()));
        EXPECT_EQ(r.f.at(5), kyProblemSet::solverMethodName(c.method));
        const kyQuadraticProblem* Q = set.findProblem(0, c.problemType == kyDUAL, false, c.relative ? 1 : 0);
        EXPECT_EQ(r.dimension(), Q->size);
    }
    // Active constraints: every row counts the primal's active ones (the
    // dual rows those whose force is not 0, whatever the method).
    ASSERT_GT(all.at(0).f.at(6).toInt(), 0);
    for (const Row& r : all)
        EXPECT_EQ(r.f.at(6), all.at(0).f.at(6)) << r.f.join(';').toStdString();

    // Each configuration alone: the displacements agree.
    std::vector<double> first;
    double scale = 1e-12;
    for (const Config& c : kSolvable) {
        set.setTestConfigurations({c});
        ASSERT_TRUE(set.runSolverTests(0, true));
        ASSERT_EQ(rows(p.dir).size(), 1);
        const std::vector<double>& x = set.findProblem(0, 0, false, 0)->solution;
        if (first.empty()) {
            first = x;
            for (double v : x)
                scale = std::max(scale, std::fabs(v));
            continue;
        }
        ASSERT_EQ(x.size(), first.size());
        for (size_t k = 0; k < x.size(); ++k)
            EXPECT_NEAR(x[k], first[k], 1e-6 * scale)
                << kyProblemSet::problemTypeName(c.problemType).toStdString() << " "
                << kyProblemSet::solverMethodName(c.method).toStdString() << " unknown " << k;
    }
}

// Fixture sets: every "*.dat" of "fixinst/" in name order regardless of
// case, each read into the current stage; a file that cannot be read gets
// its line and the next set goes on; a folder without sets gives the header
// only. A configuration whose problem the net lacks gets a row that says so.
TEST(SolverTestMode, FixtureSetsForceModeAndMissingProblems)
{
    Project p = openProject(QStringLiteral("solversets"));
    kyNetScene& s = *p.scene;
    kyProblemSet& set = *s.problemSet;
    const QString fix = p.dir + QStringLiteral("/fixinst");
    ASSERT_TRUE(QDir().mkpath(fix));
    set.setTestConfigurations({{kyPRIMAL, kyASM, false}, {kyDUAL, kyGPM, false}});

    ASSERT_TRUE(set.runSolverTests(0, true));
    EXPECT_TRUE(rows(p.dir).isEmpty());

    const int all = stageFasteners(s);
    ASSERT_GE(all, 2);
    ASSERT_TRUE(s.writeInstalledFixtures(fix + QStringLiteral("/A.dat")));
    ASSERT_TRUE(s.removeStageTermAt(0));
    ASSERT_TRUE(s.writeInstalledFixtures(fix + QStringLiteral("/b.dat")));
    writeFile(fix + QStringLiteral("/c.dat"), "numFixtures=2\r\ntype=NOTHING\r\n");
    writeFile(fix + QStringLiteral("/d.txt"), "not a set");
    QString raw;
    ASSERT_TRUE(set.runSolverTests(0, true));
    QVector<Row> r = rows(p.dir, &raw);
    ASSERT_EQ(r.size(), 4) << raw.toStdString();
    EXPECT_EQ(r.at(0).fasteners(), all);
    EXPECT_EQ(r.at(1).fasteners(), all);
    EXPECT_EQ(r.at(2).fasteners(), all - 1);
    EXPECT_EQ(r.at(3).f.at(4), QStringLiteral("kyDUAL"));
    EXPECT_TRUE(raw.endsWith(QStringLiteral("\n Cannot  load fastenings. Error while reading:") + fix
                             + QStringLiteral("/c.dat\n\n ")))
        << raw.right(120).toStdString();
    // The stage holds its own fixtures again.
    EXPECT_EQ(stageFasteners(s), all - 1);

    // The relative problem not built: its configuration's row says so.
    QDir(fix).removeRecursively();
    set.setTestConfigurations({{kyPRIMAL, kyASM, true}, {kyPRIMAL, kyASM, false}});
    ASSERT_TRUE(set.runSolverTests(0, true));
    r = rows(p.dir);
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r.at(0).f.at(3), QStringLiteral("not solved: the relative matrices cannot be read"));
    EXPECT_EQ(r.at(0).f.at(4), QStringLiteral("kyPRIMAL RELATIVE"));
    EXPECT_EQ(r.at(0).f.at(6), QStringLiteral("not solved"));
    EXPECT_EQ(r.at(1).f.at(4), QStringLiteral("kyPRIMAL"));
    EXPECT_GT(r.at(1).f.at(6).toInt(), 0);

    // A net without problems: false, header only.
    EXPECT_FALSE(set.runSolverTests(5, true));
    EXPECT_TRUE(rows(p.dir).isEmpty());
}

// Three dimensions, with shifted holes so that tangential rows are active:
// each configuration's row has the residual of the rows it solved (the
// reverse tangential rows too), counts the active rows the solve driver's
// own solve gives, and leaves the driver's displacements.
TEST(SolverTestMode, ThreeDimensionalRowsAgreeWithTheSolveDriver)
{
    unattendedPrompts().clearAnswers();
    QString dir;
    ASSERT_TRUE(generate(QStringLiteral("solvertests3d"), {QStringLiteral("--grid=5x5"), QStringLiteral("--3d")},
                         dir));
    auto scene = std::make_unique<kyNetScene>(nullptr);
    ASSERT_EQ(scene->openProject(dir + QStringLiteral("/proj.kvr")), 0);
    scene->netSet->dataFolder = dir;
    int shifted = 0;
    for (int h = 0; h < scene->holes.size(); ++h)
        if (scene->holes.at(h)->installedFixture && h % 3 == 0) {
            scene->holes[h]->shift = kyV3d(0.002f * float(1 + h % 4), -0.001f, 0);
            ++shifted;
        }
    ASSERT_GT(shifted, 0);
    scene->solveSettings.solve3d = true;
    kyProblemSet& set = *scene->problemSet;
    kyQuadraticProblem* P = set.findProblem(0, 0, true, 0);
    ASSERT_TRUE(P);
    const int e = P->extraCount;
    ASSERT_GT(e, 0);

    // The solve driver's answer.
    scene->solveSettings.problemType = kyPRIMAL;
    scene->solveSettings.solverMethod = kyASM;
    scene->calcOutdated = true;
    ASSERT_TRUE(scene->netSet->computeNets()) << scene->netSet->lastMessage.toStdString();
    const std::vector<double> x = P->solution;
    int active = 0, tangential = 0;
    for (int k = 0; k < P->cnum + e; ++k)
        if (std::fabs(P->forces[size_t(k)]) >= 1e-5) {
            ++active;
            tangential += k >= P->cnum - e;
        }
    ASSERT_GT(tangential, 0);
    double scale = 1e-12, loadScale = 1.0;
    for (double v : x)
        scale = std::max(scale, std::fabs(v));
    for (double f : P->loads)
        loadScale = std::max(loadScale, std::fabs(f));

    ASSERT_TRUE(set.createRelativeProblem(0, true));
    const QVector<Config> configs = {{kyPRIMAL, kyASM, false}, {kyPRIMAL, kyGPM, false}, {kyDUAL, kyGPM, false},
                                     {kyPRIMAL, kyASM, true}};
    for (const Config& c : configs) {
        SCOPED_TRACE(kyProblemSet::problemTypeName(c.problemType).toStdString() + " "
                     + kyProblemSet::solverMethodName(c.method).toStdString());
        std::fill(P->solution.begin(), P->solution.end(), 0.0);
        set.setTestConfigurations({c});
        ASSERT_TRUE(set.runSolverTests(0, true));
        const QVector<Row> r = rows(dir);
        ASSERT_EQ(r.size(), 1);
        EXPECT_LT(r.at(0).accuracy(), 1e-6 * loadScale);
        EXPECT_GE(r.at(0).accuracy(), 0.0);
        EXPECT_EQ(r.at(0).f.at(5), kyProblemSet::solverMethodName(c.method));
        EXPECT_EQ(r.at(0).f.at(6).toInt(), active);
        for (size_t k = 0; k < x.size(); ++k)
            ASSERT_NEAR(P->solution[k], x[k], 1e-6 * scale) << k;
    }
}

// Configurations that solve nothing (the interior-point and Lemke methods
// have no solve with extra rows: the three-dimensional gap mode and the
// force mode) say so and why, rather than showing what the row before them
// left in the problems.
TEST(SolverTestMode, ConfigurationsThatSolveNothingSayWhy)
{
    unattendedPrompts().clearAnswers();
    QString dir;
    ASSERT_TRUE(generate(QStringLiteral("solvertestsnone"), {QStringLiteral("--grid=5x5"), QStringLiteral("--3d")},
                         dir));
    auto scene = std::make_unique<kyNetScene>(nullptr);
    ASSERT_EQ(scene->openProject(dir + QStringLiteral("/proj.kvr")), 0);
    scene->netSet->dataFolder = dir;
    kyProblemSet& set = *scene->problemSet;
    const QVector<Config> configs = {
        {kyPRIMAL, kyASM, false}, {kyPRIMAL, kyIPM, false}, {kyPRIMAL, kyASM, false}, {kyPRIMAL, kyLM, false}};
    struct Mode {
        const char* name;
        bool threeD;
        bool gapCalculation;
    };
    for (const Mode& mode : {Mode{"3-D gaps", true, true}, Mode{"3-D forces", true, false},
                             Mode{"2-D forces", false, false}}) {
        SCOPED_TRACE(mode.name);
        scene->solveSettings.solve3d = mode.threeD;
        set.setTestConfigurations(configs);
        ASSERT_TRUE(set.runSolverTests(0, mode.gapCalculation));
        const QVector<Row> r = rows(dir);
        ASSERT_EQ(r.size(), configs.size());
        for (int i = 0; i < r.size(); ++i) {
            SCOPED_TRACE(r.at(i).f.join(';').toStdString());
            EXPECT_EQ(r.at(i).f.at(5), kyProblemSet::solverMethodName(configs.at(i).method));
            if (configs.at(i).method == kyASM) {
                EXPECT_GE(r.at(i).accuracy(), 0.0);
                EXPECT_TRUE(r.at(i).f.at(3).contains(QLatin1Char('e')));
                EXPECT_GT(r.at(i).f.at(6).toInt(), 0);
                continue;
            }
            EXPECT_EQ(r.at(i).f.at(3),
                      QStringLiteral("not solved: the method takes no extra constraint rows (fastener or tangential "
                                     "rows)"));
            EXPECT_EQ(r.at(i).f.at(6), QStringLiteral("not solved"));
        }
    }
}


// Every configuration the settings page offers, on a 2-D and a 3-D project,
// in gap and in force mode: one row each, in order, naming the
// configuration's formulation and method. A row either holds the measures
// of a solve (a residual computed over the rows solved, small, never the
// placeholder 0; the active count every solved configuration of the mode
// agrees on) or says "not solved" and why: the dual formulation with extra
// rows (the 3-D tangential rows, the fastener rows of force mode) is solved
// by gradient projection alone, and the interior-point method takes no
// extra rows.
TEST(SolverTestMode, EveryConfigurationOneRowOfMeasuresOrAReason)
{
    unattendedPrompts().clearAnswers();
    const QVector<Config> all = {{kyPRIMAL, kyASM, false}, {kyDUAL, kyASM, false}, {kyPRIMAL, kyASM, true},
                                 {kyDUAL, kyIPM, false},   {kyPRIMAL, kyIPM, true}, {kyPRIMAL, kyGPM, false},
                                 {kyDUAL, kyGPM, false},   {kyPRIMAL, kyGPM, true}, {kyDUAL, kyLM, false}};
    const QString dualOnlyGpm = QStringLiteral(
        "not solved: with extra rows (tangential or fastener rows) the dual formulation is solved by the "
        "gradient-projection method only");
    const QString noExtraRows =
        QStringLiteral("not solved: the method takes no extra constraint rows (fastener or tangential rows)");
    for (bool threeD : {false, true}) {
        QString dir;
        QStringList args{QStringLiteral("--grid=5x5")};
        if (threeD)
            args << QStringLiteral("--3d");
        ASSERT_TRUE(generate(QStringLiteral("solvertable%1").arg(threeD), args, dir));
        auto scene = std::make_unique<kyNetScene>(nullptr);
        ASSERT_EQ(scene->openProject(dir + QStringLiteral("/proj.kvr")), 0);
        scene->netSet->dataFolder = dir;
        scene->solveSettings.solve3d = threeD;
        kyProblemSet& set = *scene->problemSet;
        ASSERT_TRUE(set.createRelativeProblem(0, threeD));
        set.setTestConfigurations(all);
        for (bool gaps : {true, false}) {
            SCOPED_TRACE(std::string(threeD ? "3-D " : "2-D ") + (gaps ? "gap mode" : "force mode"));
            ASSERT_TRUE(set.runSolverTests(0, gaps));
            const QVector<Row> r = rows(dir);
            ASSERT_EQ(r.size(), all.size());
            const bool extraRows = threeD || !gaps;
            QString active;
            for (int i = 0; i < r.size(); ++i) {
                const Row& row = r.at(i);
                const Config& c = all.at(i);
                SCOPED_TRACE(row.f.join(';').toStdString());
                EXPECT_EQ(row.f.at(4), kyProblemSet::problemTypeName(c.problemType)
                                           + (c.relative ? QStringLiteral(" RELATIVE") : QString()));
                EXPECT_EQ(row.f.at(5), kyProblemSet::solverMethodName(c.method));
                const kyQuadraticProblem* Q =
                    set.findProblem(0, c.problemType == kyDUAL, threeD, c.relative ? 1 : 0);
                EXPECT_EQ(row.dimension(), Q->size);
                QString reason;
                if (extraRows && c.problemType == kyDUAL && c.method != kyGPM)
                    reason = dualOnlyGpm;
                else if (extraRows && c.method == kyIPM)
                    reason = noExtraRows;
                if (!reason.isEmpty()) {
                    EXPECT_EQ(row.f.at(3), reason);
                    EXPECT_EQ(row.f.at(6), QStringLiteral("not solved"));
                    continue;
                }
                bool number = false;
                const double accuracy = row.f.at(3).toDouble(&number);
                ASSERT_TRUE(number);
                EXPECT_NE(row.f.at(3), QStringLiteral("0.0000e+00"));
                EXPECT_GT(accuracy, 0.0);
                EXPECT_LT(accuracy, 1e-6);
                if (active.isEmpty())
                    active = row.f.at(6);
                EXPECT_EQ(row.f.at(6), active);
                EXPECT_GT(row.f.at(6).toInt(), 0);
            }
        }
    }
}

// A run over fixture sets that differ from the installed fixtures (fewer
// of them, other values, one that cannot be read) or over the installed
// fixtures alone, in gap and in force mode, 2-D and 3-D: afterwards the
// current stage holds its own fixtures (the same ones, in their order, with
// their values), the records it had, the holes are linked as they were and
// a save in place would write what it would have written before; the
// calculation counts as outdated (the nodes and problems hold a trial's
// results), and the table has every row.
TEST(SolverTestMode, RunLeavesTheStageAndWhatASaveWritesAsTheyWere)
{
    unattendedPrompts().clearAnswers();
    for (bool threeD : {false, true}) {
        SCOPED_TRACE(threeD ? "3-D" : "2-D");
        QString dir;
        QStringList args{QStringLiteral("--grid=9x7")};
        if (threeD)
            args << QStringLiteral("--3d");
        ASSERT_TRUE(generate(QStringLiteral("solverkeep%1").arg(threeD), args, dir));
        auto scene = std::make_unique<kyNetScene>(nullptr);
        ASSERT_EQ(scene->openProject(dir + QStringLiteral("/proj.kvr")), 0);
        kyNetScene& s = *scene;
        s.netSet->dataFolder = dir;
        s.solveSettings.solve3d = threeD;
        kyStage* stage = s.currentStagePtr();
        ASSERT_TRUE(stage);
        const QVector<kyThroughConnectionTerm*> own = stage->terms();
        const int all = stageFasteners(s);
        ASSERT_GE(all, 3);
        ASSERT_FALSE(stage->history.isEmpty());
        ASSERT_FALSE(stage->frictionStates.isEmpty());
        // Records a run would not make again.
        for (int i = 0; i < stage->history.size(); ++i) {
            stage->history[i].force = 0.5 + i;
            stage->history[i].moment = -0.25 * i;
        }
        for (int i = 0; i < stage->frictionStates.size(); ++i) {
            stage->frictionStates[i].componentU = 0.125 * i;
            stage->frictionStates[i].active = i % 2 == 0;
        }

        // The sets: every fixture but the first two; every fixture, the
        // first fastener with another force; a file that is no set.
        const QString fix = dir + QStringLiteral("/fixinst");
        QVector<kyThroughConnectionTerm*> changed;
        for (const kyThroughConnectionTerm* t : own)
            changed.append(t->clone());
        for (kyThroughConnectionTerm* t : changed)
            if (t->type == 1) {
                static_cast<kyFixtureTerm*>(t)->forceN += 250.0f;
                break;
            }
        const QByteArray values = kyThroughConnectionTerm::setText(changed);
        qDeleteAll(changed);
        int fewerFasteners = 0;
        for (int i = 2; i < own.size(); ++i)
            fewerFasteners += own.at(i)->type == 1;

        auto records = [&s] {
            QStringList out;
            for (const kyFastenerHistoryRecord& r : s.currentStagePtr()->history)
                out << QStringLiteral("h %1 %2 %3").arg(r.holeIndex).arg(r.force, 0, 'g', 17).arg(r.moment, 0, 'g', 17);
            for (const kyFrictionRecord& r : s.currentStagePtr()->frictionStates)
                out << QStringLiteral("f %1 %2 %3 %4 %5")
                           .arg(r.holeIndex)
                           .arg(r.componentU, 0, 'g', 17)
                           .arg(r.componentV, 0, 'g', 17)
                           .arg(r.clearance, 0, 'g', 17)
                           .arg(r.active);
            return out;
        };
        auto links = [&s] {
            QVector<const void*> out;
            for (const kyHoleTerm* h : s.holes)
                out.append(h->installedFixture);
            return out;
        };
        const QString state = kytest::sceneStateText(s);
        const QStringList recordsBefore = records();
        const QVector<const void*> linksBefore = links();
        const QByteArray fingerprint = s.saveInPlaceFingerprint();
        ASSERT_FALSE(fingerprint.isEmpty());

        kyProblemSet& set = *s.problemSet;
        set.setTestConfigurations({{kyPRIMAL, kyASM, false}, {kyDUAL, kyGPM, false}});
        for (bool sets : {false, true}) {
            if (sets) {
                ASSERT_TRUE(QDir().mkpath(fix));
                writeFile(fix + QStringLiteral("/a_fewer.dat"), kyThroughConnectionTerm::setText(own.mid(2)));
                writeFile(fix + QStringLiteral("/B_values.dat"), values);
                writeFile(fix + QStringLiteral("/c_broken.dat"), "numFixtures=3\r\ntype=NOTHING\r\n");
            }
            for (bool gaps : {true, false}) {
                SCOPED_TRACE(std::string(sets ? "fixture sets, " : "installed fixtures, ")
                             + (gaps ? "gap mode" : "force mode"));
                s.calcOutdated = false;
                QString raw;
                ASSERT_TRUE(set.runSolverTests(0, gaps));
                const QVector<Row> r = rows(dir, &raw);
                const QVector<int> expected = sets ? QVector<int>{fewerFasteners, fewerFasteners, all, all}
                                                   : QVector<int>{all, all};
                ASSERT_EQ(r.size(), expected.size()) << raw.toStdString();
                for (int i = 0; i < r.size(); ++i)
                    EXPECT_EQ(r.at(i).fasteners(), expected.at(i)) << raw.toStdString();
                EXPECT_EQ(raw.contains(QStringLiteral("c_broken.dat")), sets);

                EXPECT_EQ(s.currentStagePtr(), stage);
                EXPECT_EQ(stage->terms(), own) << "the stage's own fixtures, in their order";
                EXPECT_TRUE(kytest::sameSceneState(kytest::sceneStateText(s), state));
                EXPECT_EQ(records(), recordsBefore);
                EXPECT_EQ(links(), linksBefore);
                EXPECT_EQ(s.saveInPlaceFingerprint(), fingerprint);
                EXPECT_TRUE(s.calcOutdated) << "the nodes hold a trial's results";
            }
        }
    }
}
