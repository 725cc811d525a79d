#pragma once
// A drawable built once in a local frame and placed in the world by its model
// matrix (column-major, translation in elements 12 to 14).

#include "common/kyMatrix4x4.h"
#include "view3d/kyGlGeo.h"

class kyGlGeoM : public kyGlGeo
{
    Q_OBJECT
public:
    explicit kyGlGeoM(int kind);

    void draw() override;
    // Tests primary and secondary triangles, transformed by the model matrix,
    // without culling; the ray is in world coordinates.
    bool pick(const kyV3d& origin, const kyV3d& direction, kyV3d& hit,
              kyPickTriangle** hitRecord = nullptr) override;

    // The model matrix applied to a point.
    kyV3d transformPoint(const kyV3d& p) const;
    void setTranslation(const kyV3d& t);

    kyMatrix4x4 modelMatrix; // identity at construction
};
