#pragma once
// The 2-D texture of one drawable: its pixels and, once uploaded, its OpenGL
// name. The drawable owns it.
//
// The pixels are kept here and reach OpenGL only while a context is current:
// a texture made without one (batch runs, the offscreen platform, a project
// opened before the view was first shown) is uploaded by the first draw that
// has a context. A name belongs to the context it was made in; in another,
// unrelated context the texture is uploaded again.

#include <QPointer>

#include <cstdint>

class QImage;
class QOpenGLContext;

class kyGlTexture
{
public:
    kyGlTexture() = default;
    ~kyGlTexture();
    kyGlTexture(const kyGlTexture&) = delete;
    kyGlTexture& operator=(const kyGlTexture&) = delete;

    // The drawable counts as textured while pixel data is present.
    bool hasPixels() const { return pixels != nullptr; }
    // Frees the pixel data only (the GL name stays until release or destruction).
    void releasePixels();
    // Frees the pixels, sets width, height and format to 0 and deletes the GL
    // texture (when its context is current; otherwise the name is forgotten).
    void release();

    // Makes sure the texture exists in the current context and binds it: uploads
    // when it never was or when the pixels changed since. False without a
    // current context or without pixels.
    bool bind();
    // The pixels changed: the whole image is sent again (glTexSubImage2D) when
    // the texture lives in the current context, else at the next bind.
    void updateImage();
    // True while the pixels wait for an upload.
    bool uploadPending() const { return m_pending; }
    // Marks the pixels as waiting and uploads them at once when a context is
    // current (used by the texture makers).
    void scheduleUpload();

    int width = 0;
    int height = 0;
    int format = 0x1907;         // GL_RGB or GL_RGBA (0x1908)
    unsigned char* pixels = nullptr; // owned, rows of width pixels of 3 or 4 bytes
    uint32_t glName = 0xffffffffu;   // -1 while there is none
    int wrapMode = 0;            // 0 repeat, 1 clamp, other values leave the GL default

private:
    // True when the name is usable in the current context.
    bool nameValidHere() const;
    void upload();
    void deleteName();

    QPointer<QOpenGLContext> m_context; // context of glName
    bool m_pending = false;
};

// Fills the texture from the image (24-bit RGB as GL_RGB; 32-bit RGB and ARGB,
// and any other format after conversion to ARGB, as GL_RGBA in the byte order
// red, green, blue, alpha) and uploads it with nearest filtering and the
// texture's wrap mode, now or when a context first exists. False when the
// pixel data cannot be allocated or the image is empty.
bool makeTextureFromImage(kyGlTexture& texture, const QImage& image);
// The same for a 512 x 512 colour table whose values, in memory order, are the
// bytes red, green, blue, alpha.
bool makeColorTableTexture(kyGlTexture& texture, const uint32_t* values);
