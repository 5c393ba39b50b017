/*
 * Feeds key and mouse input to the controls and checks the camera, mouse and focus state they
 * leave. The Controls fixture starts each test with the console unfocused and both Env flags
 * false.
 */
#include <gtest/gtest.h>

#include "client/env_controls.h"
#include "console_fixture.h"

namespace ConsoleTest {
namespace {

class Controls : public Console {
protected:
    void SetUp() override
    {
        Console::SetUp();
        HUD::console.killFocus();
        // The console covers 0 to 0.5 both ways, so a click at 0.25 hits it and one at 0.9 misses.
        HUD::console.setFinalRegion(0, 0, 0.5f, 0.5f);
        Env::fixed_camera = false;
        Env::free_mouse = false;
    }
    void TearDown() override
    {
        // System::loop() reacts to this global state, so a key left down would end the loop in
        // later tests.
        vynKeyboard.keyState[VynKey::ESCAPE] = 0;
        Console::TearDown();
    }

    static void clickAt(float x, float y)
    {
        vynMouse.x = x;
        vynMouse.y = y;
        click();
    }
};

TEST_F(Controls, FTogglesTheFixedCamera)
{
    vynKeyboard.pushProfile();
    Control::create();
    vynKeyboard.keyDown('F');
    vynKeyboard.keyUp('F');
    EXPECT_TRUE(Env::fixed_camera);
    vynKeyboard.keyDown('F');
    vynKeyboard.keyUp('F');
    EXPECT_FALSE(Env::fixed_camera);
    vynKeyboard.popProfile();
    vynKeyboard.discardProfile(Control::profile);
}

TEST_F(Controls, AClickOnTheConsoleTakesTheMouseLookAway)
{
    clickAt(0.9f, 0.9f);
    EXPECT_TRUE(Env::free_mouse);
    EXPECT_FALSE(HUD::console.focused());
    clickAt(0.25f, 0.25f);
    EXPECT_FALSE(Env::free_mouse);
    EXPECT_TRUE(HUD::console.focused());
    // Clicking outside again shows that focus is given up, not just absent from the start.
    clickAt(0.9f, 0.9f);
    EXPECT_TRUE(Env::free_mouse);
    EXPECT_FALSE(HUD::console.focused());
}

TEST_F(Controls, EscapeEndsTheLoopWhileTheConsoleHasTheKeyboard)
{
    HUD::console.focus();
    EXPECT_TRUE(System::loop());
    vynKeyboard.keyState[VynKey::ESCAPE] = 1;
    EXPECT_FALSE(System::loop());
}

}  // namespace
}  // namespace ConsoleTest
