#pragma once
// A term of the current stage as the fixture loads read it: its kind, where
// it sits on which parts, and its load (a rivet's or fastener's force, a
// clamp's force per part, a drill's force along its normal per part).

#include "calculation/kyTermKind.h"
#include "common/kyV3d.h"

#include <QString>
#include <QVector>

struct kyCalcFixture
{
    int type = -1;                 // kind code (kyTermKind); -1: an empty place
    QString name;
    int subAreaIndex = -1;
    kyV3d normal = kyV3d(0.0f, 0.0f, 1.0f);
    QVector<int> partIndices;      // the parts it joins, stack order
    QVector<kyV3d> startPositions; // its point on each of those parts
    kyV3d force;                   // rivets and fasteners
    float forceN = 0.0f;           // rivets and fasteners: force along the normal
    QVector<kyV3d> clampForces;    // clamps: per part
    QVector<float> drillForces;    // drills: per part, along the normal

    // Whether the solve reads the term: every kind but probes, black-fix
    // fasteners, holes and empty places, which carry no load.
    bool loadsTheStack() const
    {
        return type >= 0 && type != kyTERM_PROBE && type != kyTERM_BLACKFIX && type != kyTERM_HOLE;
    }
};
