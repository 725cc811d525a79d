/*
 * Keeps one mesh in raw heap arrays that it owns and hands them to fixed-function OpenGL from
 * client memory. The kind bits, fixed at construction, decide which arrays exist, while the draw
 * flags decide which passes run. The caller runs allocate, fills the arrays and may then draw;
 * picking also needs buildPickTriangles after the fill. Pick records and normal lines are copies
 * of the vertex data, so they must be rebuilt after positions change. Allocating a new primary set
 * drops both, and allocating a secondary set drops the pick records.
 */
#include "kyGlGeo.h"

#include "kyPickTriangle.h"

#include <QColor>

#include "kyGlFunctions.h"

#include <QOpenGLFunctions_1_1>

#include <cmath>
#include <new>

namespace {

// Returns null for an empty request as well as for a failed one, so callers test the count before
// they read null as failure. The count is 64-bit because products such as 3 * 800000000 do not fit
// in an int.
template <typename T>
T* zeroArray(qint64 count)
{
    if (count <= 0)
        return nullptr;
    // The trailing () zeroes int and float elements, which would otherwise start with arbitrary
    // values. The nothrow form turns lack of memory into null, which allocate reports as false.
    return new (std::nothrow) T[static_cast<size_t>(count)]();
}

} // namespace

// The draw flags start equal to the kind, so each primitive type the mesh was made for is drawn
// until setDrawFlags narrows it.
kyGlGeo::kyGlGeo(int kind)
    : m_kind(kind), m_drawFlags(kind)
{
    setObjectName("kyGlGeo");
}

kyGlGeo::~kyGlGeo()
{
    releasePrimary();
    releaseSecondary();
    releasePickTriangles();
    releaseNormalLines();
}

// Pointers are nulled and counts zeroed together, because draw and the builders use them to decide
// whether there is data. Deleting null has no effect, so this also cleans up a half-finished
// allocate.
void kyGlGeo::releasePrimary()
{
    delete[] triangleIndices;
    delete[] lineIndices;
    delete[] positions;
    delete[] normals;
    delete[] textureCoords;
    delete[] vertexColors;
    triangleIndices = nullptr;
    lineIndices = nullptr;
    positions = nullptr;
    normals = nullptr;
    textureCoords = nullptr;
    vertexColors = nullptr;
    vertexCount = 0;
    triangleCount = 0;
    lineCount = 0;
    // The subsets hold indices into the vertex arrays just freed, so they may not outlive them.
    triangleSubset.clear();
    lineSubset.clear();
    pointSubset.clear();
    subsetFlag = false;
}

void kyGlGeo::releaseSecondary()
{
    delete[] secondaryPositions;
    delete[] secondaryNormals;
    delete[] secondaryColors;
    delete[] secondaryTriangleIndices;
    secondaryPositions = nullptr;
    secondaryNormals = nullptr;
    secondaryColors = nullptr;
    secondaryTriangleIndices = nullptr;
    secondaryTriangleCount = 0;
    secondaryVertexCount = 0;
}

// Record pointers handed out by pick point into this array and dangle after this call.
void kyGlGeo::releasePickTriangles()
{
    delete[] pickTriangles;
    pickTriangles = nullptr;
    m_pickCount = 0;
}

// Leaves the NORMAL_LINES draw flag as it is; drawNormalLines copes with that by testing the array
// for null.
void kyGlGeo::releaseNormalLines()
{
    delete[] normalLineVertices;
    delete[] normalLineIndices;
    normalLineVertices = nullptr;
    normalLineIndices = nullptr;
}

// The secondary set is left alone. Negative counts are refused after the old arrays are gone, so a
// false result always leaves the primary set empty.
bool kyGlGeo::allocate(const kyGlGeoCounts& counts)
{
    releasePrimary();
    releaseNormalLines();
    releasePickTriangles();
    if (counts.vertices < 0 || counts.triangles < 0 || counts.lines < 0)
        return false;
    const qint64 v = counts.vertices;
    // Counts for a primitive the kind lacks are ignored: a mesh of kind LINES asked for 10
    // triangles gets none and its triangleCount stays 0.
    const qint64 t = (m_kind & TRIANGLES) ? counts.triangles : 0;
    const qint64 l = (m_kind & LINES) ? counts.lines : 0;
    bool ok = true;
    // Each step runs only while ok holds, so the first failure skips the rest. With zero vertices
    // no vertex array is made and that is not an error.
    if (v > 0) {
        positions = zeroArray<kyV3d>(v);
        vertexColors = zeroArray<float>(3 * v);
        ok = positions && vertexColors;
        if (ok && (m_kind & TRIANGLES)) {
            normals = zeroArray<kyV3d>(v);
            ok = normals != nullptr;
        }
        if (ok && counts.textureCoords) {
            textureCoords = zeroArray<float>(2 * v);
            ok = textureCoords != nullptr;
        }
    }
    if (ok && t > 0) {
        triangleIndices = zeroArray<int>(3 * t);
        ok = triangleIndices != nullptr;
    }
    if (ok && l > 0) {
        lineIndices = zeroArray<int>(2 * l);
        ok = lineIndices != nullptr;
    }
    if (!ok) {
        releasePrimary();
        return false;
    }
    // Counts are set only after every array exists, so a nonzero count never goes with a missing
    // array.
    vertexCount = counts.vertices;
    triangleCount = static_cast<int>(t);
    lineCount = static_cast<int>(l);
    return true;
}

// Pick records go too, since they include the secondary triangles. A request without vertices
// simply empties the set.
bool kyGlGeo::allocateSecondary(int vertices, int triangles)
{
    releaseSecondary();
    releasePickTriangles();
    if (vertices <= 0)
        return true;
    if (triangles < 0)
        return false;
    const qint64 v = vertices;
    secondaryPositions = zeroArray<kyV3d>(v);
    secondaryColors = zeroArray<float>(3 * v);
    bool ok = secondaryPositions && secondaryColors;
    if (ok && (m_kind & TRIANGLES)) {
        secondaryNormals = zeroArray<kyV3d>(v);
        ok = secondaryNormals != nullptr;
        // Zero triangles leave the index array null without counting as a failure.
        if (ok && triangles > 0) {
            secondaryTriangleIndices = zeroArray<int>(3 * qint64(triangles));
            ok = secondaryTriangleIndices != nullptr;
        }
    }
    if (!ok) {
        releaseSecondary();
        return false;
    }
    secondaryVertexCount = vertices;
    secondaryTriangleCount = triangles;
    return true;
}

// Lines are built only when the bit goes from off to on. If it is already on when new positions
// are filled in, call buildNormalLines directly, because setting the same flags again builds
// nothing.
void kyGlGeo::setDrawFlags(int flags)
{
    const bool wasOn = (m_drawFlags & NORMAL_LINES) != 0;
    const bool isOn = (flags & NORMAL_LINES) != 0;
    if (isOn && !wasOn)
        buildNormalLines();
    else if (!isOn && wasOn)
        releaseNormalLines();
    m_drawFlags = flags;
}

// Sets the material that lit triangles use; the per-vertex colours are separate and stay
// unchanged. QColor components come as 0 to 1, so 51 becomes 0.2.
void kyGlGeo::setColor(const QColor& color)
{
    materialColor[0] = static_cast<float>(color.redF());
    materialColor[1] = static_cast<float>(color.greenF());
    materialColor[2] = static_cast<float>(color.blueF());
    materialColor[3] = static_cast<float>(color.alphaF());
}

void kyGlGeo::setSpecularColor(const QColor& color)
{
    specularColor[0] = static_cast<float>(color.redF());
    specularColor[1] = static_cast<float>(color.greenF());
    specularColor[2] = static_cast<float>(color.blueF());
    specularColor[3] = static_cast<float>(color.alphaF());
}

// Needs the arrays from allocate, which start out black, and does nothing before that. Alpha is
// dropped because a vertex has three colour floats.
void kyGlGeo::setVertexColors(const QColor& color)
{
    if (!vertexColors)
        return;
    const float r = static_cast<float>(color.redF());
    const float g = static_cast<float>(color.greenF());
    const float b = static_cast<float>(color.blueF());
    for (qint64 i = 0; i < vertexCount; ++i) {
        vertexColors[3 * i] = r;
        vertexColors[3 * i + 1] = g;
        vertexColors[3 * i + 2] = b;
    }
}

void kyGlGeo::setSecondaryColors(const QColor& color)
{
    if (!secondaryColors)
        return;
    const float r = static_cast<float>(color.redF());
    const float g = static_cast<float>(color.greenF());
    const float b = static_cast<float>(color.blueF());
    for (qint64 i = 0; i < secondaryVertexCount; ++i) {
        secondaryColors[3 * i] = r;
        secondaryColors[3 * i + 1] = g;
        secondaryColors[3 * i + 2] = b;
    }
}

// Covers the primary positions only, and the box stays empty when there are none.
void kyGlGeo::boundingBox(kyBox3d& out)
{
    out.makeEmpty();
    if (!positions)
        return;
    for (int i = 0; i < vertexCount; ++i)
        out.extend(positions[i]);
}

kyBox3d& kyGlGeo::updateBoundingBox(kyBox3d& out)
{
    return out;
}

void kyGlGeo::buildNormalLines()
{
    releaseNormalLines();
    if (vertexCount <= 0 || !positions)
        return;
    kyBox3d box;
    boundingBox(box);
    // A quarter of the bounding box diagonal scales the lines with the mesh: a box of 3 by 4 by 0
    // has diagonal 5 and gives lines of length 1.25.
    const float length = 0.25f * (box.max - box.min).length();
    normalLineVertices = zeroArray<kyV3d>(2 * qint64(vertexCount));
    normalLineIndices = zeroArray<int>(2 * qint64(vertexCount));
    if (!normalLineVertices || !normalLineIndices) {
        releaseNormalLines();
        return;
    }
    // Vertex i owns line vertices 2i and 2i + 1, so vertex 3 uses 6 and 7. Without normals both
    // ends coincide.
    for (int i = 0; i < vertexCount; ++i) {
        const kyV3d n = normals ? normals[i] : kyV3d();
        normalLineVertices[2 * i] = positions[i];
        normalLineVertices[2 * i + 1] = positions[i] + n * length;
        normalLineIndices[2 * i] = 2 * i;
        normalLineIndices[2 * i + 1] = 2 * i + 1;
    }
}

// Uses the current vertexCount, which matches the built lines because allocate discards them
// whenever it changes the count.
void kyGlGeo::drawNormalLines()
{
    if (!(m_drawFlags & NORMAL_LINES) || !normalLineVertices)
        return;
    QOpenGLFunctions_1_1* f = kyGlFunctions();
    if (!f)
        return;
    f->glEnableClientState(GL_VERTEX_ARRAY);
    f->glDisableClientState(GL_NORMAL_ARRAY);
    // The colour array must be off here, or it would override the constant colour set below.
    f->glDisableClientState(GL_COLOR_ARRAY);
    f->glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    f->glDisable(GL_TEXTURE_2D);
    f->glDisable(GL_LIGHTING);
    f->glColor3f(0.99f, 0.99f, 0.99f);
    f->glVertexPointer(3, GL_FLOAT, 0, normalLineVertices);
    f->glDrawElements(GL_LINES, 2 * vertexCount, GL_UNSIGNED_INT, normalLineIndices);
}

// Sets the state it depends on explicitly, because other drawables share the context. The pointers
// are client memory, so no array or element buffer may be bound, or OpenGL would read them as
// buffer offsets.
void kyGlGeo::draw()
{
    QOpenGLFunctions_1_1* f = positions ? kyGlFunctions() : nullptr;
    if (!f)
        return;
    if (cullMode == 0) {
        f->glCullFace(GL_BACK);
        f->glEnable(GL_CULL_FACE);
    } else if (cullMode == 1) {
        f->glDisable(GL_CULL_FACE);
    }
    f->glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, materialColor);
    f->glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specularColor);

    // A texture is drawn only together with its coordinates.
    // A texture made while no context existed is uploaded here.
    const bool textured = texture.hasPixels() && textureCoords && texture.bind();
    if (textured) {
        f->glEnable(GL_TEXTURE_2D);
        // GL_REPLACE lets the texture colour take the place of the lit or vertex colour instead of
        // being multiplied with it.
        f->glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        f->glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    } else {
        f->glDisable(GL_TEXTURE_2D);
        f->glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    f->glEnableClientState(GL_VERTEX_ARRAY);
    f->glDisableClientState(GL_COLOR_ARRAY);
    f->glVertexPointer(3, GL_FLOAT, 0, positions);
    if ((m_drawFlags & TRIANGLES) && normals) {
        f->glEnableClientState(GL_NORMAL_ARRAY);
        f->glNormalPointer(GL_FLOAT, 0, normals);
    } else {
        f->glDisableClientState(GL_NORMAL_ARRAY);
    }
    // Lines and unlit triangles take their colour from the vertices. Lit triangles take it from
    // the material, so a mesh with only TRIANGLES and lighting on leaves this array off.
    if (vertexColors && ((m_drawFlags & LINES) || !lighting)) {
        f->glEnableClientState(GL_COLOR_ARRAY);
        f->glColorPointer(3, GL_FLOAT, 0, vertexColors);
    } else {
        f->glDisableClientState(GL_COLOR_ARRAY);
    }
    if (textured)
        f->glTexCoordPointer(2, GL_FLOAT, 0, textureCoords);
    // Without the depth test the mesh is painted over what is already there. The test is switched
    // on again at the end for the drawables that follow.
    if (!depthTest)
        f->glDisable(GL_DEPTH_TEST);

    // Triangles go first, because the line and point passes turn lighting and texturing off and do
    // not restore them.
    if (m_drawFlags & TRIANGLES) {
        if (lighting)
            f->glEnable(GL_LIGHTING);
        else
            f->glDisable(GL_LIGHTING);
        // With the flag set the subset replaces the full index list, so an empty subset draws
        // nothing. Its size counts indices, not triangles: two triangles are six entries.
        if (subsetFlag)
            f->glDrawElements(GL_TRIANGLES, triangleSubset.size(), GL_UNSIGNED_INT,
                           triangleSubset.constData());
        else if (triangleIndices)
            f->glDrawElements(GL_TRIANGLES, 3 * triangleCount, GL_UNSIGNED_INT, triangleIndices);
    }
    if (m_drawFlags & LINES) {
        f->glDisable(GL_LIGHTING);
        if (textured)
            f->glDisable(GL_TEXTURE_2D);
        if (subsetFlag)
            f->glDrawElements(GL_LINES, lineSubset.size(), GL_UNSIGNED_INT, lineSubset.constData());
        else if (lineIndices)
            f->glDrawElements(GL_LINES, 2 * lineCount, GL_UNSIGNED_INT, lineIndices);
    }
    if (m_drawFlags & POINTS) {
        f->glDisable(GL_LIGHTING);
        if (textured)
            f->glDisable(GL_TEXTURE_2D);
        // Points have no index array of their own, so without a subset each vertex is drawn once.
        if (subsetFlag)
            f->glDrawElements(GL_POINTS, pointSubset.size(), GL_UNSIGNED_INT, pointSubset.constData());
        else
            f->glDrawArrays(GL_POINTS, 0, vertexCount);
    }
    // Has to come last, since it replaces the vertex pointer and the array states used by the
    // passes above.
    drawNormalLines();
    if (!depthTest)
        f->glEnable(GL_DEPTH_TEST);
}

// Copies corners, normals and texture coordinates into one record per triangle, so pick need not
// follow indices. Secondary records follow the primary ones: with 100 primary triangles, secondary
// triangle 5 is record 105.
bool kyGlGeo::buildPickTriangles()
{
    if (!triangleIndices)
        return false;
    releasePickTriangles();
    const qint64 secondary =
        (secondaryTriangleCount > 0 && secondaryTriangleIndices) ? secondaryTriangleCount : 0;
    const qint64 total = qint64(triangleCount) + secondary;
    pickTriangles = zeroArray<kyPickTriangle>(total);
    if (!pickTriangles || !positions) {
        releasePickTriangles();
        return false;
    }
    m_pickCount = static_cast<int>(total);

    // Indices outside the vertex arrays leave their record at zero.
    auto inRange = [](int i, int n) { return i >= 0 && i < n; };
    for (int i = 0; i < triangleCount; ++i) {
        kyPickTriangle& r = pickTriangles[i];
        const int* idx = triangleIndices + 3 * qint64(i);
        // A skipped triangle keeps its slot, so record i still belongs to triangle i.
        if (!inRange(idx[0], vertexCount) || !inRange(idx[1], vertexCount)
            || !inRange(idx[2], vertexCount))
            continue;
        r.a = positions[idx[0]];
        r.b = positions[idx[1]];
        r.c = positions[idx[2]];
        r.update();
        if (normals) {
            r.normalA = normals[idx[0]];
            r.normalB = normals[idx[1]];
            r.normalC = normals[idx[2]];
        }
        if (textureCoords) {
            for (int k = 0; k < 2; ++k) {
                r.texA[k] = textureCoords[2 * idx[0] + k];
                r.texB[k] = textureCoords[2 * idx[1] + k];
                r.texC[k] = textureCoords[2 * idx[2] + k];
            }
        }
    }
    // Secondary vertices have no texture coordinates, so those fields keep their initial values.
    for (qint64 j = 0; j < secondary; ++j) {
        kyPickTriangle& r = pickTriangles[triangleCount + j];
        const int* idx = secondaryTriangleIndices + 3 * j;
        if (!secondaryPositions || !inRange(idx[0], secondaryVertexCount)
            || !inRange(idx[1], secondaryVertexCount) || !inRange(idx[2], secondaryVertexCount))
            continue;
        r.a = secondaryPositions[idx[0]];
        r.b = secondaryPositions[idx[1]];
        r.c = secondaryPositions[idx[2]];
        r.update();
        if (normals && secondaryNormals) {
            r.normalA = secondaryNormals[idx[0]];
            r.normalB = secondaryNormals[idx[1]];
            r.normalC = secondaryNormals[idx[2]];
        }
    }
    return true;
}

// Works on the records alone, so buildPickTriangles must have run; otherwise there is no hit. On a
// miss, hit and hitRecord are not written.
bool kyGlGeo::pick(const kyV3d& origin, const kyV3d& direction, kyV3d& hit,
                   kyPickTriangle** hitRecord)
{
    if (!pickTriangles)
        return false;
    constexpr int maxHits = 8;
    int hits = 0;
    float bestT = 0.0f;
    kyV3d bestPoint;
    kyPickTriangle* best = nullptr;
    // Stops at the primary triangles, which come first in the array; the secondary records behind
    // them are not tested here.
    for (int i = 0; i < triangleCount && hits < maxHits; ++i) {
        kyPickTriangle& r = pickTriangles[i];
        kyV3d point;
        float t = 0.0f;
        if (!origin.intersectRayTriangle(direction, r.a, r.b, r.c, point, t, true))
            continue;
        ++hits;
        // The null test accepts the first hit, since bestT starts at 0. Hits at t = 7, 3 and 5
        // leave the one at 3.
        if (!best || t < bestT) {
            best = &r;
            bestT = t;
            bestPoint = point;
        }
    }
    if (!best)
        return false;
    hit = bestPoint;
    if (hitRecord)
        *hitRecord = best;
    return true;
}
