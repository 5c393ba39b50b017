// A window system without a display, for tests: windows are records, events
// are what the test posts, the cursor is two numbers.
#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/window_system.h"

namespace Platform {

class FakeWindowSystem : public WindowSystem, public CursorSystem {
public:
    struct Window {
        WindowId id = 0;
        std::string title;
        bool popup = false;
        FrameBufferConfigId config = 0;
        WindowRect rect;
        bool alive = true;
    };

    WindowId createWindow(WindowParams const& params, FrameBufferConfigId config) override;
    bool destroyWindow(WindowId window) override;
    bool placeWindow(WindowId window, WindowRect const& rect) override;
    bool clientArea(WindowId window, WindowRect& area) override;
    bool nextEvent(WindowEvent& event) override;
    bool screenSize(unsigned int& width, unsigned int& height) override;
    FrameBufferConfigId windowConfig(WindowId window) override;
    std::string connectionFailure() override { return unreachable; }

    bool cursorPosition(int& x, int& y) override;
    bool setCursorPosition(int x, int y) override;
    int showCursor(bool show) override;
    void clipCursor(WindowRect const* rect) override;
    WindowRect cursorClip() override;

    // Queues an event for nextEvent; a zero `window` is filled with the newest window.
    void post(WindowEvent event);
    void postKey(unsigned int virtualKey, char character = 0);  // KeyDown, Character when nonzero, KeyUp
    // The record of a window ever created, null for an unknown id.
    Window const* find(WindowId window) const;
    unsigned int liveWindowCount() const;

    // Set by the test.
    bool failCreate = false;
    unsigned int screenWidth = 1280;
    unsigned int screenHeight = 1024;
    int cursorX = 0;
    int cursorY = 0;
    std::string unreachable;  // connectionFailure()

    // Recorded.
    std::vector<Window> windows;           // every window created, in order
    std::deque<WindowEvent> events;        // not yet taken
    std::vector<std::pair<int, int>> warps;  // every setCursorPosition
    int cursorCount = 0;
    bool clipped = false;
    WindowRect clip;

private:
    Window* record(WindowId window);
};

}  // namespace Platform
