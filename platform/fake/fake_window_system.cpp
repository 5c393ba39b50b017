/*
 * Keeps windows as records in one vector and plays the display's part from plain fields. Creation
 * appends a record and hands out its position plus one as the id. Destroying only clears the alive
 * flag, so no record moves and an id is not given out twice. Posted events leave through nextEvent
 * in the order they were queued, and an empty queue makes it return false at once.
 */
#include "platform/fake/fake_window_system.h"

namespace Platform {

WindowId FakeWindowSystem::createWindow(WindowParams const& params, FrameBufferConfigId config)
{
    if (failCreate)
        return 0;
    Window window;
    // Taken before the push, so the first window gets 1 and 0 stays free to report failure.
    window.id = static_cast<WindowId>(windows.size() + 1);
    window.title = params.title ? params.title : "";
    window.popup = params.popup;
    window.config = config;
    window.rect = params.rect;
    windows.push_back(window);
    return window.id;
}

FakeWindowSystem::Window* FakeWindowSystem::record(WindowId window)
{
    // With two windows, id 2 gives windows[1] and id 3 gives null. Destroyed windows are still
    // found, so callers that need a live one test the flag themselves. The pointer holds only
    // until the next createWindow, which may reallocate the vector.
    if (window == 0 || window > windows.size())
        return nullptr;
    return &windows[window - 1];
}

FakeWindowSystem::Window const* FakeWindowSystem::find(WindowId window) const
{
    return const_cast<FakeWindowSystem*>(this)->record(window);
}

bool FakeWindowSystem::destroyWindow(WindowId window)
{
    Window* found = record(window);
    if (!found || !found->alive)
        return false;
    found->alive = false;
    return true;
}

bool FakeWindowSystem::placeWindow(WindowId window, WindowRect const& rect)
{
    Window* found = record(window);
    if (!found || !found->alive)
        return false;
    found->rect = rect;
    return true;
}

bool FakeWindowSystem::clientArea(WindowId window, WindowRect& area)
{
    Window const* found = find(window);
    if (!found || !found->alive)
        return false;
    // The area starts at 0,0 whatever the window's place: a left of 100 and a right of 740 give a
    // right edge of 640.
    area = {0, 0, found->rect.right - found->rect.left, found->rect.bottom - found->rect.top};
    return true;
}

bool FakeWindowSystem::nextEvent(WindowEvent& event)
{
    if (events.empty())
        return false;
    event = events.front();
    events.pop_front();
    return true;
}

bool FakeWindowSystem::screenSize(unsigned int& width, unsigned int& height)
{
    width = screenWidth;
    height = screenHeight;
    return true;
}

FrameBufferConfigId FakeWindowSystem::windowConfig(WindowId window)
{
    Window const* found = find(window);
    return found && found->alive ? found->config : 0;
}

bool FakeWindowSystem::cursorPosition(int& x, int& y)
{
    x = cursorX;
    y = cursorY;
    return true;
}

bool FakeWindowSystem::setCursorPosition(int x, int y)
{
    cursorX = x;
    cursorY = y;
    warps.emplace_back(x, y);
    return true;
}

int FakeWindowSystem::showCursor(bool show)
{
    // The count may go below zero; two hides from 0 return -2.
    cursorCount += show ? 1 : -1;
    return cursorCount;
}

void FakeWindowSystem::clipCursor(WindowRect const* rect)
{
    // Null lifts the clip but leaves the old rectangle in place, so only the flag tells whether it
    // applies.
    clipped = rect != nullptr;
    if (rect)
        clip = *rect;
}

WindowRect FakeWindowSystem::cursorClip()
{
    if (clipped)
        return clip;
    return {0, 0, static_cast<int>(screenWidth), static_cast<int>(screenHeight)};
}

void FakeWindowSystem::post(WindowEvent event)
{
    // The newest window is chosen even when already destroyed; before any creation the id stays 0.
    if (event.window == 0)
        event.window = static_cast<WindowId>(windows.size());
    events.push_back(event);
}

void FakeWindowSystem::postKey(unsigned int virtualKey, char character)
{
    WindowEvent event;
    event.type = WindowEventType::KeyDown;
    event.virtualKey = virtualKey;
    post(event);
    if (character) {
        WindowEvent typed;
        typed.type = WindowEventType::Character;
        typed.character = character;
        post(typed);
    }
    // post took a copy, so the event still holds the key and needs only a new type.
    event.type = WindowEventType::KeyUp;
    post(event);
}

unsigned int FakeWindowSystem::liveWindowCount() const
{
    unsigned int count = 0;
    for (Window const& window : windows)
        count += window.alive ? 1 : 0;
    return count;
}

}  // namespace Platform
