#include "kyGlTexture.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

kyGlTexture::~kyGlTexture()
{
    releasePixels();
    // A texture name can only be freed while a context is current; without one
    // the name went with its context already.
    if (glName != 0xffffffffu) {
        if (QOpenGLContext* context = QOpenGLContext::currentContext()) {
            GLuint name = glName;
            context->functions()->glDeleteTextures(1, &name);
        }
    }
}

void kyGlTexture::releasePixels()
{
    delete[] pixels;
    pixels = nullptr;
}
