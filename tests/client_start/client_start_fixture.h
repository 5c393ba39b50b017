// Runs the client's Main in a run folder of its own on the X server of
// DISPLAY, while another thread plays the user: it finds the window, reads
// its pixels and closes it.
#pragma once

#include <gtest/gtest.h>

// Before the X headers, whose None is a macro.
#include "platform/message_box.h"

#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "client/env_client.h"
#include "include/general/entry.h"
#include "include/io/config.h"
#include "platform/x11/x11_system.h"
#include "tests/support/engine_state.h"
#include "tests/support/run_folder.h"
#include "tests/support/x11_test_support.h"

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
};

class ClientStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no DISPLAY";
        ASSERT_TRUE(Platform::X11::displayAvailable());
        resetEngine();
        home = std::filesystem::current_path();
        folder = std::filesystem::temp_directory_path() /
                 ("glimmerdeep-client-start-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        TestSupport::copyRunFolder(GD_RUN_FOLDER, folder);
        std::filesystem::current_path(folder);
        std::ofstream(CONFIGURATION_FILE) << "[Visual]\nScreenWidth = 640\nScreenHeight = 480\n";
    }

    void TearDown() override
    {
        if (IsSkipped())
            return;
        std::filesystem::current_path(home);
        std::filesystem::remove_all(folder);
        resetEngine();
    }

    // Every run starts as a fresh process would.
    static void resetEngine()
    {
        config.reset();
        TestSupport::resetEngineState();
    }

    // Runs Main while `act` plays the user on another thread.
    int runMain(std::function<void()> act)
    {
        std::thread acting(std::move(act));
        int const code = Main();
        acting.join();
        return code;
    }

    // Runs Main and closes its window as soon as it shows and `ready` holds
    // for its pixels; `seen` keeps the pixels of that moment.
    int runUntil(std::function<bool(WindowPixels const&)> ready, WindowPixels* seen = nullptr)
    {
        return runMain([this, ready, seen] {
            TestX11::User acting;
            Window const window = acting.waitForWindow("[Application]");
            if (!window)
                return;
            WindowPixels pixels;
            satisfied = TestSupport::waitUntil([&] {
                pixels = WindowPixels::grab(acting.dpy, window);
                return pixels.width > 0 && ready(pixels);
            });
            if (seen)
                *seen = pixels;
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

    Platform::ScopedMessageRecorder boxes;
    std::filesystem::path home;
    std::filesystem::path folder;
    bool satisfied = false;
};
