// Off-screen render targets: pbuffers with a rendering context of their own,
// and the renderer's handles to them.
//
// A pbuffer's context shares no textures with the renderer's, and GLX cannot
// bind a pbuffer's image as a texture, so the texture each pbuffer comes with
// receives its image by a copy (VynOpenGL::copyPBufferToTexture).
#pragma once

#include "include/vyn/vyn_objects.h"
#include "platform/gl_context.h"

namespace VisualEnum {
enum ePBufferType : unsigned int {
    PBUFFER_RGB = 0,
    PBUFFER_RGBA = 1,
    PBUFFER_DEPTH = 2,
    PBUFFER_RGB_CUBE = 3,
    PBUFFER_RGBA_CUBE = 4,
};
}  // namespace VisualEnum

// A pbuffer as made. When `valid` is false only `valid` is meaningful.
struct VynPBuffer {
    Platform::PBufferId pbuffer = 0;  // the drawable, which carries its own context
    unsigned int texture = 0;         // made for the pbuffer's image, in the creator's context
    int width = 0;                    // as the driver reports them
    int height = 0;
    VisualEnum::ePBufferType type = VisualEnum::PBUFFER_RGBA;
    bool valid = false;
};

// What a pbuffer of `type` asks of the frame buffer. A type outside the
// table asks for nothing but pbuffer drawing.
Platform::PBufferRequest vynPBufferRequest(unsigned int width, unsigned int height, VisualEnum::ePBufferType type,
                                           unsigned char samples);

// The pbuffer operations of the renderer that need no rendering context of
// their own; binding back and copying are VynOpenGL's.
class VynGLPBuffers {
public:
    // A handle to a new pbuffer; empty when none could be made.
    static VynGLPBufferObject pbufferObject(unsigned int width, unsigned int height, VisualEnum::ePBufferType type,
                                            unsigned char samples);
    // Replaces the handle's pbuffer, keeping its record; when no new one can
    // be made the old one is released too and the handle is empty (false).
    static bool pbufferObject(VynGLPBufferObject& buffer, unsigned int width, unsigned int height,
                              VisualEnum::ePBufferType type, unsigned char samples);
    // Makes the pbuffer's own context current; false for an empty handle.
    // Throws when the switch fails.
    static bool bindPBufferObject(VynGLPBufferObject const& buffer);

    static bool isValid(VynGLPBufferObject const& buffer);
    // width x height x 6 of a made pbuffer, 0 otherwise; no pixel is read.
    static unsigned int resolveObjectSize(VynGLPBufferObject const& buffer);
    static unsigned int getContent(VynGLPBufferObject const& buffer);
    static void discardObject(VynGLPBufferObject& buffer);
};
