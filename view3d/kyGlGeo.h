#pragma once
// Root of the drawables of the 3-D view: a mesh kept in plain client arrays
// (positions, normals, colours, optional texture coordinates, triangle and line
// indices), drawn with the fixed-function pipeline, with a second array set for
// the contact facets of part meshes and its own software picking.
//
// Nothing here needs an OpenGL context except drawing, and drawing does nothing
// while no context is current.

#include "common/kyBox3d.h"
#include "common/kyV3d.h"
#include "view3d/kyGlGeoCounts.h"
#include "view3d/kyGlTexture.h"

#include <QObject>
#include <QVector>

class QColor;
struct kyPickTriangle;

class kyGlGeo : public QObject
{
    Q_OBJECT
public:
    // Geometry kind bits, also the draw-flag bits.
    enum { TRIANGLES = 1, LINES = 2, POINTS = 4, NORMAL_LINES = 8 };

    explicit kyGlGeo(int kind);
    ~kyGlGeo() override;

    virtual void setColor(const QColor& color);
    virtual void setSpecularColor(const QColor& color);
    virtual void setVertexColors(const QColor& color);
    // Grows out from empty over the primary positions.
    virtual void boundingBox(kyBox3d& out);
    // Leaves out unchanged here; the scene fills it.
    virtual kyBox3d& updateBoundingBox(kyBox3d& out);
    virtual void draw();
    // Nearest hit of the ray among the first 8 hits in triangle order.
    virtual bool pick(const kyV3d& origin, const kyV3d& direction, kyV3d& hit,
                      kyPickTriangle** hitRecord = nullptr);

    // Discards the primary arrays and allocates new zero-filled ones; false
    // when an allocation fails (the arrays of the call are then released).
    bool allocate(const kyGlGeoCounts& counts);
    // The same for the secondary set; true at once for vertices <= 0.
    bool allocateSecondary(int vertices, int triangles);
    void setDrawFlags(int flags);
    void setSecondaryColors(const QColor& color);
    void buildNormalLines();
    void drawNormalLines();
    bool buildPickTriangles();
    // Number of pick records (primary then secondary triangles).
    int pickTriangleCount() const { return m_pickCount; }

    int geometryKind() const { return m_kind; }
    int drawFlags() const { return m_drawFlags; }
    bool hasNormalLines() const { return normalLineVertices != nullptr; }

    int vertexCount = 0;
    int triangleCount = 0;
    int lineCount = 0;
    QVector<int> triangleSubset;
    QVector<int> lineSubset;
    QVector<int> pointSubset;
    bool subsetFlag = false;
    int* triangleIndices = nullptr;   // 3 per triangle
    int* lineIndices = nullptr;       // 2 per line
    kyV3d* positions = nullptr;
    kyV3d* normals = nullptr;         // only with kind bit 1
    float* textureCoords = nullptr;   // 2 per vertex, when asked for
    float* vertexColors = nullptr;    // 3 per vertex
    kyV3d* secondaryPositions = nullptr;
    kyV3d* secondaryNormals = nullptr;
    float* secondaryColors = nullptr;
    int* secondaryTriangleIndices = nullptr;
    int secondaryTriangleCount = 0;
    int secondaryVertexCount = 0;
    kyV3d* normalLineVertices = nullptr;
    int* normalLineIndices = nullptr;
    kyPickTriangle* pickTriangles = nullptr;
    float materialColor[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    float specularColor[4] = {0.0f, 0.0f, 0.0f, 255.0f};
    int cullMode = 1;                 // 0 cull back faces, 1 no culling, other: unchanged
    kyGlTexture texture;
    bool lighting = true;
    bool depthTest = true;

protected:
    void releasePrimary();
    void releaseSecondary();
    void releasePickTriangles();
    void releaseNormalLines();

    int m_pickCount = 0;

private:
    int m_kind;
    int m_drawFlags;
};
