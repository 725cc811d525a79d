#pragma once
// The mesh of one part, in the view frame; the contact facets are its
// secondary array set. Its loader comes with the shapes and mesh builders.

#include "view3d/kyGlGeoM.h"

class kyGlStl : public kyGlGeoM
{
    Q_OBJECT
public:
    kyGlStl();

    kyBox3d box; // bounding box in the view frame, empty until loaded
};
