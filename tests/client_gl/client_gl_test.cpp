// The client's Main on a real X server (Xvfb): it ends with 0 when its window
// is closed or when it is interrupted, and gives a switched mode back.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "client/env_client.h"
#include "include/general/entry.h"
#include "include/io/config.h"
#include "platform/x11/x11_system.h"
#include "tests/support/x11_test_support.h"

using TestX11::User;

class ClientOnX : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no DISPLAY";
        ASSERT_TRUE(Platform::X11::displayAvailable());
        config.reset();
        home = std::filesystem::current_path();
        // The process id keeps runs of several processes apart. Tests of one process reuse the
        // name, which works because TearDown removes the directory: copy_file throws when the
        // archive is already there.
        directory = std::filesystem::temp_directory_path() /
                    (std::string("glimmerdeep-client-gl-") + std::to_string(getpid()));
        std::filesystem::create_directories(directory);
        std::filesystem::copy_file(GD_RUN_ARCHIVE, directory / ARCHIVE_FILE);
        std::filesystem::current_path(directory);
        initialWidth = user.rootWidth();
    }

    void TearDown() override
    {
        // A skipped SetUp returned before home and directory were set, so there is nothing to
        // restore or delete.
        if (IsSkipped())
            return;
        std::filesystem::current_path(home);
        std::filesystem::remove_all(directory);
        mode.remove(user.dpy);
    }

    // Runs Main while `act` plays the user on another thread.
    int runMain(std::function<void()> act)
    {
        // Main blocks the calling thread until the client ends, so the user acts from a second
        // one. The join comes before the return, so whatever act wrote by reference can be read
        // afterwards without a lock.
        std::thread acting(std::move(act));
        int const code = Main();
        acting.join();
        return code;
    }

    User user;
    std::filesystem::path home;
    std::filesystem::path directory;
    unsigned int initialWidth = 0;
    TestX11::ExtraMode mode;
};

TEST_F(ClientOnX, ClosingTheWindowEndsWithZero)
{
    std::ofstream(CONFIGURATION_FILE) << "[Visual]\nScreenWidth = 320\nScreenHeight = 200\n";
    // Records that a window was found and asked to close, since a Main that ended by itself could
    // return 0 as well.
    bool asked = false;
    int const code = runMain([&] {
        User acting;
        if (Window window = acting.waitForWindow("[Application]")) {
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
    mode.add(user.dpy, 640, 480, "_client");
    std::ofstream(CONFIGURATION_FILE) << "[Visual]\nFullScreen = true\nScreenWidth = 640\nScreenHeight = 480\n";
    bool switched = false;
    int const code = runMain([&] {
        User acting;
        switched = acting.waitForRootWidth(640);
        // Main runs in this process, so the signal goes to the process's own id. If the mode never
        // switched, closing the window still lets Main end, and the test fails on switched.
        if (switched)
            kill(getpid(), SIGTERM);
        else if (Window window = acting.waitForWindow("[Application]"))
            acting.askToClose(window);
    });
    EXPECT_TRUE(switched);
    EXPECT_EQ(code, 0);
    // SetUp read initialWidth before the 640x480 mode was added.
    EXPECT_EQ(user.rootWidth(), initialWidth);
}
