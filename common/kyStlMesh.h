#pragma once
// The facets and bounding box of one STL file, binary or ASCII, as CAD and FE
// tools write them. The kind is decided by the content: a file whose size is
// 84 + 50 n bytes for the count n at offset 80 is binary whatever its 80-byte
// header says; otherwise an ASCII text is read; a binary file with bytes after
// its last facet is read when the text is no valid ASCII STL.
//
// Result codes: 0 success, 1 the file cannot be opened, 2 no memory (or a
// file too large to hold), 3 fewer bytes read than the file's size, 4 bad
// content. A failed read leaves the mesh as it was and sets errorText().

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

    // Reads the file, binary or ASCII by its content, and on success replaces
    // the facets and extends the box over them.
    //
    // Binary: 80-byte header, int32 facet count, 50 bytes per facet (normal,
    // three vertices, uint16 attribute). The attribute words are kept only
    // when the header begins "STLE" or "STL ", this system's mark for files
    // whose attribute 1 flags contact facets; other tools use the word for
    // colours, so their facets read with attribute 0. A file shorter than its
    // count needs, or a negative count, gives 4.
    //
    // ASCII: "solid" and a name, then facets ("facet normal" and three
    // numbers, "outer loop", three "vertex" lines, "endloop", "endfacet"),
    // then "endsolid" and a name; keywords in any case, separated by any
    // white space; numbers in any C format (a token that is no finite float
    // reads as 0). Several solids in one file are all read; text after the
    // last "endsolid" is ignored. A facet without three vertices, or a text
    // that ends before "endsolid", gives 4.
    int read(const QString& path);

    // The entry points of callers that choose by the file name; both read by
    // content as read() does.
    int readBinary(const QString& path) { return read(path); }
    int readAscii(const QString& path) { return read(path); }

    // The naming rule of the callers: a path containing "_text." (case
    // matters) holds an ASCII file, any other a binary one.
    static bool isAsciiPath(const QString& path) { return path.contains(QLatin1String("_text.")); }

    // Why the last read failed, naming the file and, for ASCII, the line.
    const QString& errorText() const { return m_error; }

    // Frees the facets and sets the count to 0.
    void clear();
    // Extends the box over the three vertices of every facet.
    void extendBox();
    // Copies every facet's normal into its three vertex normals.
    void copyFacetNormals();

    int count = 0;
    kyStlFacet* facets = nullptr;
    kyBox3d box;

private:
    QString m_error;
};

// Reads three blank-separated numbers from pos (the third ends at a blank or
// the line end) and returns the start of the next line; never reads at or
// beyond end. Numbers that do not convert give 0.
const char* parseStlVector(const char* pos, const char* end, kyV3d& v);

// One number of an ASCII STL file: any C floating-point form (decimal or
// hexadecimal, optional sign and exponent). A token that is no number, not
// finite, or outside the float range reads as 0.
float stlNumber(const char* begin, const char* end);
