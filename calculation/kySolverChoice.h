#pragma once
// The formulation and the solver of the contact problem, as the contact model's
// solver settings choose them.

enum kyProblemType { kyPRIMAL = 0, kyDUAL = 1 };

enum kySolverMethod { kyASM = 0, kyIPM = 1, kyGPM = 2, kyLM = 3 };

// Whether the solver settings accept the pair: the primal formulation is
// solved by the active-set and gradient-projection methods, the relative one
// by those and the interior-point method, the dual one by every method. (In
// three dimensions the dual formulation always takes the gradient-projection
// method, and the calculation refuses the relative one with the
// interior-point method.)
inline bool kyAcceptedSolverPair(int problemType, int method, bool relative)
{
    if (method < kyASM || method > kyLM)
        return false;
    if (relative)
        return problemType == kyPRIMAL && method != kyLM;
    if (problemType == kyPRIMAL)
        return method == kyASM || method == kyGPM;
    return problemType == kyDUAL;
}
