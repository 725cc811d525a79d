#pragma once
// The shape meshes, stem and scales of the fixture glyphs. The scene keeps one;
// the shapes themselves are built and drawn with the fixture glyphs.

class kyGlGeo;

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

    kyGlGeo* shapes[shapeCount] = {};
    kyGlGeo* stem = nullptr;
    float drawScale = 0.6f;
    float pickScale = 0.6f;
};
