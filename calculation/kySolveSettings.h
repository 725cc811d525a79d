#pragma once
// How the contact problem of a project is solved: every setting that a solve
// reads, in one record that the contact model holds (kyContactModel::
// solveSettings). The solve reads them from here and nowhere else, and the
// fingerprint of the results (kyContactModel::calculationInputDigest) lays
// out every field of it through forEachField, so that a setting cannot be
// read by a solve and left out of the fingerprint.
//
// Where each comes from: Customize > Solver (formulation, method, relative
// problem, 3-D problem, "Improve previous solution", the fixing in
// fasteners and drills, friction, the tangential gap limit), Tools > FFE
// order mode, Customize > Multinets (compute every net), the project file
// (the stiffness). The friction pass limit is a bound of the program's own.

#include "calculation/kySolverChoice.h"

struct kySolveSettings {
    kyProblemType problemType = kyPRIMAL;
    kySolverMethod solverMethod = kyASM;
    bool relativeProblem = false;
    bool solve3d = false;
    // "Improve previous solution": the two-dimensional primal solve starts
    // from the state the last one left.
    bool refineLast = false;
    // The three-dimensional solve: friction passes, the tangential rows of
    // fasteners and drills, the limit of holes without eccentricity (as
    // the Solver page holds it, four decimals), the cap on the friction
    // passes, and the FFE order mode's bounds.
    bool friction = false;
    bool fixTangentialInFasteners = true;
    bool fixTangentialInDrills = false;
    double tangentialGapLimit = 0.2;
    int frictionPassLimit = 30;
    bool fastenerOrderMode = false;
    // 0 "selective": the default net and the active nets; 1 "precise":
    // every net.
    int computeAllNets = 0;
    // The project's "Stiffness", which attaches a drill's force at its parts.
    float stiffness = 0.0f;

    // Calls f(name, field) for every field, in the order above. The
    // structured binding names every field: a field added to the record and
    // not here does not compile, so whatever walks the record this way (the
    // fingerprint, the kept failure of a run, the tests) walks all of it.
    template <class F>
    void forEachField(F&& f) const
    {
        walk(*this, f);
    }
    template <class F>
    void forEachField(F&& f)
    {
        walk(*this, f);
    }

private:
    template <class S, class F>
    static void walk(S& s, F& f)
    {
        auto& [problemType_, solverMethod_, relativeProblem_, solve3d_, refineLast_, friction_,
               fixTangentialInFasteners_, fixTangentialInDrills_, tangentialGapLimit_, frictionPassLimit_,
               fastenerOrderMode_, computeAllNets_, stiffness_] = s;
        f("problemType", problemType_);
        f("solverMethod", solverMethod_);
        f("relativeProblem", relativeProblem_);
        f("solve3d", solve3d_);
        f("refineLast", refineLast_);
        f("friction", friction_);
        f("fixTangentialInFasteners", fixTangentialInFasteners_);
        f("fixTangentialInDrills", fixTangentialInDrills_);
        f("tangentialGapLimit", tangentialGapLimit_);
        f("frictionPassLimit", frictionPassLimit_);
        f("fastenerOrderMode", fastenerOrderMode_);
        f("computeAllNets", computeAllNets_);
        f("stiffness", stiffness_);
    }
};
