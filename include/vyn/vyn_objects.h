// Handles of the GL objects the renderer hands out, and the mutex that orders
// their creation and deletion between threads.
//
// Handles are plain values: copies share the object behind them, no handle
// releases anything on destruction, and the owner gives each back to the
// renderer once.
#pragma once

#include "include/general/system.h"
#include "include/io/data_table.h"
#include "include/vyn/vyn_lights.h"

struct VynPBuffer;

// A GL object known by its name; 0 is none.
struct VynOpenGLObject {
    unsigned int glName = 0;

    bool isEmpty() const { return glName == 0; }
};

// An array-buffer object and how many floats it holds, so that a draw can be
// held to the vertices that exist.
struct VynGLVertexObject : VynOpenGLObject {
    unsigned int count = 0;
};

// An element-array buffer object, how many indices it holds and one more than
// the largest of them: the vertices a draw from it may reach.
struct VynGLIndexObject : VynOpenGLObject {
    unsigned int count = 0;
    unsigned int vertexSpan = 0;
};

// A texture, known by its entry in the renderer's content table, whose ident
// is the GL texture name and whose reference count counts the users.
struct VynGLTextureObject : VynOpenGLObject {
    enum eKind : unsigned int { kind1D = 0, kind2D = 1, kind3D = 2, kindCube = 3 };

    CDataModule<unsigned int>* entry = nullptr;
    unsigned int kind = kind2D;  // set when the texture is built

    bool isEmpty() const { return entry == nullptr; }
    unsigned int getHandle() const { return entry ? entry->ident : 0; }
    bool operator!=(VynGLTextureObject const& other) const { return entry != other.entry; }
};

// An occlusion query over a shape kept as a display list.
struct VynGLQueryObject {
    unsigned int list = 0;
    unsigned int query = 0;

    bool isEmpty() const { return list == 0 && query == 0; }
};

// An owned pbuffer record; null when none.
struct VynGLPBufferObject {
    VynPBuffer* buffer = nullptr;

    bool isEmpty() const { return buffer == nullptr; }
};

// The renderer's base: it owns the light scenes.
class VynVisualInterface : public VynLightScenes {
public:
    // Serialises creating and deleting queries, pbuffers, index buffers,
    // textures and materials, and deleting vertex buffers. Re-entrant for its
    // holder; built on first use.
    static System::CMutex& vs_mutex();
};

// Validity tests and release of the buffer handles.
class VynGLBufferObjects {
public:
    // True for an empty handle or a name the GL knows as a buffer.
    static bool isValid(VynGLVertexObject const& buffer);
    static bool isValid(VynGLIndexObject const& buffer);
    // Deletes the buffer and empties the handle; false for an empty handle.
    static bool discardObject(VynGLVertexObject& buffer);
    static bool discardObject(VynGLIndexObject& buffer);
};
