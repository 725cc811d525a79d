#pragma once
// A textured square in window pixels (y downwards): the axis letters of the
// gizmo. Drawn in whatever viewport is in force, placed by the view's
// active viewport.

#include "view3d/kyGlGeo.h"

class QString;
class kyGlWidget;

class kyGlQuad2d : public kyGlGeo
{
public:
    kyGlQuad2d();

    // Nothing without a view or while the active viewport is empty.
    void draw() override;

    float x = 0.0f;
    float y = 0.0f;
    float size = 0.0f;
    kyGlWidget* view = nullptr;
};

// Stores the view, makes the image file (opaque black made transparent) the
// quad's texture and builds a 10-pixel quad with texture coordinates. False
// only when the mesh cannot be allocated; an image that cannot be read leaves
// the quad untextured.
bool buildImageQuad(kyGlQuad2d& quad, kyGlWidget* view, const QString& imageFile);
