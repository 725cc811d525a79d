#pragma once
// The fixed-function OpenGL 1.1 entry points of the current context, or null
// while no context is current (or it offers no 1.1 compatibility functions).
// Every draw asks for them first and does nothing without them.

class QOpenGLFunctions_1_1;

QOpenGLFunctions_1_1* kyGlFunctions();
