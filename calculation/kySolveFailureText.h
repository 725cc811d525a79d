#pragma once
// Why a solve of a net's problem failed, in words for the user: what the
// solver recorded (kySolveFailure), with the nodes of the row or unknown
// where its answer's check failed.

#include "solver/kyQuadraticProblem.h"

#include <QString>

class kyContactModel;

// Q's outcome in words (empty for a solve that succeeded), with "(row 81
// is the contact row of node 81 of part 0 and node 100081 of part 1)" where
// the check names a row: rows are those of primalRows (pairs in the
// unknowns of the net's primal problem; null: that problem's own pairs).
QString kySolveFailureText(const kyContactModel& model, int net, const kyQuadraticProblem& Q,
                           const kyPairList* primalRows = nullptr);
