// The one display connection the X11 services share, and what they keep about
// it: the owner thread, recorded X errors, the frame-buffer configurations
// handed out, the program's windows, and a close request raised by a signal.
#pragma once

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/x11/x11_system.h"

namespace Platform::X11 {

struct WindowRecord {
    GLXFBConfig config = nullptr;  // null: made without a GL configuration
    GLXWindow glxWindow = 0;
    Colormap colormap = 0;
    int width = 0;
    int height = 0;
};

// The root window's size as the server has it now (the connection's own
// screen record misses mode changes).
bool rootSize(Display* dpy, unsigned int& width, unsigned int& height);

class Connection {
public:
    static Connection& instance();

    // The display, opened on the first call (XInitThreads first, then the
    // error handler); null without a display or on a thread that is not the
    // owner. The first thread to open it becomes the owner.
    Display* display();
    bool onOwnerThread();
    // Why the display could not be opened, naming it; empty when it was (or
    // no attempt was made yet).
    std::string openFailure();

    void recordError(XErrorEvent const& error);
    // XSync, then the errors recorded since the last call.
    ErrorRecord takeErrors();

    FrameBufferConfigId keepConfig(GLXFBConfig config);
    GLXFBConfig config(FrameBufferConfigId id) const;

    std::map<Window, WindowRecord> windows;

    // Raised by SIGINT/SIGTERM/SIGHUP while a display mode is switched; the window
    // system turns it into one Close event.
    std::atomic<bool> closeRequested{false};

private:
    Connection() = default;

    std::mutex mutex_;
    Display* display_ = nullptr;
    bool opened_ = false;  // an attempt was made (success or not)
    std::string openFailure_;
    std::thread::id owner_;
    std::mutex errorMutex_;
    ErrorRecord errors_;
    std::map<FrameBufferConfigId, GLXFBConfig> configs_;
};

}  // namespace Platform::X11
