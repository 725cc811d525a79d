#pragma once
// A line segment of a part's line geometry. Its tube and colour come with the
// shapes and mesh builders.

#include "view3d/kyGlGeo.h"

class kyGlGeoLine : public kyGlGeo
{
    Q_OBJECT
public:
    kyGlGeoLine();

    kyV3d start;
    kyV3d end;
};
