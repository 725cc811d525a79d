// The solver test mode: every formulation and solver of the problem set's
// test list on the net's own data, for each fixture set of the project's
// "fixinst/" folder, timed and checked, one row each in "TestSolvers.csv".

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

#include <QDir>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>

namespace {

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

// Why a test solved nothing, by the status its solve left ("" when solved).
QString notSolvedReason(int status)
{
    switch (status) {
    case kyStatusSolved:
    case 2:
        return QString();
    case kyStatusIpmManyParts:
        return QStringLiteral("the interior-point method solves a primal problem of one part only");
    case kyStatusIpmNotConverged:
        return QStringLiteral("the interior-point method did not converge");
    case kyStatusGpmNotConverged:
        return QStringLiteral("the gradient-projection method did not converge");
    case kyStatusLemkeNotDual:
        return QStringLiteral("Lemke's method solves the dual problem only");
    case kyStatusLemkeNotConverged:
        return QStringLiteral("Lemke's method did not converge");
    case kyStatusNoExtraRows:
        return QStringLiteral("the method takes no extra constraint rows (fastener or tangential rows)");
    default:
        return QStringLiteral("the solve failed (status %1)").arg(status);
    }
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

    const bool d = m_model->solve3d;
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
        net->attachFixtures();
        applyGravity(netIndex);
        loadInitialGaps(netIndex);

        for (const TestConfiguration& c : tests) {
            const int t = c.problemType;
            int method = c.method;
            const bool r = c.relative;
            if ((r && !R) || (t == kyDUAL && !D) || (t != kyPRIMAL && t != kyDUAL) || method < kyASM
                || method > kyLM) {
                sessionLog.writeLine(QStringLiteral("Solver tests: %1%2 %3 skipped: net %4 has no such problem")
                                         .arg(problemTypeName(t), r ? QStringLiteral(" RELATIVE") : QString(),
                                              solverMethodName(method))
                                         .arg(netIndex));
                continue;
            }
            // Matrices on demand.
            bool loadedR = false, loadedD = false;
            if (r && R->blocks.empty()) {
                loadedR = R->loadCachedMatrices();
                if (!loadedR) {
                    sessionLog.writeLine(QStringLiteral("Solver tests: the relative matrices cannot be read"));
                    continue;
                }
            }
            if (t == kyDUAL && (D->blocks.empty() || !D->hasFactors())) {
                loadedD = D->loadCachedMatrices();
                if (!loadedD) {
                    sessionLog.writeLine(QStringLiteral("Solver tests: the dual matrices cannot be read"));
                    continue;
                }
            }
            QElapsedTimer clock;
            clock.start();
            kyQuadraticProblem* Q = P;
            double accuracy = 0.0;
            bool row = true;
            // Set when nothing was solved: the row says so and why.
            QString notSolved;
            auto factors = [&notSolved](kyQuadraticProblem* X) {
                if (!X->loadFactors())
                    notSolved = QStringLiteral("the factors cannot be read");
            };
            // The primal rows the solve used and, in gap mode, their forces.
            int rows = P->cnum;
            const std::vector<double>* forces = nullptr;
            if (gapCalculation) {
                if (d) {
                    const int e = P->extraCount;
                    applyHoleShifts(netIndex, 2 * e, tangentialGapLimit);
                    kyPairList list;
                    if (t == kyPRIMAL && !r) {
                        factors(P);
                        list = P->pairs;
                    } else if (t == kyPRIMAL) {
                        factors(R);
                        R->computeRelativeGaps(P->loads, P->gaps);
                        list = relativeRows3D(*P, e);
                        Q = R;
                    } else {
                        method = kyGPM;
                        D->computeRelativeGaps(P->loads, P->gaps);
                        Q = D;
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
                } else {
                    if (t == kyPRIMAL && !r) {
                        factors(P);
                    } else if (t == kyPRIMAL) {
                        factors(R);
                        R->computeRelativeGaps(P->loads, P->gaps);
                        Q = R;
                    } else {
                        D->computeRelativeGaps(P->loads, P->gaps);
                        Q = D;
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
                }
                // The residual of the primal problem over the rows the solve
                // used (in three dimensions the reverse tangential rows
                // too), with the solved problem's forces of those rows.
                const std::vector<double>* u = Q->forces.size() >= size_t(rows) ? &Q->forces : nullptr;
                if (P->solution.size() >= size_t(P->size) && P->pairs.size() >= size_t(rows)
                    && P->gaps.size() >= size_t(rows))
                    accuracy = P->computeResidual(P->pairs, P->gaps, P->solution, u, rows - P->cnum);
                else
                    accuracy = -1.0;
                forces = u;
                if (loadedR)
                    R->clearMatrices();
                if (loadedD)
                    D->clearMatrices();
            } else {
                int holeLinks = 0;
                for (const kyCalcHole& h : assembly->calcHoles())
                    holeLinks += std::max(0, int(h.partIndices.size()) - 1);
                std::vector<double> values(size_t(std::max(holeLinks, 1)), 0.0);
                std::vector<int> holeIndices(size_t(std::max(holeLinks, 1)), -1);
                int e = 0;
                if (d) {
                    e = P->extraCount;
                    applyHoleShifts(netIndex, 2 * e, tangentialGapLimit);
                }
                int count = 0;
                QList<kyDiameterGroup> groups;
                const QList<int> sides =
                    collectFastenerNodes(netIndex, count, values.data(), groups, 0.2f, holeIndices.data());
                const int m = P->cnum;
                kyPairList extended = firstPairs(P, m + e);
                std::vector<double> gaps(P->gaps.begin(),
                                         P->gaps.begin() + std::min<size_t>(P->gaps.size(), size_t(m + e)));
                for (int j = 0; j < count && 2 * j + 1 < sides.size(); ++j) {
                    extended.emplace_back(sides.at(2 * j), sides.at(2 * j + 1));
                    gaps.push_back(values[size_t(j)]);
                }
                const int c2 = int(extended.size()) - m - e;
                std::fill(P->loads.begin(), P->loads.end(), 0.0);
                kyPairList list = extended;
                std::vector<double> rhs = gaps;
                if (t == kyDUAL) {
                    D->computeRelativeGaps(P->loads, P->gaps);
                    if (method != kyGPM) {
                        row = false;
                    } else {
                        Q = D;
                        list = D->pairs;
                        rhs = D->gaps;
                    }
                } else if (r) {
                    std::fill(R->loads.begin(), R->loads.end(), 0.0);
                    factors(R);
                    std::vector<int> flat;
                    for (const kyConstraintPair& p : extended) {
                        flat.push_back(p.first);
                        flat.push_back(p.second);
                    }
                    std::vector<std::pair<int, int>> map;
                    buildRelativeConstraintMap(m, e + c2, flat, map);
                    list.assign(map.begin(), map.end());
                    Q = R;
                } else {
                    factors(P);
                }
                if (row && notSolved.isEmpty()) {
                    Q->status = 0;
                    Q->solveWithExtraConstraints(P, D, e + c2, list, extended, rhs, gaps, method, d);
                }
            }
            if (!row)
                continue;
            const double seconds = double(clock.elapsed()) / 1000.0;
            if (notSolved.isEmpty())
                notSolved = notSolvedReason(Q->status);
            if (!notSolved.isEmpty()) {
                // What the problem holds is another solve's: neither its
                // residual nor its active set is shown.
                table.append(QString::number(Q->size) + QLatin1Char(';') + QString::number(fasteners)
                             + QLatin1Char(';') + QString::number(seconds, 'g', 6) + QStringLiteral(";not solved: ")
                             + notSolved + QLatin1Char(';') + problemTypeName(t)
                             + (r ? QStringLiteral(" RELATIVE") : QString()) + QLatin1Char(';')
                             + solverMethodName(method) + QStringLiteral(";not solved;\r\n"));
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
                         + QLatin1Char(';') + problemTypeName(t) + (r ? QStringLiteral(" RELATIVE") : QString())
                         + QLatin1Char(';') + solverMethodName(method) + QLatin1Char(';')
                         + QString::number(activeCount) + QStringLiteral(";\r\n"));
        }
    }
    loadingProgressWithRepaint(1, 0);
    return table.ok;
}
