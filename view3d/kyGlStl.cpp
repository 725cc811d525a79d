#include "kyGlStl.h"

#include "common/kyStlMesh.h"

namespace {

inline kyV3d toView(const kyV3d& p)
{
    return kyV3d(p.y, p.z, p.x);
}

} // namespace

kyGlStl::kyGlStl()
    : kyGlGeoM(TRIANGLES | LINES)
{
    setObjectName("kyGlStl");
    box.makeEmpty();
}

bool kyGlStl::load(const QString& path)
{
    kyStlMesh mesh;
    const int code = kyStlMesh::isAsciiPath(path) ? mesh.readAscii(path) : mesh.readBinary(path);
    box.makeEmpty();
    if (code != 0)
        return false;
    return loadFrom(mesh);
}

bool kyGlStl::loadFrom(const kyStlMesh& mesh)
{
    box.makeEmpty();
    const int n = mesh.count;
    int m = 0;
    for (int i = 0; i < n; ++i)
        if (mesh.facets[i].attribute == 1)
            ++m;

    // The primary arrays hold the vertices of every facet, the body's first
    // and then the contact facets' (these drawn as triangles from the
    // secondary set), so that the wire frame has the edges of every face.
    kyGlGeoCounts counts;
    counts.vertices = 3 * n;
    counts.triangles = n - m;
    counts.lines = 3 * n;
    if (!allocate(counts) || !allocateSecondary(3 * m, m)) {
        allocate(kyGlGeoCounts());
        allocateSecondary(0, 0);
        return false;
    }
    int k = 0;
    int ks = 0;
    for (int i = 0; i < n; ++i) {
        const kyStlFacet& f = mesh.facets[i];
        const bool contact = f.attribute == 1;
        // The facet's place among the primary vertices.
        const int first = 3 * (contact ? n - m + ks : k);
        for (int j = 0; j < 3; ++j) {
            const int v = first + j;
            positions[v] = toView(f.vertices[j]);
            normals[v] = toView(f.vertexNormals[j]);
            box.extend(positions[v]);
        }
        if (contact) {
            for (int j = 0; j < 3; ++j) {
                const int v = 3 * ks + j;
                secondaryPositions[v] = positions[first + j];
                secondaryNormals[v] = normals[first + j];
                secondaryTriangleIndices[v] = v;
            }
            ++ks;
        } else {
            for (int j = 0; j < 3; ++j)
                triangleIndices[first + j] = first + j;
            ++k;
        }
        int* line = lineIndices + 2 * first;
        line[0] = first;
        line[1] = first + 1;
        line[2] = first + 1;
        line[3] = first + 2;
        line[4] = first + 2;
        line[5] = first;
    }
    return true;
}
