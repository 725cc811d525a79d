#pragma once
// A quarter-disc sector of 12 segments with its outline: the ring handles of
// the axis gizmo.

#include "view3d/kyGlGeoM.h"

#include <QColor>

class kyGlPie : public kyGlGeoM
{
    Q_OBJECT
public:
    kyGlPie();

    // The outline in yellow, moved a little towards the eye; needs the
    // modelview matrix of the frame loaded.
    void drawOutline();

    kyV3d centre;
    kyV3d firstAxis;
    kyV3d secondAxis;
    kyV3d normal;
    int segments = 0;
    QColor colour1;
    QColor colour2;
};

// Allocates 14 vertices, 12 triangles and 12 lines and builds the sector
// spanned by u and v (negative coordinates clamped to 0); the centre is only
// stored, the model matrix places the sector. False when the allocation fails.
bool buildPieMesh(kyGlPie& pie, const kyV3d& centre, const kyV3d& u, const kyV3d& v);
