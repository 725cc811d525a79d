// Calculate on generated projects with a part marked "Free" resting on its
// "Rigid" twin: the free-part loop against the generator's independent
// reference, the trace file in the current folder, and the failures.

#include "kyCalcTestSupport.h"
#include "kyTestEnv.h"

#include "assembly/kyFastenerTerm.h"
#include "assembly/kyFixtureTerm.h"
#include "calculation/kyPartRecord.h"
#include "assembly/kyStage.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyProblemSet.h"
#include "common/kyPromptService.h"
#include "common/kySessionLog.h"
#include "solver/kyQuadraticProblemFreePart.h"

#include "kyGenReference.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <cmath>
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

using namespace kycalctest;

namespace {

// Runs in a fresh current folder (which receives no file: the trace lies in
// the project's folder) and restores the previous one.
struct CurrentFolder {
    explicit CurrentFolder(const QString& name)
        : previous(QDir::currentPath()), path(kytest::freshDir(name))
    {
        QDir::setCurrent(path);
    }
    ~CurrentFolder() { QDir::setCurrent(previous); }
    QString previous;
    QString path;
};

std::unique_ptr<kyNetScene> openWithStages(const QString& dir)
{
    auto scene = open(dir);
    EXPECT_EQ(scene->readStages(dir + QStringLiteral("/proj_stages.bin")), 0);
    scene->netSet->dataFolder = dir;
    return scene;
}

kyQuadraticProblemFreePart* freeProblem(kyNetScene& scene)
{
    return dynamic_cast<kyQuadraticProblemFreePart*>(scene.problemSet->findProblem(0, 0, false, 0));
}

double maxAbs(const std::vector<double>& v)
{
    double m = 0.0;
    for (double x : v)
        m = std::max(m, std::fabs(x));
    return m;
}

struct Snapshot {
    QVector<float> gaps;
    QVector<kyV3d> displacements;
    QVector<kyV3d> forces;
    bool operator==(const Snapshot& o) const
    {
        return gaps == o.gaps && displacements == o.displacements && forces == o.forces;
    }
};

Snapshot snapshot(const kyNetScene& scene)
{
    Snapshot s;
    for (const kySubArea& sub : scene.subAreas)
        for (const kyLayerGap& g : sub.gaps)
            s.gaps.append(g.gap);
    for (const kyComplexNode& n : scene.complexNodes) {
        s.displacements.append(n.displacement);
        s.forces.append(n.force);
    }
    return s;
}

} // namespace

namespace {

// Generates, solves and compares one project with the reference; every
// fastener's force times loadScale, in the project as in the reference.
void expectFreeRunMatches(const QStringList& args, const QString& tag, double loadScale = 1.0)
{
    SCOPED_TRACE(args.join(' ').toStdString() + " loads x " + std::to_string(loadScale));
    CurrentFolder cwd(tag + QStringLiteral("cwd"));
    QString dir;
    auto gen = generate(tag, args, dir);
    ASSERT_TRUE(gen);
    kyGenReference ref(*gen);
    ref.setLoadScale(loadScale);
    QString error;
    ASSERT_TRUE(ref.solve(&error)) << error.toStdString();
    const kyGenReference::Residuals res = ref.residuals();
    EXPECT_LT(res.stationarity, 1e-9);
    EXPECT_LT(res.infeasibility, 1e-9);
    EXPECT_LT(res.complementarity, 1e-9);

    auto scene = openWithStages(dir);
    ASSERT_GE(scene->freePartIndex, 0);
    if (loadScale != 1.0) {
        kyStage* stage = scene->currentStagePtr();
        ASSERT_TRUE(stage);
        for (int t = 0; t < stage->termCount(); ++t)
            if (auto* term = dynamic_cast<kyFixtureTerm*>(stage->termAt(t))) {
                term->force = term->force * float(loadScale);
                term->forceN *= float(loadScale);
            }
    }
    kyQuadraticProblemFreePart* P = freeProblem(*scene);
    ASSERT_TRUE(P);
    EXPECT_EQ(P->rigidBlock, 0);
    EXPECT_EQ(P->freeBlock, 1);
    ASSERT_TRUE(scene->netSet->computeNets()) << scene->netSet->lastMessage.toStdString();
    EXPECT_EQ(scene->netSet->lastStatus, kyCalcNetSet::Solved);
    EXPECT_FALSE(scene->calcOutdated);
    EXPECT_FALSE(QFileInfo::exists(cwd.path + QStringLiteral("/moveAsRigidBody.txt")));
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/moveAsRigidBody.txt")));

    // Three supports closed.
    ASSERT_EQ(P->lastSupports.size(), 3u);
    for (int s : P->lastSupports) {
        const kyConstraintPair& pr = P->pairs[size_t(s)];
        EXPECT_NEAR(P->solution[size_t(pr.first)] - P->solution[size_t(pr.second)] - P->gaps[size_t(s)], 0.0, 1e-9);
    }

    kyCalcNet* net = scene->netSet->netByIndex(0);
    const QVector<int> L = net->getDofNodes(false);
    ASSERT_EQ(L.size(), ref.unknowns());
    const double xs = std::max(1e-12, maxAbs(ref.displacement()));
    for (int u = 0; u < L.size(); ++u) {
        const kyComplexNode& n = scene->complexNodes.at(L.at(u));
        EXPECT_NEAR(n.displacement.dot(n.normal), ref.displacement()[size_t(u)], 1e-5 * xs) << "unknown " << u;
    }
    QMap<QPair<int, int>, float> stored;
    for (int s : net->subAreas)
        for (const kyLayerGap& g : scene->subAreas.at(s).gaps) {
            stored.insert(qMakePair(g.node1, g.node2), g.gap);
            EXPECT_GE(g.gap, -1e-6f);
        }
    const QVector<kyProblemSet::NetConstraint> list = scene->problemSet->netConstraints(0);
    ASSERT_EQ(list.size(), ref.constraints());
    const double gs = std::max(1e-12, maxAbs(ref.gap()));
    const double ls = std::max(1e-12, maxAbs(ref.contactForce()));
    QMap<int, double> expectedForce;
    for (int c = 0; c < list.size(); ++c) {
        const auto key = qMakePair(list.at(c).node1, list.at(c).node2);
        ASSERT_TRUE(stored.contains(key)) << c;
        const double g = ref.gap()[size_t(c)];
        EXPECT_NEAR(stored.value(key), std::fabs(g) < 1e-5 ? 0.0 : g, 1e-5 * gs) << "constraint " << c;
        const double lambda = ref.contactForce()[size_t(c)];
        if (ref.firstSide()[size_t(c)] >= 0)
            expectedForce[L.at(ref.firstSide()[size_t(c)])] -= lambda;
        if (ref.secondSide()[size_t(c)] >= 0)
            expectedForce[L.at(ref.secondSide()[size_t(c)])] += lambda;
    }
    for (int n : net->nodes) {
        const kyComplexNode& node = scene->complexNodes.at(n);
        EXPECT_NEAR(node.force.dot(node.normal), expectedForce.value(n, 0.0), 1e-5 * ls)
            << "node " << node.nodeId << " part " << node.partIndex;
    }
}

} // namespace

// The free plate settles on three closed supports (at once, or after
// exchanges); every stored gap is open, and the stored displacements, gaps
// and contact forces equal the reference that the generator computes from
// the free plate's equilibrium and the contact conditions, within 1e-5
// relative. The trace lies in the current folder.
TEST(FreePartRun, MatchesTheIndependentReference)
{
    const QList<QStringList> variants = {{QStringLiteral("--free"), QStringLiteral("--grid=6x5")},
                                         {QStringLiteral("--free"), QStringLiteral("--grid=9x7"), QStringLiteral("--seed=5")},
                                         {QStringLiteral("--free"), QStringLiteral("--grid=9x7"), QStringLiteral("--seed=4")},
                                         {QStringLiteral("--free"), QStringLiteral("--grid=7x6"), QStringLiteral("--seed=11"),
                                          QStringLiteral("--text-matrices")},
                                         // The smallest project whose reduced solve restarts cold with constraints
                                         // active far enough from the answer to need the merged operator's shared
                                         // entries in every step.
                                         {QStringLiteral("--free"), QStringLiteral("--grid=16x12"), QStringLiteral("--seed=12")}};
    unattendedPrompts().clearTranscript();
    int v = 0;
    for (const QStringList& args : variants)
        expectFreeRunMatches(args, QStringLiteral("freerun%1").arg(v++));
    EXPECT_TRUE(unattendedPrompts().transcript().isEmpty());
}

// The same over many seeds and sizes (the support loop settles within its
// cap on every one), and larger plates whose reduced solves restart cold.
TEST(FreePartRunSlow, ManySeedsMatchTheReference)
{
    int v = 0;
    for (int seed = 1; seed <= 10; ++seed)
        for (const char* grid : {"--grid=5x4", "--grid=6x5", "--grid=9x7"})
            expectFreeRunMatches({QStringLiteral("--free"), QLatin1String(grid), QStringLiteral("--seed=%1").arg(seed)},
                                 QStringLiteral("freeseed%1").arg(v++));
    const QList<QPair<const char*, int>> large = {{"--grid=18x13", 7}, {"--grid=20x15", 22}, {"--grid=24x17", 6},
                                                  {"--grid=24x17", 23}, {"--grid=24x17", 24}, {"--grid=40x30", 3}};
    for (const auto& c : large)
        expectFreeRunMatches({QStringLiteral("--free"), QLatin1String(c.first), QStringLiteral("--seed=%1").arg(c.second)},
                             QStringLiteral("freeseed%1").arg(v++));
}

// The free part at every load: each fastener's force times 10^k, k = -9
// .. 3, on a thick and a thin project, gives the reference's answer at that
// scale (the supports tested against the size of the forces, not the
// absolute limit alone); projects on which the first exchange alone never
// settled (it steps through the rows in constraint order) settle by the
// ratio test and give the reference's answer.
TEST(FreePartRun, LoadScalesAndExchangesMatchTheReference)
{
    int v = 0;
    for (int k = -9; k <= 3; ++k) {
        const double scale = std::pow(10.0, k);
        expectFreeRunMatches({QStringLiteral("--free"), QStringLiteral("--seed=960"), QStringLiteral("--grid=12x9"),
                              QStringLiteral("--gap-files=0")},
                             QStringLiteral("freescale%1").arg(v++), scale);
        expectFreeRunMatches({QStringLiteral("--free"), QStringLiteral("--seed=962"), QStringLiteral("--grid=16x12"),
                              QStringLiteral("--thickness=1.5,1"), QStringLiteral("--gap-files=0")},
                             QStringLiteral("freescale%1").arg(v++), scale);
    }
    for (const char* seed : {"--seed=982", "--seed=962"})
        for (const char* thickness : {"--thickness=8,6", "--thickness=2,1.5"})
            expectFreeRunMatches({QStringLiteral("--free"), QLatin1String(seed), QStringLiteral("--grid=20x15"),
                                  QLatin1String(thickness), QStringLiteral("--gap-files=0")},
                                 QStringLiteral("freescale%1").arg(v++));
}

// A trace file that cannot be written is logged and never fails the run.
TEST(FreePartRun, UnwritableTraceDoesNotFailTheRun)
{
    CurrentFolder cwd(QStringLiteral("freecwdlocked"));
    QString dir;
    auto gen = generate(QStringLiteral("freelocked"), {QStringLiteral("--free"), QStringLiteral("--grid=5x4")}, dir);
    ASSERT_TRUE(gen);
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/moveAsRigidBody.txt"))); // a folder in its place
    auto scene = openWithStages(dir);
    ASSERT_TRUE(scene->netSet->computeNets()) << scene->netSet->lastMessage.toStdString();
    EXPECT_EQ(scene->netSet->lastStatus, kyCalcNetSet::Solved);
    kyQuadraticProblemFreePart* P = freeProblem(*scene);
    ASSERT_TRUE(P);
    EXPECT_TRUE(P->traceFailed);
}

// Each failure of the free part gives its message naming the net and a
// warning, stores nothing, keeps the calculation outdated, and the scene
// solves again once mended.
TEST(FreePartRun, FailuresStoreNothingAndSayWhy)
{
    CurrentFolder cwd(QStringLiteral("freecwdfail"));
    QString dir;
    auto gen = generate(QStringLiteral("freefail"), {QStringLiteral("--free"), QStringLiteral("--grid=6x5")}, dir);
    ASSERT_TRUE(gen);
    // The same project without its "Rigid" mark.
    QString noRigid;
    {
        auto again = generate(QStringLiteral("freefail-norigid"), {QStringLiteral("--free"), QStringLiteral("--grid=6x5")}, noRigid);
        ASSERT_TRUE(again);
        QByteArray text = readFile(noRigid + QStringLiteral("/proj.kvr"));
        ASSERT_TRUE(text.contains(" Rigid"));
        text.replace(" Rigid", "");
        writeFile(noRigid + QStringLiteral("/proj.kvr"), text);
    }
    struct Case {
        const char* what;
        QString project;
        std::function<void(kyNetScene&)> spoil;
        std::function<void(kyNetScene&)> mend;
        const char* message;
    };
    const QVector<Case> cases = {
        {"free part without its rigid twin", noRigid, nullptr, nullptr, "no part marked \"Rigid\""},
        {"fewer than three supports", dir,
         [](kyNetScene& s) {
             // The free part in no part set: no constraint lies in its group.
             s.partRecords.at(s.freePartIndex)->groups.clear();
         },
         nullptr, "three supports between the parts marked \"Free\" and \"Rigid\" are needed, and no contact "
                  "pairs join them"},
        {"loop cap", dir,
         [](kyNetScene& s) {
             // An opening fixture at the first node makes the first support
             // a pulled one, which only an exchange mends.
             auto* f = new kyFastenerTerm;
             f->name = QStringLiteral("Opener");
             f->normal = kyV3d(0, 0, -1);
             f->partIndices = {0, 1};
             const kyV3d at = s.complexNodes.at(s.netSet->netByIndex(0)->getDofNodes(false).at(0)).position;
             f->startPositions = {at, at};
             f->endPositions = {at, at};
             f->forceN = -2.0f;
             f->force = f->normal * f->forceN;
             f->subAreaIndex = 0;
             s.currentStagePtr()->addTerm(f);
             freeProblem(s)->passLimit = 1;
         },
         [](kyNetScene& s) {
             freeProblem(s)->passLimit = 30;
             // A failure is not tried again until the inputs change.
             s.setCalcOutdated(true);
         },
         "within 1 passes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto scene = openWithStages(c.project);
        const Snapshot before = snapshot(*scene);
        if (c.spoil)
            c.spoil(*scene);
        unattendedPrompts().clearTranscript();
        scene->calcOutdated = true;
        EXPECT_FALSE(scene->netSet->computeNets());
        EXPECT_EQ(scene->netSet->lastStatus, kyCalcNetSet::Failed);
        EXPECT_TRUE(scene->netSet->lastMessage.startsWith(QLatin1String("Net 0: ")));
        EXPECT_TRUE(scene->netSet->lastMessage.contains(QLatin1String(c.message)))
            << scene->netSet->lastMessage.toStdString();
        EXPECT_EQ(unattendedPrompts().transcript().size(), 1);
        EXPECT_EQ(freeProblem(*scene)->status, kyStatusFailed);
        EXPECT_TRUE(scene->calcOutdated);
        EXPECT_TRUE(snapshot(*scene) == before);
        scene->netSet->solveCurrentNet();
        EXPECT_TRUE(snapshot(*scene) == before);
        if (c.mend) {
            c.mend(*scene);
            EXPECT_TRUE(scene->netSet->computeNets()) << scene->netSet->lastMessage.toStdString();
            EXPECT_FALSE(scene->calcOutdated);
            EXPECT_GT(freeProblem(*scene)->passes, 1);
        }
    }
}

// What the free-part solve does not take: the three-dimensional solve (its
// problem is two-dimensional) and the force and pressure solves (its loop
// takes no rows beyond its own). Each is refused with its reason, and the
// results of the last solve stay.
TEST(FreePartRun, NoThreeDimensionalSolveAndNoForceSolves)
{
    CurrentFolder cwd(QStringLiteral("freecwdlimits"));
    QString dir;
    ASSERT_TRUE(generate(QStringLiteral("freelimits"), {QStringLiteral("--free"), QStringLiteral("--grid=6x5")}, dir));
    auto scene = openWithStages(dir);
    ASSERT_TRUE(scene->netSet->computeNets()) << scene->netSet->lastMessage.toStdString();
    const Snapshot before = snapshot(*scene);
    scene->solveSettings.solve3d = true;
    scene->calcOutdated = true;
    EXPECT_FALSE(scene->netSet->computeNets());
    EXPECT_TRUE(scene->netSet->lastMessage.contains(QLatin1String("solved in two dimensions only")))
        << scene->netSet->lastMessage.toStdString();
    EXPECT_TRUE(snapshot(*scene) == before);
    scene->solveSettings.solve3d = false;

    sessionLog.setFolder(kytest::freshDir(QStringLiteral("freelimits-log")));
    EXPECT_TRUE(scene->problemSet->computeFastenerForces(0, 0.0f).isEmpty());
    EXPECT_FALSE(scene->problemSet->computePressure(0));
    EXPECT_TRUE(snapshot(*scene) == before);
    const QString log = QString::fromLatin1(readFile(sessionLog.getFilePath()));
    for (const char* asked : {"Forces in fasteners of net 0: not computed with a part marked \"Free\"",
                              "Pressure of net 0: not computed with a part marked \"Free\""})
        EXPECT_TRUE(log.contains(QLatin1String(asked))) << asked << "\n" << log.toStdString();
}

// The generator's free plate: the stiffness file is tagged, its block has
// exactly the modes 1, x, y as null space, and its flexibility inverts it on
// loads in equilibrium; --free refuses the options that change its layout.
TEST(FreePartRun, GeneratedFreePlate)
{
    QString dir;
    auto gen = generate(QStringLiteral("freeplate"), {QStringLiteral("--free"), QStringLiteral("--grid=5x4")}, dir);
    ASSERT_TRUE(gen);
    const QByteArray kvr = readFile(dir + QStringLiteral("/proj.kvr"));
    EXPECT_TRUE(kvr.contains("Plate0 plate0.stl Rigid\r\n"));
    EXPECT_TRUE(kvr.contains("Plate1 plate1.stl Free\r\n"));
    for (int part = 0; part < 2; ++part) {
        const QByteArray bytes = readFile(dir + QStringLiteral("/") + gen->stiffnessFile(0, part, false));
        ASSERT_GE(bytes.size(), 4);
        qint32 tag = 0;
        memcpy(&tag, bytes.constData() + bytes.size() - 4, 4);
        EXPECT_EQ(tag, part == 1 ? 1 : 2);
    }
    std::vector<double> K, C;
    ASSERT_TRUE(gen->blockMatrices(0, 1, false, &K, &C));
    const std::vector<int> grid = gen->netGrid(0);
    const size_t n = grid.size();
    double kmax = 0.0;
    for (double v : K)
        kmax = std::max(kmax, std::fabs(v));
    for (int c = 0; c < 3; ++c)
        for (size_t i = 0; i < n; ++i) {
            double s = 0.0;
            for (size_t j = 0; j < n; ++j) {
                const double mode = c == 0 ? 1.0 : c == 1 ? gen->nodeX(grid[j]) : gen->nodeY(grid[j]);
                s += K[i * n + j] * mode;
            }
            EXPECT_NEAR(s, 0.0, 1e-9 * kmax * 100.0) << "mode " << c << " row " << i;
        }
    // A load in equilibrium (zero sum and moments): K C p = p.
    std::vector<double> p(n, 0.0);
    p[0] = 1.0;
    p[1] = -2.0;
    p[2] = 1.0; // a second difference along the first row
    std::vector<double> y(n, 0.0), z(n, 0.0);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
            y[i] += C[i * n + j] * p[j];
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
            z[i] += K[i * n + j] * y[j];
    for (size_t i = 0; i < n; ++i)
        EXPECT_NEAR(z[i], p[i], 1e-9) << i;

    for (const char* other : {"--tiny", "--fixed=0", "--3d", "--plates=3"}) {
        kyGenOptions opt;
        QString out, error;
        EXPECT_FALSE(opt.parse({QStringLiteral("--free"), QLatin1String(other), QStringLiteral("x")}, &out, &error)) << other;
        EXPECT_TRUE(error.contains(QLatin1String("--free"))) << error.toStdString();
    }
}
