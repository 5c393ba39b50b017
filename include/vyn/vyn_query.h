// Occlusion queries: a shape compiled into a display list, drawn with colour
// and depth writes off, and the number of samples that passed.
#pragma once

#include "include/vyn/vyn_objects.h"

class VynGLQueries {
public:
    // A handle with a query name and no shape; empty without query support.
    static VynGLQueryObject queryObject();
    // Gives the handle a list and a query name as needed and compiles one point
    // (or the box between two corners) into the list; false without query support.
    static bool queryObject(VynGLQueryObject& query, float const* point);
    static bool queryObject(VynGLQueryObject& query, float const* minimum, float const* maximum);
    static VynGLQueryObject queryObject(float const* point);
    static VynGLQueryObject queryObject(float const* minimum, float const* maximum);

    static bool isValid(VynGLQueryObject const& query);
    static void discardObject(VynGLQueryObject& query);

    // Query mode: colour and depth writes off, no texturing, lighting or blending.
    static bool queryBegin(bool depthTest);
    static void queryEnd();
    static void castQuery(VynGLQueryObject const& query);
    static void castPointQuery(VynGLQueryObject const& query, float const* point);
    // Samples passed (waits for the result); 0 without a query name.
    static unsigned int resolveObjectSize(VynGLQueryObject const& query);
    static unsigned int getContent(VynGLQueryObject const& query);

private:
    static bool loaded();
};

// Texts of GL error codes and data types, and bits per texel of sized formats.
CString glGetErrorName(unsigned int error);
// Takes every error the driver has queued, so that the next caller of
// glGetError sees only its own.
void glDrainErrors();
void glPrintError();
CString getTypeName(unsigned int type);
unsigned int glFormatSize(unsigned int format);
