#pragma once
#include <QString>
#include <QStringList>
#include <vector>

class kyGenProject;

// Reference solution of the contact problem of net 0 with every installed fastener:
// minimise 1/2 x'Kx + f'x subject to x[first] - x[second] >= -g0, solved on the dual
// problem (projected Gauss-Seidel, then an exact solve on the final active set),
// independent of the system's solvers. With a freely moving part (--free) the
// free part's displacement is its three rigid-body modes plus its deformation
// under the loads in equilibrium, and the equilibrium of the free part joins
// the conditions (see solveFree).
class kyGenReference
{
public:
    explicit kyGenReference(const kyGenProject& project);
    bool solve(QString* error);
    // Every load times factor (set before solve): the same project under
    // lighter or heavier fasteners.
    void setLoadScale(double factor) { loadScale = factor; }
    bool write(const QString& dir, QString* error);
    QStringList writtenFiles() const { return written; }

    // Problem data.
    int unknowns() const { return n; }
    int constraints() const { return m; }
    const std::vector<int>& firstSide() const { return first; }
    const std::vector<int>& secondSide() const { return second; }
    const std::vector<double>& rightHandSide() const { return b; }
    const std::vector<double>& load() const { return f; }
    // Solution.
    const std::vector<double>& displacement() const { return x; }
    const std::vector<double>& contactForce() const { return lambda; }
    const std::vector<double>& gap() const { return g; }
    int activeCount() const;
    int iterations() const { return sweeps; }
    // Optimality residuals recomputed from the stiffness blocks (not the dual data):
    // |Kx + f - A'lambda|, feasibility, sign of the forces, complementarity.
    struct Residuals { double stationarity, infeasibility, negativeForce, complementarity; };
    Residuals residuals() const;
    double objective() const;

private:
    void stiffnessTimes(const std::vector<double>& v, std::vector<double>& out) const;
    bool setUp(QString* error);
    // With a freely moving part (kyGenReferenceFree.cpp): the contact forces
    // and the free part's three rigid-body amplitudes from compatibility,
    // complementarity and the equilibrium of the free part.
    bool solveFree(QString* error);
    std::vector<double> rigidAmplitudes;

    const kyGenProject& proj;
    int n = 0, m = 0;
    std::vector<int> blockStart;           // per free part, first unknown
    std::vector<int> blockPart;            // part of each block
    std::vector<std::vector<double>> kBlocks, cBlocks;
    std::vector<int> unknownOf;            // part * nodes + grid -> unknown or -1
    std::vector<int> first, second;
    std::vector<double> b, f, x, lambda, g;
    int sweeps = 0;
    int polishes = 0;
    double loadScale = 1.0;
    QStringList written;
};
