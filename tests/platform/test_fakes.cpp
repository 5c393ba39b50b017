#include <gtest/gtest.h>

#include <thread>

#include "platform/fake/fake_display_modes.h"
#include "platform/fake/fake_gl_context.h"
#include "platform/fake/fake_window_system.h"

using namespace Platform;

TEST(FakeWindowSystem, HandsOutPostedEventsInOrder)
{
    FakeWindowSystem windows;
    WindowId const window = windows.createWindow(WindowParams{}, 0);
    // One posted key makes three events, in the order the array below expects.
    windows.postKey(0x41, 'a');
    WindowEvent event;
    WindowEventType const expected[] = {WindowEventType::KeyDown, WindowEventType::Character, WindowEventType::KeyUp};
    for (WindowEventType type : expected) {
        ASSERT_TRUE(windows.nextEvent(event));
        EXPECT_EQ(event.type, type);
        EXPECT_EQ(event.window, window);
    }
    EXPECT_FALSE(windows.nextEvent(event));
}

TEST(FakeWindowSystem, ADestroyedWindowIsGoneForGood)
{
    FakeWindowSystem windows;
    WindowId const window = windows.createWindow(WindowParams{{10, 20, 810, 620}, true, "t"}, 7);
    WindowRect area;
    ASSERT_TRUE(windows.clientArea(window, area));
    // The client area is measured from the window's own corner: 810 - 10 = 800 wide and 620 - 20 =
    // 600 high.
    EXPECT_EQ(area.right, 800);
    EXPECT_EQ(area.bottom, 600);
    EXPECT_TRUE(windows.destroyWindow(window));
    EXPECT_FALSE(windows.destroyWindow(window));
    EXPECT_FALSE(windows.placeWindow(window, {0, 0, 1, 1}));
    EXPECT_EQ(windows.liveWindowCount(), 0u);
}

TEST(FakeGLSystem, RefusesForeignThreadsAndStaleHandles)
{
    FakeWindowSystem windows;
    FakeGLSystem gl(&windows);
    FrameBufferConfig config;
    ASSERT_TRUE(gl.chooseConfig(FrameBufferRequest{}, config));
    WindowId const window = windows.createWindow(WindowParams{}, config.id);
    ContextId const context = gl.createContext(window);
    ASSERT_NE(context, 0u);

    // Starts as true, so the check below passes only if the thread ran and was refused.
    bool foreign = true;
    std::thread([&] { foreign = gl.makeCurrent(window, context); }).join();
    EXPECT_FALSE(foreign);
    EXPECT_TRUE(gl.makeCurrent(window, context));

    EXPECT_FALSE(gl.setSwapInterval(window, 1));  // not advertised
    // The window goes before its context: swapping fails at once, yet the context is still there
    // to be destroyed, once.
    EXPECT_TRUE(windows.destroyWindow(window));
    EXPECT_FALSE(gl.swapBuffers(window));
    EXPECT_TRUE(gl.destroyContext(context));
    EXPECT_FALSE(gl.destroyContext(context));
    // Two calls were made, but only the one that succeeded is counted.
    EXPECT_EQ(gl.contextsDestroyed, 1u);
}

TEST(FakeGLSystem, RefusesMoreSamplesThanItHas)
{
    FakeGLSystem gl;
    FrameBufferRequest request;
    request.samples = 8;
    FrameBufferConfig config;
    EXPECT_FALSE(gl.chooseConfig(request, config));
    request.samples = 4;
    EXPECT_TRUE(gl.chooseConfig(request, config));
    EXPECT_EQ(config.samples, 4u);
    // The refused request for 8 samples is recorded as well as the accepted one for 4.
    EXPECT_EQ(gl.requests.size(), 2u);
}

TEST(FakeGLSystem, PBuffersAreRecordsUntilDestroyed)
{
    FakeGLSystem gl;
    PBufferRequest request;
    request.width = 64;
    request.height = 32;
    PBufferInfo made;
    ASSERT_TRUE(gl.createPBuffer(request, made));
    EXPECT_EQ(made.width, 64);
    ASSERT_TRUE(gl.makePBufferCurrent(made.id));
    EXPECT_EQ(gl.currentPBuffer, made.id);
    EXPECT_TRUE(gl.destroyPBuffer(made.id));
    // Destroying the current buffer also leaves none current, which 0 stands for.
    EXPECT_EQ(gl.currentPBuffer, 0u);
    EXPECT_FALSE(gl.destroyPBuffer(made.id));
    EXPECT_FALSE(gl.makePBufferCurrent(made.id));
    gl.failCreatePBuffer = true;
    EXPECT_FALSE(gl.createPBuffer(request, made));
    // The id of the earlier buffer is overwritten with 0 on failure, so a caller cannot go on
    // using it by mistake.
    EXPECT_EQ(made.id, 0u);
    EXPECT_EQ(gl.pbufferRequests.size(), 2u);
}

TEST(FakeDisplayModeSystem, SwitchesToTheBestRateAndRestores)
{
    DisplayMode const initial{1280, 1024, 32, 60};
    FakeDisplayModeSystem modes({{800, 600, 32, 60}, {800, 600, 32, 75}, initial}, initial);
    EXPECT_FALSE(modes.switchMode(1024, 768, 0));
    EXPECT_FALSE(modes.switchMode(800, 600, 85));
    // A rate of 0 accepts any rate and takes the highest, here 75 rather than 60; a stated rate
    // must exist, so 85 was refused above.
    ASSERT_TRUE(modes.switchMode(800, 600, 0));
    DisplayMode current;
    ASSERT_TRUE(modes.currentMode(current));
    EXPECT_EQ(current.refreshRate, 75);
    EXPECT_TRUE(modes.switched());
    EXPECT_TRUE(modes.restore());
    EXPECT_TRUE(modes.restore());
    // The second restore had nothing to undo: it succeeds but is not counted.
    EXPECT_EQ(modes.restores, 1u);
    ASSERT_TRUE(modes.currentMode(current));
    EXPECT_EQ(current.width, 1280u);
}
