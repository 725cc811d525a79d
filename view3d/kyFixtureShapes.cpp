/*
 * Keeps one set of reusable meshes and poses them anew for each glyph that is drawn or tested.
 * buildFixtureShapes has to fill the set first, since empty slots and a null stem are skipped.
 * Draw and pick both turn the model positions into view axes, ask fixtureGlyphFrame to place each
 * end, and rebuild the shared stem between the ends. Because glyphs share these meshes, colour,
 * matrix and stem geometry must be set again for each one.
 */
#include "kyFixtureShapes.h"

#include "common/kyMatrixTransforms.h"

#include "kyGlLine.h"
#include "kyGlLineBox.h"
#include "kyGlStl.h"

#include <QColor>
#include <QString>

#include <algorithm>

namespace {

// A cyclic swap of axes, so handedness is kept: (1, 2, 3) becomes (2, 3, 1).
inline kyV3d toView(const kyV3d& p)
{
    return kyV3d(p.y, p.z, p.x);
}

// Ends and axis of a glyph in the view frame.
void glyphAxis(const kyV3d& start, const kyV3d& end, kyV3d& p0, kyV3d& p1, kyV3d& d)
{
    p0 = toView(start);
    p1 = toView(end);
    d = p1 - p0;
    d.normalize();
}

// Kind 5 is left out because its slots, 10 and 11, have no shape file.
bool hasEnds(int kind)
{
    return (kind >= 0 && kind <= 4) || kind == 6;
}

} // namespace

void kyFixtureShapes::clear()
{
    for (kyGlGeo*& shape : shapes) {
        delete shape;
        shape = nullptr;
    }
    delete stem;
    stem = nullptr;
}

const char* kyFixtureShapes::resourceName(int slot)
{
    static const char* const names[shapeCount] = {
        "rivet0.stl", "rivet2.stl", "fastener0.stl", "fastener2.stl", "clamp0.stl",    "clamp2.stl",
        "probe0.stl", "probe2.stl", "swirl0.stl",    "swirl2.stl",    nullptr,         nullptr,
        "blackfix0.stl", "blackfix2.stl", "fastener1.stl", "fastener3.stl"};
    return (slot >= 0 && slot < shapeCount) ? names[slot] : nullptr;
}

bool buildFixtureShapes(kyFixtureShapes& set, float size)
{
    for (int slot = 0; slot < kyFixtureShapes::shapeCount; ++slot) {
        const char* name = kyFixtureShapes::resourceName(slot);
        if (!name)
            continue;
        auto* shape = new kyGlStl;
        if (!shape->load(QStringLiteral(":/") + QLatin1String(name))) {
            delete shape;
            return false;
        }
        // Applied before buildPickTriangles, so that the pick triangles come from the scaled
        // vertices; size 0.5 gives a factor of 18.5.
        const float k = 37.0f * size;
        for (int i = 0; i < shape->vertexCount; ++i)
            shape->positions[i] *= k;
        for (int i = 0; i < shape->secondaryVertexCount; ++i)
            shape->secondaryPositions[i] *= k;
        shape->setColor(QColor(220, 20, 20));
        shape->setSpecularColor(QColor(0, 0, 0));
        shape->cullMode = 1;
        shape->setDrawFlags(kyGlGeo::TRIANGLES);
        shape->buildPickTriangles();
        // The old mesh goes only once its replacement has loaded; a failed load returns earlier
        // and leaves this slot and the stem as they were.
        delete set.shapes[slot];
        set.shapes[slot] = shape;
    }
    delete set.stem;
    set.stem = new kyGlLine;
    set.stem->segments = 8;
    kyGlGeoCounts counts;
    counts.vertices = 16;
    counts.triangles = 16;
    set.stem->allocate(counts);
    set.stem->buildTube(kyV3d(0, 0, 0), kyV3d(10, 10, 10), set.drawScale, set.drawScale);
    set.stem->modelMatrix.setIdentity();
    set.stem->setColor(QColor(220, 20, 20));
    set.stem->setSpecularColor(QColor(0, 0, 0));
    set.stem->buildPickTriangles();
    return true;
}

void fixtureGlyphFrame(const kyFixtureShapes& set, const kyV3d& start, const kyV3d& end, int endIndex,
                       bool forPick, kyMatrix4x4& out)
{
    kyV3d p0, p1, d;
    glyphAxis(start, end, p0, p1, d);
    // w must stand square to d. For a stem along view x the first product vanishes: d = (1, 0, 0)
    // gives (0, 0, 0), and the second product then gives (0, 0, -1).
    kyV3d w(0.0f, -d.z, d.y); // (1, 0, 0) x d
    if (w.squaredLength() < 1e-6f)
        w = kyV3d(d.z, 0.0f, -d.x); // (0, 1, 0) x d
    w.normalize();
    const kyV3d eye = endIndex == 0 ? p0 : p1;
    kyMatrix4x4 view;
    // The inverse of a view matrix that looks along w with -d as up is a placement matrix: it puts
    // the mesh at this end with its y axis along the stem.
    lookAtMatrix4x4(view, eye, eye + w, -d);
    if (!invertMatrix4x4(out, view)) {
        out.setIdentity();
        out.m[12] = eye.x;
        out.m[13] = eye.y;
        out.m[14] = eye.z;
    }
    const float F = set.glyphScale();
    kyMatrix4x4 scale;
    scale.m[0] = F;
    // m[5] scales along the stem. With F = 2 a drawn end gets twice as wide but no longer; with F
    // = 0.5 it shrinks both ways, while the picked one keeps its full length.
    scale.m[5] = forPick ? 1.0f : std::min(F, 1.0f);
    scale.m[10] = F;
    out.multiply(scale);
}

void drawFixtureGlyph(kyFixtureShapes& set, int kind, const kyV3d& start, const kyV3d& end,
                      uint32_t argb, bool highlighted, bool boxed)
{
    if (kind < 0 || kind > 6)
        return;
    const QColor colour(int((argb >> 16) & 0xff), int((argb >> 8) & 0xff), int(argb & 0xff));
    const QColor white(255, 255, 255);
    const float F = set.glyphScale();
    kyV3d p0, p1, d;
    glyphAxis(start, end, p0, p1, d);
    if (hasEnds(kind)) {
        for (int i = 0; i < 2; ++i) {
            kyMatrix4x4 frame;
            fixtureGlyphFrame(set, start, end, i, false, frame);
            if (auto* shape = static_cast<kyGlStl*>(set.shapes[2 * kind + i])) {
                shape->setColor(colour);
                shape->modelMatrix = frame;
                shape->draw();
            }
            if (highlighted) {
                if (auto* h = static_cast<kyGlStl*>(set.shapes[14 + i])) {
                    // A tenth larger across the stem and a twentieth along it, in the frame of the
                    // end it surrounds.
                    kyMatrix4x4 grown;
                    grown.m[0] = 1.1f;
                    grown.m[5] = 1.05f;
                    grown.m[10] = 1.1f;
                    h->modelMatrix = frame;
                    h->modelMatrix.multiply(grown);
                    h->setColor(white);
                    h->draw();
                }
            }
            if (boxed && i == 0) {
                kyGlLineBox box;
                const kyV3d along = p1 - p0;
                // along is not normalised, so the box reaches past each end by 3 % of the length:
                // 3 units for a glyph 100 long.
                if (box.buildBox(p0 - along * 0.03f, p1 + along * 0.03f, set.boxScale * 10.0f * F)) {
                    box.setVertexColors(white);
                    box.draw();
                }
            }
        }
    }
    if (kind == 5 || !set.stem)
        return;
    // F = 0.5 gives 2.5 for kind 4 and 1 for the others; F = 2 gives 1.6 for both.
    // pickFixtureGlyph repeats these formulas, so the two must change together.
    float radius;
    if (kind == 4)
        radius = F <= 1.0f ? 5.0f * F : 0.8f * F;
    else
        radius = F <= 1.0f ? 2.0f * F : 0.8f * F;
    set.stem->buildTube(p0, p1, radius, radius);
    set.stem->setColor(colour);
    set.stem->draw();
}

bool pickFixtureGlyph(kyFixtureShapes& set, const kyV3d& origin, const kyV3d& direction, int kind,
                      const kyV3d& start, const kyV3d& end, const kyBox3d& sceneBox)
{
    if (!hasEnds(kind))
        return false;
    kyV3d hit;
    for (int i = 0; i < 2; ++i) {
        auto* shape = static_cast<kyGlStl*>(set.shapes[2 * kind + i]);
        if (!shape)
            continue;
        kyMatrix4x4 frame;
        fixtureGlyphFrame(set, start, end, i, true, frame);
        // The mesh is shared with drawing, so its matrix is put back whether or not the ray hits.
        const kyMatrix4x4 drawn = shape->modelMatrix;
        shape->modelMatrix = frame;
        const bool picked = shape->pick(origin, direction, hit);
        shape->modelMatrix = drawn;
        if (picked)
            return true;
    }
    if (!set.stem)
        return false;
    // The stem: a tube between the two ends, as thick as the drawn stem and at
    // least a small part of the scene, so that a ray through the drawn stem
    // hits it.
    kyV3d p0, p1, d;
    glyphAxis(start, end, p0, p1, d);
    const float F = set.glyphScale();
    float radius = kind == 4 ? (F <= 1.0f ? 5.0f * F : 0.8f * F) : (F <= 1.0f ? 2.0f * F : 0.8f * F);
    // A scene diagonal of 1000 with drawScale 0.6 gives a least radius of 2.4.
    if (sceneBox.isValid())
        radius = std::max(radius, (sceneBox.max - sceneBox.min).length() / 250.0f * set.drawScale);
    set.stem->buildTube(p0, p1, radius, radius);
    set.stem->buildPickTriangles();
    return set.stem->pick(origin, direction, hit);
}
