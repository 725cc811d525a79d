#pragma once
// Marks a run of many solves over one project (a gap cloud verified, forces
// over a cloud, an arrangement) on the project's net set for as long as it
// lives: the solves start from the active set of the one before, no gap file
// is written per solve, and the solver state is written once at the end
// (kyCalcNetSet::beginSolveRun). A null net set is passed over.

class kyCalcNetSet;

class kyCalcSolveRun
{
public:
    explicit kyCalcSolveRun(kyCalcNetSet* nets);
    ~kyCalcSolveRun();
    kyCalcSolveRun(const kyCalcSolveRun&) = delete;
    kyCalcSolveRun& operator=(const kyCalcSolveRun&) = delete;

private:
    kyCalcNetSet* m_nets;
};
