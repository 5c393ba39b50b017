// Xlib windows, their events as window messages, and the cursor.
#include "platform/x11/x11_connection.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <chrono>
#include <deque>
#include <thread>

#include "platform/x11/keysym_map.h"

namespace Platform::X11 {
namespace {

// StructureNotifyMask brings the MapNotify that waitForMap looks for as well as the size and
// destroy events. The close request arrives as a ClientMessage, which X delivers without a mask
// bit.
constexpr long EVENT_MASK = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                            PointerMotionMask | StructureNotifyMask | FocusChangeMask;
// X has no wheel event: a wheel step arrives as a press of button 4 or 5, and translate turns that
// press into one step of this size, positive for button 4.
constexpr int WHEEL_NOTCH = 120;

bool isKeypadDigit(KeySym keysym)
{
    return (keysym >= XK_KP_0 && keysym <= XK_KP_9) || keysym == XK_KP_Decimal || keysym == XK_KP_Separator;
}

// Windows gives no WM_CHAR for Delete, nor for anything typed with Alt held.
bool typesCharacter(KeySym keysym, unsigned int state)
{
    return (state & Mod1Mask) == 0 && keysym != XK_Delete && keysym != XK_KP_Delete;
}

// One object serves both interfaces because they share state: a new window takes on the current
// cursor count, and showCursor walks the window table kept in the connection. X events become
// messages in pending_, which nextEvent hands out one at a time in order of arrival.
class X11WindowSystem : public WindowSystem, public CursorSystem {
public:
    WindowId createWindow(WindowParams const& params, FrameBufferConfigId config) override;
    bool destroyWindow(WindowId window) override;
    bool placeWindow(WindowId window, WindowRect const& rect) override;
    bool clientArea(WindowId window, WindowRect& area) override;
    bool nextEvent(WindowEvent& event) override;
    bool screenSize(unsigned int& width, unsigned int& height) override;
    FrameBufferConfigId windowConfig(WindowId window) override;
    std::string connectionFailure() override;

    bool cursorPosition(int& x, int& y) override;
    bool setCursorPosition(int x, int y) override;
    int showCursor(bool show) override;
    void clipCursor(WindowRect const* rect) override;
    WindowRect cursorClip() override;

private:
    Connection& connection = Connection::instance();
    std::deque<WindowEvent> pending_;  // events translated ahead (the character after its key)
    // Interned by the first createWindow and compared in translate with the data of incoming
    // client messages.
    Atom deleteWindow_ = None;
    Cursor invisible_ = None;
    // The cursor shows while this is zero or more, so hide, hide, show gives -1, -2, -1 and it
    // stays hidden until one more show.
    int cursorCount_ = 0;
    bool clipped_ = false;
    WindowRect clip_;

    WindowRecord* record(Window window);
    void applyCursor(Display* dpy, Window window);
    void waitForMap(Display* dpy, Window window);
    void translate(Display* dpy, XEvent& event);
    void translateKey(XKeyEvent& key);
    void push(WindowEventType type, Window window, WindowEvent event = WindowEvent());
};

// Gives null for a window that isn't in the table. The pointer leads into the table and is dead
// once that window's entry is erased.
WindowRecord* X11WindowSystem::record(Window window)
{
    auto found = connection.windows.find(window);
    return found == connection.windows.end() ? nullptr : &found->second;
}

// X refuses a window of zero width or height, so an empty or reversed span becomes 1: 100 to 740
// gives 640, 5 to 5 gives 1.
int extent(int from, int to)
{
    return to - from > 0 ? to - from : 1;
}

WindowId X11WindowSystem::createWindow(WindowParams const& params, FrameBufferConfigId configId)
{
    Display* dpy = connection.display();
    if (!dpy)
        return 0;
    // Clears errors left by earlier requests, so that the count checked after XCreateWindow
    // belongs to this window alone.
    connection.takeErrors();
    int const screen = DefaultScreen(dpy);
    Window const root = RootWindow(dpy, screen);

    WindowRecord created;
    Visual* visual = DefaultVisual(dpy, screen);
    int depth = DefaultDepth(dpy, screen);
    XVisualInfo* info = nullptr;
    // Id 0 asks for a plain window on the default visual, which gets no GLX window further down. A
    // config that can't be resolved returns here, before anything has been created that would need
    // freeing.
    if (configId != 0) {
        created.config = connection.config(configId);
        info = created.config ? glXGetVisualFromFBConfig(dpy, created.config) : nullptr;
        if (!info)
            return 0;
        visual = info->visual;
        depth = info->depth;
    }
    created.colormap = XCreateColormap(dpy, root, visual, AllocNone);
    if (info)
        XFree(info);

    XSetWindowAttributes attributes{};
    attributes.colormap = created.colormap;
    attributes.event_mask = EVENT_MASK;
    attributes.background_pixmap = None;
    // The default border is copied from the parent, which fails with BadMatch when the chosen
    // visual has another depth than the root. An explicit border pixel and a colormap made for the
    // visual avoid that.
    attributes.border_pixel = 0;
    WindowRect const& rect = params.rect;
    created.width = extent(rect.left, rect.right);
    created.height = extent(rect.top, rect.bottom);
    Window const window =
        XCreateWindow(dpy, root, rect.left, rect.top, static_cast<unsigned int>(created.width),
                      static_cast<unsigned int>(created.height), 0, depth, InputOutput, visual,
                      CWColormap | CWEventMask | CWBackPixmap | CWBorderPixel, &attributes);
    // XCreateWindow returns an id at once, even for a request the server will refuse. The refusal
    // shows up only after the round trip that takeErrors makes.
    if (connection.takeErrors().count != 0 || window == None) {
        XFreeColormap(dpy, created.colormap);
        return 0;
    }

    XStoreName(dpy, window, params.title ? params.title : "");
    if (deleteWindow_ == None)
        deleteWindow_ = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(dpy, window, &deleteWindow_, 1);
    // Window managers place a window where they like unless told the program chose.
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = rect.left;
    hints.y = rect.top;
    hints.width = created.width;
    hints.height = created.height;
    XSetWMNormalHints(dpy, window, &hints);
    if (params.popup) {
        // Motif hints: decorations off.
        long motif[5] = {2, 0, 0, 0, 0};
        Atom const property = XInternAtom(dpy, "_MOTIF_WM_HINTS", False);
        // Xlib expects format 32 data as an array of long, even where long has 64 bits, hence the
        // type of the array.
        XChangeProperty(dpy, window, property, property, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(motif), 5);
    }
    if (created.config) {
        created.glxWindow = glXCreateWindow(dpy, created.config, window, nullptr);
        if (connection.takeErrors().count != 0 || created.glxWindow == 0) {
            XDestroyWindow(dpy, window);
            XFreeColormap(dpy, created.colormap);
            // Drops whatever errors the cleanup itself raised, so they aren't blamed on a later
            // call.
            connection.takeErrors();
            return 0;
        }
    }
    // Entered only once nothing can fail any more, so a failed call leaves no entry behind. It has
    // to happen before events are read, as translate drops those of unknown windows.
    connection.windows[window] = created;
    applyCursor(dpy, window);
    // A held key then repeats as presses without a release between them, so KeyUp is reported only
    // when the key is really let go.
    XkbSetDetectableAutoRepeat(dpy, True, nullptr);

    XMapRaised(dpy, window);
    waitForMap(dpy, window);
    // Asked for again after mapping, since a window manager may have put the window elsewhere when
    // it appeared.
    XMoveResizeWindow(dpy, window, rect.left, rect.top, static_cast<unsigned int>(created.width),
                      static_cast<unsigned int>(created.height));
    XSetInputFocus(dpy, window, RevertToParent, CurrentTime);
    connection.takeErrors();  // a focus refused by the window manager is no failure
    return window;
}

// Focus can only be given to a viewable window; a window manager may take a while.
void X11WindowSystem::waitForMap(Display* dpy, Window window)
{
    XSync(dpy, False);
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    XEvent event;
    while (std::chrono::steady_clock::now() < deadline) {
        // Takes just the MapNotify out of the queue; other events stay there for nextEvent. If
        // none comes within two seconds, the caller goes on regardless.
        if (XCheckTypedWindowEvent(dpy, window, MapNotify, &event))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool X11WindowSystem::destroyWindow(WindowId window)
{
    Display* dpy = connection.display();
    WindowRecord* found = dpy ? record(window) : nullptr;
    if (!found)
        return false;
    if (found->glxWindow) {
        // The context is released first if it is current on this window, so that the drawable
        // isn't destroyed while in use.
        if (glXGetCurrentDrawable() == found->glxWindow)
            glXMakeContextCurrent(dpy, None, None, nullptr);
        glXDestroyWindow(dpy, found->glxWindow);
    }
    XDestroyWindow(dpy, window);
    XFreeColormap(dpy, found->colormap);
    // The record goes before the server's DestroyNotify is read. translate then finds no window
    // and drops the event, so the program gets no Destroy message for its own call and the
    // colormap isn't freed twice.
    connection.windows.erase(window);
    XSync(dpy, False);
    return true;
}

bool X11WindowSystem::placeWindow(WindowId window, WindowRect const& rect)
{
    Display* dpy = connection.display();
    if (!dpy || !record(window))
        return false;
    connection.takeErrors();
    XMoveResizeWindow(dpy, window, rect.left, rect.top, static_cast<unsigned int>(extent(rect.left, rect.right)),
                      static_cast<unsigned int>(extent(rect.top, rect.bottom)));
    return connection.takeErrors().count == 0;
}

bool X11WindowSystem::clientArea(WindowId window, WindowRect& area)
{
    Display* dpy = connection.display();
    if (!dpy || !record(window))
        return false;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(dpy, window, &attributes))
        return false;
    // The origin is fixed at 0, 0 because the area is in the window's own coordinates. The size
    // comes fresh from the server, not from the record.
    area = {0, 0, attributes.width, attributes.height};
    return true;
}

bool X11WindowSystem::screenSize(unsigned int& width, unsigned int& height)
{
    Display* dpy = connection.display();
    if (!dpy)
        return false;
    return rootSize(dpy, width, height);
}

FrameBufferConfigId X11WindowSystem::windowConfig(WindowId window)
{
    Display* dpy = connection.display();
    WindowRecord* found = dpy ? record(window) : nullptr;
    int id = 0;
    if (found && found->config)
        glXGetFBConfigAttrib(dpy, found->config, GLX_FBCONFIG_ID, &id);
    return id;
}

std::string X11WindowSystem::connectionFailure()
{
    // Called for its effect: it makes the attempt to connect, so that there is an outcome to
    // report.
    connection.display();
    return connection.openFailure();
}

void X11WindowSystem::push(WindowEventType type, Window window, WindowEvent event)
{
    event.type = type;
    event.window = window;
    pending_.push_back(event);
}

void X11WindowSystem::translateKey(XKeyEvent& key)
{
    // Column 0 is the unshifted symbol, so a key keeps its virtual key whether or not Shift is
    // held. Keypad digits sit in column 1 and are taken from there while Mod2, usually Num Lock,
    // is on: the same key is then XK_KP_7 instead of XK_KP_Home.
    KeySym keysym = XLookupKeysym(&key, 0);
    if ((key.state & Mod2Mask) != 0 && isKeypadDigit(XLookupKeysym(&key, 1)))
        keysym = XLookupKeysym(&key, 1);
    WindowEvent event;
    event.virtualKey = virtualKeyFromKeysym(keysym);
    if (key.type == KeyRelease) {
        if (event.virtualKey)
            push(WindowEventType::KeyUp, key.window, event);
        return;
    }
    if (event.virtualKey)
        push(WindowEventType::KeyDown, key.window, event);
    char text[8];
    KeySym typed = NoSymbol;
    int const length = XLookupString(&key, text, sizeof text, &typed, nullptr);
    // Keys without text, such as arrows, give length 0. The character is queued after its KeyDown,
    // and a key with no virtual key can still yield one.
    if (length == 1 && typesCharacter(keysym, key.state)) {
        WindowEvent character;
        character.character = text[0];
        push(WindowEventType::Character, key.window, character);
    }
}

void X11WindowSystem::translate(Display* dpy, XEvent& xevent)
{
    WindowRecord* found = record(xevent.xany.window);
    if (!found)
        return;  // a window already destroyed by the program
    Window const window = xevent.xany.window;
    WindowEvent event;
    switch (xevent.type) {
    case KeyPress:
    case KeyRelease:
        translateKey(xevent.xkey);
        break;
    case ButtonPress:
    case ButtonRelease: {
        unsigned int const button = xevent.xbutton.button;
        bool const down = xevent.type == ButtonPress;
        if (button >= Button1 && button <= Button3) {
            event.button = button == Button1 ? 0 : button == Button2 ? 1 : 2;
            event.x = xevent.xbutton.x;
            event.y = xevent.xbutton.y;
            // Only the press of button 4 or 5 counts below; their releases are ignored, or a wheel
            // step would be reported twice.
            push(down ? WindowEventType::ButtonDown : WindowEventType::ButtonUp, window, event);
        } else if (down && (button == Button4 || button == Button5)) {
            event.wheelDelta = button == Button4 ? WHEEL_NOTCH : -WHEEL_NOTCH;
            push(WindowEventType::Wheel, window, event);
        }
        break;
    }
    case MotionNotify:
        event.x = xevent.xmotion.x;
        event.y = xevent.xmotion.y;
        push(WindowEventType::MouseMove, window, event);
        break;
    case ClientMessage:
        // The window manager asks instead of closing, because the window signed up for this
        // protocol. The window stays until the program acts on the Close message.
        if (static_cast<Atom>(xevent.xclient.data.l[0]) == deleteWindow_)
            push(WindowEventType::Close, window);
        break;
    case DestroyNotify:
        // Reached when something other than destroyWindow ended the window. The erase invalidates
        // found, so the push works from the local copy of the id.
        if (xevent.xdestroywindow.window == window) {
            XFreeColormap(dpy, found->colormap);
            connection.windows.erase(window);
            push(WindowEventType::Destroy, window);
        }
        break;
    case ConfigureNotify:
        // The event also comes for plain moves, so the recorded size decides: moving a 640 by 480
        // window pushes nothing, while growing it to 800 by 600 pushes one Size with x 800 and y
        // 600.
        if (xevent.xconfigure.width != found->width || xevent.xconfigure.height != found->height) {
            found->width = xevent.xconfigure.width;
            found->height = xevent.xconfigure.height;
            event.x = found->width;
            event.y = found->height;
            push(WindowEventType::Size, window, event);
        }
        break;
    case FocusIn:
    case FocusOut:
        // Focus changes caused by a keyboard grab are temporary, and NotifyPointer reports where
        // the pointer is, not a change of the focus window. Neither is passed on.
        if (xevent.xfocus.mode == NotifyGrab || xevent.xfocus.mode == NotifyUngrab ||
            xevent.xfocus.detail == NotifyPointer)
            break;
        push(xevent.type == FocusIn ? WindowEventType::FocusGained : WindowEventType::FocusLost, window);
        break;
    default:
        break;
    }
}

bool X11WindowSystem::nextEvent(WindowEvent& event)
{
    Display* dpy = connection.display();
    if (!dpy)
        return false;
    // The table is tested first, so a close request that arrives while there is no window stays
    // set until one exists. The exchange takes the request once, and the first window in the table
    // receives it.
    if (!connection.windows.empty() && connection.closeRequested.exchange(false))
        push(WindowEventType::Close, connection.windows.begin()->first);
    // Loops because an X event may translate to nothing. XPending doesn't block, so the call
    // returns false when the queue runs dry.
    while (pending_.empty() && XPending(dpy) > 0) {
        XEvent xevent;
        XNextEvent(dpy, &xevent);
        translate(dpy, xevent);
    }
    if (pending_.empty())
        return false;
    event = pending_.front();
    pending_.pop_front();
    return true;
}

bool X11WindowSystem::cursorPosition(int& x, int& y)
{
    Display* dpy = connection.display();
    if (!dpy)
        return false;
    Window root = None;
    Window child = None;
    int windowX = 0;
    int windowY = 0;
    unsigned int mask = 0;
    // False also when the pointer is on another screen than the default one.
    return XQueryPointer(dpy, DefaultRootWindow(dpy), &root, &child, &x, &y, &windowX, &windowY, &mask);
}

bool X11WindowSystem::setCursorPosition(int x, int y)
{
    Display* dpy = connection.display();
    if (!dpy)
        return false;
    XWarpPointer(dpy, None, DefaultRootWindow(dpy), 0, 0, 0, 0, x, y);
    XFlush(dpy);
    return true;
}

void X11WindowSystem::applyCursor(Display* dpy, Window window)
{
    if (cursorCount_ >= 0) {
        XUndefineCursor(dpy, window);
        return;
    }
    if (invisible_ == None) {
        // A single zero bit serves as both image and mask, so the cursor draws no pixel. It is
        // built on the first hide and reused for other windows; the pixmap may be freed as soon as
        // the cursor exists.
        char const empty = 0;
        Pixmap const pixmap = XCreateBitmapFromData(dpy, window, &empty, 1, 1);
        XColor black{};
        invisible_ = XCreatePixmapCursor(dpy, pixmap, pixmap, &black, &black, 0, 0);
        XFreePixmap(dpy, pixmap);
    }
    XDefineCursor(dpy, window, invisible_);
}

int X11WindowSystem::showCursor(bool show)
{
    // Other threads get the count back unchanged, since the cursor and the window table are
    // handled on the owner thread.
    if (!connection.onOwnerThread())
        return cursorCount_;
    cursorCount_ += show ? 1 : -1;
    if (Display* dpy = connection.display()) {
        for (auto const& [window, record] : connection.windows)
            applyCursor(dpy, window);
        XFlush(dpy);
    }
    return cursorCount_;
}

void X11WindowSystem::clipCursor(WindowRect const* rect)
{
    clipped_ = rect != nullptr;
    if (rect)
        clip_ = *rect;
}

WindowRect X11WindowSystem::cursorClip()
{
    if (clipped_)
        return clip_;
    unsigned int width = 0;
    unsigned int height = 0;
    // Without a clip the whole screen is reported. If no display can be opened, the sizes stay 0
    // and the rectangle is empty.
    screenSize(width, height);
    return {0, 0, static_cast<int>(width), static_cast<int>(height)};
}

X11WindowSystem& instance()
{
    static X11WindowSystem system;
    return system;
}

}  // namespace

WindowSystem& windowSystem()
{
    return instance();
}

CursorSystem& cursorSystem()
{
    return instance();
}

}  // namespace Platform::X11
