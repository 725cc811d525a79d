/*
 * Holds the default shape builder, which stores sizes and colours but makes no meshes, and the
 * switch between it and a registered one.
 */
#include "kySceneShapeBuilder.h"

#include "view3d/kyGlGeo.h"
#include "view3d/kyGlGeoLine.h"
#include "view3d/kyGlSphere.h"

#include <QColor>

kyGlGeo* kySceneShapeBuilder::newCone()
{
    return new kyGlGeo(kyGlGeo::TRIANGLES);
}

void kySceneShapeBuilder::buildCone(kyGlGeo*, const kyV3d&, const kyV3d&, float)
{
}

void kySceneShapeBuilder::buildSphere(kyGlSphere* sphere, float radius, int segments)
{
    if (!sphere)
        return;
    sphere->radius = radius;
    sphere->slices = segments;
    sphere->stacks = segments;
}

void kySceneShapeBuilder::buildLineTube(kyGlGeoLine* line, float, const QColor& colour)
{
    if (line)
        line->setColor(colour);
}

// Reports success although nothing is built, so a caller does not take the default set for a
// failure.
bool kySceneShapeBuilder::buildFixtureShapes(kyFixtureShapes&, float)
{
    return true;
}

namespace {
kySceneShapeBuilder defaultBuilder;
kySceneShapeBuilder* registered = nullptr;
} // namespace

kySceneShapeBuilder& sceneShapeBuilder()
{
    return registered ? *registered : defaultBuilder;
}

void setSceneShapeBuilder(kySceneShapeBuilder* builder)
{
    // Only the pointer is kept, so the builder must live until another one or null is registered.
    registered = builder;
}
