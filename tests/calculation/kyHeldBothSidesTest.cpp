// A part held from both sides: three plates whose outer two are held, so
// that every contact node of the middle plate has a row to each held plate
// on its one unknown, with opposite signs. The two rows are the lower and
// upper bound of one box; the rows of the net depend on each other.

#include "kyCalcTestSupport.h"
#include "kyTestServices.h"

#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyComplexNode.h"
#include "calculation/kyProblemSet.h"
#include "common/kyPromptService.h"
#include "solver/kyDenseMatrix.h"
#include "solver/kyQuadraticProblem.h"

#include "kyDenseContactSolve.h"

#include <QDir>
#include <QFile>
#include <QMap>

#include <iostream>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

using namespace kycalctest;

namespace {

// The generated project of three plates (or as many as given) with part 0
// held, and the last part held as well: its stiffness entry names the held
// part and its flexibility line is gone.
std::unique_ptr<kyNetScene> openHeldBothSides(const QString& tag, QString& dir, const QStringList& extra = {},
                                              int plates = 3)
{
    auto gen = generate(tag,
                        QStringList{QStringLiteral("--grid=8x6"), QStringLiteral("--plates=%1").arg(plates),
                                    QStringLiteral("--fixed=0"), QStringLiteral("--seed=2190"),
                                    QStringLiteral("--gap-files=0")}
                            << extra,
                        dir);
    EXPECT_TRUE(gen);
    if (!gen)
        return nullptr;
    QByteArray kvr = readFile(dir + QStringLiteral("/proj.kvr"));
    QList<QByteArray> lines = kvr.split('\n');
    QByteArray out;
    int edits = 0;
    for (const QByteArray& line : lines) {
        const QByteArray last = QByteArray::number(plates - 1);
        if (line.startsWith("NetFlex" + last + " =")) {
            ++edits;
            continue;
        }
        if (line.startsWith("RigidityMatrix" + last + " =")) {
            out += "RigidityMatrix" + last + " = FixedPartPlate" + last + "\r\n";
            ++edits;
            continue;
        }
        out += line + '\n';
    }
    out.chop(1);
    EXPECT_EQ(edits, 2) << kvr.constData();
    writeFile(dir + QStringLiteral("/proj.kvr"), out);
    auto scene = std::make_unique<kyNetScene>(nullptr);
    EXPECT_EQ(scene->openProject(dir + QStringLiteral("/proj.kvr")), 0);
    if (!scene->netSet)
        return nullptr;
    scene->netSet->dataFolder = dir;
    return scene;
}

// The installed-fixtures file with every force times scale.
void installScaled(kyNetScene& scene, const QString& dir, double scale)
{
    QByteArray out;
    for (const QByteArray& line : readFile(dir + QStringLiteral("/proj_fixinst.dat")).split('\n')) {
        if (!line.startsWith("force=")) {
            out += line + '\n';
            continue;
        }
        QList<QByteArray> parts;
        for (const QByteArray& p : line.mid(6).trimmed().split(','))
            parts.append(QByteArray::number(p.trimmed().toDouble() * scale, 'g', 9));
        out += "force=" + parts.join(", ") + "\r\n";
    }
    writeFile(dir + QStringLiteral("/scaled.dat"), out);
    ASSERT_TRUE(scene.readInstalledFixtures(dir + QStringLiteral("/scaled.dat"))) << scene.lastReadError.toStdString();
}

// The two gap records of each node of part 1: towards part 0 (first) and
// towards part 2 (second), as (sub-area, record) positions.
struct NodeRecords {
    QPair<int, int> toPart0{-1, -1};
    QPair<int, int> toPart2{-1, -1};
};

QMap<int, NodeRecords> middleNodeRecords(const kyNetScene& scene)
{
    QMap<int, NodeRecords> out;
    auto part = [&](int n) { return n >= 0 && n < scene.complexNodes.size() ? scene.complexNodes.at(n).partIndex : -1; };
    for (int s = 0; s < scene.subAreas.size(); ++s)
        for (int g = 0; g < scene.subAreas.at(s).gaps.size(); ++g) {
            const kyLayerGap& r = scene.subAreas.at(s).gaps.at(g);
            if (r.initialGap == -5000.0f)
                continue;
            const int a = part(r.node1), b = part(r.node2);
            if (a == 0 && b == 1)
                out[r.node2].toPart0 = qMakePair(s, g);
            else if (a == 1 && b == 2)
                out[r.node1].toPart2 = qMakePair(s, g);
        }
    return out;
}

// How the rows of a node of part 1 are set: its two gaps (g0 towards part
// 0, g2 towards part 2) leave it g0 + g2 of room.
enum class Rows {
    Own,          // the project's gaps
    Crafted,      // consistent boxes: pinned (g2 = -g0), room of 1e-6 of
                  // the gap, one side overlapping, the project's own
    Contradicting // the crafted ones, and one node whose held parts
                  // overlap: g0 + g2 = -share |g0|
};

void setRows(kyNetScene& scene, const kyGapVector& base, double scale, Rows rows, double share = 0.0)
{
    ASSERT_TRUE(scene.setSubAreaGaps(base));
    const QMap<int, NodeRecords> nodes = middleNodeRecords(scene);
    ASSERT_GT(nodes.size(), 20);
    int k = 0;
    for (auto it = nodes.constBegin(); it != nodes.constEnd(); ++it, ++k) {
        ASSERT_GE(it->toPart0.first, 0);
        ASSERT_GE(it->toPart2.first, 0);
        float& g0 = scene.subAreas[it->toPart0.first].gaps[it->toPart0.second].initialGap;
        float& g2 = scene.subAreas[it->toPart2.first].gaps[it->toPart2.second].initialGap;
        if (rows != Rows::Own) {
            const float a = float(0.01 * (1 + k % 5));
            switch (k % 4) {
            case 0: // pinned: no room at all
                g0 = a;
                g2 = -a;
                break;
            case 1: // room of 1e-6 of the gap
                g0 = a;
                g2 = float(-double(a) * (1.0 - 1e-6));
                break;
            case 2: // overlapping part 0, room towards part 2
                g0 = -0.02f;
                g2 = 0.05f;
                break;
            default:
                break;
            }
            if (rows == Rows::Contradicting && k == 13) {
                g0 = a;
                g2 = float(-double(a) * (1.0 + share));
            }
        }
        g0 = float(double(g0) * scale);
        g2 = float(double(g2) * scale);
    }
    scene.setCalcOutdated(true, true);
}

// What a solve left: the displacements of the unknowns and the force of
// every row.
struct Answer {
    std::vector<double> x, force;
};

// The net's primal problem solved by the tests' own dense active-set solve
// (long double, kyDenseContactSolve.h), sharing nothing with the program's
// solvers, from no pressed row: a row that another row reverses with the
// opposite bound (a pinned node) becomes one equality, whose force goes to
// the row its sign presses.
::testing::AssertionResult solveIndependently(const kyQuadraticProblem& P, Answer& a)
{
    kytest::DenseContactProblem q;
    for (size_t i = 0; i < P.blocks.size(); ++i) {
        const kyDenseMatrix& K = *P.blocks[i];
        const int64_t n = K.rows;
        std::vector<double> full(size_t(n * n));
        for (int64_t r = 0; r < n; ++r)
            for (int64_t c = 0; c <= r; ++c)
                full[size_t(r * n + c)] = full[size_t(c * n + r)] = K.data[size_t(r * K.cols + c)];
        q.blocks.push_back(std::move(full));
    }
    q.loads.assign(P.loads.begin(), P.loads.begin() + P.size);
    const int rows = P.cnum;
    std::vector<int> rowOf(size_t(rows), -1);
    std::vector<char> reversed(size_t(rows), 0);
    for (int c = 0; c < rows; ++c) {
        const kyConstraintPair pc = P.pairs[size_t(c)];
        for (int e = 0; e < c && rowOf[size_t(c)] < 0; ++e) {
            const kyConstraintPair pe = P.pairs[size_t(e)];
            if (!reversed[size_t(e)] && pe.first == pc.second && pe.second == pc.first
                && P.gaps[size_t(e)] == -P.gaps[size_t(c)]) {
                rowOf[size_t(c)] = rowOf[size_t(e)];
                reversed[size_t(c)] = 1;
                q.equality[size_t(rowOf[size_t(e)])] = 1;
            }
        }
        if (rowOf[size_t(c)] >= 0)
            continue;
        rowOf[size_t(c)] = int(q.first.size());
        q.first.push_back(pc.first);
        q.second.push_back(pc.second);
        q.bound.push_back(P.gaps[size_t(c)]);
        q.equality.push_back(0);
    }
    std::vector<char> start(q.first.size(), 0);
    const auto r = kytest::denseContactOptimum(q, &start);
    if (!r)
        return ::testing::AssertionFailure() << "the dense solve does not settle";
    a.x = r->x;
    a.force.assign(size_t(rows), 0.0);
    for (int c = 0; c < rows; ++c) {
        const double l = r->forces[size_t(rowOf[size_t(c)])];
        a.force[size_t(c)] = reversed[size_t(c)] ? std::max(0.0, -l) : std::max(0.0, l);
    }
    return ::testing::AssertionSuccess();
}

double largest(const std::vector<double>& v)
{
    double m = 0.0;
    for (double x : v)
        m = std::max(m, std::fabs(x));
    return m;
}

// Displacements and forces within 1e-6 of the reference's largest.
::testing::AssertionResult agree(const Answer& got, const Answer& ref, double* worst = nullptr)
{
    if (got.x.size() != ref.x.size() || got.force.size() != ref.force.size())
        return ::testing::AssertionFailure() << "sizes differ";
    const double xs = std::max(largest(ref.x), 1e-300), fs = std::max(largest(ref.force), 1e-300);
    double dx = 0.0, df = 0.0;
    int atX = -1, atF = -1;
    for (size_t i = 0; i < ref.x.size(); ++i)
        if (std::fabs(got.x[i] - ref.x[i]) > dx) {
            dx = std::fabs(got.x[i] - ref.x[i]);
            atX = int(i);
        }
    for (size_t i = 0; i < ref.force.size(); ++i)
        if (std::fabs(got.force[i] - ref.force[i]) > df) {
            df = std::fabs(got.force[i] - ref.force[i]);
            atF = int(i);
        }
    if (worst)
        *worst = std::max(dx / xs, df / fs);
    if (dx <= 1e-6 * xs && df <= 1e-6 * fs)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "displacements differ by " << dx / xs << " of the largest (unknown " << atX
                                         << "), forces by " << df / fs << " (row " << atF << ")";
}

// Calculate with the primal formulation and the method given.
::testing::AssertionResult calculate(kyNetScene& scene, kySolverMethod method, Answer* answer = nullptr)
{
    scene.solveSettings.problemType = kyPRIMAL;
    scene.solveSettings.relativeProblem = false;
    scene.solveSettings.solverMethod = method;
    scene.calcOutdated = true;
    if (!scene.netSet->computeNets())
        return ::testing::AssertionFailure() << scene.netSet->lastMessage.toStdString();
    const kyQuadraticProblem* P = scene.problemSet->findProblem(0, 0, false, 0);
    if (!P)
        return ::testing::AssertionFailure() << "no primal problem";
    if (answer) {
        answer->x.assign(P->solution.begin(), P->solution.begin() + P->size);
        answer->force.assign(P->forces.begin(), P->forces.begin() + P->cnum);
    }
    return ::testing::AssertionSuccess();
}

} // namespace

// Every Calculate of the primal formulation with the gradient-projection
// method on a part held from both sides ended "the gradient-projection
// method cannot solve these rows: they are linearly dependent": its
// general form turns each row into a variable of its own, and the two rows
// of a node between the held parts are one quantity. They are now one
// variable with a box. With the project's own gaps and with crafted
// consistent rows (nodes pinned with no room, room of 1e-6 of the gap, an
// overlap on one side), gaps and loads at x 1e-3, x 1 and x 1e3, the
// gradient projection and the active-set method both give the independent
// answer. Rows that leave a node no room by 1e-3 and by 1e-6 of its gap are
// refused by both, the gradient projection naming the two rows.
TEST(HeldFromBothSides, GradientProjectionAnswersAsTheActiveSetAndAnIndependentSolve)
{
    QString dir;
    auto scene = openHeldBothSides(QStringLiteral("heldboth"), dir);
    ASSERT_TRUE(scene);
    kyGapVector base;
    scene->getSubAreaGaps(base);
    double worst = 0.0;
    for (double scale : {1e-3, 1.0, 1e3}) {
        SCOPED_TRACE("gaps and loads x " + std::to_string(scale));
        installScaled(*scene, dir, scale);
        for (Rows rows : {Rows::Own, Rows::Crafted}) {
            SCOPED_TRACE(rows == Rows::Own ? "the project's own gaps" : "crafted consistent rows");
            setRows(*scene, base, scale, rows);
            Answer asm_, gpm, ref;
            ASSERT_TRUE(calculate(*scene, kyASM, &asm_));
            ASSERT_TRUE(calculate(*scene, kyGPM, &gpm));
            const kyQuadraticProblem* P = scene->problemSet->findProblem(0, 0, false, 0);
            ASSERT_EQ(P->cnum, 2 * P->size); // two rows on every unknown
            ASSERT_TRUE(solveIndependently(*P, ref));
            double w = 0.0;
            EXPECT_TRUE(agree(asm_, ref, &w)) << "active set";
            worst = std::max(worst, w);
            EXPECT_TRUE(agree(gpm, ref, &w)) << "gradient projection";
            worst = std::max(worst, w);
            // The crafted rows press nodes against both held parts.
            if (rows == Rows::Crafted) {
                int pressed[2] = {0, 0};
                for (int c = 0; c < P->cnum; ++c)
                    if (ref.force[size_t(c)] > 0.0)
                        ++pressed[P->pairs[size_t(c)].first < 0 ? 0 : 1];
                EXPECT_GT(pressed[0], 0);
                EXPECT_GT(pressed[1], 0);
            }
        }
        for (double share : {1e-3, 1e-6}) {
            SCOPED_TRACE("a node without room by " + std::to_string(share) + " of its gap");
            setRows(*scene, base, scale, Rows::Contradicting, share);
            const ::testing::AssertionResult a = calculate(*scene, kyASM);
            ASSERT_FALSE(a);
            EXPECT_NE(std::string(a.message()).find("the contact rows cannot all be kept"), std::string::npos)
                << a.message();
            const ::testing::AssertionResult g = calculate(*scene, kyGPM);
            ASSERT_FALSE(g);
            EXPECT_NE(std::string(g.message()).find("The computations were not done: the contact rows cannot all be "
                                                    "kept: rows "),
                      std::string::npos)
                << g.message();
            EXPECT_NE(std::string(g.message()).find("bound the same unknown from both sides and leave it no room: its lower bound lies "),
                      std::string::npos)
                << g.message();
            EXPECT_TRUE(scene->calcOutdated);
        }
    }
    std::cout << "largest difference from the independent solve: " << worst << " of the largest value\n";
}

// The same in three dimensions, where the holes' tangential rows and
// their reverse rows join the contact rows: the crafted rows give the
// active set's answer.
TEST(HeldFromBothSides, ThreeDimensionalGradientProjectionAnswersAsTheActiveSet)
{
    QString dir;
    auto scene = openHeldBothSides(QStringLiteral("heldboth3d"), dir, {QStringLiteral("--3d")});
    ASSERT_TRUE(scene);
    scene->solveSettings.solve3d = true;
    kyGapVector base;
    scene->getSubAreaGaps(base);
    installScaled(*scene, dir, 1.0);
    setRows(*scene, base, 1.0, Rows::Crafted);
    Answer answers[2];
    for (int k = 0; k < 2; ++k) {
        scene->solveSettings.problemType = kyPRIMAL;
        scene->solveSettings.relativeProblem = false;
        scene->solveSettings.solverMethod = k == 0 ? kyASM : kyGPM;
        scene->calcOutdated = true;
        ASSERT_TRUE(scene->netSet->computeNets()) << scene->netSet->lastMessage.toStdString();
        const kyQuadraticProblem* P = scene->problemSet->findProblem(0, 0, true, 0);
        ASSERT_TRUE(P);
        answers[k].x.assign(P->solution.begin(), P->solution.begin() + P->size);
        answers[k].force.assign(P->forces.begin(), P->forces.begin() + P->cnum + P->extraCount);
    }
    EXPECT_GT(largest(answers[0].x), 0.0);
    EXPECT_TRUE(agree(answers[1], answers[0]));
}

// The dual operator N'FN of a net whose rows depend on each other is
// singular: the dual and relative problems of a part held from both sides
// cannot be built. Calculate with either formulation, whatever the method,
// and the force computations with the dual formulation say so in a user's
// words (what is held, which rows, what to choose instead), once, and
// change nothing; the relative build that the solver settings ask for
// says the same, and so does the Test solvers table; no dual operator is
// written to the cache.
TEST(HeldFromBothSides, DualAndRelativeFormulationsSayWhatIsHeldAndWhatToChoose)
{
    QString dir;
    auto scene = openHeldBothSides(QStringLiteral("heldbothdual"), dir);
    ASSERT_TRUE(scene);
    kyUnattendedPrompts& prompts = unattendedPrompts();
    const QString cause = QStringLiteral(
        "the held parts Plate0 and Plate2 hold node 100001 of Plate1 from both sides: its rows 0 and 1 bound its "
        "one unknown from opposite sides (in all, 48 of the net's 96 rows depend on other rows), so the forces of "
        "such rows cannot be told apart and the dual problem's operator%1 is singular. \"Solve primal problem\" "
        "(Tools > Customize > Solver) with the active set or gradient projection method solves this net");
    const QString dual = cause.arg(QString());
    const QString relative = cause.arg(QStringLiteral(", from which the relative problem is built,"));
    ASSERT_TRUE(calculate(*scene, kyASM));
    for (bool isRelative : {false, true})
        for (kySolverMethod method : {kyASM, kyIPM, kyGPM, kyLM}) {
            if (!kyAcceptedSolverPair(isRelative ? kyPRIMAL : kyDUAL, method, isRelative))
                continue;
            SCOPED_TRACE((isRelative ? "relative " : "dual ") + kyProblemSet::solverMethodName(method).toStdString());
            scene->solveSettings.problemType = isRelative ? kyPRIMAL : kyDUAL;
            scene->solveSettings.relativeProblem = isRelative;
            scene->solveSettings.solverMethod = method;
            scene->calcOutdated = true;
            prompts.clearTranscript();
            const int solves = scene->netSet->solveCounter;
            EXPECT_FALSE(scene->netSet->computeNets());
            const QString text = QStringLiteral("The computations were not done: the %1 problem cannot be built for "
                                                "this net: %2.")
                                     .arg(isRelative ? QStringLiteral("relative") : QStringLiteral("dual"),
                                          isRelative ? relative : dual);
            EXPECT_EQ(scene->netSet->lastMessage, QStringLiteral("Net 0: ") + text);
            EXPECT_EQ(prompts.transcript().filter(text).size(), 1) << prompts.transcript().join('\n').toStdString();
            EXPECT_EQ(scene->netSet->solveCounter, solves);
            EXPECT_TRUE(scene->calcOutdated);
        }
    scene->solveSettings.problemType = kyDUAL;
    scene->solveSettings.relativeProblem = false;
    EXPECT_TRUE(scene->problemSet->computeFastenerForces(0, 0.0f).isEmpty());
    EXPECT_EQ(scene->problemSet->forceFailure,
              QStringLiteral("Forces in fasteners of net 0: the dual problem cannot be built for this net: ") + dual);
    QString why;
    EXPECT_FALSE(scene->problemSet->createRelativeProblem(0, false, &why));
    EXPECT_EQ(why, relative);
    // The Test solvers table: a row per configuration, the reason in its cell.
    scene->problemSet->setTestConfigurations({{kyDUAL, kyGPM, false}, {kyPRIMAL, kyASM, true}, {kyPRIMAL, kyGPM, false}});
    ASSERT_TRUE(scene->problemSet->runSolverTests(0, true));
    const QStringList table = QString::fromLatin1(readFile(dir + QStringLiteral("/TestSolvers.csv")))
                                  .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(table.size(), 4) << table.join('\n').toStdString();
    EXPECT_EQ(table.at(1).split(';').value(3), QStringLiteral("not solved: the dual problem cannot be built for this net: ") + dual);
    EXPECT_EQ(table.at(2).split(';').value(3),
              QStringLiteral("not solved: the relative problem cannot be built for this net: ") + relative);
    EXPECT_EQ(table.at(3).split(';').value(4), QStringLiteral("kyPRIMAL"));
    EXPECT_EQ(table.at(3).split(';').value(5), QStringLiteral("kyGPM"));
    EXPECT_NE(table.at(3).split(';').value(6), QStringLiteral("not solved")) << table.at(3).toStdString();
    EXPECT_TRUE(QDir(dir + QStringLiteral("/calc_tmp")).entryList({QStringLiteral("*dual_matr*")}).isEmpty());
}

// Four plates with the outer two held: the rows of a node of part 1 to part
// 0, of it to part 2 and of that to part 3 close a chain, which is no box.
// The active-set method solves the net; the gradient projection, whose
// change of variables needs independent rows, says so and names the method
// that solves it, and so do the dual and relative formulations.
TEST(HeldFromBothSides, AChainOfMovingPartsBetweenHeldOnesPointsToTheActiveSet)
{
    QString dir;
    auto scene = openHeldBothSides(QStringLiteral("heldchain"), dir, {}, 4);
    ASSERT_TRUE(scene);
    ASSERT_TRUE(calculate(*scene, kyASM));
    const ::testing::AssertionResult g = calculate(*scene, kyGPM);
    ASSERT_FALSE(g);
    EXPECT_NE(std::string(g.message()).find("the gradient-projection method cannot solve these rows: they are linearly "
                                            "dependent (row 2 closes a chain with the rows before it), and only the "
                                            "active-set method takes such rows (row 2 is the contact row of "),
              std::string::npos)
        << g.message();
    scene->solveSettings.problemType = kyDUAL;
    scene->calcOutdated = true;
    EXPECT_FALSE(scene->netSet->computeNets());
    EXPECT_TRUE(scene->netSet->lastMessage.startsWith(
        "Net 0: The computations were not done: the dual problem cannot be built for this net: its row 2 closes a "
        "chain of rows with the rows before it through the held parts Plate0 and Plate3"))
        << scene->netSet->lastMessage.toStdString();
    EXPECT_TRUE(scene->netSet->lastMessage.endsWith(
        "\"Solve primal problem\" (Tools > Customize > Solver) with the active set method solves this net."))
        << scene->netSet->lastMessage.toStdString();
}
