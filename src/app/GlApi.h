// The OpenGL the front end is compiled against. The phone build (G22_GLES_ONLY) takes OpenGL ES 3.0's own
// header and links the system's ES library, so a call that ES lacks fails to compile; the desktop takes GLEW,
// which loads desktop GL 3.3 and ES 3.0 alike.
#pragma once

#ifdef G22_GLES_ONLY
#include <GLES3/gl3.h>
#else
#include <GL/glew.h>
#endif
