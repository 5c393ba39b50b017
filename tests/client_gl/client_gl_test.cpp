// The client's Main on a real X server (Xvfb): it ends with 0 when its window
// is closed or when it is interrupted, and gives a switched mode back.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "client/env_client.h"
#include "include/general/entry.h"
#include "include/io/config.h"
#include "platform/x11/x11_system.h"

namespace {

// The test's own connection, playing the user from a thread of its own.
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

    // The client's window once it is mapped; 0 after `seconds`.
    Window waitForWindow(double seconds)
    {
        auto const end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (Window found = find())
                return found;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return 0;
    }

    bool waitForRootWidth(unsigned int width, double seconds)
    {
        auto const end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (rootWidth() == width)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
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

    Display* dpy;

private:
    Window find()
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
                if (std::strcmp(name, "[Application]") == 0 && XGetWindowAttributes(dpy, children[i], &attributes) &&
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

}  // namespace

class ClientOnX : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no DISPLAY";
        ASSERT_TRUE(Platform::X11::displayAvailable());
        config.reset();
        home = std::filesystem::current_path();
        directory = std::filesystem::temp_directory_path() /
                    (std::string("glimmerdeep-client-gl-") + std::to_string(getpid()));
        std::filesystem::create_directories(directory);
        std::filesystem::current_path(directory);
        initialWidth = user.rootWidth();
    }

    void TearDown() override
    {
        if (IsSkipped())
            return;
        std::filesystem::current_path(home);
        std::filesystem::remove_all(directory);
        if (mode) {
            XRRDeleteOutputMode(user.dpy, output, mode);
            XRRDestroyMode(user.dpy, mode);
            XSync(user.dpy, False);
        }
    }

    void addMode(unsigned int width, unsigned int height)
    {
        Window const root = DefaultRootWindow(user.dpy);
        XRRScreenResources* resources = XRRGetScreenResourcesCurrent(user.dpy, root);
        ASSERT_NE(resources, nullptr);
        output = resources->outputs[0];
        std::string name = std::to_string(width) + "x" + std::to_string(height) + "_client";
        XRRModeInfo info{};
        info.width = width;
        info.height = height;
        info.hTotal = width;
        info.vTotal = height;
        info.dotClock = static_cast<unsigned long>(width) * height * 60;
        info.name = name.data();
        info.nameLength = static_cast<unsigned int>(name.size());
        mode = XRRCreateMode(user.dpy, root, &info);
        XRRAddOutputMode(user.dpy, output, mode);
        XRRFreeScreenResources(resources);
        XSync(user.dpy, False);
    }

    // Runs Main while `act` plays the user on another thread.
    int runMain(std::function<void()> act)
    {
        std::thread acting(std::move(act));
        int const code = Main();
        acting.join();
        return code;
    }

    User user;
    std::filesystem::path home;
    std::filesystem::path directory;
    unsigned int initialWidth = 0;
    RROutput output = 0;
    RRMode mode = 0;
};

TEST_F(ClientOnX, ClosingTheWindowEndsWithZero)
{
    std::ofstream(CONFIGURATION_FILE) << "[Visual]\nScreenWidth = 320\nScreenHeight = 200\n";
    bool asked = false;
    int const code = runMain([&] {
        User acting;
        if (Window window = acting.waitForWindow(10)) {
            acting.askToClose(window);
            asked = true;
        }
    });
    EXPECT_TRUE(asked);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Platform::X11::takeErrors().count, 0u);
}

TEST_F(ClientOnX, InterruptAfterAModeSwitchEndsWithZeroAndRestores)
{
    addMode(640, 480);
    std::ofstream(CONFIGURATION_FILE) << "[Visual]\nFullScreen = true\nScreenWidth = 640\nScreenHeight = 480\n";
    bool switched = false;
    int const code = runMain([&] {
        User acting;
        switched = acting.waitForRootWidth(640, 10);
        if (switched)
            kill(getpid(), SIGTERM);
        else if (Window window = acting.waitForWindow(10))
            acting.askToClose(window);
    });
    EXPECT_TRUE(switched);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(user.rootWidth(), initialWidth);
}
