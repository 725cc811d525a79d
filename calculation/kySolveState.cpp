/*
 * Copies the solver results of a problem set by value and writes them back on request. The
 * constructor takes the copy in the set's own order, one entry per problem and per buttstrap
 * record, null ones included, so that an index means the same in both. restore() asks fits()
 * before it changes anything. The kept record pointers serve for comparison alone; the data go
 * back through the set's current pointers.
 */
#include "kySolveState.h"

#include "kyProblemSet.h"

#include "common/kySessionLog.h"
#include "solver/kyQuadraticProblem.h"

kySolveState::kySolveState(const kyProblemSet& set) : m_set(&set)
{
    m_problems.reserve(size_t(set.problemCount()));
    for (int i = 0; i < set.problemCount(); ++i) {
        const kyQuadraticProblem* p = set.problemAt(i);
        Problem k;
        k.record = p;
        if (p) {
            k.size = p->size;
            k.cnum = p->cnum;
            k.solution = p->solution;
            k.loads = p->loads;
            k.gaps = p->gaps;
            k.forces = p->forces;
            k.activeValues = p->activeValues;
            k.activeSet = p->activeSet;
            k.status = p->status;
            k.asmResult = p->asmResult;
            k.asmFailedConstraint = p->asmFailedConstraint;
            k.asmIterations = p->asmIterations;
            k.stateSaves = p->stateSaves;
            // Notes whether a state file was named when the copy was made: restore() writes no
            // state for a problem that had none then.
            k.hasState = !p->currActFile.isEmpty();
        }
        m_problems.push_back(std::move(k));
    }
    m_lastNodeReactions = set.lastNodeReactions;
    for (const kyProblemSet::ButtstrapRecord* r : set.buttstrapParts) {
        Buttstrap b;
        b.record = r;
        if (r) {
            b.displacements = r->displacements;
            b.forces = r->forces;
        }
        m_buttstraps.push_back(b);
    }
}

bool kySolveState::fits(const kyProblemSet& set) const
{
    // The counts are compared first, so that the loops below can index the copies by the set's
    // positions.
    if (&set != m_set || set.problemCount() != int(m_problems.size())
        || set.buttstrapParts.size() != int(m_buttstraps.size()))
        return false;
    for (int i = 0; i < set.problemCount(); ++i) {
        const kyQuadraticProblem* p = set.problemAt(i);
        const Problem& k = m_problems[size_t(i)];
        // A null problem fits only a null entry. The sizes must agree too, as the vectors put back
        // belong to that many unknowns and rows: a copy of size 300 does not fit the same record
        // at size 320.
        if (p != k.record || (p && (p->size != k.size || p->cnum != k.cnum)))
            return false;
    }
    for (int i = 0; i < set.buttstrapParts.size(); ++i)
        if (set.buttstrapParts.at(i) != m_buttstraps[size_t(i)].record)
            return false;
    return true;
}

bool kySolveState::restore(kyProblemSet& set) const
{
    if (!fits(set))
        return false;
    for (int i = 0; i < set.problemCount(); ++i) {
        kyQuadraticProblem* p = set.problemAt(i);
        if (!p)
            continue;
        const Problem& k = m_problems[size_t(i)];
        p->solution = k.solution;
        p->loads = k.loads;
        p->gaps = k.gaps;
        p->forces = k.forces;
        p->activeValues = k.activeValues;
        p->activeSet = k.activeSet;
        p->status = k.status;
        p->asmResult = k.asmResult;
        p->asmFailedConstraint = k.asmFailedConstraint;
        p->asmIterations = k.asmIterations;
        // The state files of the copy were written from these lists: a
        // later write (a run's last solve) is replaced by them again.
        if (p->stateSaves != k.stateSaves && k.hasState && !p->currActFile.isEmpty()
            && !p->saveStateInBackground(QString(), QString(), QString(), QString()))
            sessionLog.writeWarning(
                QStringLiteral("Net %1: the solver state could not be saved").arg(p->netIndex));
    }
    // A state that could not be saved above ends in a warning; the rest is still put back and the
    // result stays true.
    set.lastNodeReactions = m_lastNodeReactions;
    for (int i = 0; i < set.buttstrapParts.size(); ++i) {
        kyProblemSet::ButtstrapRecord* r = set.buttstrapParts.at(i);
        if (r) {
            r->displacements = m_buttstraps[size_t(i)].displacements;
            r->forces = m_buttstraps[size_t(i)].forces;
        }
    }
    return true;
}
