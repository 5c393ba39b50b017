// The X11/GLX/XRandR platform services against a real X server (Xvfb).
#include <gtest/gtest.h>

#include "platform/message_box.h"
#include "platform/x11/x11_message_box.h"
#include "platform/x11/x11_system.h"

#include <GL/gl.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/x11/x11_connection.h"
#include "tests/support/x11_test_support.h"

using namespace Platform;

namespace {

// A second connection of the test's own, playing the user and the window manager.
using Helper = TestX11::User;

// Each test gets a window and a current context through open(), and TearDown destroys whichever of
// the two handles is still nonzero. A test that destroys one itself must therefore set it back to
// 0. Tests that need no window, such as the message box one, simply never call open().
class X11Platform : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A missing DISPLAY skips the test, but one that is set and does not answer fails it, so a
        // dead server is not mistaken for a machine without one.
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no DISPLAY";
        ASSERT_TRUE(X11::displayAvailable()) << "DISPLAY is set but the server does not answer";
        // Taking the errors also empties the record, so the counts read later in a test cover that
        // test alone.
        X11::takeErrors();
    }

    void TearDown() override
    {
        // The context goes before the window it was made for. TearDown also runs after a skip or a
        // failed assertion, when either handle may still be 0.
        if (context)
            gl.destroyContext(context);
        if (window)
            windows.destroyWindow(window);
    }

    // A double-buffered window with a current context.
    void open(int width, int height, unsigned int samples = 0)
    {
        FrameBufferRequest request;
        request.samples = samples;
        // The order is fixed: the window is created with the id of the chosen configuration, and
        // the context is created from the window.
        ASSERT_TRUE(gl.chooseConfig(request, config));
        window = windows.createWindow(WindowParams{{0, 0, width, height}, true, "x11 test"}, config.id);
        ASSERT_NE(window, 0u);
        context = gl.createContext(window);
        ASSERT_NE(context, 0u);
        ASSERT_TRUE(gl.makeCurrent(window, context));
    }

    // The events for which `wanted` holds, once `count` of them have arrived
    // (fewer when the patience ran out).
    template <class Wanted>
    std::vector<WindowEvent> eventsUntil(std::size_t count, Wanted wanted)
    {
        // The first callback filters and collects, the second tells the helper when to stop.
        // Events that fail `wanted` are not kept, so a later call cannot find them, and callers
        // must check the size before they index the result.
        std::vector<WindowEvent> events;
        TestX11::takeEventsUntil(
            windows,
            [&](WindowEvent const& event) {
                if (wanted(event))
                    events.push_back(event);
            },
            [&] { return events.size() >= count; });
        return events;
    }

    WindowSystem& windows = X11::windowSystem();
    GLSystem& gl = X11::glSystem();
    // Filled in by open(); tests read it to see what the server granted, which can be more than
    // was requested.
    FrameBufferConfig config;
    WindowId window = 0;
    ContextId context = 0;
};

// What the user does, not what the window system does with the window.
bool userInput(WindowEvent const& event)
{
    // Only the listed types are filtered out. Any other type counts as input, so an unexpected
    // event makes a comparison of sequences fail instead of disappearing. MouseMove is left out
    // because placing the pointer can produce it as well.
    switch (event.type) {
    case WindowEventType::MouseMove:
    case WindowEventType::Size:
    case WindowEventType::FocusGained:
    case WindowEventType::FocusLost:
        return false;
    default:
        return true;
    }
}

// For failure messages: what arrived.
std::string describe(std::vector<WindowEvent> const& events)
{
    std::ostringstream text;
    for (WindowEvent const& event : events)
        text << " {type " << static_cast<int>(event.type) << ", key " << event.virtualKey << ", character "
             << static_cast<int>(event.character) << ", button " << event.button << "}";
    return text.str();
}

bool listedIn(std::string const& list, char const* name)
{
    // With a space on both sides, the first and last names match like those in the middle, and a
    // longer name does not pass for a shorter one: a list holding only "GLX_EXT_swap_control_tear"
    // does not contain "GLX_EXT_swap_control".
    std::string const padded = " " + list + " ";
    return padded.find(std::string(" ") + name + " ") != std::string::npos;
}

TEST_F(X11Platform, ClearedColourIsReadBackBeforeTheSwap)
{
    open(64, 48);
    EXPECT_GE(config.colorBits, 24u);
    EXPECT_GE(config.depthBits, 16u);
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The pixel is read before the swap because the content of the back buffer is undefined
    // afterwards.
    glReadBuffer(GL_BACK);
    unsigned char pixel[4] = {};
    glReadPixels(32, 24, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    // Of 255, 0.2 is 51, 0.4 is 102 and 0.6 is 153; the tolerance of 1 allows for the driver's
    // rounding.
    EXPECT_NEAR(pixel[0], 51, 1);
    EXPECT_NEAR(pixel[1], 102, 1);
    EXPECT_NEAR(pixel[2], 153, 1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(gl.swapBuffers(window));
    EXPECT_EQ(X11::takeErrors().count, 0u);
}

TEST_F(X11Platform, NothingIsSwappedOrDestroyedTwiceAfterTearDown)
{
    open(32, 32);
    EXPECT_TRUE(gl.destroyContext(context));
    EXPECT_FALSE(gl.destroyContext(context));
    // Zeroed so that TearDown does not destroy it once more.
    context = 0;
    EXPECT_TRUE(windows.destroyWindow(window));
    EXPECT_FALSE(gl.swapBuffers(window));
    EXPECT_FALSE(windows.destroyWindow(window));
    window = 0;
    // The refused calls above must not have provoked an X error either; returning false is not
    // enough.
    EXPECT_EQ(X11::takeErrors().count, 0u);
}

TEST_F(X11Platform, MultisampledConfigurationWhenSupported)
{
    if (!gl.multisampleSupported())
        GTEST_SKIP() << "no multisampling";
    open(32, 32, 4);
    // The requested number of samples is a minimum, so a configuration with more is also right.
    EXPECT_GE(config.samples, 4u);
}

TEST_F(X11Platform, OtherThreadsAreRefused)
{
    open(32, 32);
    // The three start values are the opposite of what is expected, so a thread that left them
    // untouched would fail the test.
    bool made = true;
    WindowId created = 1;
    void* entry = &made;
    // The thread is joined at once, which makes its writes visible here and keeps the main thread
    // from using the services at the same time.
    std::thread([&] {
        made = gl.makeCurrent(window, context);
        created = windows.createWindow(WindowParams{}, config.id);
        entry = gl.procAddress("glActiveTextureARB");
    }).join();
    EXPECT_FALSE(made);
    EXPECT_EQ(created, 0u);
    EXPECT_EQ(entry, nullptr);
    // The refusals must leave the first thread's hold on the context intact.
    EXPECT_TRUE(gl.makeCurrent(window, context));
}

TEST_F(X11Platform, ExtensionsAreDecidedByTheirNames)
{
    open(32, 32);
    std::string const glList = gl.glExtensions();
    std::string const glxList = gl.windowSystemExtensions();
    EXPECT_TRUE(listedIn(glList, "GL_ARB_multitexture"));
    EXPECT_FALSE(glxList.empty());
    bool const swapControl = listedIn(glxList, "GLX_EXT_swap_control") ||
                             listedIn(glxList, "GLX_MESA_swap_control") || listedIn(glxList, "GLX_SGI_swap_control");
    // Success is expected exactly when one of the three extensions is listed, so the test holds on
    // servers with and without swap control.
    EXPECT_EQ(gl.setSwapInterval(window, 1), swapControl);
    // Zero for both handles releases the context, and without a current one the GL extension list
    // has to be empty.
    gl.makeCurrent(0, 0);
    EXPECT_EQ(gl.glExtensions(), "");
}

TEST_F(X11Platform, IntegerQueriesAnswerPastErrorsLeftQueued)
{
    open(32, 32);
    GLint lights = 0;
    // The reference value is read straight from GL while no error is pending. GL guarantees at
    // least 8 lights, so a smaller number would mean that this query had failed.
    glGetIntegerv(GL_MAX_LIGHTS, &lights);
    ASSERT_GE(lights, 8);
    struct Case {
        char const* what;
        void (*leaveError)();
    };
    // Each entry leaves its error behind without changing the state: an unknown capability, a
    // negative width, and a glEnd without a glBegin.
    Case const cases[] = {
        {"invalid enumeration", [] { glEnable(0xFFFF); }},
        {"invalid value", [] { glLineWidth(-1); }},
        {"invalid operation", [] { glEnd(); }},
        {"two errors", [] {
             glEnable(0xFFFF);
             glLineWidth(-1);
         }},
    };
    for (Case const& c : cases) {
        // Checks that the previous round left nothing behind, so the query below meets only the
        // error of its own case.
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.what;
        c.leaveError();
        int value = -1;
        EXPECT_TRUE(gl.integer(GL_MAX_LIGHTS, value)) << c.what;
        EXPECT_EQ(value, lights) << c.what;
        // The query has to remove the stale error as well as see past it.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.what;
    }

    // A query the driver does not know still fails, and takes its own error.
    int value = -1;
    EXPECT_FALSE(gl.integer(0xFFFF, value));
    // A failed query leaves the caller's variable as it was.
    EXPECT_EQ(value, -1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(X11Platform, XErrorsAreRecordedNotFatal)
{
    // The request goes directly to Xlib on the connection the services use. Xlib only queues it
    // and nothing here synchronises, so takeErrors() itself has to bring in the errors of requests
    // still under way.
    Display* dpy = X11::Connection::instance().display();
    XDestroyWindow(dpy, 0x7fffff);  // no such window
    X11::ErrorRecord const errors = X11::takeErrors();
    EXPECT_EQ(errors.count, 1u);
    EXPECT_EQ(errors.lastCode, BadWindow);
    EXPECT_EQ(X11::takeErrors().count, 0u);
}

TEST_F(X11Platform, KeysArriveAsVirtualKeysAndCharacters)
{
    open(100, 100);
    Helper user;
    // Key events go to the window that has the focus; sent earlier, they could miss this one.
    ASSERT_TRUE(user.waitForFocus(window));
    user.key(XK_Shift_L, true);
    user.key(XK_a, true);
    user.key(XK_a, false);
    user.key(XK_Shift_L, false);
    user.key(XK_Escape, true);
    user.key(XK_Escape, false);
    struct Expected {
        WindowEventType type;
        unsigned int virtualKey;
        char character;
    };
    // A key press and the text it produces are separate events. Shift gives only 0x10 with no
    // character, while "a" under Shift gives key 0x41 followed by the character 'A'. Escape also
    // yields a character, 0x1B. Key events carry character 0, and character events carry key 0.
    Expected const expected[] = {
        {WindowEventType::KeyDown, 0x10, 0},   {WindowEventType::KeyDown, 0x41, 0},
        {WindowEventType::Character, 0, 'A'},  {WindowEventType::KeyUp, 0x41, 0},
        {WindowEventType::KeyUp, 0x10, 0},     {WindowEventType::KeyDown, 0x1B, 0},
        {WindowEventType::Character, 0, 0x1B}, {WindowEventType::KeyUp, 0x1B, 0},
    };
    std::vector<WindowEvent> const keys = eventsUntil(std::size(expected), userInput);
    ASSERT_EQ(keys.size(), std::size(expected)) << describe(keys);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i].type, expected[i].type) << i;
        EXPECT_EQ(keys[i].virtualKey, expected[i].virtualKey) << i;
        EXPECT_EQ(keys[i].character, expected[i].character) << i;
        EXPECT_EQ(keys[i].window, window) << i;
    }
}

TEST_F(X11Platform, ButtonsWheelAndClose)
{
    open(100, 100);
    CursorSystem& cursor = X11::cursorSystem();
    // Clicks go to the window under the pointer, so it is put in the middle of the 100 by 100
    // window, which was requested at the origin.
    ASSERT_TRUE(cursor.setCursorPosition(50, 50));
    int x = 0;
    int y = 0;
    ASSERT_TRUE(cursor.cursorPosition(x, y));
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 50);
    Helper user;
    user.button(Button1);
    user.button(Button5);
    user.askToClose(window);
    std::vector<WindowEvent> const events = eventsUntil(4, userInput);
    std::vector<WindowEventType> types;
    for (WindowEvent const& event : events)
        types.push_back(event.type);
    // Two clicks and a close request make four events: button 1 gives a press and a release,
    // whereas button 5, which is the wheel turned down in X, gives a single Wheel event and no
    // release.
    std::vector<WindowEventType> const expected = {WindowEventType::ButtonDown, WindowEventType::ButtonUp,
                                                   WindowEventType::Wheel, WindowEventType::Close};
    ASSERT_EQ(types, expected) << describe(events);
    EXPECT_EQ(events[0].button, 0);
    EXPECT_EQ(events[2].wheelDelta, -120);
}

TEST_F(X11Platform, MessageBoxWaitsForTheUser)
{
    std::atomic<bool> returned{false};
    std::atomic<bool> keySent{false};
    bool openWhileWaiting = false;
    // showMessageBox blocks the thread that calls it, so the user has to act from a second one,
    // with a connection of its own.
    std::thread user([&] {
        Helper helper;
        Window const box = helper.waitForWindow("error");
        bool const focused = box != 0 && helper.waitForFocus(box);
        // Sampled before any key is sent: the box has the focus and the call has not come back.
        openWhileWaiting = focused && !returned;
        // Set before the key is tapped, so that a call ended by the key is sure to find it true.
        keySent = true;
        if (focused)
            helper.tap(XK_Return);
        else if (box)
            helper.askToClose(box);  // the key would go elsewhere: the call must not hang
    });
    MessageSink* const previous = X11::installMessageBoxSink();
    int const result = showMessageBox("error", "first line\nsecond line", MessageIcon::Error);
    // Copied as soon as the call returns; read later, the flag could have been set in the meantime
    // and would hide a box that did not wait.
    bool const answeredAfterTheKey = keySent;
    returned = true;
    setMessageSink(previous);
    // openWhileWaiting is not atomic, so it may be read only after the join.
    user.join();
    EXPECT_EQ(result, MESSAGE_OK);
    EXPECT_TRUE(openWhileWaiting);
    EXPECT_TRUE(answeredAfterTheKey);
    EXPECT_EQ(X11::takeErrors().count, 0u);
}

class X11DisplayModes : public X11Platform {
protected:
    void TearDown() override
    {
        // This runs even when an assertion ended the test early, so the extra mode does not stay
        // behind for the next test.
        mode.remove(helper.dpy);
        X11Platform::TearDown();
    }

    Helper helper;
    TestX11::ExtraMode mode;
};

TEST_F(X11DisplayModes, SwitchIsRestored)
{
    DisplayModeSystem& modes = X11::displayModeSystem();
    DisplayMode before;
    ASSERT_TRUE(modes.currentMode(before));
    mode.add(helper.dpy, 640, 480, "_gdtest");
    bool listed = false;
    for (DisplayMode const& offered : modes.modes())
        listed = listed || (offered.width == 640 && offered.height == 480 && offered.refreshRate == 60);
    EXPECT_TRUE(listed);
    // No mode is 641 wide. The refusal must also leave the service in its unswitched state.
    EXPECT_FALSE(modes.switchMode(641, 480, 0));
    EXPECT_FALSE(modes.switched());

    // The mode was listed at 60, yet a rate of 0 finds it: 0 places no demand on the rate.
    ASSERT_TRUE(modes.switchMode(640, 480, 0));
    EXPECT_TRUE(modes.switched());
    unsigned int width = 0;
    unsigned int height = 0;
    // The window service is asked too, so that both services agree on the new size.
    ASSERT_TRUE(windows.screenSize(width, height));
    EXPECT_EQ(width, 640u);
    EXPECT_EQ(height, 480u);
    DisplayMode now;
    ASSERT_TRUE(modes.currentMode(now));
    EXPECT_EQ(now.width, 640u);
    EXPECT_EQ(now.bitsPerPixel, before.bitsPerPixel);

    ASSERT_TRUE(modes.restore());
    EXPECT_FALSE(modes.switched());
    ASSERT_TRUE(windows.screenSize(width, height));
    EXPECT_EQ(width, before.width);
    EXPECT_EQ(height, before.height);
    EXPECT_EQ(X11::takeErrors().count, 0u);
}

TEST_F(X11DisplayModes, InterruptAsksToCloseAfterASwitch)
{
    open(64, 64);
    DisplayModeSystem& modes = X11::displayModeSystem();
    mode.add(helper.dpy, 800, 600, "_gdtest");
    struct sigaction before {};
    // With a null new action, sigaction only reports the current one and changes nothing.
    sigaction(SIGHUP, nullptr, &before);
    auto const closeOfThisWindow = [&](WindowEvent const& event) {
        return event.type == WindowEventType::Close && event.window == window;
    };
    for (int const signal : {SIGINT, SIGTERM, SIGHUP}) {
        // The switch is repeated for each signal because restore() hands the signals back; raised
        // outside a switch, their default action would end the test program.
        ASSERT_TRUE(modes.switchMode(800, 600, 60));
        // raise() returns only after the handler has run, and the close request is then picked up
        // from the event queue.
        std::raise(signal);
        EXPECT_EQ(eventsUntil(1, closeOfThisWindow).size(), 1u) << signal;
        EXPECT_TRUE(modes.restore());
        EXPECT_FALSE(modes.switched());
    }
    // Back in the original mode the signals are the program's own again.
    struct sigaction after {};
    sigaction(SIGHUP, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

TEST_F(X11Platform, PBufferKeepsItsOwnColourAcrossAWindowSwitch)
{
    open(32, 32);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    PBufferRequest request;
    request.width = 40;
    request.height = 20;
    request.alphaBits = 8;
    PBufferInfo made;
    ASSERT_TRUE(gl.createPBuffer(request, made));
    EXPECT_NE(made.id, 0u);
    EXPECT_EQ(made.width, 40);
    EXPECT_EQ(made.height, 20);
    ASSERT_TRUE(gl.makePBufferCurrent(made.id));
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[4] = {};
    // (39, 19) is the far corner of a 40 by 20 surface, so reading red there shows that the clear
    // reached its full size.
    glReadPixels(39, 19, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[2], 0);

    ASSERT_TRUE(gl.makeCurrent(window, context));
    glReadBuffer(GL_BACK);
    // The window is still blue, so the red clear went to the pbuffer alone.
    glReadPixels(16, 16, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[2], 255);

    ASSERT_TRUE(gl.makePBufferCurrent(made.id));
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);  // the pbuffer's content outlives the switch
    // The pbuffer is destroyed while it is current; afterwards its id is refused both for
    // destroying and for making current.
    EXPECT_TRUE(gl.destroyPBuffer(made.id));
    EXPECT_FALSE(gl.destroyPBuffer(made.id));
    EXPECT_FALSE(gl.makePBufferCurrent(made.id));
    EXPECT_TRUE(gl.makeCurrent(window, context));
    EXPECT_EQ(X11::takeErrors().count, 0u);
}

TEST_F(X11Platform, ImpossiblePBufferIsAFailureNotAnExit)
{
    PBufferInfo made;
    PBufferRequest empty;
    // A request left at its defaults names no size and is refused.
    EXPECT_FALSE(gl.createPBuffer(empty, made));
    PBufferRequest huge;
    // 2^20 by 2^20 is 2^40 pixels, more than a 32-bit count can hold.
    huge.width = 1u << 20;
    huge.height = 1u << 20;
    EXPECT_FALSE(gl.createPBuffer(huge, made));
    // Neither failure may leave an id behind that a caller could take for a pbuffer.
    EXPECT_EQ(made.id, 0u);
    EXPECT_FALSE(gl.makePBufferCurrent(12345));
}

}  // namespace
