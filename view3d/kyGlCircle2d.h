#pragma once
// A circle of 32 lines in window pixels, drawn in the view's 2-D overlay.

#include "view3d/kyGlGeo.h"

#include <QColor>

class kyGlWidget;

class kyGlCircle2d : public kyGlGeo
{
public:
    explicit kyGlCircle2d(kyGlWidget* view = nullptr);

    // Allocates 32 vertices and 32 lines; false when that fails.
    bool buildCircle();
    // Opens the view's overlay, draws at the centre with line width 5 and
    // closes the overlay. Nothing without a view.
    void draw() override;

    float centreX = 0.0f;
    float centreY = 0.0f;
    float radius = 0.0f;
    QColor colour;
    kyGlWidget* view = nullptr;
};
