// Keyboard, mouse and console fed by a real window: XTest plays the user.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "include/vyn/vyn_console.h"
#include "include/vyn/vyn_context.h"
#include "include/vyn/vyn_keyboard.h"
#include "include/vyn/vyn_mouse.h"
#include "include/vyn/vyn_platform.h"
#include "platform/x11/x11_system.h"
#include "tests/support/x11_test_support.h"

namespace {

// Plays keys and a mouse button through the X server and checks what comes out at the bound
// procedures, the mouse state and the console line. The fixture waits until its window has the
// focus, since key presses go to the focused window; pumpUntil then feeds the arriving messages to
// context.WndProc. The callbacks append to this one log, so a single comparison at the end checks
// which ran, with what argument and in what order.
std::vector<std::string> seen;
void keyF(unsigned char argument) { seen.push_back("F down " + std::to_string(argument)); }
void keyFUp(unsigned char) { seen.push_back("F up"); }
void click() { seen.push_back("click"); }
void interpret(char const* line) { seen.push_back(std::string("line ") + line); }

class Input : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no DISPLAY";
        ASSERT_TRUE(Platform::X11::displayAvailable());
        ASSERT_NE(user.dpy, nullptr);
        seen.clear();
        vynKeyboard = VynKeyboard{};
        vynMouse = VynMouse{};
        window = vynPlatform().windows->createWindow(Platform::WindowParams{{0, 0, 64, 48}, true, "input"}, 0);
        ASSERT_NE(window, 0u);
        vynMouse.redefineWindow(RECT{0, 0, 64, 48});
        ASSERT_TRUE(user.waitForFocus(window));
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped or failed SetUp, when window may still be 0 and there
        // is nothing to destroy.
        if (window)
            vynPlatform().windows->destroyWindow(window);
        vynKeyboard = VynKeyboard{};
        vynMouse = VynMouse{};
    }

    // Hands the events to the window procedure until `done()` holds; the
    // checks after it show what arrived when the patience ran out first.
    template <class Done>
    static void pumpUntil(Done done)
    {
        TestX11::takeEventsUntil(
            *vynPlatform().windows, [](MSG const& message) { context.WndProc(message); }, done);
    }
    TestX11::User user;
    HWND window = 0;
};

TEST_F(Input, KeysButtonsAndTheTypedLineReachTheirProcedures)
{
    VynConsole console;
    unsigned int const game = vynKeyboard.createProfile();
    // The 9 comes back as the argument of keyF, hence "F down 9" in the log.
    vynKeyboard.bind(0x46, keyF, keyFUp, 9);
    vynMouse.bind(0, click);
    console.setInterpretor(interpret);

    user.tap(XK_f);
    XWarpPointer(user.dpy, None, DefaultRootWindow(user.dpy), 0, 0, 0, 0, 16, 12);
    XTestFakeButtonEvent(user.dpy, 1, True, CurrentTime);
    XSync(user.dpy, False);
    pumpUntil([] { return vynMouse.button[0]; });  // the key came before the button
    EXPECT_TRUE(vynMouse.button[0]);
    vynMouse.update();
    // The pointer is 16 of 64 pixels from the left, 16 / 64 = 0.25, and 12 of 48 from the top; y
    // counts from the bottom, 1 - 12 / 48 = 0.75.
    EXPECT_FLOAT_EQ(vynMouse.x, 0.25f);
    EXPECT_FLOAT_EQ(vynMouse.y, 0.75f);
    XTestFakeButtonEvent(user.dpy, 1, False, CurrentTime);
    XSync(user.dpy, False);

    console.focus();
    user.key(XK_Shift_L, true);
    user.tap(XK_h);
    user.key(XK_Shift_L, false);
    user.tap(XK_i);
    user.tap(XK_x);
    pumpUntil([] { return std::string(vynKeyboard.getInput()) == "Hix"; });
    EXPECT_EQ(std::string(vynKeyboard.getInput()), "Hix");
    // Backspace takes the x off "Hix", Return hands "Hi" to interpret, and the line starts empty
    // again, so the next key leaves just "f".
    user.tap(XK_BackSpace);
    user.tap(XK_Return);
    user.tap(XK_f);  // the console's profile has no F: it is typed
    pumpUntil([] { return std::string(vynKeyboard.getInput()) == "f"; });
    EXPECT_EQ(std::string(vynKeyboard.getInput()), "f");
    console.killFocus();
    user.tap(XK_f);
    // Six entries are due, the last two from the tap after killFocus; the f typed into the console
    // must add none.
    pumpUntil([] { return seen.size() >= 6; });

    EXPECT_EQ(seen, (std::vector<std::string>{"F down 9", "F up", "click", "line Hi", "F down 9", "F up"}));
    EXPECT_FALSE(vynMouse.anyButton);
    EXPECT_EQ(vynKeyboard.currentProfile, game);
    EXPECT_EQ(vynKeyboard.keyState[0x46], 0);
}

}  // namespace
