#pragma once
// The facets and bounding box of one STL file, binary or ASCII. The caller
// chooses the ASCII reader when the path contains "_text." and the binary
// reader otherwise, and treats every non-zero code as a failed load.
//
// Result codes of both readers: 0 success, 1 the file cannot be opened,
// 2 no memory, 3 fewer bytes read than the file's size, 4 bad content.

#include "common/kyBox3d.h"
#include "common/kyStlFacet.h"

#include <QString>

class kyStlMesh
{
public:
    // An empty mesh: no facets, the box empty (min 3.4e38, max -3.4e38).
    kyStlMesh();
    ~kyStlMesh();
    kyStlMesh(const kyStlMesh&) = delete;
    kyStlMesh& operator=(const kyStlMesh&) = delete;

    // Binary file: an 80-byte header starting "STLE" or "STL ", the int32
    // facet count, then 50 bytes per facet. A header that does not start so,
    // a negative count or a file shorter than its count needs give 4.
    int readBinary(const QString& path);

    // ASCII file: the solid line, seven lines per facet with "facet normal"
    // from the third character of the facet line, then "endsolid" in the first
    // column. Lines may end in CR LF or LF. A facet line without "facet
    // normal" there, or a text that ends before "endsolid", gives 4.
    int readAscii(const QString& path);

    // The naming rule of the callers: a path containing "_text." (case
    // matters) holds an ASCII file, any other a binary one.
    static bool isAsciiPath(const QString& path) { return path.contains(QLatin1String("_text.")); }

    // Frees the facets and sets the count to 0.
    void clear();
    // Extends the box over the three vertices of every facet.
    void extendBox();
    // Copies every facet's normal into its three vertex normals.
    void copyFacetNormals();

    int count = 0;
    kyStlFacet* facets = nullptr;
    kyBox3d box;
};

// Reads three blank-separated numbers from pos (the third ends at a blank or
// the line end) and returns the start of the next line; never reads at or
// beyond end. Numbers that do not convert give 0.
const char* parseStlVector(const char* pos, const char* end, kyV3d& v);
