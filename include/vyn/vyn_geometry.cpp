/*
 * Moves vertex and index data into GL buffers, points the GL arrays at a source and draws indexed
 * ranges from it. The layout comes from VynOpenGL::state, so the material has to be bound before
 * bindFloats, and both sources before a draw. Binding also records in `bound` how much each source
 * holds, and holds() compares every indexed draw with that record. Buffers and caller memory share
 * one path: an empty handle means buffer name 0, which makes GL read its pointers as addresses
 * instead of offsets. The bindings and the record are static, so the latest bind counts for all
 * callers.
 */
#include "include/general/link_anchor.h"
#include "include/vyn/vyn_geometry.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "include/vyn/vyn_geometry_locations.h"
#include "include/vyn/vyn_gl_pointers.h"
#include "include/vyn/vyn_opengl.h"

namespace {

using P = VynOpenGLPointer;

// All four are required because upload uses each of them, the delete on its failure path.
bool buffersLoaded()
{
    return P::glGenBuffers && P::glBindBuffer && P::glBufferData && P::glDeleteBuffers;
}

// Uploads into the handle's buffer on `target`, making the buffer when the
// handle is empty. An error the driver had queued before is not this
// upload's: it is taken first, so that a good upload is never reported failed.
bool upload(VynOpenGLObject& object, GLenum target, void const* data, unsigned int count)
{
    if (!buffersLoaded())
        return false;
    // A handle that already has a name keeps it, and glBufferData replaces the old contents and
    // size.
    if (object.isEmpty())
        P::glGenBuffers(1, &object.glName);
    glDrainErrors();
    P::glBindBuffer(target, object.glName);
    // Floats and indices are both 4 bytes. The count is widened before the multiplication, so on a
    // 64-bit build 0x40000000 values give 4 GiB rather than wrapping to 0.
    P::glBufferData(target, GLsizeiptr(count) * 4, data, GL_STATIC_DRAW);
    const bool uploaded = glGetError() == GL_NO_ERROR;
    // Leaving the buffer bound would turn the next caller's addresses into offsets.
    P::glBindBuffer(target, 0);
    if (!uploaded) {
        // The name goes even if it held good data before this call, so a failed upload leaves an
        // empty handle and later binds fall back to caller memory.
        P::glDeleteBuffers(1, &object.glName);
        object.glName = 0;
    }
    return uploaded;
}

// The entry points are tested before the last term calls one of them. glIsBuffer is false for a
// name that was generated but never bound.
bool readable(VynOpenGLObject const& object)
{
    return !object.isEmpty() && P::glIsBuffer && P::glGetBufferParameteriv && P::glBindBuffer &&
           P::glIsBuffer(object.glName);
}

// The buffer's size with the attribute state kept; the buffer stays bound.
unsigned int bufferSize(VynOpenGLObject const& object, GLenum target)
{
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    P::glBindBuffer(target, object.glName);
    GLint size = 0;
    P::glGetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
    glPopAttrib();
    return static_cast<unsigned int>(size);
}

template <class T>
int readBuffer(VynOpenGLObject const& object, GLenum target, T* out, unsigned int count)
{
    if (!readable(object) || !P::glMapBuffer || !P::glUnmapBuffer)
        return 0;
    const unsigned int size = bufferSize(object, target);
    // Checked before mapping, so nothing is copied in part: a 48-byte buffer holds 12 values, and
    // room for 10 (40 bytes) gives -1.
    if (std::size_t(count) * 4 < size)
        return -1;
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    P::glBindBuffer(target, object.glName);
    void const* mapped = P::glMapBuffer(target, GL_READ_ONLY);
    // Mapping can fail and return null; `out` is then untouched and the result is 0.
    if (mapped) {
        std::memcpy(out, mapped, size);
        P::glUnmapBuffer(target);
    }
    glPopAttrib();
    return mapped ? int(size / 4) : 0;
}

// Enables the array of one section at `base` (an offset into the bound buffer
// or an address), or disables it when the section is empty. Offsets are
// added as integers: GL takes them as pointers, but there is no array at 0.
template <class Point>
void section(GLenum array, VynGLSection const& part, std::uintptr_t base, GLsizei stride, Point point)
{
    // An array left enabled from an earlier material would still be read by the draw, through a
    // pointer that no longer fits.
    if (part.count == 0) {
        glDisableClientState(array);
        return;
    }
    glEnableClientState(array);
    // The section's offset counts floats: offset 3 is byte 12 of the buffer, or 12 bytes past the
    // caller's address.
    point(part.count, stride, reinterpret_cast<void const*>(base + std::uintptr_t(part.offset) * 4));
}

}  // namespace

bool VynGLGeometry::vertexObject(VynGLVertexObject& object, float const* data, unsigned int count)
{
    const bool uploaded = upload(object, GL_ARRAY_BUFFER, data, count);
    // bindFloats derives the vertex limit from this count, so it must not outlive a failed upload.
    object.count = uploaded ? count : 0;
    return uploaded;
}

VynGLVertexObject VynGLGeometry::vertexObject(float const* data, unsigned int count)
{
    VynGLVertexObject object;
    vertexObject(object, data, count);
    return object;
}

bool VynGLGeometry::indexObject(VynGLIndexObject& object, unsigned int const* data, unsigned int count)
{
    if (!buffersLoaded())
        return false;
    System::CMutexGuard guard(VynVisualInterface::vs_mutex());
    const bool uploaded = upload(object, GL_ELEMENT_ARRAY_BUFFER, data, count);
    object.count = uploaded ? count : 0;
    // Highest index plus one, taken while the data is at hand so that draws need not read the
    // buffer back: 0, 1, 2, 2, 1, 5 gives 6. The count test keeps max_element from being
    // dereferenced on an empty range.
    object.vertexSpan = uploaded && count ? *std::max_element(data, data + count) + 1 : 0;
    return uploaded;
}

VynGLIndexObject VynGLGeometry::indexObject(unsigned int const* data, unsigned int count)
{
    VynGLIndexObject object;
    indexObject(object, data, count);
    return object;
}

unsigned int VynGLGeometry::resolveObjectSize(VynGLVertexObject const& object)
{
    return readable(object) ? bufferSize(object, GL_ARRAY_BUFFER) : 0;
}

unsigned int VynGLGeometry::resolveObjectSize(VynGLIndexObject const& object)
{
    return readable(object) ? bufferSize(object, GL_ELEMENT_ARRAY_BUFFER) : 0;
}

int VynGLGeometry::getContent(VynGLVertexObject const& object, float* out, unsigned int count)
{
    return readBuffer(object, GL_ARRAY_BUFFER, out, count);
}

int VynGLGeometry::getContent(VynGLIndexObject const& object, unsigned int* out, unsigned int count)
{
    return readBuffer(object, GL_ELEMENT_ARRAY_BUFFER, out, count);
}

void VynGLGeometry::bindFloats(float const* data, unsigned int floatCount, VynGLVertexObject const& object,
                               unsigned int band, TCodeLocation const& where)
{
    VynGLRenderState const& state = VynOpenGL::state;
    // A stride shorter than the material's vertex would make its sections run into the next
    // vertex. The test comes before any GL call or change to `bound`, so the earlier binding
    // survives the throw.
    if (band < state.vertex_band)
        throw new CException(where, CString("expected vertex-band ") + CString(state.vertex_band) + " but got " +
                                        CString(band));
    const GLsizei stride = GLsizei(band) * 4;
    const bool buffered = !object.isEmpty();
    // Done for an empty handle too: name 0 unbinds, and only then are the pointers below taken as
    // addresses. It must precede them, because each pointer call captures the buffer bound at that
    // moment.
    if (P::glBindBuffer)
        P::glBindBuffer(GL_ARRAY_BUFFER, object.glName);
    // Offsets into the bound buffer, or addresses in the caller's memory.
    std::uintptr_t const base = buffered ? 0 : reinterpret_cast<std::uintptr_t>(data);
    const unsigned int floats = buffered ? object.count : floatCount;
    // Only whole vertices count: 100 floats with a band of 8 give 12. A band of 0 would divide by
    // zero and is recorded as unknown.
    bound.vertices = floats == unknownCount || band == 0 ? unknownCount : floats / band;

    section(GL_VERTEX_ARRAY, state.vertex, base, stride,
            [](GLint n, GLsizei s, void const* p) { glVertexPointer(n, GL_FLOAT, s, p); });
    section(GL_NORMAL_ARRAY, state.normal, base, stride,
            [](GLint, GLsizei s, void const* p) { glNormalPointer(GL_FLOAT, s, p); });
    section(GL_COLOR_ARRAY, state.color, base, stride,
            [](GLint n, GLsizei s, void const* p) { glColorPointer(n, GL_FLOAT, s, p); });
    const unsigned int layers = std::min(state.texcoordCount, VYN_MAX_TEXTURE_LAYERS);
    for (unsigned int i = 0; i < layers; ++i) {
        // The coordinate array belongs to the selected client unit, so the unit is chosen before
        // the section is set and put back to 0 after the loop.
        if (P::glClientActiveTexture)
            P::glClientActiveTexture(GL_TEXTURE0 + state.texcoordUnit[i]);
        section(GL_TEXTURE_COORD_ARRAY, state.texcoord[i], base, stride,
                [](GLint n, GLsizei s, void const* p) { glTexCoordPointer(n, GL_FLOAT, s, p); });
    }
    if (P::glClientActiveTexture)
        P::glClientActiveTexture(GL_TEXTURE0);
}

void VynGLGeometry::bindIndexSource(unsigned int const* data, unsigned int count, VynGLIndexObject const& object)
{
    VynGLRenderState& state = VynOpenGL::state;
    if (P::glBindBuffer)
        P::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, object.glName);
    state.indexBuffer = !object.isEmpty();
    // With a buffer bound, the pointer fields keep their old values; holds and renderExplict test
    // indexBuffer first and do not read them.
    if (state.indexBuffer) {
        bound.indices = object.count;
        bound.indexSpan = object.vertexSpan;
        return;
    }
    state.indexPointer = data;
    state.indexType = glType<unsigned int>();
    state.indexSize = 4;
    bound.indices = count;
    // Caller memory may change between draws, so its span is left open and holds scans the drawn
    // range instead.
    bound.indexSpan = unknownCount;
}

bool VynGLGeometry::holds(unsigned int first, unsigned int count)
{
    VynGLRenderState const& state = VynOpenGL::state;
    // Written as a subtraction because first + count could wrap. With 12 indices bound, first 6
    // leaves room for 6, so a count of 12 is refused.
    if (bound.indices != unknownCount && (first > bound.indices || count > bound.indices - first))
        return false;
    if (bound.vertices == unknownCount || count == 0)
        return true;
    // The span covers the whole buffer, not the range: with span 6 and 4 vertices every non-empty
    // draw is refused, even one whose own indices would fit.
    if (state.indexBuffer)
        return bound.indexSpan <= bound.vertices;
    if (!state.indexPointer)
        return false;
    // Reads the caller's indices at draw time, so that memory must still be valid here and not
    // just when it was bound.
    unsigned int const* range = static_cast<unsigned int const*>(state.indexPointer) + first;
    return *std::max_element(range, range + count) < bound.vertices;
}

bool VynGLGeometry::renderExplict(unsigned int mode, unsigned int first, unsigned int count)
{
    if (!holds(first, count))
        return false;
    VynGLRenderState const& state = VynOpenGL::state;
    if (state.indexBuffer) {
        // With an index buffer bound, GL takes the pointer as a byte offset: first = 6 becomes 24.
        glDrawElements(mode, GLsizei(count), GL_UNSIGNED_INT, reinterpret_cast<void const*>(std::size_t(first) * 4));
        return true;
    }
    glDrawElements(mode, GLsizei(count), state.indexType,
                   static_cast<char const*>(state.indexPointer) + std::size_t(first) * state.indexSize);
    return true;
}

bool VynGLGeometry::render(unsigned int first, unsigned int count)
{
    return renderExplict(GL_TRIANGLES, first, count);
}

// Each index after the second adds a triangle, so 6 indices draw 4 triangles here but 2 through
// render.
bool VynGLGeometry::renderStrip(unsigned int first, unsigned int count)
{
    return renderExplict(GL_TRIANGLE_STRIP, first, count);
}

// Sets the array pointers and enables directly, past bindFloats and `bound`. Bind the vertices
// again before the next indexed draw, or it reads the debug vertices.
void VynGLGeometry::render(VynStructure const& structure)
{
    VynGLRenderState const& state = VynOpenGL::state;
    // Both counts are zero once unbindAll has run, so call that first after a material.
    if (state.texcoordCount != 0 || state.layerCount != 0)
        throw new CException(VynGeometryLocation::file, VynGeometryLocation::renderFunction,
                             VynGeometryLocation::misplacedRenderLine, "misplaced render-call");
    // The pointers below are addresses: a buffer left bound (by a size or
    // content read, say) would turn them into offsets.
    if (P::glBindBuffer)
        P::glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDisable(GL_TEXTURE_2D);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    const auto draw = [](std::vector<VynColorVertex> const& vertices, GLenum mode) {
        // An empty vector has no element 0 to take the addresses from.
        if (vertices.empty())
            return;
        glVertexPointer(4, GL_FLOAT, sizeof(VynColorVertex), vertices[0].position);
        glColorPointer(4, GL_FLOAT, sizeof(VynColorVertex), vertices[0].color);
        glDrawArrays(mode, 0, GLsizei(vertices.size()));
    };
    draw(structure.triangles, GL_TRIANGLES);
    draw(structure.quads, GL_QUADS);
    draw(structure.lines, GL_LINES);
}
