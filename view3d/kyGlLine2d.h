#pragma once
// A line in window pixels (y downwards), drawn inside the view's 2-D overlay:
// the rubber band and the lasso.

#include "view3d/kyGlGeo.h"

#include <QColor>

class kyGlLine2d : public kyGlGeo
{
public:
    kyGlLine2d();

    // Vertices (start, 1) and (end, 1) in the line colour and line (0, 1), into
    // arrays the caller allocated (2 vertices, at least 1 line). False when
    // they are missing.
    bool build();

    float startX = 0.0f;
    float startY = 0.0f;
    float endX = 0.0f;
    float endY = 0.0f;
    QColor colour;
};
