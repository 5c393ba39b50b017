// Runs the client's Main in a run folder of its own on the X server of
// DISPLAY, while another thread plays the user: it finds the window, reads
// its pixels and closes it.
//
// A whole client start is long work: the start-up, the planet's roots and the
// first sectors on the pool, then frames drawn by Mesa's software renderer. A
// sanitized build on a loaded machine takes minutes for it: a minute for the
// window alone on eight cores at a load of 25, and a busy two-core machine
// (load 16) gives each thread less than half that share. So the waits of a
// test share one deadline, CLIENT_PATIENCE from its start, that ends well
// before ctest's time-out: a client too slow for it fails the test with what
// its window showed, and ends by itself.
#pragma once

#include <gtest/gtest.h>

// Before the X headers, whose None is a macro.
#include "platform/message_box.h"

#include <X11/Xutil.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "client/env_client.h"
#include "include/general/entry.h"
#include "include/io/config.h"
#include "platform/x11/x11_system.h"
#include "tests/support/deadline.h"
#include "tests/support/engine_state.h"
#include "tests/support/run_folder.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/wait_until.h"
#include "tests/support/x11_test_support.h"

// Three quarters of ctest's time-out for a test's waits; the last quarter is
// for the client to end after the last of them (its last frame, the jobs on
// its pool, its GL objects) and for the test's last checks.
inline constexpr std::chrono::steady_clock::duration CLIENT_PATIENCE = TestSupport::TEST_TIMEOUT * 3 / 4;
inline constexpr std::chrono::steady_clock::duration CLIENT_WIND_DOWN = TestSupport::TEST_TIMEOUT - CLIENT_PATIENCE;
// The title of the client's window.
inline constexpr char const* CLIENT_TITLE = "[Application]";
// Each grab copies the whole window out of the X server: polled at a pace
// that leaves the machine to the client.
inline constexpr std::chrono::steady_clock::duration GRAB_INTERVAL = std::chrono::milliseconds(50);

// The window's pixels as the X server holds them.
struct WindowPixels {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;  // rows from the top

    unsigned char const* at(int x, int y) const { return rgb.data() + 3 * (static_cast<size_t>(y) * width + x); }

    static WindowPixels grab(Display* dpy, Window window)
    {
        WindowPixels pixels;
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(dpy, window, &attributes))
            return pixels;
        XImage* image = XGetImage(dpy, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
        if (!image)
            return pixels;
        pixels.width = attributes.width;
        pixels.height = attributes.height;
        pixels.rgb.resize(static_cast<size_t>(pixels.width) * pixels.height * 3);
        for (int y = 0; y < pixels.height; ++y)
            for (int x = 0; x < pixels.width; ++x) {
                unsigned long const p = XGetPixel(image, x, y);
                unsigned char* out = pixels.rgb.data() + 3 * (static_cast<size_t>(y) * pixels.width + x);
                out[0] = static_cast<unsigned char>((p & image->red_mask) >> 16);
                out[1] = static_cast<unsigned char>((p & image->green_mask) >> 8);
                out[2] = static_cast<unsigned char>(p & image->blue_mask);
            }
        XDestroyImage(image);
        return pixels;
    }

    // A few figures that tell a window not drawn yet from a wrong picture:
    // its size, mean and centre colours, the share of black pixels and the
    // number of colours.
    std::string summary() const
    {
        if (rgb.empty())
            return "no pixels";
        unsigned long long sum[3] = {0, 0, 0};
        size_t black = 0;
        std::unordered_set<unsigned int> colours;
        size_t const count = rgb.size() / 3;
        for (size_t i = 0; i < count; ++i) {
            unsigned char const* p = rgb.data() + 3 * i;
            for (int c = 0; c < 3; ++c)
                sum[c] += p[c];
            black += p[0] + p[1] + p[2] == 0;
            colours.insert(p[0] << 16 | p[1] << 8 | p[2]);
        }
        unsigned char const* centre = at(width / 2, height / 2);
        std::ostringstream text;
        text << width << "x" << height << ", mean (" << sum[0] / count << ", " << sum[1] / count << ", "
             << sum[2] / count << "), centre (" << +centre[0] << ", " << +centre[1] << ", " << +centre[2] << "), "
             << 100 * black / count << "% black, " << colours.size() << " colours";
        return text.str();
    }
};

class ClientStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no DISPLAY";
        ASSERT_TRUE(Platform::X11::displayAvailable());
        resetEngine();
        TestSupport::copyRunFolder(GD_RUN_FOLDER, scratch.folder);
        std::ofstream(CONFIGURATION_FILE) << "[Visual]\nScreenWidth = 640\nScreenHeight = 480\n";
    }

    void TearDown() override
    {
        if (!IsSkipped())
            resetEngine();
    }

    // Every run starts as a fresh process would.
    static void resetEngine()
    {
        config.reset();
        TestSupport::resetEngineState();
    }

    // Runs Main while `act` plays the user on another thread. No client
    // starts once the deadline has passed: its waits could only fail, and
    // the time left is the last client's to end.
    int runMain(std::function<void()> act)
    {
        if (deadline.passed()) {
            ADD_FAILURE() << "no client started: the deadline has passed" << patienceNote();
            return -1;
        }
        std::thread acting(std::move(act));
        int const code = Main();
        acting.join();
        return code;
    }

    // The client's window once it shows; 0, and the test fails, when it
    // does not by the deadline. A window that shows later yet is closed, so
    // that the client and the test end by themselves.
    Window waitForClientWindow(TestX11::User& acting) const
    {
        if (Window const window = acting.waitForWindow(CLIENT_TITLE, deadline.left()))
            return window;
        ADD_FAILURE() << "the client's window did not show in " << seconds(deadline.elapsed()) << " s"
                      << patienceNote();
        // Half the wind-down: the other half is the client's to end.
        if (Window const late = acting.waitForWindow(CLIENT_TITLE, CLIENT_WIND_DOWN / 2))
            acting.askToClose(late);
        return 0;
    }

    // Grabs the window's pixels until `shows` holds for them: true. When the
    // deadline comes first the test fails, saying what the window showed
    // last and how many pictures it drew meanwhile, so that a client too slow
    // for the patience is told from one that draws the wrong picture.
    bool waitToSee(TestX11::User& acting, Window window, char const* what,
                   std::function<bool(WindowPixels const&)> const& shows, WindowPixels* seen = nullptr) const
    {
        auto const began = std::chrono::steady_clock::now();
        WindowPixels pixels;
        std::vector<unsigned char> previous;
        int pictures = 0;
        bool const shown = TestSupport::waitUntil(
            [&] {
                pixels = WindowPixels::grab(acting.dpy, window);
                if (pixels.rgb != previous) {
                    ++pictures;
                    previous = pixels.rgb;
                }
                return pixels.width > 0 && shows(pixels);
            },
            deadline.left(), GRAB_INTERVAL);
        if (!shown)
            ADD_FAILURE() << what << " did not show in " << seconds(std::chrono::steady_clock::now() - began)
                          << " s; pictures the window drew meanwhile: " << pictures << ", the last: " << pixels.summary()
                          << patienceNote();
        if (seen)
            *seen = pixels;
        return shown;
    }

    // Waits until the window has drawn `count` new pictures.
    bool waitForFrames(TestX11::User& acting, Window window, int count) const
    {
        std::vector<unsigned char> last = WindowPixels::grab(acting.dpy, window).rgb;
        int drawn = 0;
        return waitToSee(acting, window, "new frames", [&](WindowPixels const& pixels) {
            if (pixels.rgb != last) {
                ++drawn;
                last = pixels.rgb;
            }
            return drawn >= count;
        });
    }

    // Tells a wait cut short by the waits before it from one that had time.
    static std::string patienceNote()
    {
        std::ostringstream note;
        note << " (the test's deadline: " << seconds(CLIENT_PATIENCE) << " s from its start, ctest's time-out "
             << seconds(TestSupport::TEST_TIMEOUT) << " s)";
        return note.str();
    }

    // Runs Main and closes its window as soon as it shows and `ready` holds
    // for its pixels; `seen` keeps the pixels of that moment.
    int runUntil(std::function<bool(WindowPixels const&)> ready, WindowPixels* seen = nullptr)
    {
        return runMain([this, ready, seen] {
            TestX11::User acting;
            Window const window = waitForClientWindow(acting);
            if (!window)
                return;
            satisfied = waitToSee(acting, window, "the awaited picture", ready, seen);
            acting.askToClose(window);
        });
    }

    std::vector<std::string> boxTexts() const
    {
        std::vector<std::string> texts;
        for (auto const& message : boxes.messages())
            texts.push_back(message.text);
        return texts;
    }

    static long long seconds(std::chrono::steady_clock::duration span)
    {
        return std::chrono::duration_cast<std::chrono::seconds>(span).count();
    }

    // First, so that the test's whole start counts.
    TestSupport::Deadline const deadline{CLIENT_PATIENCE};
    Platform::ScopedMessageRecorder boxes;
    TestSupport::ScratchWorkingFolder scratch;
    bool satisfied = false;
};
