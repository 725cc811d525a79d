/*
 * Checks the links between holes, stages and diameter groups in both directions, first from the
 * stages' fixtures to the holes and then from the holes back. It changes nothing and does not stop
 * at the first break: each one adds a short text, so one fault may be reported from several sides.
 */
#include "kySceneInvariants.h"

#include "assembly/kyFixtureTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "assembly/kyStage.h"

#include <QSet>

#include <cmath>
#include <sstream>

namespace kytest {

std::string checkInvariants(const kyNetScene& s)
{
    std::ostringstream err;
    const int holeCount = s.holes.size();
    // The set drops repeated pointers: holes A, B, A give 2 against a count of 3.
    if (QSet<kyHoleTerm*>(s.holes.begin(), s.holes.end()).size() != holeCount)
        err << "a hole is listed twice; ";
    // -1 is allowed and means that no stage is current; then no stage may carry the current flag
    // either.
    if (s.currentStage < -1 || s.currentStage >= s.stages.size())
        err << "current stage " << s.currentStage << " out of range; ";
    for (int k = 0; k < s.stages.size(); ++k) {
        const kyStage* stage = s.stages.at(k);
        if (stage->current != (k == s.currentStage))
            err << "stage " << k << " current flag wrong; ";
        QSet<int> used;
        for (const kyThroughConnectionTerm* t : stage->terms()) {
            if (t->type == kyTERM_HOLE)
                err << "a hole in stage " << k << "; ";
            // Only hole fixtures go on, as the cast below reads a hole index from them.
            if (!t->isHoleFixture())
                continue;
            const int h = static_cast<const kyFixtureTerm*>(t)->holeIndex;
            if (h < 0 || h >= holeCount)
                err << "stage " << k << " fixture with hole " << h << "; ";
            else if (used.contains(h))
                err << "stage " << k << " has two fixtures in hole " << h << "; ";
            used.insert(h);
            // Only the current stage's fixtures are pointed at by holes. The range is tested again
            // because a bad index was reported above without leaving the pass.
            if (k == s.currentStage && h >= 0 && h < holeCount && s.holes.at(h)->installedFixture != t)
                err << "hole " << h << " does not point at its fixture; ";
        }
        // Unlike a fixture, a record may hold -1.
        for (const kyFastenerHistoryRecord& r : stage->history)
            if (r.holeIndex < -1 || r.holeIndex >= holeCount)
                err << "history hole " << r.holeIndex << "; ";
        for (const kyFrictionRecord& r : stage->frictionStates)
            if (r.holeIndex < -1 || r.holeIndex >= holeCount)
                err << "friction hole " << r.holeIndex << "; ";
    }
    const kyStage* current = s.currentStagePtr();
    for (int h = 0; h < holeCount; ++h) {
        const kyThroughConnectionTerm* f = s.holes.at(h)->installedFixture;
        if (!f)
            continue;
        // The pointer is looked up by address before it is followed, so one left over from a
        // deleted fixture is reported and not read.
        if (!current || !current->terms().contains(const_cast<kyThroughConnectionTerm*>(f)))
            err << "hole " << h << " points at a fixture outside the current stage; ";
        else if (static_cast<const kyFixtureTerm*>(f)->holeIndex != h)
            err << "hole " << h << " points at the fixture of another hole; ";
    }
    // Shared by all groups, so a hole is caught both twice in one group and once in two. A hole in
    // no group is not reported.
    QSet<int> grouped;
    if (s.diameterGroupsVisible.size() != s.diameterGroups.size())
        err << "visibility flags " << s.diameterGroupsVisible.size() << " for " << s.diameterGroups.size() << " groups; ";
    for (const kyDiameterGroup& g : s.diameterGroups) {
        if (g.holeIndices.isEmpty())
            err << "empty group; ";
        for (int h : g.holeIndices) {
            if (h < 0 || h >= holeCount) {
                err << "group hole " << h << " out of range; ";
                continue;
            }
            if (grouped.contains(h))
                err << "hole " << h << " grouped twice; ";
            grouped.insert(h);
            // Sizes 4.8 and 4.800005 pass as one diameter, 4.8 and 4.80002 do not.
            if (std::fabs(s.holes.at(h)->size - g.diameter) >= 1e-5f)
                err << "hole " << h << " in a group of another diameter; ";
        }
    }
    return err.str();
}

} // namespace kytest
