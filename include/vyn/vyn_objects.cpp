/*
 * Tests and releases GL buffer names held in plain handles: both discardObject overloads clear
 * their own counts, then pass the common base to releaseBuffer, which deletes the name under the
 * renderer's mutex and zeroes it.
 */
#include "include/general/link_anchor.h"
#include "include/vyn/vyn_objects.h"

#include "include/vyn/vyn_gl_pointers.h"

System::CMutex& VynVisualInterface::vs_mutex()
{
    static System::CMutex mutex;
    return mutex;
}

namespace {

bool bufferValid(VynOpenGLObject const& buffer)
{
    // Without a loaded glIsBuffer a non-empty name cannot be confirmed and counts as invalid.
    return buffer.isEmpty() || (VynOpenGLPointer::glIsBuffer && VynOpenGLPointer::glIsBuffer(buffer.glName));
}

// Only the deletion is serialised; the handle is the caller's own.
bool releaseBuffer(VynOpenGLObject& buffer)
{
    if (buffer.isEmpty())
        return false;
    if (VynOpenGLPointer::glDeleteBuffers) {
        System::CMutexGuard guard(VynVisualInterface::vs_mutex());
        VynOpenGLPointer::glDeleteBuffers(1, &buffer.glName);
    }
    // A zeroed name makes a second discard return false above.
    buffer.glName = 0;
    return true;
}

}  // namespace

bool VynGLBufferObjects::isValid(VynGLVertexObject const& buffer)
{
    return bufferValid(buffer);
}

bool VynGLBufferObjects::isValid(VynGLIndexObject const& buffer)
{
    return bufferValid(buffer);
}

bool VynGLBufferObjects::discardObject(VynGLVertexObject& buffer)
{
    buffer.count = 0;
    return releaseBuffer(buffer);
}

bool VynGLBufferObjects::discardObject(VynGLIndexObject& buffer)
{
    buffer.count = 0;
    buffer.vertexSpan = 0;
    return releaseBuffer(buffer);
}
