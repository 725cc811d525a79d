#pragma once
// The mesh builders the scene's hole markers, balls, line tubes and fixture
// glyph shapes are made with. The scene reaches them through this seam so that
// the model code runs and tests without the view's builders; the view registers
// its builders with setSceneShapeBuilder. The default set keeps the sizes and
// builds no meshes.

class kyFixtureShapes;
class kyGlGeo;
class kyGlGeoLine;
class kyGlSphere;
class kyV3d;
class QColor;

class kySceneShapeBuilder
{
public:
    virtual ~kySceneShapeBuilder() = default;

    // A new, empty cone shape (owned by the caller).
    virtual kyGlGeo* newCone();
    // Rebuilds the cone mesh (centre, axis vector, size) and its pick triangles.
    virtual void buildCone(kyGlGeo* cone, const kyV3d& centre, const kyV3d& axis, float size);
    // Rebuilds the sphere with the radius and segment count, with its pick
    // triangles.
    virtual void buildSphere(kyGlSphere* sphere, float radius, int segments);
    // Rebuilds the tube of a line object: radius, 8 segments, the colour.
    virtual void buildLineTube(kyGlGeoLine* line, float radius, const QColor& colour);
    // Builds the fixture glyph shapes at the size; false when that fails.
    virtual bool buildFixtureShapes(kyFixtureShapes& shapes, float size);
};

// The builders in force (the default set until one is registered).
kySceneShapeBuilder& sceneShapeBuilder();
// Registers builders (not owned); null restores the default set.
void setSceneShapeBuilder(kySceneShapeBuilder* builder);
