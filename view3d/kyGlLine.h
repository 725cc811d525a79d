#pragma once
// A tube (or truncated cone) built along the local -z axis and placed by its
// model matrix: arrow shafts, glyph stems, grid and part lines.

#include "view3d/kyGlGeoM.h"

class kyGlLine : public kyGlGeoM
{
    Q_OBJECT
public:
    kyGlLine();

    // Builds the tube from start to end into arrays the caller allocated for
    // 2 x segments vertices and 2 x segments triangles (segments set first).
    // False when the arrays are missing or smaller than that.
    bool buildTube(const kyV3d& start, const kyV3d& end, float startRadius, float endRadius);
    // The model matrix applied to (0, 0, 0) and to (0, 0, -length).
    void axisEnds(kyV3d& base, kyV3d& tip) const;
    // True when the ray (origin, unit direction) passes the axis segment within
    // the start radius.
    bool hitByRay(const kyV3d& origin, const kyV3d& direction) const;

    float length = 0.0f;
    int segments = 0;
    float startRadius = 0.0f;
    float endRadius = 0.0f;
};

// Local-to-world matrix that puts a mesh built along the local -z axis from the
// origin at point, pointing along direction. A zero direction gives a pure
// translation to point.
void frameMatrixAlong(const kyV3d& point, const kyV3d& direction, kyMatrix4x4& out);
