// A renderer stand-in for the render sectors without a GL context: vertex
// objects get names and count their uploads; uploads may be made to fail.
#pragma once

#include "include/vyn/vyn_objects.h"

struct CFakeGL {
    static bool vertexObject(VynGLVertexObject& object, float const*, unsigned int count)
    {
        ++uploads;
        if (failing) {
            object.glName = 0;
            return false;
        }
        if (object.isEmpty())
            object.glName = ++lastName;
        uploadedFloats += count;
        return true;
    }
    static bool discardObject(VynGLVertexObject& object)
    {
        if (object.isEmpty())
            return false;
        object.glName = 0;
        ++discards;
        return true;
    }

    static inline unsigned int lastName = 0;
    static inline unsigned long long uploads = 0;
    static inline unsigned long long uploadedFloats = 0;
    static inline unsigned long long discards = 0;
    static inline bool failing = false;
};
