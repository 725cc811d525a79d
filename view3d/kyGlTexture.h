#pragma once
// The 2-D texture of one drawable: its pixels and, once uploaded, its OpenGL
// name. The drawable owns it.

#include <cstdint>

class kyGlTexture
{
public:
    kyGlTexture() = default;
    ~kyGlTexture();
    kyGlTexture(const kyGlTexture&) = delete;
    kyGlTexture& operator=(const kyGlTexture&) = delete;

    // The drawable counts as textured while pixel data is present.
    bool hasPixels() const { return pixels != nullptr; }
    // Releases the pixel data (the GL name stays until destruction).
    void releasePixels();

    int width = 0;
    int height = 0;
    int format = 0x1907;         // GL_RGB or GL_RGBA (0x1908)
    unsigned char* pixels = nullptr; // owned, rows of width pixels of 3 or 4 bytes
    uint32_t glName = 0xffffffffu;   // -1 while there is none
    int wrapMode = 0;            // 0 repeat, 1 clamp, other values leave the GL default
};
