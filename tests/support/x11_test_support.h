// What tests on a real X server (Xvfb) share: a connection of the test's
// own that plays the user and the window manager, and an extra display mode.
#pragma once

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>

#include <chrono>
#include <cstring>
#include <string>

#include "platform/window_system.h"
#include "tests/support/wait_until.h"

namespace TestX11 {

class User {
public:
    User() : dpy(XOpenDisplay(nullptr)) {}
    ~User()
    {
        if (dpy)
            XCloseDisplay(dpy);
    }
    User(User const&) = delete;
    User& operator=(User const&) = delete;

    void key(KeySym keysym, bool down)
    {
        XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, keysym), down, CurrentTime);
        XSync(dpy, False);
    }
    void tap(KeySym keysym)
    {
        key(keysym, true);
        key(keysym, false);
    }
    void button(unsigned int number)
    {
        button(number, true);
        button(number, false);
    }
    void button(unsigned int number, bool down)
    {
        XTestFakeButtonEvent(dpy, number, down ? True : False, CurrentTime);
        XSync(dpy, False);
    }

    // The pointer to (fx, fy) of `window`, as fractions of its size from its top left corner.
    void movePointer(Window window, double fx, double fy)
    {
        XWindowAttributes attributes{};
        XGetWindowAttributes(dpy, window, &attributes);
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(dpy, window, attributes.root, static_cast<int>(fx * attributes.width),
                              static_cast<int>(fy * attributes.height), &x, &y, &child);
        XTestFakeMotionEvent(dpy, DefaultScreen(dpy), x, y, CurrentTime);
        XSync(dpy, False);
    }

    void askToClose(Window window)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
        XSendEvent(dpy, window, False, NoEventMask, &event);
        XSync(dpy, False);
    }

    unsigned int rootWidth()
    {
        Window root = 0;
        int x = 0, y = 0;
        unsigned int width = 0, height = 0, border = 0, depth = 0;
        XGetGeometry(dpy, DefaultRootWindow(dpy), &root, &x, &y, &width, &height, &border, &depth);
        return width;
    }

    // The mapped top-level window titled `title` once there is one; 0 when the patience ran out.
    Window waitForWindow(char const* title, std::chrono::steady_clock::duration patience = TestSupport::PATIENCE)
    {
        Window found = 0;
        TestSupport::waitUntil([&] { return (found = findWindow(title)) != 0; }, patience);
        return found;
    }

    bool waitForRootWidth(unsigned int width, std::chrono::steady_clock::duration patience = TestSupport::PATIENCE)
    {
        return TestSupport::waitUntil([&] { return rootWidth() == width; }, patience);
    }

    // Keys typed now reach `window`.
    bool waitForFocus(Window window)
    {
        return TestSupport::waitUntil([&] {
            Window focus = 0;
            int revert = 0;
            XGetInputFocus(dpy, &focus, &revert);
            return focus == window;
        });
    }

    Display* dpy;

private:
    Window findWindow(char const* title)
    {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count))
            return 0;
        for (unsigned int i = 0; i < count && !found; ++i) {
            char* name = nullptr;
            XWindowAttributes attributes;
            if (XFetchName(dpy, children[i], &name) && name) {
                if (std::strcmp(name, title) == 0 && XGetWindowAttributes(dpy, children[i], &attributes) &&
                    attributes.map_state == IsViewable)
                    found = children[i];
                XFree(name);
            }
        }
        if (children)
            XFree(children);
        return found;
    }
};

// Hands every event of `windows` to `handle` until `done()` holds; false when
// the patience ran out first. Events come as the server sends them, late on a
// loaded machine: a test waits for the ones it expects, never for a time.
template <class Handle, class Done>
bool takeEventsUntil(Platform::WindowSystem& windows, Handle handle, Done done)
{
    return TestSupport::waitUntil([&] {
        Platform::WindowEvent event;
        while (windows.nextEvent(event))
            handle(event);
        return done();
    });
}

// Xvfb lists only its start size: a mode added to the first output to switch to.
struct ExtraMode {
    RROutput output = 0;
    RRMode mode = 0;

    // `tag` keeps the mode names of different suites apart.
    void add(Display* dpy, unsigned int width, unsigned int height, char const* tag)
    {
        Window const root = DefaultRootWindow(dpy);
        XRRScreenResources* resources = XRRGetScreenResourcesCurrent(dpy, root);
        ASSERT_NE(resources, nullptr);
        ASSERT_GT(resources->noutput, 0);
        output = resources->outputs[0];
        std::string name = std::to_string(width) + "x" + std::to_string(height) + tag;
        XRRModeInfo info{};
        info.width = width;
        info.height = height;
        info.hTotal = width;
        info.vTotal = height;
        info.dotClock = static_cast<unsigned long>(width) * height * 60;
        info.name = name.data();
        info.nameLength = static_cast<unsigned int>(name.size());
        mode = XRRCreateMode(dpy, root, &info);
        XRRAddOutputMode(dpy, output, mode);
        XRRFreeScreenResources(resources);
        XSync(dpy, False);
    }

    void remove(Display* dpy)
    {
        if (mode) {
            XRRDeleteOutputMode(dpy, output, mode);
            XRRDestroyMode(dpy, mode);
            XSync(dpy, False);
        }
    }
};

}  // namespace TestX11
