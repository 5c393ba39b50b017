// The engine on a real X server (Xvfb): window, context, frame loop, close
// and display-mode switch.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdlib>
#include <string>

#include "include/vyn/vyn.h"
#include "include/vyn/vyn_extension.h"
#include "platform/x11/x11_system.h"

namespace {

// The test's own connection, playing the user.
struct User {
    User() : dpy(XOpenDisplay(nullptr)) {}
    ~User()
    {
        if (dpy)
            XCloseDisplay(dpy);
    }
    User(User const&) = delete;
    User& operator=(User const&) = delete;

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
};

unsigned int frames = 0;
bool forever()
{
    ++frames;
    return frames < 500;
}

}  // namespace

class EngineOnX : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no DISPLAY";
        ASSERT_TRUE(Platform::X11::displayAvailable());
        context = VynContext{};
        VynOpenGL::resetClassState();
        globalExtension() = VynExtension{};
        Platform::X11::takeErrors();
        frames = 0;
    }

    void TearDown() override { engine.terminate(); }

    Vyn<VynOpenGL> engine;
    User user;
};

TEST_F(EngineOnX, ContextStartsCleanAndClearsBeforeTheSwap)
{
    engine.resizeWindow(320, 240);
    ASSERT_TRUE(engine.create(true)) << engine.errorStr().c_str();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 320);
    EXPECT_EQ(viewport[3], 240);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    GLint depthFunction = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunction);
    EXPECT_EQ(depthFunction, GL_LEQUAL);
    EXPECT_GE(globalExtension().maxTextureUnits, 1);
    EXPECT_NE(VynOpenGLPointer::glActiveTexture, nullptr);

    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[4] = {};
    glReadBuffer(GL_BACK);
    glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_NEAR(pixel[0], 51, 1);
    EXPECT_NEAR(pixel[1], 102, 1);
    EXPECT_NEAR(pixel[2], 153, 1);
    engine.nextFrame();
    EXPECT_EQ(Platform::X11::takeErrors().count, 0u);
}

TEST_F(EngineOnX, ClosingTheWindowEndsTheLoopCleanly)
{
    engine.resizeWindow(200, 150);
    ASSERT_TRUE(engine.create(true)) << engine.errorStr().c_str();
    user.askToClose(static_cast<Window>(context.window));
    engine.assign(forever);
    engine.execute();
    EXPECT_LT(frames, 500u);
    EXPECT_TRUE(context.closing);
    EXPECT_EQ(engine.getGLContext(), 0u);
    engine.terminate();
    EXPECT_EQ(Platform::X11::takeErrors().count, 0u);
}

TEST_F(EngineOnX, MultisampleRequestTakesTheRetry)
{
    engine.bufferConfig.samples = 4;
    ASSERT_TRUE(engine.create(true)) << engine.errorStr().c_str();
    EXPECT_EQ(VynOpenGL::getErrorCode(), VynOpenGL::VYN_NO_ERROR);
    GLint sampleBuffers = 0;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
    if (Platform::X11::glSystem().multisampleSupported()) {
        EXPECT_EQ(sampleBuffers, 1);
        EXPECT_EQ(engine.bufferConfig.samples, 4u);
    } else {
        EXPECT_EQ(engine.bufferConfig.samples, 0u);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(Platform::X11::takeErrors().count, 0u);
}

class EngineDisplayMode : public EngineOnX {
protected:
    void SetUp() override
    {
        EngineOnX::SetUp();
        if (IsSkipped())
            return;
        Window const root = DefaultRootWindow(user.dpy);
        XRRScreenResources* resources = XRRGetScreenResourcesCurrent(user.dpy, root);
        ASSERT_NE(resources, nullptr);
        ASSERT_GT(resources->noutput, 0);
        output = resources->outputs[0];
        std::string name = "640x480_engine";
        XRRModeInfo info{};
        info.width = 640;
        info.height = 480;
        info.hTotal = 640;
        info.vTotal = 480;
        info.dotClock = 640ul * 480ul * 60ul;
        info.name = name.data();
        info.nameLength = static_cast<unsigned int>(name.size());
        mode = XRRCreateMode(user.dpy, root, &info);
        XRRAddOutputMode(user.dpy, output, mode);
        XRRFreeScreenResources(resources);
        XSync(user.dpy, False);
        initialWidth = user.rootWidth();
    }

    void TearDown() override
    {
        EngineOnX::TearDown();
        if (mode) {
            XRRDeleteOutputMode(user.dpy, output, mode);
            XRRDestroyMode(user.dpy, mode);
            XSync(user.dpy, False);
        }
    }

    RROutput output = 0;
    RRMode mode = 0;
    unsigned int initialWidth = 0;
};

TEST_F(EngineDisplayMode, SwitchToTheWindowSizeIsRestored)
{
    engine.resizeWindow(640, 480);
    ASSERT_TRUE(engine.create(true)) << engine.errorStr().c_str();
    ASSERT_TRUE(engine.applyWindowScreen(0));
    EXPECT_EQ(user.rootWidth(), 640u);
    EXPECT_EQ(context.currentMode.dmPelsWidth, 640u);
    EXPECT_EQ(engine.clientWidth, 640);
    engine.terminate();
    EXPECT_EQ(user.rootWidth(), initialWidth);
    EXPECT_FALSE(context.screenChanged);
}
