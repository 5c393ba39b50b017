// OpenGL rendering contexts on the program's windows. The X11 version uses
// GLX 1.3 frame-buffer configurations; a fake is in platform/fake/fake_gl_context.h.
//
// X needs the visual before the window exists, so a configuration is chosen
// first (chooseConfig), the window is made with it (WindowSystem::createWindow)
// and the context is created on that window afterwards. Every call touching the
// context or X is refused (false / 0 / null) on any thread other than the one
// that first reached the display: Mesa would let a second thread bind a
// context that is still current elsewhere.
#pragma once

#include <string>

#include "platform/window_system.h"

namespace Platform {

// How the sizes of a request bind: the closest configuration there is (what
// a Windows pixel-format choice gives), or none below any asked size (what a
// Windows attribute-list choice gives).
enum class SizeMatch { Closest, AtLeast };

// What the program asks of the frame buffer: sizes in bits, always
// double-buffered RGBA drawn to a window. `samples` 0: no multisampling.
struct FrameBufferRequest {
    SizeMatch match = SizeMatch::Closest;
    unsigned int colorBits = 24;
    unsigned int alphaBits = 0;
    unsigned int depthBits = 16;
    unsigned int stencilBits = 0;
    unsigned int accumBits = 0;
    unsigned int auxBuffers = 0;
    unsigned int samples = 0;
};

// The configuration chosen for a request, as the driver describes it.
struct FrameBufferConfig {
    FrameBufferConfigId id = 0;  // 0: none
    unsigned int colorBits = 0;  // red + green + blue
    unsigned int alphaBits = 0;
    unsigned int depthBits = 0;
    unsigned int stencilBits = 0;
    unsigned int accumBits = 0;
    unsigned int auxBuffers = 0;
    unsigned int samples = 0;
};

// Identifies a rendering context; 0 is none.
using ContextId = unsigned long;

// Identifies an off-screen pbuffer with its own context; 0 is none.
using PBufferId = unsigned long;

// What a pbuffer is asked for: RGB 8 bits a channel, minimum sizes otherwise.
struct PBufferRequest {
    unsigned int width = 0;
    unsigned int height = 0;
    unsigned int alphaBits = 0;
    unsigned int depthBits = 16;
    unsigned int stencilBits = 8;
    unsigned int samples = 0;  // 0: no multisampling
};

// A pbuffer as made: its size as the driver reports it.
struct PBufferInfo {
    PBufferId id = 0;  // 0: none was made
    int width = 0;
    int height = 0;
};

class GLSystem {
public:
    virtual ~GLSystem() = default;

    // The configuration that matches `request` best (platform/frame_buffer_match.h);
    // false when none may be taken (or there is no display).
    virtual bool chooseConfig(FrameBufferRequest const& request, FrameBufferConfig& chosen) = 0;
    // Whether multisampled configurations can be asked for at all.
    virtual bool multisampleSupported() = 0;

    // A compatibility-profile context for `window`, made with the window's
    // configuration; 0 on failure. Not made current.
    virtual ContextId createContext(WindowId window) = 0;
    // Makes `context` current on `window` for the calling thread; both 0
    // releases the current one. False on failure or on a foreign thread.
    virtual bool makeCurrent(WindowId window, ContextId context) = 0;
    // Releases (when current) and destroys the context; false when it is not
    // one of ours, so a second destroy does nothing.
    virtual bool destroyContext(ContextId context) = 0;

    // A pbuffer on a double-buffered configuration (single-buffered ones make
    // the X server fail later, asynchronously) with a context of its own that
    // shares nothing; it is never swapped. False with nothing made when no
    // configuration fits or X reports an error.
    virtual bool createPBuffer(PBufferRequest const& request, PBufferInfo& made) = 0;
    // Makes the pbuffer's own context current on it; false when it is not one
    // of ours or the switch fails.
    virtual bool makePBufferCurrent(PBufferId pbuffer) = 0;
    // Releases (when current) and destroys its context and the pbuffer; false
    // when it is not one of ours.
    virtual bool destroyPBuffer(PBufferId pbuffer) = 0;

    // Presents the back buffer; false when the window does not exist (any more).
    virtual bool swapBuffers(WindowId window) = 0;
    // Sets the swap interval only when a swap-control extension is advertised;
    // false otherwise.
    virtual bool setSwapInterval(WindowId window, int interval) = 0;

    // The entry point `name`. Never a test of presence: the driver answers for
    // any name. Null on a foreign thread.
    virtual void* procAddress(char const* name) = 0;
    // The blank-separated GL extension names of the current context ("" without one).
    virtual std::string glExtensions() = 0;
    // What the current context answers to an integer state query
    // (glGetIntegerv); false with `value` untouched without a context or when
    // the driver does not know the query, whose error is then taken. Errors
    // queued before the query do not count against it.
    virtual bool integer(unsigned int query, int& value) = 0;
    // The blank-separated window-system (GLX) extension names ("" without a display).
    virtual std::string windowSystemExtensions() = 0;

    // The calling thread is the one allowed to touch GL and the display.
    virtual bool onOwnerThread() = 0;
};

}  // namespace Platform
