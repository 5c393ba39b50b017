// A renderer stand-in for the render sectors and the index patterns without
// a GL context: vertex and index objects get names and count their uploads;
// uploads may be made to fail.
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
    static bool indexObject(VynGLIndexObject& object, unsigned int const*, unsigned int count)
    {
        ++uploads;
        if (failing)
            return false;
        object.glName = ++lastName;
        object.count = count;
        return true;
    }
    static bool discardObject(VynOpenGLObject& object)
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
