#pragma once
// The formulation and the solver of the contact problem, as the contact model's
// solver settings choose them.

enum kyProblemType { kyPRIMAL = 0, kyDUAL = 1 };

enum kySolverMethod { kyASM = 0, kyIPM = 1, kyGPM = 2, kyLM = 3 };
