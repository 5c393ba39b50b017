/*
 * Creates, replaces, measures and releases off-screen pbuffers, and copies their image into a
 * texture of the renderer. A handle points to a heap record that holds the drawable, its texture
 * and the size the driver gave; VynExtension makes and destroys what the record names, while
 * VynGLPBuffers manages the record itself and takes the mutex around creation and destruction.
 * Drawing into a pbuffer runs from bindPBufferObject to unbindPBufferObject, and
 * copyPBufferToTexture does its own switch there and back.
 */
#include "include/general/link_anchor.h"
#include "include/vyn/vyn_pbuffer.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "include/general/exception.h"
#include "include/vyn/vyn_extension.h"
#include "include/vyn/vyn_opengl.h"
#include "include/vyn/vyn_packed_rows.h"
#include "include/vyn/vyn_pbuffer_locations.h"
#include "include/vyn/vyn_platform.h"

namespace {

bool knownType(VisualEnum::ePBufferType type)
{
    // Holds because the types are numbered without gaps from 0 and the RGBA cube is the last; a
    // type added after it must move this bound.
    return type <= VisualEnum::PBUFFER_RGBA_CUBE;
}

bool hasAlpha(VisualEnum::ePBufferType type)
{
    return type == VisualEnum::PBUFFER_RGBA || type == VisualEnum::PBUFFER_RGBA_CUBE;
}

// How the pbuffer's image is read and kept as a texture.
struct TPixelLayout {
    GLenum format;
    GLenum type;
    // Bytes per pixel for format and type together. The read-back buffer is sized by it, so too
    // small a value would let glReadPixels write past the end.
    unsigned int bytes;
};

TPixelLayout pixelLayout(VisualEnum::ePBufferType type)
{
    if (type == VisualEnum::PBUFFER_DEPTH)
        return {GL_DEPTH_COMPONENT, GL_FLOAT, 4};
    if (knownType(type) && !hasAlpha(type))
        return {GL_RGB, GL_UNSIGNED_BYTE, 3};
    return {GL_RGBA, GL_UNSIGNED_BYTE, 4};
}

// The texture meant for the pbuffer's image, made in the creator's context
// and left bound.
unsigned int prepareTexture()
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // GL's default minifying filter expects mipmaps; only level 0 is uploaded here, so with it the
    // texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    return texture;
}

}  // namespace

Platform::PBufferRequest vynPBufferRequest(unsigned int width, unsigned int height, VisualEnum::ePBufferType type,
                                           unsigned char samples)
{
    // PBUFFER_RGBA with 4 samples asks for alpha 8, depth 16, stencil 8 and 4 samples; PBUFFER_RGB
    // differs only in alpha 0.
    Platform::PBufferRequest request;
    request.width = width;
    request.height = height;
    if (!knownType(type)) {
        request.depthBits = 0;
        request.stencilBits = 0;
        return request;
    }
    request.alphaBits = hasAlpha(type) ? 8 : 0;
    request.depthBits = 16;
    request.stencilBits = 8;
    request.samples = samples;
    return request;
}

VynPBuffer VynExtension::createPBuffer(unsigned int width, unsigned int height, VisualEnum::ePBufferType type,
                                       unsigned char samples)
{
    Platform::GLSystem& gl = *vynPlatform().gl;
    VynPBuffer record;
    Platform::PBufferRequest request = vynPBufferRequest(width, height, type, samples);
    Platform::PBufferInfo made;
    bool found = gl.createPBuffer(request, made);
    if (!found && samples > 0) {
        // Some drivers multisample only without a depth buffer.
        request.depthBits = 0;
        found = gl.createPBuffer(request, made);
    }
    if (!found)
        return record;
    record.pbuffer = made.id;
    record.width = made.width;
    record.height = made.height;
    record.type = type;
    // Made only after the pbuffer exists, so a failed attempt has no texture to free.
    record.texture = prepareTexture();
    record.valid = true;
    return record;
}

void VynExtension::destroyPBuffer(VynPBuffer const& record)
{
    if (!record.valid)
        return;
    vynPlatform().gl->destroyPBuffer(record.pbuffer);
    // Texture names belong to a context, so the creator's must be current here. The record is not
    // changed: the caller has to drop or overwrite it.
    glDeleteTextures(1, &record.texture);
}

VynGLPBufferObject VynGLPBuffers::pbufferObject(unsigned int width, unsigned int height,
                                                VisualEnum::ePBufferType type, unsigned char samples)
{
    VynGLPBufferObject buffer;
    System::CMutexGuard guard(VynVisualInterface::vs_mutex());
    VynPBuffer const record = vynExtension.registry().createPBuffer(width, height, type, samples);
    if (record.valid)
        buffer.buffer = new VynPBuffer(record);
    return buffer;
}

bool VynGLPBuffers::pbufferObject(VynGLPBufferObject& buffer, unsigned int width, unsigned int height,
                                  VisualEnum::ePBufferType type, unsigned char samples)
{
    System::CMutexGuard guard(VynVisualInterface::vs_mutex());
    VynExtension& registry = vynExtension.registry();
    // The new pbuffer is made before the old one goes, so both exist for a moment. On success the
    // record is overwritten in place and copies of the handle see the new pbuffer; on failure it
    // is deleted and such copies must not be used again.
    VynPBuffer const record = registry.createPBuffer(width, height, type, samples);
    if (buffer.buffer)
        registry.destroyPBuffer(*buffer.buffer);
    if (!record.valid) {
        delete buffer.buffer;
        buffer.buffer = nullptr;
        return false;
    }
    if (buffer.buffer)
        *buffer.buffer = record;
    else
        buffer.buffer = new VynPBuffer(record);
    return true;
}

bool VynGLPBuffers::bindPBufferObject(VynGLPBufferObject const& buffer)
{
    if (buffer.isEmpty())
        return false;
    // Thrown as a pointer, so a handler has to catch CException*.
    if (!vynPlatform().gl->makePBufferCurrent(buffer.buffer->pbuffer))
        throw new CException(VynPBufferLocation::file, VynPBufferLocation::bindFunction, VynPBufferLocation::bindLine,
                             "CRITICAL: context-bind failed!");
    return true;
}

bool VynGLPBuffers::isValid(VynGLPBufferObject const& buffer)
{
    return buffer.isEmpty() || buffer.buffer->pbuffer != 0;
}

unsigned int VynGLPBuffers::resolveObjectSize(VynGLPBufferObject const& buffer)
{
    if (buffer.isEmpty() || !buffer.buffer->valid)
        return 0;
    // Computed in 64 bits and capped: 256 x 256 gives 393216, while 65536 x 65536 would give
    // 25769803776 and yields 4294967295. Negative sizes count as 0.
    std::uint64_t const bytes = std::uint64_t(std::max(buffer.buffer->width, 0)) *
                                std::uint64_t(std::max(buffer.buffer->height, 0)) * 6u;
    return static_cast<unsigned int>(std::min<std::uint64_t>(bytes, std::numeric_limits<unsigned int>::max()));
}

unsigned int VynGLPBuffers::getContent(VynGLPBufferObject const& buffer)
{
    return resolveObjectSize(buffer);
}

void VynGLPBuffers::discardObject(VynGLPBufferObject& buffer)
{
    if (buffer.isEmpty())
        return;
    {
        System::CMutexGuard guard(VynVisualInterface::vs_mutex());
        vynExtension.registry().destroyPBuffer(*buffer.buffer);
    }
    delete buffer.buffer;
    buffer.buffer = nullptr;
}

void VynOpenGL::unbindPBufferObject()
{
    if (!vynPlatform().gl->makeCurrent(window, glContext))
        throw new CException(VynPBufferLocation::file, VynPBufferLocation::rebindFunction,
                             VynPBufferLocation::rebindLine, "CRITICAL: context-rebind failed!");
}

bool VynOpenGL::copyPBufferToTexture(VynGLPBufferObject const& buffer)
{
    if (buffer.isEmpty() || glContext == 0)
        return false;
    VynPBuffer const& record = *buffer.buffer;
    TPixelLayout const layout = pixelLayout(record.type);
    int const width = std::max(record.width, 0);
    int const height = std::max(record.height, 0);
    std::vector<unsigned char> pixels(std::size_t(width) * std::size_t(height) * layout.bytes);
    bindPBufferObject(buffer);
    {
        // Pixel-store state belongs to the context, so this scope closes before the switch back
        // and the upload sets its own. For 5 x 4 RGB the buffer has 60 bytes; GL's default
        // alignment of 4 would pad rows to 16 and write 63.
        VynPackedRows packed;
        glReadPixels(0, 0, width, height, layout.format, layout.type, pixels.data());
    }
    unbindPBufferObject();
    VynPackedRows packed;
    glBindTexture(GL_TEXTURE_2D, record.texture);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(layout.format), width, height, 0, layout.format, layout.type,
                 pixels.data());
    return true;
}
