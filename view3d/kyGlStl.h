#pragma once
// The mesh of one part, read from an STL file into the view frame; facets with
// attribute word 1 (the part's contact areas) form the secondary array set.
// Also the shape of a fixture glyph end.

#include "view3d/kyGlGeoM.h"

class kyStlMesh;

class kyGlStl : public kyGlGeoM
{
    Q_OBJECT
public:
    kyGlStl();

    // Reads the file (ASCII when the path contains "_text.", else binary); a
    // model vertex (x, y, z) is stored at (y, z, x). False when the reader
    // fails or memory runs out; the box is then empty.
    bool load(const QString& path);
    // The same from a mesh already read (model coordinates).
    bool setMesh(const kyStlMesh& mesh);

    kyBox3d box; // bounding box in the view frame, empty until loaded
};
