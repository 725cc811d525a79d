#pragma once
// Why the last solve of a problem failed, in words, where more is known
// than its status code says: the limit its iterations reached, the check
// its answer failed, by how much and where. The solvers record it where
// they set a failure status and clear it when a solve starts; the problem
// holds it (kyQuadraticProblem::failure), so it goes with the problem.

#include <QString>

class kyQuadraticProblem;

class kySolveFailure
{
public:
    // A clause: "the interior-point method did not converge within 150
    // iterations"; empty when nothing was recorded.
    QString detail;
    // The row of the solve's pair list (rows from cnum on are extra rows)
    // and the unknown of a primal problem where the answer's check failed
    // worst (-1: none).
    int row = -1;
    int unknown = -1;

    static void record(kyQuadraticProblem& problem, const QString& detail, int row = -1,
                       int unknown = -1);
    static void clear(kyQuadraticProblem& problem);
    // What was recorded for the problem's last solve (empty when nothing).
    static kySolveFailure of(const kyQuadraticProblem& problem);
    // The outcome of the problem's last solve in words: empty for status 0
    // and 2, the recorded detail where there is one, else what the status
    // alone says.
    static QString words(const kyQuadraticProblem& problem);
};
