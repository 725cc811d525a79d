#pragma once
// Primal-dual path-following interior-point method with Mehrotra's
// predictor-corrector for the contact problem of one part, the relative
// problem or the dual problem. Every Newton system is solved by
// preconditioned conjugate gradients on the stiffness matrix augmented by
// the constraint weights (kyPcgSolver with a CHOL_FULL
// kyCholFullPreconditioner reading the problem's factor file).
//
// Matrices are held in full symmetric storage (n x n, row-major) so that the
// products read contiguous rows and run in parallel by rows.

#include "kyQuadraticProblem.h"

#include <QString>

#include <memory>
#include <vector>

class kyCholFullPreconditioner;
class kyDenseMatrix;
class kyPcgSolver;

class kyIpmSolver
{
public:
    enum StartStrategy {
        AllGaps = 0,
        AllGapsNew1 = 1,
        Infeasible = 2,
        Infeasible2 = 3,
        Infeasible3 = 4,
        MehrotraGaps = 5
    };

    kyIpmSolver(int n, int m, const kyPairList& pairs, const std::vector<double>& gaps,
                const std::vector<double>& loads, const std::vector<kyDenseMatrix*>& blocks,
                const std::vector<int>& blockSizes, const QString& cholFile,
                const QString& icholFile, int relativeKind, int dualFlag);
    ~kyIpmSolver();

    kyIpmSolver(const kyIpmSolver&) = delete;
    kyIpmSolver& operator=(const kyIpmSolver&) = delete;

    // False when the preconditioner could not be set up (factor file missing,
    // of another order or too short): no run is possible.
    bool ready() const { return m_ready; }

    // Fills x (n), s and y (m) by startStrategy; returns the start mu.
    double startPoint(double* x, double* y, double a, double b);
    // Runs the iterations from the start point; x and y receive the result.
    void run(double* x, double* y, double tolerance);
    // out[i] = (K x)_i - c_i for i < m.
    void gradientRows(const double* x, double* out) const;

    static QString strategyName(int strategy);

    bool dualMode = false;
    bool pairsTurned = false;
    int startStrategy = Infeasible2;
    int activeCount = 0;
    std::vector<double> s;
    int n = 0;
    int m = 0;
    kyPairList pairs;
    std::unique_ptr<kyPcgSolver> pcg;
    std::unique_ptr<kyCholFullPreconditioner> preconditioner;
    std::vector<double> weights;
    std::vector<int> blockSizes;
    std::unique_ptr<kyDenseMatrix> K;
    std::vector<double> c;
    std::vector<double> b;
    std::unique_ptr<kyDenseMatrix> Kmod;
    std::vector<double> rx, rs, rc, dx, ds, dy, rhs;
    bool notConverged = false;
    int iterationCount = 0;

private:
    double rowProduct(int64_t i, const double* v) const;
    bool m_ready = false;
};
