#pragma once
#include <QString>
#include <vector>

// A contact problem with a block-diagonal positive definite stiffness,
//
//   minimise 1/2 x'Kx + f'x  subject to  x[first_k] - x[second_k] >= b_k,
//
// (a side -1 has no term), solved on its dual with the generator's own dense
// kernels: projected Gauss-Seidel, then exact solves on the active set until
// the sign conditions hold, and x from K by Cholesky. The answer does not
// depend on the system's solvers; the reference solution of the generator
// and the tests that check the system's solves of any net use it.
class kyGenContactQp
{
public:
    // Problem data. Block i is row-major of order blockSizes[i]; the blocks
    // follow each other in the unknowns.
    std::vector<std::vector<double>> blocks;
    std::vector<int> blockSizes;
    std::vector<int> first, second;
    std::vector<double> b, f;
    // Rows held as equalities, x[first] - x[second] = b, whose force may
    // take either sign (empty: none).
    std::vector<char> equality;
    // Flexibility blocks (the inverses of the blocks); computed by solve()
    // when left empty.
    std::vector<std::vector<double>> flexibility;
    int maxSweeps = 300;

    // False with a message when a block is not positive definite, the dual
    // matrix on an active set is singular or the active set does not settle.
    bool solve(QString* error);

    // Solution: displacements, one force per constraint (>= 0 but on an
    // equality) and the constraint values x[first] - x[second] - b (>= 0, 0
    // on an equality).
    std::vector<double> x, lambda, g;
    int sweeps = 0;
    int polishes = 0;

    int unknowns() const;
    int constraints() const { return int(first.size()); }
};
