// The solver test mode: every formulation and solver of the problem set's
// test list on the net's own data, for each fixture set of the project's
// "fixinst/" folder, timed and checked, one row each in "TestSolvers.csv".
// The current stage gets its own fixtures back at the end.

#include "kyProblemSet.h"

#include "kyCalcAssembly.h"
#include "kyCalcHole.h"
#include "kyCalcNet.h"
#include "kyCalcNetSet.h"
#include "kyCalcStage.h"
#include "kyContactModel.h"
#include "kyDiameterGroup.h"

#include "common/kyLocal8Bit.h"
#include "common/kyMainServices.h"
#include "common/kySafeFileWriter.h"
#include "common/kySessionLog.h"
#include "solver/kyQuadraticProblem.h"
#include "solver/kySolveFailure.h"

#include <QDir>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>

namespace {

const QString kDualExtraRows = QStringLiteral(
    "with extra rows (tangential or fastener rows) the dual formulation is solved by the gradient-projection "
    "method only");

const char kHeader[] = "Problem dimension; Number of fasteners; Time, s; Accuracy; Problem type; Method; "
                       "Number of active constraints;\r\n";

// The table is kept in memory and written whole after every change, so that
// the file on disk always holds every row so far.
struct Table {
    QString path;
    QString text;
    bool ok = true;
    void flush()
    {
        QString error;
        if (!kySafeFileWriter::writeFile(path, kyToLocal8Bit(text), &error)) {
            if (ok)
                sessionLog.writeLine(QStringLiteral("Solver tests: ") + error);
            ok = false;
        }
    }
    void append(const QString& line)
    {
        text += line;
        flush();
    }
};

// Why a test solved nothing, by what its solve left ("" when solved).
QString notSolvedReason(const kyQuadraticProblem& Q)
{
    return kySolveFailure::words(Q);
}

kyPairList firstPairs(const kyQuadraticProblem* P, int count)
{
    return kyPairList(P->pairs.begin(), P->pairs.begin() + std::min<size_t>(P->pairs.size(), size_t(count)));
}

} // namespace

bool kyProblemSet::runSolverTests(int netIndex, bool gapCalculation)
{
    kyCalcAssembly* assembly = m_model->assembly();
    const QString projectPath = assembly->projectPath();
    const QString folder = projectPath.left(projectPath.lastIndexOf(QLatin1Char('/')) + 1);
    Table table;
    table.path = folder + QStringLiteral("TestSolvers.csv");
    table.append(QString::fromLatin1(kHeader));

    const bool d = m_model->solveSettings.solve3d;
    const QVector<TestConfiguration> tests = m_tests;
    kyQuadraticProblem* P = findProblem(netIndex, 0, d, 0);
    kyQuadraticProblem* D = findProblem(netIndex, 1, d, 0);
    kyQuadraticProblem* R = findProblem(netIndex, 0, d, 1);
    kyCalcNet* net = m_model->netSet ? m_model->netSet->netByIndex(netIndex) : nullptr;
    if (!net || !P) {
        sessionLog.writeLine(QStringLiteral("Solver tests: net %1 has no primal problem").arg(netIndex));
        return false;
    }

    const QDir fixDir(folder + QStringLiteral("fixinst/"));
    const bool haveSets = fixDir.exists();
    const QStringList files =
        haveSets ? fixDir.entryList({QStringLiteral("*.dat")}, QDir::Files, QDir::Name | QDir::IgnoreCase)
                 : QStringList();
    const int setCount = haveSets ? files.size() : 1;

    // The sets take the stage's place only for the run: afterwards the stage
    // holds its own fixtures again, however the run ends.
    const std::unique_ptr<kyCalcAssembly::StageFixturesKept> kept = assembly->keepStageFixtures();
    loadingProgressWithRepaint(0, 0);
    for (int s = 0; s < setCount; ++s) {
        loadingProgressWithRepaint(2, (s * 256) / setCount);
        if (haveSets) {
            const QString file = fixDir.filePath(files.at(s));
            // A set that cannot be read leaves the stage with the set before it.
            const bool read = assembly->replaceStageFixtures(file);
            if (!read) {
                table.append(QStringLiteral("\n Cannot  load fastenings. Error while reading:") + file
                             + QStringLiteral("\n\n "));
                continue;
            }
        }
        int fasteners = 0;
        kyCalcStage stage;
        if (assembly->calcStage(stage))
            for (const kyCalcFixture& t : stage.fixtures)
                if (t.type == 1)
                    ++fasteners;
        // From here the nodes and problems hold this set's trials, not the
        // calculation of the fixtures installed.
        m_model->setCalcOutdated(true);
        m_model->resultsReplaced();
        net->attachFixtures();
        applyGravity(netIndex);
        loadInitialGaps(netIndex);
        // A load switched on that the net's gravity values cannot give
        // leaves every configuration of the set unsolved, saying why.
        const QString loadRefusal = gravityRefusal(netIndex);

        for (const TestConfiguration& c : tests) {
            const int t = c.problemType;
            int method = c.method;
            const bool r = c.relative;
            const QString typeName = problemTypeName(t) + (r ? QStringLiteral(" RELATIVE") : QString());
            // A row of a configuration that solved nothing: the dimension of
            // its problem when it exists, and why.
            auto notSolvedRow = [&](const kyQuadraticProblem* X, double seconds, const QString& why) {
                table.append((X ? QString::number(X->size) : QStringLiteral("-")) + QLatin1Char(';')
                             + QString::number(fasteners) + QLatin1Char(';') + QString::number(seconds, 'g', 6)
                             + QStringLiteral(";not solved: ") + why + QLatin1Char(';') + typeName
                             + QLatin1Char(';') + solverMethodName(method) + QStringLiteral(";not solved;\r\n"));
            };
            QString missing;
            if (t != kyPRIMAL && t != kyDUAL)
                missing = QStringLiteral("unknown problem type %1").arg(t);
            else if (method < kyASM || method > kyLM)
                missing = QStringLiteral("unknown method %1").arg(method);
            else if (r && !R)
                missing = QStringLiteral("net %1 has no relative problem").arg(netIndex);
            else if (t == kyDUAL && !D)
                missing = QStringLiteral("net %1 has no dual problem").arg(netIndex);
            else
                missing = loadRefusal;
            // A net whose rows depend on each other has neither a dual nor
            // a relative problem.
            if (missing.isEmpty() && (t == kyDUAL || r)) {
                const QString dependent = dualFormulationRefusal(netIndex, d, t != kyDUAL);
                if (!dependent.isEmpty())
                    missing = QStringLiteral("the %1 problem cannot be built for this net: ")
                                  .arg(t != kyDUAL ? QStringLiteral("relative") : QStringLiteral("dual"))
                              + dependent;
            }
            // Matrices on demand.
            bool loadedR = false, loadedD = false;
            if (missing.isEmpty() && r && R->blocks.empty()) {
                loadedR = R->loadCachedMatrices();
                if (!loadedR)
                    missing = QStringLiteral("the relative matrices cannot be read");
            }
            if (missing.isEmpty() && t == kyDUAL && (D->blocks.empty() || !D->hasFactors())) {
                loadedD = D->loadCachedMatrices();
                if (!loadedD)
                    missing = QStringLiteral("the dual matrices cannot be read");
            }
            if (!missing.isEmpty()) {
                sessionLog.writeLine(QStringLiteral("Solver tests: %1 %2 not solved: %3")
                                         .arg(typeName, solverMethodName(method), missing));
                notSolvedRow(t == kyDUAL ? D : r ? R : P, 0.0, missing);
                continue;
            }
            QElapsedTimer clock;
            clock.start();
            // The configuration's problem; the row names it and the method
            // that ran.
            kyQuadraticProblem* Q = t == kyDUAL ? D : r ? R : P;
            double accuracy = 0.0;
            // Set when nothing was solved: the row says so and why.
            QString notSolved;
            auto factors = [&notSolved](kyQuadraticProblem* X) {
                if (!X->loadFactors())
                    notSolved = QStringLiteral("the factors cannot be read");
            };
            // The rows the solve used, their right-hand sides and, when the
            // solve gives them, their forces.
            kyPairList usedPairs = P->pairs;
            std::vector<double> usedGaps = P->gaps;
            int rows = P->cnum;
            const std::vector<double>* forces = nullptr;
            std::vector<double> reactions;
            if (gapCalculation && d && t == kyDUAL && method != kyGPM) {
                notSolved = kDualExtraRows;
            } else if (gapCalculation && d) {
                const int e = P->extraCount;
                applyHoleShifts(netIndex, 2 * e, m_model->solveSettings.tangentialGapLimit);
                kyPairList list;
                if (t == kyPRIMAL && !r) {
                    factors(P);
                    list = P->pairs;
                } else if (t == kyPRIMAL) {
                    factors(R);
                    R->computeRelativeGaps(P->loads, P->gaps);
                    list = relativeRows3D(*P, e);
                } else {
                    D->computeRelativeGaps(P->loads, P->gaps);
                }
                Q->status = 0;
                if (notSolved.isEmpty() && Q == D) {
                    // As the solve driver poses it: D's rows and one per
                    // reverse tangential row.
                    std::vector<double> gaps;
                    dualRows3D(*D, e, list, gaps);
                    D->solveWithExtraConstraints(P, D, e, list, P->pairs, gaps, P->gaps, method, true);
                } else if (notSolved.isEmpty()) {
                    Q->solveWithExtraConstraints(P, D, e, list, P->pairs, P->gaps, P->gaps, method, true);
                }
                rows = P->cnum + e;
                forces = &Q->forces;
            } else if (gapCalculation) {
                if (t == kyPRIMAL && !r) {
                    factors(P);
                } else if (t == kyPRIMAL) {
                    factors(R);
                    R->computeRelativeGaps(P->loads, P->gaps);
                } else {
                    D->computeRelativeGaps(P->loads, P->gaps);
                }
                Q->status = 0;
                switch (notSolved.isEmpty() ? method : -1) {
                case kyGPM:
                    Q->solveGpm(P, D, Q->pairs, P->pairs, Q == D ? Q->gaps : P->gaps, P->gaps, 0);
                    break;
                case kyASM:
                    Q->solveAsm(P, D, false);
                    break;
                case kyIPM:
                    Q->solveIpm(P, D);
                    break;
                case kyLM:
                    Q->solveLemke(P, D);
                    break;
                default:
                    break;
                }
                forces = &Q->forces;
            } else if (t == kyDUAL && method != kyGPM) {
                notSolved = kDualExtraRows;
            } else {
                // Force calculation: the installed fasteners as extra rows,
                // solved as the force action solves them.
                int holeLinks = 0;
                for (const kyCalcHole& h : assembly->calcHoles())
                    holeLinks += std::max(0, int(h.partIndices.size()) - 1);
                std::vector<double> values(size_t(std::max(holeLinks, 1)), 0.0);
                std::vector<int> holeIndices(size_t(std::max(holeLinks, 1)), -1);
                const int e = d ? P->extraCount : 0;
                if (d)
                    applyHoleShifts(netIndex, 2 * e, m_model->solveSettings.tangentialGapLimit);
                int count = 0;
                QList<kyDiameterGroup> groups;
                const QList<int> sides =
                    collectFastenerNodes(netIndex, count, values.data(), groups, 0.2f, holeIndices.data());
                const int m = P->cnum;
                usedPairs = firstPairs(P, m + e);
                usedGaps.assign(P->gaps.begin(), P->gaps.begin() + std::min<size_t>(P->gaps.size(), size_t(m + e)));
                kyPairList extraPairs;
                std::vector<double> extraValues;
                for (int j = 0; j < count && 2 * j + 1 < sides.size(); ++j) {
                    extraPairs.emplace_back(sides.at(2 * j), sides.at(2 * j + 1));
                    extraValues.push_back(values[size_t(j)]);
                }
                usedPairs.insert(usedPairs.end(), extraPairs.begin(), extraPairs.end());
                usedGaps.insert(usedGaps.end(), extraValues.begin(), extraValues.end());
                rows = int(usedPairs.size());
                ExtraRowSolve how;
                how.formulation = t;
                how.relative = r;
                how.method = method;
                how.replaceMethod = false;
                const bool solved = solveWithExtraRows(netIndex, extraPairs, extraValues, reactions, how);
                if (how.solved)
                    Q = how.solved;
                if (how.methodUsed >= 0)
                    method = how.methodUsed;
                if (!solved && (!how.solved || notSolvedReason(*how.solved).isEmpty()))
                    notSolved = forceFailure.isEmpty() ? QStringLiteral("the solve failed") : forceFailure;
                forces = &reactions;
            }
            if (notSolved.isEmpty() && notSolvedReason(*Q).isEmpty()) {
                // The residual of the primal problem over the rows the solve
                // used (the reverse tangential rows and the fastener rows
                // too), with the solved problem's forces of those rows.
                if (forces && forces->size() < size_t(rows))
                    forces = nullptr;
                if (P->solution.size() >= size_t(P->size) && usedPairs.size() >= size_t(rows)
                    && usedGaps.size() >= size_t(rows))
                    accuracy = P->computeResidual(usedPairs, usedGaps, P->solution, forces, rows - P->cnum);
                else
                    notSolved = QStringLiteral("the solution cannot be checked");
            }
            if (gapCalculation) {
                if (loadedR)
                    R->clearMatrices();
                if (loadedD)
                    D->clearMatrices();
            }
            const double seconds = double(clock.elapsed()) / 1000.0;
            if (notSolved.isEmpty())
                notSolved = notSolvedReason(*Q);
            if (!notSolved.isEmpty()) {
                // What the problem holds is another solve's: neither its
                // residual nor its active set is shown.
                notSolvedRow(Q, seconds, notSolved);
                continue;
            }
            // A dual solve's unknowns are the forces: its active constraints
            // are the rows whose force is not 0 (below 1e-5 counts as 0, as
            // for the stored forces). Not every method leaves an active set
            // of the dual problem's bounds to count from.
            int activeCount = int(Q->activeSet.size());
            if (Q == D) {
                activeCount = Q->cnum - activeCount;
                if (forces) {
                    activeCount = 0;
                    for (int k = 0; k < rows; ++k)
                        activeCount += std::fabs((*forces)[size_t(k)]) >= 1e-5;
                }
            }
            table.append(QString::number(Q->size) + QLatin1Char(';') + QString::number(fasteners) + QLatin1Char(';')
                         + QString::number(seconds, 'g', 6) + QLatin1Char(';') + QString::number(accuracy, 'e', 4)
                         + QLatin1Char(';') + typeName + QLatin1Char(';') + solverMethodName(method) + QLatin1Char(';')
                         + QString::number(activeCount) + QStringLiteral(";\r\n"));
        }
    }
    loadingProgressWithRepaint(1, 0);
    return table.ok;
}
