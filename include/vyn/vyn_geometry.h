// Vertex and index objects and indexed drawing.
//
// Geometry is interleaved floats and unsigned 32-bit indices, kept in buffer
// objects when that extension is loaded and in the caller's memory when not.
// bindVertices points the GL arrays into one vertex source by the layout of
// the material bound last, bindIndices selects the index source, and the
// render calls draw ranges of the bound indices.
//
// A draw is held to what its sources hold: a range past the bound indices, or
// indices that reach past the bound vertices, is refused and draws nothing.
// Buffer objects know their sizes; caller memory is checked when the caller
// gives its length (the forms with a count) and trusted when it does not.
#pragma once

#include <type_traits>
#include <vector>

#include "include/general/exception.h"
#include "include/vyn/vyn_immediate.h"
#include "include/vyn/vyn_objects.h"

// Debug geometry: coloured lines, triangles and quads (VynColorVertex: 4
// floats of position, 4 of colour).
struct VynStructure {
    std::vector<VynColorVertex> lines;
    std::vector<VynColorVertex> triangles;
    std::vector<VynColorVertex> quads;
};

class VynGLGeometry {
public:
    // Uploads `count` floats, making the buffer when the handle is empty and
    // reusing its name when not; false (handle emptied) when the upload fails
    // or buffer objects are not loaded. Takes no lock.
    static bool vertexObject(VynGLVertexObject& object, float const* data, unsigned int count);
    static VynGLVertexObject vertexObject(float const* data, unsigned int count);
    // The same for indices, under the renderer's object mutex.
    static bool indexObject(VynGLIndexObject& object, unsigned int const* data, unsigned int count);
    static VynGLIndexObject indexObject(unsigned int const* data, unsigned int count);

    // The buffer's size in bytes; 0 for an empty handle, without buffer
    // objects or for a name that is no buffer. The buffer stays bound.
    static unsigned int resolveObjectSize(VynGLVertexObject const& object);
    static unsigned int resolveObjectSize(VynGLIndexObject const& object);
    // Copies the buffer into `out` (room for `count` values): the number of
    // values, -1 when the room is too small, 0 when there is nothing to read.
    static int getContent(VynGLVertexObject const& object, float* out, unsigned int count);
    static int getContent(VynGLIndexObject const& object, unsigned int* out, unsigned int count);

    // Points the arrays into the object's buffer, or into `data` when the
    // handle is empty, with a stride of `band` floats. Throws at `where` when
    // `band` is shorter than the bound material's vertex; nothing is bound then.
    template <class T>
    static void bindVertices(T* data, VynGLVertexObject const& object, unsigned int band, TCodeLocation const& where)
    {
        static_assert(std::is_same_v<std::remove_const_t<T>, float>, "vertices are floats");
        bindFloats(data, unknownCount, object, band, where);
    }
    // The same for caller memory of `floatCount` floats, which draws are held to.
    template <class T>
    static void bindVertices(T* data, unsigned int floatCount, VynGLVertexObject const& object, unsigned int band,
                             TCodeLocation const& where)
    {
        static_assert(std::is_same_v<std::remove_const_t<T>, float>, "vertices are floats");
        bindFloats(data, floatCount, object, band, where);
    }
    // Selects the object's buffer, or `data` when the handle is empty, as the index source.
    template <class T>
    static void bindIndices(T* data, VynGLIndexObject const& object)
    {
        static_assert(std::is_same_v<std::remove_const_t<T>, unsigned int>, "indices are unsigned 32-bit");
        bindIndexSource(data, unknownCount, object);
    }
    // The same for caller memory of `count` indices.
    template <class T>
    static void bindIndices(T* data, unsigned int count, VynGLIndexObject const& object)
    {
        static_assert(std::is_same_v<std::remove_const_t<T>, unsigned int>, "indices are unsigned 32-bit");
        bindIndexSource(data, count, object);
    }

    // Draws `count` bound indices from index `first` as GL primitive `mode`;
    // false, drawing nothing, when the range is not held by the sources.
    static bool renderExplict(unsigned int mode, unsigned int first, unsigned int count);
    static bool render(unsigned int first, unsigned int count);
    static bool renderStrip(unsigned int first, unsigned int count);
    // Draws the debug geometry; throws "misplaced render-call" inside a material pass.
    static void render(VynStructure const& structure);

    // What the bound sources hold (unknownCount when the caller did not say).
    static constexpr unsigned int unknownCount = ~0u;
    static unsigned int boundVertexCount() { return bound.vertices; }
    static unsigned int boundIndexCount() { return bound.indices; }

private:
    struct Bounds {
        unsigned int vertices;
        unsigned int indices;
        unsigned int indexSpan;  // of a buffer; caller memory is looked at per draw
    };

    static void bindFloats(float const* data, unsigned int floatCount, VynGLVertexObject const& object,
                           unsigned int band, TCodeLocation const& where);
    static void bindIndexSource(unsigned int const* data, unsigned int count, VynGLIndexObject const& object);
    static bool holds(unsigned int first, unsigned int count);

    static inline Bounds bound{unknownCount, unknownCount, unknownCount};
};
