#pragma once
// The shape meshes, stem and scales of the fixture glyphs (two shaped ends
// joined by a stem), with the glyph draw, the glyph ray test and the shape
// loader. The scene keeps one set.
//
// Slots 2k and 2k + 1 hold the start and end shapes of glyph kind k (the term
// kind code: 0 rivet, 1 fastener, 2 clamp, 3 probe, 4 drill, 5 hole, 6
// black-fix); slots 14 and 15 the highlight shapes. Positions handed to the
// draw and the pick are model positions (drawn at (y, z, x)).

#include "common/kyBox3d.h"
#include "common/kyMatrix4x4.h"
#include "common/kyV3d.h"

#include <cstdint>

class kyGlGeo;
class kyGlLine;

class kyFixtureShapes
{
public:
    static constexpr int shapeCount = 16;

    kyFixtureShapes() = default;
    ~kyFixtureShapes() { clear(); }
    kyFixtureShapes(const kyFixtureShapes&) = delete;
    kyFixtureShapes& operator=(const kyFixtureShapes&) = delete;

    // Deletes the shapes and the stem and clears the slots.
    void clear();
    // The glyph scale F: fastener scale / reference scale.
    float glyphScale() const { return pickScale != 0.0f ? drawScale / pickScale : drawScale; }

    // Resource file of a slot (":/" + name), empty for the slots without one.
    static const char* resourceName(int slot);

    kyGlGeo* shapes[shapeCount] = {}; // kyGlStl meshes
    kyGlLine* stem = nullptr;
    float drawScale = 0.6f; // the fastener scale ("FastScale"); also the stem radius
    float pickScale = 0.6f; // the reference scale: the hole scale the definitions were read at
    float boxScale = 1.0f;  // width factor of the selection box (the scene's box scale)
};

// Loads the 14 shape files, each scaled by 37 x size, and builds the stem.
// False as soon as a shape cannot be read (later slots keep their value).
bool buildFixtureShapes(kyFixtureShapes& shapes, float size);

// Frame of glyph end i (0 at start, 1 at end) for the given scale diagonal.
void fixtureGlyphFrame(const kyFixtureShapes& shapes, const kyV3d& start, const kyV3d& end,
                       int endIndex, bool forPick, kyMatrix4x4& out);

// Draws the glyph of kind 0..6 between two model positions in the ARGB colour;
// highlighted adds the white highlight shapes, boxed a white selection box.
// Needs a current context; a kind outside 0..6 draws nothing.
void drawFixtureGlyph(kyFixtureShapes& shapes, int kind, const kyV3d& start, const kyV3d& end,
                      uint32_t argb, bool highlighted, bool boxed);

// True when the ray (view frame) hits an end shape of the glyph, placed with
// the pick scale, or its stem.
bool pickFixtureGlyph(kyFixtureShapes& shapes, const kyV3d& origin, const kyV3d& direction,
                      int kind, const kyV3d& start, const kyV3d& end, const kyBox3d& sceneBox);
