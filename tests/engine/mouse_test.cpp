/*
 * Drives the engine's mouse object against a fake window system that records cursor warps and clip
 * rectangles. Each test moves the fake cursor, calls update() or a button or lock method, then
 * reads the mouse's public fields. Button and wheel procedures are plain functions, so they report
 * through one string shared by the file. The mouse outlives a single test, which is why SetUp()
 * drops the clip and empties the string.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine_fixture.h"
#include "include/vyn/vyn_mouse.h"

namespace {

std::string events;
void pressed() { events += "p"; }
void released() { events += "r"; }
void wheeled(short delta)
{
    events += 'w';
    events += std::to_string(delta);
}

class Mouse : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // The engine's reset may have left a clip from the previous test's mouse.
        windows.clipCursor(nullptr);
        events.clear();
    }
    void cursorAt(int x, int y)
    {
        windows.cursorX = x;
        windows.cursorY = y;
    }
    VynMouse& mouse = vynMouse;
};

TEST_F(Mouse, PositionIsNormalisedToTheWindowWithYUp)
{
    struct Case {
        RECT window;
        int cx, cy;
        float x, y;
    };
    // Window y grows downwards while mouse y grows upwards: in the first row 400 / 800 gives 0.5
    // and 1 - 150 / 600 gives 0.75. The third row needs the window's origin taken off first, (300
    // - 100) / 400, and the last shows that nothing is clamped.
    Case const cases[] = {
        {{0, 0, 800, 600}, 400, 150, 0.5f, 0.75f},
        {{0, 0, 800, 600}, 0, 600, 0.0f, 0.0f},
        {{100, 50, 500, 250}, 300, 50, 0.5f, 1.0f},
        {{0, 0, 800, 600}, 1200, -300, 1.5f, 1.5f},  // outside the window
    };
    for (Case const& c : cases) {
        mouse.redefineWindow(c.window);
        cursorAt(c.cx, c.cy);
        mouse.update();
        EXPECT_FLOAT_EQ(mouse.x, c.x) << c.cx << "," << c.cy;
        EXPECT_FLOAT_EQ(mouse.y, c.y) << c.cx << "," << c.cy;
        EXPECT_EQ(mouse.relX, 0);
    }
    float const x = mouse.x;
    cursorAt(0, 0);
    mouse.update();
    EXPECT_FLOAT_EQ(mouse.previousX, x);
    // The cursor is now at x 0 and y 1, right on the limits, so the limits count as inside.
    EXPECT_TRUE(mouse.in(0, 1, 0, 1));
    EXPECT_FALSE(mouse.in(0.1f, 0, 1, 1));
}

TEST_F(Mouse, StartsOnTheWholeScreen)
{
    mouse.update();
    EXPECT_EQ(mouse.screenClip.right, 1280);
    EXPECT_EQ(mouse.region.bottom, 1024);
    // The lock clip reaches ten region sizes past the edges: -10 * 1280 on the left, 1024 + 10 *
    // 1024 at the bottom.
    EXPECT_EQ(mouse.lockClip.left, -12800);
    EXPECT_EQ(mouse.lockClip.bottom, 11264);
    EXPECT_TRUE(mouse.focused);
}

TEST_F(Mouse, ButtonsCallTheirProceduresAndKeepStates)
{
    mouse.bind(0, pressed, released);
    mouse.bind(2, pressed);
    mouse.bindWheel(wheeled);
    mouse.buttonDown(0);
    mouse.buttonDown(2);
    mouse.buttonUp(0);
    EXPECT_TRUE(mouse.anyButton);
    EXPECT_TRUE(mouse.button[2]);
    mouse.buttonUp(2);
    EXPECT_FALSE(mouse.anyButton);
    mouse.buttonDown(3);
    // Binding a button anew also drops its held state, so the press above no longer counts in
    // anyButton.
    mouse.bind(3, nullptr);
    EXPECT_FALSE(mouse.anyButton);
    mouse.wheelMoved(-120);
    EXPECT_EQ(events, "pprw-120");

    // Null procedures are replaced by do-nothing ones, so the stored pointers stay callable.
    mouse.bind(0, nullptr, nullptr);
    mouse.bindWheel(nullptr);
    mouse.buttonDown(0);
    mouse.buttonUp(0);
    mouse.wheelMoved(120);
    EXPECT_EQ(events, "pprw-120");
    EXPECT_EQ(mouse.press[0], vynMouseNoProcedure);
    EXPECT_EQ(mouse.wheel, vynMWheelNoProcedure);
}

TEST_F(Mouse, CaughtMouseGivesRelativeMotion)
{
    mouse.setRegion(1024, 768);
    cursorAt(100, 200);
    mouse.catchMouse();
    EXPECT_TRUE(mouse.isLocked());
    EXPECT_EQ(windows.warps.back(), std::make_pair(512, 384));
    EXPECT_TRUE(windows.clipped);
    EXPECT_EQ(windows.clip.left, -10240);
    cursorAt(522, 374);
    mouse.update();
    // The cursor was 10 pixels right of the centre at 512, about 0.98 percent of the region's
    // width. update() then warps it back, so the next motion starts from the centre again.
    EXPECT_NEAR(mouse.relX, 10 * 100 / 1024.0, 1e-5);
    EXPECT_NEAR(mouse.relY, 10 * 100 / 768.0, 1e-5);  // upwards is positive
    EXPECT_EQ(windows.cursorX, 512);
    EXPECT_EQ(windows.cursorY, 384);
    mouse.update();
    EXPECT_EQ(mouse.relX, 0);
    mouse.freeMouse();
    EXPECT_FALSE(mouse.isLocked());
    EXPECT_FALSE(windows.clipped);
    EXPECT_EQ(windows.warps.back(), std::make_pair(100, 200));
}

TEST_F(Mouse, LockKeepsTheCursorAndUnlockLeavesIt)
{
    cursorAt(300, 400);
    size_t const warps = windows.warps.size();
    mouse.lock();
    // Unlike catchMouse(), lock() takes the present cursor position as the centre and does not
    // warp.
    EXPECT_EQ(mouse.centreX, 300);
    EXPECT_EQ(mouse.centreY, 400);
    EXPECT_EQ(windows.warps.size(), warps);
    cursorAt(310, 400);
    mouse.unlock();
    EXPECT_FALSE(windows.clipped);
    EXPECT_EQ(windows.cursorX, 310);
}

TEST_F(Mouse, LostFocusReadsAbsolutePositions)
{
    mouse.redefineWindow({0, 0, 800, 600});
    mouse.setRegion(800, 600);
    cursorAt(100, 100);
    mouse.catchMouse();
    cursorAt(200, 300);
    mouse.looseFocus();
    EXPECT_EQ(windows.warps.back(), std::make_pair(100, 100));  // handed back where it was caught
    cursorAt(600, 300);
    mouse.update();
    EXPECT_FLOAT_EQ(mouse.x, 0.75f);
    EXPECT_EQ(mouse.relX, 0);
    mouse.restoreFocus();
    EXPECT_EQ(windows.warps.back(), std::make_pair(400, 300));
    EXPECT_TRUE(windows.clipped);
}

TEST_F(Mouse, RegionsAndClipping)
{
    mouse.setRegion(RECT{100, 100, 300, 200});
    EXPECT_EQ(mouse.centreX, 200);
    EXPECT_EQ(mouse.centreY, 150);
    EXPECT_EQ(mouse.lockClip.right, 2300);
    EXPECT_FALSE(windows.clipped);
    mouse.lock();
    // Both region sizes are zero from here on, and relative motion is measured as a share of them.
    mouse.setRegion(0, 0);
    cursorAt(mouse.centreX + 5, 0);
    mouse.update();  // an empty region gives no motion
    EXPECT_EQ(mouse.relX, 0);
    mouse.resetRegion();
    EXPECT_EQ(mouse.region.right, 1280);
    EXPECT_EQ(mouse.centreY, 512);
    EXPECT_TRUE(windows.clipped);
    mouse.region = RECT{0, 0, 10, 10};
    mouse.updateNoClip();
    // updateNoClip() recomputes the lock clip, 10 + 10 * 10, but leaves the system's clip at the
    // full-screen value from resetRegion().
    EXPECT_EQ(mouse.lockClip.right, 110);
    EXPECT_EQ(windows.clip.right, 1280 * 11);
}

TEST_F(Mouse, CursorShowAndHideUseTheDisplayCounter)
{
    VynMouse::hideCursor();
    VynMouse::hideCursor();
    VynMouse::showCursor();
    EXPECT_EQ(windows.cursorCount, -1);
}

}  // namespace
