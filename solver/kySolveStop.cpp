/*
 * Holds the installed check, its remembered yes and a question counter separately for each thread.
 * Nested scopes save and restore the first two, while the counter runs on across them.
 */
#include "kySolveStop.h"

#include "kyQuadraticProblem.h"
#include "kySolveFailure.h"

#include "common/kySessionLog.h"

namespace {

thread_local std::function<bool()> t_check;
thread_local bool t_stopped = false;
thread_local long t_questions = 0;

} // namespace

kySolveStop::Scope::Scope(std::function<bool()> check)
    : m_previous(std::move(t_check))
    , m_previousStopped(t_stopped)
{
    t_check = std::move(check);
    // The inner scope asks its own check afresh, even if the outer one was already stopped.
    t_stopped = false;
}

kySolveStop::Scope::~Scope()
{
    // A Stop seen inside stops the work around it too.
    const bool stopped = t_stopped;
    t_check = std::move(m_previous);
    // With no outer check the flag drops to false, so a Stop ends with the outermost scope.
    t_stopped = t_check && (m_previousStopped || stopped);
}

bool kySolveStop::requested()
{
    // Counted before the test, so questions without a check count too.
    ++t_questions;
    if (!t_check)
        return false;
    if (!t_stopped && t_check())
        t_stopped = true;
    return t_stopped;
}

void kySolveStop::pulse()
{
    ++t_questions;
    if (t_check && !t_stopped && t_check())
        t_stopped = true;
}

long kySolveStop::questionCount()
{
    return t_questions;
}

bool kySolveStop::seen()
{
    return t_check && t_stopped;
}

bool kySolveStop::endStopped(kyQuadraticProblem& problem, const char* method)
{
    if (!seen())
        return false;
    problem.status = kyStatusStopped;
    kySolveFailure::record(problem, QStringLiteral("the solve was stopped"));
    sessionLog.writeLine(QStringLiteral("\n %1: stopped").arg(QLatin1String(method)));
    return true;
}
