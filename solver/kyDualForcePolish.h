#pragma once
// The contact forces of the dual problem solved exactly on a set of pressed
// rows, and that set corrected by exchanges where the forces show it wrong.

#include <cstdint>
#include <vector>

// l = -y >= 0 minimises 1/2 l'Gl - c'l (G the dual operator, full and
// symmetric, n x n with leading dimension ld), so the pressed rows P hold
// G_PP l_P = c_P and the others l = 0, with the gaps w = G l - c >= 0. The
// methods that find the set by steps of their own get its forces with the
// steps' rounding: the active-set method forms its answer in range space,
// x0 + F N_A u with F = G^-1 and x0 = -F c, whose rounding follows x0 (the
// forces that the gaps alone would give without contact: under light loads
// beside open gaps many orders above the answer); Lemke's method on a dense
// basis inverse whose rounding grows with every pivot. Solved on G_PP
// with a fresh factor they are exact to the rounding of their own size.
// The set is that of y given: the rows in active are open, all others
// pressed. A sign that the forces show wrong (a pressed row pulled, an open
// row whose gap G l - c closes) moves its row over, all such rows at once
// for a few rounds, then the first one at a time; false, leaving y as it
// was, when no set is found within the rounds allowed (40), G_PP is not
// positive definite or a Stop was seen (kySolveStop). On success y holds
// -l, active the open rows, u their gaps (the multipliers of the bounds)
// and roundsTaken, when given, the rounds used (1: the set given was
// right).
bool kyPolishDualForces(const double* G, int64_t ld, int n, const double* c, double* y,
                        std::vector<int>& active, std::vector<double>& u, int* roundsTaken = nullptr);
