// The program's window, its events and the mouse cursor, behind one small
// interface: the X11 version lives in platform/x11/, a fake in
// platform/fake/fake_window_system.h. Nothing here touches the display until a
// member is called; every member refuses (false / 0 / empty) when called from
// another thread than the one that first reached the display.
#pragma once

#include <string>

namespace Platform {

// A rectangle in screen pixels, y growing downwards (Win32 RECT layout).
struct WindowRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// Identifies a window of a window system; 0 is no window.
using WindowId = unsigned long;
// Identifies a frame-buffer configuration (see gl_context.h); 0 is none.
using FrameBufferConfigId = int;

// What a window event reports; each kind stands for one window message.
enum class WindowEventType {
    KeyDown,     // WM_KEYDOWN / WM_SYSKEYDOWN: `virtualKey`; key repeat sends more KeyDowns
    KeyUp,       // WM_KEYUP / WM_SYSKEYUP: `virtualKey`
    Character,   // WM_CHAR: `character`, follows the KeyDown that typed it (none while Alt is held)
    MouseMove,   // WM_MOUSEMOVE: `x`, `y` in client coordinates
    ButtonDown,  // WM_xBUTTONDOWN: `button` 0 left, 1 middle, 2 right
    ButtonUp,    // WM_xBUTTONUP: `button`
    Wheel,       // WM_MOUSEWHEEL: `wheelDelta`, +120 per notch away from the user
    Close,       // WM_CLOSE: the user asked to close the window (or SIGINT/SIGTERM/SIGHUP arrived)
    Destroy,     // WM_DESTROY: the window was destroyed by someone else than this program
    Size,        // WM_SIZE: new client size in `x` (width), `y` (height)
    FocusGained, // WM_SETFOCUS
    FocusLost    // WM_KILLFOCUS
};

struct WindowEvent {
    WindowEventType type = WindowEventType::KeyDown;
    WindowId window = 0;
    unsigned int virtualKey = 0;  // Windows virtual-key code, the same whatever Shift does
    char character = 0;           // the typed byte (Latin-1), control codes as Windows gives them
    int button = 0;
    int wheelDelta = 0;
    int x = 0;
    int y = 0;
};

struct WindowParams {
    WindowRect rect{0, 0, 800, 600};  // outer placement in screen pixels
    bool popup = false;               // borderless (no decorations) when true
    const char* title = "";
};

class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // Creates and maps a window with the visual of `config` (0: the default visual),
    // gives it the focus; 0 on failure.
    virtual WindowId createWindow(WindowParams const& params, FrameBufferConfigId config) = 0;
    // Destroys the window; false when it is not one of ours (destroyed already).
    virtual bool destroyWindow(WindowId window) = 0;
    // Moves and resizes the window to `rect`.
    virtual bool placeWindow(WindowId window, WindowRect const& rect) = 0;
    // The client area as {0, 0, width, height}; false for an unknown window.
    virtual bool clientArea(WindowId window, WindowRect& area) = 0;
    // Takes the next pending event without waiting; false when none is pending.
    virtual bool nextEvent(WindowEvent& event) = 0;

    // Size of the screen the windows are on; false without a display.
    virtual bool screenSize(unsigned int& width, unsigned int& height) = 0;

    // The configuration the window was made with; 0 for none or an unknown window.
    virtual FrameBufferConfigId windowConfig(WindowId window) = 0;
    // Why the display cannot be reached, naming it (e.g. cannot open X display
    // ":99"); empty while it can.
    virtual std::string connectionFailure() = 0;
};

// The mouse cursor in screen coordinates. Clipping never grabs the pointer:
// it is only recorded (the program's clip regions never bind on one screen).
class CursorSystem {
public:
    virtual ~CursorSystem() = default;

    virtual bool cursorPosition(int& x, int& y) = 0;
    virtual bool setCursorPosition(int x, int y) = 0;
    // Windows' display counter: the cursor shows while the count is >= 0
    // (it starts at 0). Returns the new count.
    virtual int showCursor(bool show) = 0;
    virtual void clipCursor(WindowRect const* rect) = 0;  // null: no clip
    // The clip last set, or the whole screen when none.
    virtual WindowRect cursorClip() = 0;
};

}  // namespace Platform
