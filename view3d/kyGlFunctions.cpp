/*
 * Looks the functions up afresh on each call, so the result belongs to whichever context is
 * current then.
 */
#include "kyGlFunctions.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions_1_1>

QOpenGLFunctions_1_1* kyGlFunctions()
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context)
        return nullptr;
    auto* f = context->versionFunctions<QOpenGLFunctions_1_1>();
    if (!f || !f->initializeOpenGLFunctions())
        return nullptr;
    return f;
}
