/*
 * Keeps a drawable's pixels in memory and carries them to OpenGL once a context is current. The
 * two makers fill the pixels, size and format and then call scheduleUpload, which uploads at once
 * or leaves the pending mark for bind. Both bind and updateImage first ask nameValidHere whether
 * the stored name works in the current context, and fall back to a full upload when it does not.
 * The pixels stay here after an upload, so the texture can be made again in another context.
 */
#include "kyGlTexture.h"

#include "kyGlFunctions.h"

#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFunctions_1_1>

#include <cstring>
#include <new>

#ifndef GL_CLAMP
#define GL_CLAMP 0x2900
#endif

kyGlTexture::~kyGlTexture()
{
    releasePixels();
    deleteName();
}

void kyGlTexture::releasePixels()
{
    delete[] pixels;
    pixels = nullptr;
}

void kyGlTexture::release()
{
    releasePixels();
    width = 0;
    height = 0;
    format = 0;
    deleteName();
    m_pending = false;
}

bool kyGlTexture::nameValidHere() const
{
    if (glName == 0xffffffffu || !m_context)
        return false;
    QOpenGLContext* current = QOpenGLContext::currentContext();
    // Contexts that share have the same texture names, so a name made in one is used in the other
    // without a new upload. The QPointer turns null when its context is destroyed.
    return current && (current == m_context || QOpenGLContext::areSharing(current, m_context));
}

void kyGlTexture::deleteName()
{
    if (glName != 0xffffffffu && nameValidHere()) {
        if (QOpenGLFunctions_1_1* f = kyGlFunctions()) {
            GLuint name = glName;
            f->glDeleteTextures(1, &name);
        }
    }
    // A name of a context that is gone, or not current, cannot be freed here;
    // it goes with its context.
    glName = 0xffffffffu;
    m_context = nullptr;
}

void kyGlTexture::upload()
{
    QOpenGLFunctions_1_1* f = kyGlFunctions();
    if (!f || !pixels)
        return;
    deleteName();
    f->glEnable(GL_TEXTURE_2D);
    GLuint name = 0;
    f->glGenTextures(1, &name);
    f->glBindTexture(GL_TEXTURE_2D, name);
    // No mipmaps are sent, and with OpenGL's default minifying filter the texture would then be
    // incomplete and not sampled.
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    if (wrapMode == 0 || wrapMode == 1) {
        const GLint wrap = wrapMode == 0 ? GL_REPEAT : GL_CLAMP;
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    }
    // The rows are packed: 5 RGB pixels take 15 bytes, where the default alignment of 4 would step
    // 16 and skew the picture.
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    f->glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
    f->glGetError(); // read once; an upload error is not acted upon
    glName = name;
    m_context = QOpenGLContext::currentContext();
    m_pending = false;
}

void kyGlTexture::scheduleUpload()
{
    m_pending = true;
    if (QOpenGLContext::currentContext())
        upload();
}

bool kyGlTexture::bind()
{
    if (!pixels || !QOpenGLContext::currentContext())
        return false;
    if (m_pending || !nameValidHere())
        upload();
    QOpenGLFunctions_1_1* f = kyGlFunctions();
    if (!f || glName == 0xffffffffu)
        return false;
    f->glBindTexture(GL_TEXTURE_2D, glName);
    return true;
}

void kyGlTexture::updateImage()
{
    if (!pixels)
        return;
    // glTexSubImage2D can only refill storage that already exists with this size, so a waiting
    // texture or one from another context needs the full upload.
    if (m_pending || !nameValidHere()) {
        m_pending = true;
        if (QOpenGLContext::currentContext())
            upload();
        return;
    }
    QOpenGLFunctions_1_1* f = kyGlFunctions();
    if (!f)
        return;
    f->glBindTexture(GL_TEXTURE_2D, glName);
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    f->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, GL_UNSIGNED_BYTE, pixels);
}

bool makeTextureFromImage(kyGlTexture& texture, const QImage& source)
{
    if (source.isNull())
        return false;
    QImage image;
    bool rgb24 = false;
    switch (source.format()) {
    case QImage::Format_RGB888:
        image = source;
        rgb24 = true;
        break;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        image = source;
        break;
    default:
        image = source.convertToFormat(QImage::Format_ARGB32);
        break;
    }
    const int w = image.width();
    const int h = image.height();
    const int bpp = rgb24 ? 3 : 4;
    // The old pixels are released only after this allocation has succeeded; a failure leaves the
    // texture as it was.
    unsigned char* data = new (std::nothrow) unsigned char[size_t(w) * size_t(h) * bpp];
    if (!data)
        return false;
    for (int y = 0; y < h; ++y) {
        // QImage pads its scan lines to 4 bytes and the texture's rows are packed, so the copy
        // goes row by row.
        const uchar* line = image.constScanLine(y);
        unsigned char* out = data + size_t(y) * size_t(w) * bpp;
        if (rgb24) {
            std::memcpy(out, line, size_t(w) * 3);
            continue;
        }
        // QRgb holds the four components in one integer; picking them by name gives the byte order
        // red, green, blue, alpha on any machine.
        const QRgb* px = reinterpret_cast<const QRgb*>(line);
        for (int x = 0; x < w; ++x) {
            out[4 * x] = uchar(qRed(px[x]));
            out[4 * x + 1] = uchar(qGreen(px[x]));
            out[4 * x + 2] = uchar(qBlue(px[x]));
            out[4 * x + 3] = uchar(qAlpha(px[x]));
        }
    }
    texture.releasePixels();
    texture.pixels = data;
    texture.width = w;
    texture.height = h;
    texture.format = rgb24 ? 0x1907 : 0x1908;
    texture.scheduleUpload();
    return true;
}

bool makeColorTableTexture(kyGlTexture& texture, const uint32_t* values)
{
    constexpr int side = 512;
    unsigned char* data = new (std::nothrow) unsigned char[size_t(side) * side * 4];
    if (!data)
        return false;
    // Without values the table starts as zero bytes, that is, transparent black.
    if (values)
        std::memcpy(data, values, size_t(side) * side * 4);
    else
        std::memset(data, 0, size_t(side) * side * 4);
    texture.releasePixels();
    texture.pixels = data;
    texture.width = side;
    texture.height = side;
    texture.format = 0x1908;
    texture.scheduleUpload();
    return true;
}
