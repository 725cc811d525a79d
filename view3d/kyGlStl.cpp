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
    return setMesh(mesh);
}

bool kyGlStl::setMesh(const kyStlMesh& mesh)
{
    box.makeEmpty();
    const int n = mesh.count;
    int m = 0;
    for (int i = 0; i < n; ++i)
        if (mesh.facets[i].attribute == 1)
            ++m;

    kyGlGeoCounts counts;
    counts.vertices = 3 * n;
    counts.triangles = n;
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
        if (f.attribute == 1) {
            for (int j = 0; j < 3; ++j) {
                const int v = 3 * ks + j;
                secondaryPositions[v] = toView(f.vertices[j]);
                secondaryNormals[v] = toView(f.vertexNormals[j]);
                secondaryTriangleIndices[v] = v;
                box.extend(secondaryPositions[v]);
            }
            ++ks;
            continue;
        }
        for (int j = 0; j < 3; ++j) {
            const int v = 3 * k + j;
            positions[v] = toView(f.vertices[j]);
            normals[v] = toView(f.vertexNormals[j]);
            triangleIndices[v] = v;
            box.extend(positions[v]);
        }
        lineIndices[6 * k] = 3 * k;
        lineIndices[6 * k + 1] = 3 * k + 1;
        lineIndices[6 * k + 2] = 3 * k + 1;
        lineIndices[6 * k + 3] = 3 * k + 2;
        lineIndices[6 * k + 4] = 3 * k + 2;
        lineIndices[6 * k + 5] = 3 * k;
        ++k;
    }
    triangleCount = k;
    return true;
}
