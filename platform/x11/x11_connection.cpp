/*
 * Opens the X display once, ties it to the thread that opened it, and gathers X errors so that
 * callers can ask for them after a request. The error handler records into the shared Connection;
 * takeErrors() synchronises, then hands the record over and clears it. A caller that wants the
 * errors of its own requests calls takeErrors() before them, to drop older ones, and again after
 * them. A failed opening is remembered and not tried again.
 */
#include "platform/x11/x11_connection.h"

namespace Platform::X11 {
namespace {

// X errors are results of the request that caused them, not the end of the
// process (the default handler exits).
int recordingErrorHandler(Display*, XErrorEvent* error)
{
    Connection::instance().recordError(*error);
    return 0;
}

// `name` is what Xlib tried: DISPLAY, or empty when it is unset.
std::string unopenedDisplay(char const* name)
{
    if (!name || !*name)
        return "cannot open X display (DISPLAY unset)";
    return std::string("cannot open X display \"") + name + "\"";
}

}  // namespace

Connection& Connection::instance()
{
    static Connection connection;
    return connection;
}

Display* Connection::display()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!opened_) {
        opened_ = true;
        owner_ = std::this_thread::get_id();
        XInitThreads();
        XSetErrorHandler(recordingErrorHandler);
        display_ = XOpenDisplay(nullptr);
        if (!display_)
            openFailure_ = unopenedDisplay(XDisplayName(nullptr));
    }
    if (std::this_thread::get_id() != owner_)
        return nullptr;
    return display_;
}

std::string Connection::openFailure()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return openFailure_;
}

bool Connection::onOwnerThread()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return !opened_ || std::this_thread::get_id() == owner_;
}

void Connection::recordError(XErrorEvent const& error)
{
    // A lock of its own: an X error can arrive inside an Xlib call made while mutex_ is held, as
    // in display(), and a shared lock would then block on itself.
    std::lock_guard<std::mutex> lock(errorMutex_);
    ++errors_.count;
    errors_.lastCode = error.error_code;
    errors_.lastRequest = error.request_code;
}

ErrorRecord Connection::takeErrors()
{
    // Synchronised before errorMutex_ is locked, because the handler this may run locks it too.
    // Off the owner thread there is no sync, just the errors recorded so far.
    if (Display* dpy = display())
        XSync(dpy, False);
    std::lock_guard<std::mutex> lock(errorMutex_);
    ErrorRecord taken = errors_;
    errors_ = ErrorRecord();
    return taken;
}

FrameBufferConfigId Connection::keepConfig(GLXFBConfig config)
{
    int id = 0;
    // Uses display_ directly, so display() must have succeeded before.
    glXGetFBConfigAttrib(display_, config, GLX_FBCONFIG_ID, &id);
    configs_[id] = config;
    return id;
}

GLXFBConfig Connection::config(FrameBufferConfigId id) const
{
    auto found = configs_.find(id);
    return found == configs_.end() ? nullptr : found->second;
}

bool rootSize(Display* dpy, unsigned int& width, unsigned int& height)
{
    Window root = None;
    int x = 0;
    int y = 0;
    unsigned int border = 0;
    unsigned int depth = 0;
    return XGetGeometry(dpy, DefaultRootWindow(dpy), &root, &x, &y, &width, &height, &border, &depth);
}

bool displayAvailable()
{
    return Connection::instance().display() != nullptr;
}

ErrorRecord takeErrors()
{
    return Connection::instance().takeErrors();
}

}  // namespace Platform::X11
