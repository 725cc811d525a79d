/*
 * Stores one failure note inside each problem and turns it, together with the problem's status,
 * into words for the user. Recording replaces the whole note but leaves the status to the caller.
 * The wording depends on both, so they must come from the same solve.
 */
#include "kySolveFailure.h"

#include "kyQuadraticProblem.h"

void kySolveFailure::record(kyQuadraticProblem& problem, const QString& detail, int row, int unknown)
{
    problem.failure.detail = detail;
    problem.failure.row = row;
    problem.failure.unknown = unknown;
}

void kySolveFailure::clear(kyQuadraticProblem& problem)
{
    // A fresh note has an empty detail and -1 for row and unknown, so nothing of an earlier solve
    // survives.
    problem.failure = kySolveFailure();
}

kySolveFailure kySolveFailure::of(const kyQuadraticProblem& problem)
{
    return problem.failure;
}

QString kySolveFailure::words(const kyQuadraticProblem& problem)
{
    // For the statuses listed here the text is fixed and a recorded detail is ignored.
    switch (problem.status) {
    case kyStatusSolved:
    case 2:
        return QString();
    case kyStatusIpmManyParts:
        return QStringLiteral("the interior-point method solves a primal problem of one part only (this one has "
                              "%1 parts)")
            .arg(problem.partCount);
    case kyStatusLemkeNotDual:
        return QStringLiteral("Lemke's method solves the dual problem only");
    case kyStatusNoExtraRows:
        return QStringLiteral("the method takes no extra constraint rows (fastener or tangential rows)");
    case kyStatusStopped:
        return QStringLiteral("the solve was stopped");
    default:
        break;
    }
    // A recorded detail wins over the general texts below.
    const QString detail = of(problem).detail;
    if (!detail.isEmpty())
        return detail;
    switch (problem.status) {
    case kyStatusIpmNotConverged:
        return QStringLiteral("the interior-point method did not converge");
    case kyStatusGpmNotConverged:
        return QStringLiteral("the gradient-projection method did not converge");
    case kyStatusLemkeNotConverged:
        return QStringLiteral("Lemke's method did not converge");
    case kyStatusFailed:
        return QStringLiteral("the problem's data do not fit the solver, or the factors of its stiffness are "
                              "missing (the session log names the fault)");
    // An unlisted status still yields a non-empty text, with its number.
    default:
        return QStringLiteral("the solve ended with the unknown status %1").arg(problem.status);
    }
}
