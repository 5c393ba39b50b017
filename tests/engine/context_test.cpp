/*
 * Tests the engine's context object on the fake services: making and destroying its window, the
 * stored rectangle, the window procedure, display mode changes and its own loop. Events built by
 * event() go straight to WndProc or are queued in the fake window system for execute() to fetch.
 * The fakes record what was asked of them, and the tests compare those records with the context's
 * own fields. Tests that install substitute services put the fixture's back before they end, since
 * the substitutes are local objects.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine_fixture.h"
#include "include/vyn/vyn_context.h"
#include "include/vyn/vyn_mouse.h"

namespace {

// The mouse handlers are plain functions, so their results are kept at namespace level and reset
// by the test that uses them.
std::vector<short> wheelDeltas;
void recordWheel(short delta)
{
    wheelDeltas.push_back(delta);
}

int leftPresses = 0;
void countLeftPress()
{
    ++leftPresses;
}

// Fields other than the type keep their defaults; the first button press in the window procedure
// test relies on the default button being 0.
Platform::WindowEvent event(Platform::WindowEventType type)
{
    Platform::WindowEvent result;
    result.type = type;
    return result;
}

// Stands for a window system without a display: a failing size query leads createWindow to error
// 3, where a refused window gives 2.
class NoDisplayWindows : public Platform::FakeWindowSystem {
public:
    bool screenSize(unsigned int&, unsigned int&) override { return false; }
};

class UnreadableModes : public Platform::FakeDisplayModeSystem {
public:
    bool currentMode(Platform::DisplayMode&) override { return false; }
};

}  // namespace

using VynContextTest = EngineTest;

TEST_F(VynContextTest, CreatesOneShownWindow)
{
    // Size and pixel format are stored while there is no window yet, and are used when it is made.
    context.resizeWindow(1024, 768);
    context.setPixelFormat(7);
    HWND const window = context.createWindow(true);
    ASSERT_NE(window, 0u);
    EXPECT_EQ(context.errorCode(), 0);
    Platform::FakeWindowSystem::Window const& made = *windows.find(window);
    EXPECT_EQ(made.title, "[Application]");
    EXPECT_TRUE(made.popup);
    EXPECT_EQ(made.config, 7);
    EXPECT_EQ(made.rect.right, 1024);
    EXPECT_EQ(context.clientSize(), std::make_pair(1024u, 768u));
    EXPECT_EQ(vynMouse.windowArea.bottom, 768);
    EXPECT_FLOAT_EQ(vynTiming.delta, 0.01f);

    // With a window already there, its handle is returned and the argument has no effect: no
    // second window is made.
    EXPECT_EQ(context.createWindow(false), window);
    EXPECT_EQ(windows.windows.size(), 1u);
}

TEST_F(VynContextTest, WindowFailuresSetTheirCodes)
{
    windows.failCreate = true;
    EXPECT_EQ(context.createWindow(true), 0u);
    EXPECT_EQ(context.errorCode(), 2);
    EXPECT_STREQ(context.errorStr().c_str(), "VYN_WINDOW_CREATION_FAILED");

    NoDisplayWindows noDisplay;
    useVynPlatform({&noDisplay, &noDisplay, &gl, &modes});
    EXPECT_EQ(context.createWindow(true), 0u);
    EXPECT_EQ(context.errorCode(), 3);
    EXPECT_STREQ(context.errorStr().c_str(), "VYN_X_CONNECTION_FAILED");
    // noDisplay is destroyed at the end of this test, while the fixture's TearDown still uses the
    // installed services.
    useVynPlatform({&windows, &windows, &gl, &modes});
}

// If the mode cannot be read, the window is still made, and 800 by 600 is taken as the initial and
// current mode. The error goes to the log and to a message box.
TEST_F(VynContextTest, UnreadableInitialModeAssumes800By600)
{
    UnreadableModes unreadable;
    useVynPlatform({&windows, &windows, &gl, &unreadable});
    testing::internal::CaptureStderr();
    EXPECT_NE(context.createWindow(false), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[error] VynContext_Error: unable to retrieve initial screen setting!\n");
    ASSERT_EQ(boxes.messages().size(), 1u);
    EXPECT_EQ(boxes.messages()[0].caption, "error");
    EXPECT_EQ(boxes.messages()[0].text, "VynContext_Error: unable to retrieve initial screen setting!");
    EXPECT_EQ(context.initialMode.dmPelsWidth, 800u);
    EXPECT_EQ(context.currentMode.dmPelsHeight, 600u);
    useVynPlatform({&windows, &windows, &gl, &modes});
}

TEST_F(VynContextTest, WithoutADisplayTheLogLineNamesIt)
{
    NoDisplayWindows noDisplay;
    // The reason is added to the log line in brackets, while the box keeps the short text.
    noDisplay.unreachable = "cannot open X display \":99\"";
    UnreadableModes unreadable;
    useVynPlatform({&noDisplay, &noDisplay, &gl, &unreadable});
    testing::internal::CaptureStderr();
    context.pixelAspectf();  // the client's first look at the screen
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[error] VynContext_Error: unable to retrieve initial screen setting! (cannot open X display \":99\")\n");
    ASSERT_EQ(boxes.messages().size(), 1u);
    EXPECT_EQ(boxes.messages()[0].text, "VynContext_Error: unable to retrieve initial screen setting!");
    useVynPlatform({&windows, &windows, &gl, &modes});
}

TEST_F(VynContextTest, ResizeAndLocateKeepTheStoredRectangle)
{
    context.resizeWindow(640, 480);
    EXPECT_EQ(context.windowSize(), std::make_pair(640u, 480u));
    // Without a window, resizeWindow changes the stored window size but not the client size.
    EXPECT_EQ(context.clientSize(), std::make_pair(800u, 600u));
    HWND const window = context.createWindow(false);
    context.locateWindow(10, 20, 300, 200);
    EXPECT_EQ(windows.find(window)->rect.left, 10);
    // The arguments are left, top, width and height, so the bottom edge is 20 + 200 = 220.
    EXPECT_EQ(windows.find(window)->rect.bottom, 220);
    EXPECT_EQ(context.clientSize(), std::make_pair(300u, 200u));
    EXPECT_FLOAT_EQ(context.windowAspectf(), 1.5f);
    EXPECT_FLOAT_EQ(context.pixelAspectf(), 1.5f);
    // Fractions are scaled by the client size of 300 by 200: 1 becomes 300 and 0.5 becomes 100.
    // The larger y ends up in top, so top is greater than bottom here.
    RECT const pixels = context.transform(BasicMath::TFloatRect(0, 0, 1, 0.5f));
    EXPECT_EQ(pixels.left, 0);
    EXPECT_EQ(pixels.top, 100);
    EXPECT_EQ(pixels.right, 300);
    EXPECT_EQ(pixels.bottom, 0);
}

TEST_F(VynContextTest, DestroyWindowClearsTheLatchOnlyAfterADestruction)
{
    context.destroyWindow();
    // With no window to destroy, closing stays set, so the context is replaced by a new one before
    // the second half.
    EXPECT_TRUE(context.closing);
    context = VynContext{};
    HWND const window = context.createWindow(false);
    context.destroyWindow();
    EXPECT_FALSE(context.closing);
    EXPECT_FALSE(windows.find(window)->alive);
    EXPECT_EQ(context.window, 0u);
}

TEST_F(VynContextTest, WindowProcedureFeedsKeyboardAndMouse)
{
    wheelDeltas.clear();
    leftPresses = 0;
    vynMouse.bindWheel(recordWheel);
    vynMouse.bind(0, countLeftPress);
    Platform::WindowEvent key = event(Platform::WindowEventType::KeyDown);
    key.virtualKey = 0x141;  // only the low byte is the key
    context.WndProc(key);
    EXPECT_EQ(vynKeyboard.keyState[0x41], 1);
    key.type = Platform::WindowEventType::KeyUp;
    context.WndProc(key);
    EXPECT_EQ(vynKeyboard.keyState[0x41], 0);

    Platform::WindowEvent button = event(Platform::WindowEventType::ButtonDown);
    context.WndProc(button);
    button.button = 2;
    context.WndProc(button);
    // There is no such button, so the event must be ignored: the left count stays at 1, and
    // anyButton can still fall back to false further down.
    button.button = 7;
    context.WndProc(button);
    EXPECT_EQ(leftPresses, 1);
    EXPECT_TRUE(vynMouse.button[0]);
    EXPECT_TRUE(vynMouse.button[2]);
    button.type = Platform::WindowEventType::ButtonUp;
    button.button = 0;
    context.WndProc(button);
    // Button 2 is still held, so releasing button 0 alone does not clear the flag.
    EXPECT_TRUE(vynMouse.anyButton);
    button.button = 2;
    context.WndProc(button);
    EXPECT_FALSE(vynMouse.anyButton);

    Platform::WindowEvent wheel = event(Platform::WindowEventType::Wheel);
    // The sign gives the direction of the wheel and must reach the handler intact.
    wheel.wheelDelta = -120;
    context.WndProc(wheel);
    EXPECT_EQ(wheelDeltas, std::vector<short>{-120});

    context.WndProc(event(Platform::WindowEventType::FocusLost));
    EXPECT_FALSE(context.hasFocus);
    EXPECT_FALSE(vynMouse.focused);
    context.WndProc(event(Platform::WindowEventType::FocusGained));
    EXPECT_TRUE(context.hasFocus);
    EXPECT_TRUE(vynMouse.focused);
}

TEST_F(VynContextTest, CloseMessageRestoresTheModeAndDestroysTheWindowOnce)
{
    HWND const window = context.createWindow(true);
    context.resizeWindow(1024, 768);
    // Puts a changed mode in force, so that closing has something to restore.
    ASSERT_TRUE(context.applyWindowScreen(75));
    context.WndProc(event(Platform::WindowEventType::Close));
    EXPECT_TRUE(context.closing);
    EXPECT_FALSE(context.screenChanged);
    EXPECT_EQ(modes.restores, 1u);
    EXPECT_FALSE(windows.find(window)->alive);
    // The destruction's own message finds the context closing.
    context.WndProc(event(Platform::WindowEventType::Destroy));
    EXPECT_TRUE(context.closing);
    // Still 1: the second message must not restore the mode again.
    EXPECT_EQ(modes.restores, 1u);
}

TEST_F(VynContextTest, ApplyWindowScreenAsksForTheWindowSize)
{
    // Fails for want of a window; 800 by 600, the starting size, is among the modes on offer.
    EXPECT_FALSE(context.applyWindowScreen(0));
    context.resizeWindow(1024, 768);
    context.createWindow(true);
    ASSERT_TRUE(context.applyWindowScreen(0));
    ASSERT_EQ(modes.switches.size(), 1u);
    // 1024 by 768 is offered at 60 and 75, and with no rate asked for the faster one is taken.
    EXPECT_EQ(modes.switches[0].refreshRate, 75);  // rate 0: the system's choice
    EXPECT_TRUE(context.screenChanged);
    EXPECT_EQ(context.currentMode.dmPelsWidth, 1024u);
    EXPECT_EQ(context.requestedMode.dmDisplayFrequency, 75u);
    EXPECT_EQ(vynMouse.region.right, 1024);
    DEVMODE current;
    EXPECT_TRUE(context.getScreen(current));
    EXPECT_TRUE(context.isCurrent(current));

    // A failed change with one in force goes back to the requested mode.
    context.resizeWindow(1000, 700);
    EXPECT_FALSE(context.applyWindowScreen(60));
    EXPECT_TRUE(context.screenChanged);
    // Going back to the requested mode is a switch of its own, so the count rises from 1 to 2
    // although the new size was refused.
    EXPECT_EQ(modes.switches.size(), 2u);
    EXPECT_EQ(modes.current.width, 1024u);

    context.terminate();
    EXPECT_FALSE(context.screenChanged);
    EXPECT_EQ(modes.current.width, 1280u);
    EXPECT_EQ(context.currentMode.dmPelsWidth, 1280u);
    EXPECT_TRUE(context.closing);
}

// 1000 by 700 is not on offer, and with no earlier change there is nothing to go back to, so no
// switch is made at all.
TEST_F(VynContextTest, FailedChangeWithoutOneInForceKeepsTheInitialMode)
{
    context.resizeWindow(1000, 700);
    context.createWindow(true);
    EXPECT_FALSE(context.applyWindowScreen(0));
    EXPECT_FALSE(context.screenChanged);
    EXPECT_TRUE(modes.switches.empty());
    EXPECT_EQ(context.currentMode.dmPelsWidth, 1280u);
}

// The rate's flag is set only when a rate is given: 0x580000 - 0x180000 = 0x400000 is what the 75
// adds. With rate 0 the flag is left out and the choice is the system's.
TEST_F(VynContextTest, SetScreenAndApplyScreen)
{
    context.setScreen(VynDisplayMode{800, 600, 0});
    EXPECT_EQ(context.requestedMode.dmFields, 0x180000u);
    EXPECT_TRUE(context.applyScreen());
    EXPECT_EQ(modes.current.width, 800u);
    context.setScreen(VynDisplayMode{1024, 768, 75});
    EXPECT_EQ(context.requestedMode.dmFields, 0x580000u);
    EXPECT_TRUE(context.applyScreen());
    EXPECT_EQ(modes.current.refreshRate, 75);
    // Refused: the earlier switch stays in force and is still undone.
    context.setScreen(VynDisplayMode{1024, 768, 85});
    EXPECT_FALSE(context.applyScreen());
    EXPECT_TRUE(context.screenChanged);
    context.resetScreen();
    EXPECT_FALSE(context.screenChanged);
    EXPECT_EQ(modes.current.width, 1280u);
}

namespace {

int frames = 0;
// Returning false ends the loop: the calls count 1, 2 and 3, and the third is the first that is
// not below 3.
bool stopAtThird()
{
    return ++frames < 3;
}

}  // namespace

TEST_F(VynContextTest, OwnLoopRunsTheProcedureWhenTheQueueIsEmpty)
{
    frames = 0;
    context.assign(stopAtThird);
    context.execute();  // no window: nothing runs
    EXPECT_EQ(frames, 0);
    context.createWindow(false);
    // The queued key is handled before the procedure gets its turn, and it does not use up one of
    // the three frames.
    windows.postKey(0x20);
    context.execute();
    EXPECT_EQ(frames, 3);
    EXPECT_TRUE(windows.events.empty());

    frames = 0;
    // The close event is taken from the queue first and ends the loop, so no frame runs.
    windows.post(event(Platform::WindowEventType::Close));
    context.execute();
    EXPECT_EQ(frames, 0);
    EXPECT_TRUE(context.closing);
}
