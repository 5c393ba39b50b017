// A renderer for the scenery without a GL: it hands out texture and buffer
// names, keeps what was uploaded, and records every draw with the matrix it
// was drawn in.
#pragma once

#include <memory>
#include <vector>

#include "include/general/exception.h"
#include "include/structure/model_material.h"
#include "include/vyn/vyn_objects.h"
#include "include/vyn/vyn_texture.h"

// Gives the scenery, which takes its renderer as a template argument, static functions that note
// calls instead of reaching GL. enterSubSystem sets the current matrix, render and renderStrip
// store it with their index range, and exitSubSystem clears it, so a draw outside the pair records
// null. The state is static and outlives a test, so a test that counts draws or uploads calls
// reset first.
class CImage;

namespace SceneryTest {

struct SDraw {
    // The address of the matrix, not a copy: tests match it against an instance's absoluteSystem.
    double const* system;
    unsigned int first;
    unsigned int count;
    bool strip;
};

struct RecordingRenderer {
    static inline std::vector<SDraw> draws;
    static inline double const* current = nullptr;
    static inline int uploads = 0;
    static inline int liveTextures = 0;
    static inline unsigned int nextName = 1;
    // Held by unique_ptr so that the entry pointers handed out in textures stay valid when the
    // vector grows.
    static inline std::vector<std::unique_ptr<CDataModule<unsigned int>>> entries;

    // Names and liveTextures run on, so a test compares liveTextures with the count it started
    // from.
    static void reset()
    {
        draws.clear();
        uploads = 0;
    }

    static VynGLTextureObject textureObject(CImage const**, unsigned int count, VisualEnum::eTextureMode)
    {
        entries.push_back(std::make_unique<CDataModule<unsigned int>>());
        entries.back()->ident = nextName++;
        VynGLTextureObject texture;
        texture.entry = entries.back().get();
        texture.kind = count == 6 ? VynGLTextureObject::kindCube : VynGLTextureObject::kind2D;
        ++liveTextures;
        return texture;
    }
    static void discardObject(VynGLTextureObject& texture)
    {
        // An already emptied texture is not counted off a second time.
        if (texture.entry)
            --liveTextures;
        texture.entry = nullptr;
    }
    static bool discardObject(VynGLVertexObject& buffer)
    {
        buffer = VynGLVertexObject{};
        return true;
    }
    static bool discardObject(VynGLIndexObject& buffer)
    {
        buffer = VynGLIndexObject{};
        return true;
    }
    static bool vertexObject(VynGLVertexObject& buffer, float const*, unsigned int count)
    {
        // Index buffers are not counted, so a batch that uploads both of its buffers adds 1.
        ++uploads;
        buffer.glName = nextName++;
        buffer.count = count;
        return true;
    }
    static bool indexObject(VynGLIndexObject& buffer, unsigned int const*, unsigned int count)
    {
        buffer.glName = nextName++;
        buffer.count = count;
        return true;
    }
    template <class Def>
    static void bindMaterial(CVMaterialInfo<Def>*, VynGLTextureObject const*, bool)
    {
    }
    static void bindVertices(float const*, unsigned int, VynGLVertexObject const&, unsigned int, TCodeLocation const&) {}
    static void bindIndices(unsigned int const*, unsigned int, VynGLIndexObject const&) {}
    template <class T>
    static void enterSubSystem(T const* matrix)
    {
        current = matrix;
    }
    static void exitSubSystem() { current = nullptr; }
    static bool render(unsigned int first, unsigned int count)
    {
        draws.push_back({current, first, count, false});
        return true;
    }
    static bool renderStrip(unsigned int first, unsigned int count)
    {
        draws.push_back({current, first, count, true});
        return true;
    }
    static void unbindAll() {}
};

}  // namespace SceneryTest
