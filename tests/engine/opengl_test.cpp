/*
 * Exercises pixel-format choice, context creation and thread linking in VynOpenGL against a fake
 * GL system that logs framebuffer requests and counts contexts and swaps. The order under test is
 * choosePixelFormat(), a window made with the chosen format, then createContext(). The chosen
 * format and the error code are class-wide, so they carry over between calls, and some tests reset
 * or spoil them on purpose. VYN_RETRY can go with a successful choice as well as with a refused
 * context.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine_fixture.h"
#include "include/vyn/vyn_opengl.h"

TEST(VynOpenGLText, ErrorStrings)
{
    struct Case {
        int code;
        char const* text;
    };
    // The last two rows are codes between the named ones; they get a fallback text rather than an
    // empty string.
    Case const cases[] = {{0, "VYN_NO_ERROR"},         {1, "VYN_RETRY"},
                          {10, "VYN_TABLE_ENTRY"},     {-1, "VYN_GENERAL_FAULT"},
                          {-2, "VYN_CONFIG_UNSUPPORTED"}, {-3, "VYN_CONFIG_REJECTED"},
                          {-4, "VYN_PFD_SET_FAILED"},  {-5, "VYN_CONTEXT_CREATION_FAILED"},
                          {-6, "VYN_CONTEXT_BINDING_FAILED"}, {-7, "VYN_BAD_IMAGE"},
                          {2, "undefined gl-error"},   {9, "undefined gl-error"}};
    for (Case const& c : cases) {
        VynOpenGL::error_code = c.code;
        EXPECT_STREQ(VynOpenGL::getErrorStr().c_str(), c.text) << c.code;
    }
    VynOpenGL::error_code = 0;
    EXPECT_STREQ(VynOpenGL::name(), "OpenGL");
}

class VynOpenGLTest : public EngineTest {
protected:
    // The chooser comes with the pixel-format group, as after a first context.
    void loadChooser()
    {
        vynExtension.init(VynExtensionGroup::PIXEL_FORMAT);
        gl.requests.clear();
    }

    // choosePixelFormat() may change its argument, so each test works on its own copy of the
    // defaults.
    VynVisualConfig request = vynDefaultBufferConfig;
    VynOpenGL renderer;
};

TEST_F(VynOpenGLTest, WithoutTheChooserSamplesAskForARetry)
{
    request.samples = 4;
    ASSERT_TRUE(VynOpenGL::choosePixelFormat(request));
    // The choice itself succeeds, but without samples; the code tells the caller to start over
    // once the chooser is loaded.
    EXPECT_EQ(VynOpenGL::getErrorCode(), VynOpenGL::VYN_RETRY);
    ASSERT_EQ(gl.requests.size(), 1u);
    EXPECT_EQ(gl.requests[0].samples, 0u);
    EXPECT_EQ(gl.requests[0].stencilBits, 4u);
    EXPECT_EQ(gl.requests[0].match, Platform::SizeMatch::Closest);
    EXPECT_NE(VynOpenGL::pixelFormat(), 0);

    request.samples = 0;
    ASSERT_TRUE(VynOpenGL::choosePixelFormat(request));
    EXPECT_EQ(VynOpenGL::getErrorCode(), 0);
}

TEST_F(VynOpenGLTest, TheChooserAsksForSamplesThenFallsBack)
{
    loadChooser();
    request.samples = 4;
    request.alphaBits = 8;
    ASSERT_TRUE(VynOpenGL::choosePixelFormat(request));
    EXPECT_EQ(VynOpenGL::getErrorCode(), 0);
    ASSERT_EQ(gl.requests.size(), 1u);
    EXPECT_EQ(gl.requests[0].samples, 4u);
    // The chooser demands at least the wanted sizes, where the path without it settles for the
    // closest.
    EXPECT_EQ(gl.requests[0].match, Platform::SizeMatch::AtLeast);
    EXPECT_EQ(request.samples, 4u);

    // A limit of 2 makes the request for 4 samples fail, which leads to the second request. That
    // one drops samples and asks for 24 colour, 16 depth and 8 stencil bits, ignoring the wanted
    // depth of 32, but keeps the wanted alpha.
    gl.maxSamples = 2;
    request.depthBits = 32;
    gl.requests.clear();
    ASSERT_TRUE(VynOpenGL::choosePixelFormat(request));
    ASSERT_EQ(gl.requests.size(), 2u);
    Platform::FrameBufferRequest const& fallback = gl.requests[1];
    EXPECT_EQ(fallback.samples, 0u);
    EXPECT_EQ(fallback.colorBits, 24u);
    EXPECT_EQ(fallback.depthBits, 16u);
    EXPECT_EQ(fallback.stencilBits, 8u);
    EXPECT_EQ(fallback.alphaBits, 8u);
    // The caller's configuration is written back, so it no longer claims samples that were not
    // obtained.
    EXPECT_EQ(request.samples, 0u);
}

TEST_F(VynOpenGLTest, NoConfigurationAtAll)
{
    gl.accepts = [](Platform::FrameBufferRequest const&) { return false; };
    EXPECT_FALSE(VynOpenGL::choosePixelFormat(request));
    // The code tells which path refused: unsupported without the chooser, rejected with it.
    EXPECT_EQ(VynOpenGL::getErrorCode(), VynOpenGL::VYN_CONFIG_UNSUPPORTED);
    loadChooser();
    EXPECT_FALSE(VynOpenGL::choosePixelFormat(request));
    EXPECT_EQ(VynOpenGL::getErrorCode(), VynOpenGL::VYN_CONFIG_REJECTED);
}

TEST_F(VynOpenGLTest, ContextCreationFailures)
{
    enum class Window { Chosen, Other, None, Destroyed };
    struct Case {
        char const* what;
        bool choose;
        Window made;
        bool failCreate;
        bool failBind;
        int code;
    };
    Case const cases[] = {
        {"nothing chosen", false, Window::Chosen, false, false, VynOpenGL::VYN_PFD_SET_FAILED},
        {"a window of another format", true, Window::Other, false, false, VynOpenGL::VYN_PFD_SET_FAILED},
        {"a window without a format", true, Window::None, false, false, VynOpenGL::VYN_PFD_SET_FAILED},
        {"a window that is gone", true, Window::Destroyed, false, false, VynOpenGL::VYN_PFD_SET_FAILED},
        {"no context", true, Window::Chosen, true, false, VynOpenGL::VYN_CONTEXT_CREATION_FAILED},
        {"no binding", true, Window::Chosen, false, true, VynOpenGL::VYN_CONTEXT_BINDING_FAILED},
    };
    for (Case const& c : cases) {
        // Without this a format chosen for one row would still count in the next.
        VynOpenGL::resetClassState();
        if (c.choose) {
            ASSERT_TRUE(VynOpenGL::choosePixelFormat(request)) << c.what;
        }
        // With nothing chosen the window still gets a format, 1, so the failure comes from the
        // missing choice and not from the window.
        Platform::FrameBufferConfigId const chosen = c.choose ? VynOpenGL::pixelFormat() : 1;
        Platform::FrameBufferConfigId const format =
            c.made == Window::Other ? chosen + 1 : c.made == Window::None ? 0 : chosen;
        HWND const window = windows.createWindow(Platform::WindowParams{}, format);
        if (c.made == Window::Destroyed)
            windows.destroyWindow(window);
        gl.failCreateContext = c.failCreate;
        gl.failMakeCurrent = c.failBind;
        VynOpenGL::error_code = VynOpenGL::VYN_TABLE_ENTRY;  // left by an earlier operation
        EXPECT_FALSE(renderer.createContext(window, request)) << c.what;
        EXPECT_EQ(VynOpenGL::getErrorCode(), c.code) << c.what;
    }
}

TEST_F(VynOpenGLTest, ContextCreationStartsFromACleanCode)
{
    ASSERT_TRUE(VynOpenGL::choosePixelFormat(request));
    HWND const window = windows.createWindow(Platform::WindowParams{}, VynOpenGL::pixelFormat());
    loadChooser();
    // A retry code left over from elsewhere must not tear a good context down.
    VynOpenGL::error_code = VynOpenGL::VYN_RETRY;
    EXPECT_TRUE(renderer.createContext(window, request));
    EXPECT_EQ(VynOpenGL::getErrorCode(), VynOpenGL::VYN_NO_ERROR);
    EXPECT_EQ(gl.contextsDestroyed, 0u);
}

TEST_F(VynOpenGLTest, ContextLoadsTheDefaultGroupsAndTheSwapInterval)
{
    // The fake announces swap control and provides it, so that the interval of 1 can reach the
    // driver.
    gl.glx = "GLX_EXT_swap_control";
    gl.swapControl = true;
    request.swapInterval = 1;
    ASSERT_TRUE(VynOpenGL::choosePixelFormat(request));
    HWND const window = windows.createWindow(Platform::WindowParams{}, VynOpenGL::pixelFormat());
    ASSERT_TRUE(renderer.createContext(window, request));
    EXPECT_EQ(gl.currentContext, renderer.getGLContext());
    EXPECT_EQ(renderer.getDC(), window);
    EXPECT_EQ(gl.swapInterval, 1);
    EXPECT_NE(VynOpenGLPointer::glActiveTexture, nullptr);
    EXPECT_NE(VynOpenGLPointer::glGenQueries, nullptr);
    EXPECT_EQ(VynOpenGLPointer::glBindBuffer, nullptr);  // not a default group

    renderer.nextFrame();
    EXPECT_EQ(gl.swaps, 1u);
    renderer.destroyContext();
    // A second destroy finds no context and does nothing, so the count stays at 1; nextFrame()
    // likewise swaps nothing afterwards.
    renderer.destroyContext();
    EXPECT_EQ(gl.contextsDestroyed, 1u);
    renderer.nextFrame();
    EXPECT_EQ(gl.swaps, 1u);
}

TEST_F(VynOpenGLTest, MultisampleRequestTearsTheFirstContextDown)
{
    request.samples = 4;
    ASSERT_TRUE(VynOpenGL::choosePixelFormat(request));
    HWND const window = windows.createWindow(Platform::WindowParams{}, VynOpenGL::pixelFormat());
    // This refusal is a request to start again: the context was made, then destroyed, and the
    // handle is 0. A caller has to read the code to tell it from a real failure.
    EXPECT_FALSE(renderer.createContext(window, request));
    EXPECT_EQ(VynOpenGL::getErrorCode(), VynOpenGL::VYN_RETRY);
    EXPECT_EQ(gl.contextsCreated, 1u);
    EXPECT_EQ(gl.contextsDestroyed, 1u);
    EXPECT_EQ(renderer.getGLContext(), 0u);
}

TEST_F(VynOpenGLTest, OnlyTheOwnerThreadLinks)
{
    ASSERT_TRUE(VynOpenGL::choosePixelFormat(request));
    HWND const window = windows.createWindow(Platform::WindowParams{}, VynOpenGL::pixelFormat());
    ASSERT_TRUE(renderer.createContext(window, request));
    // It starts as true so that the check fails if the worker never stores a result, and it is
    // read only after join().
    bool linked = true;
    std::thread worker([&] { linked = renderer.linkCallingThread(); });
    worker.join();
    EXPECT_FALSE(linked);
    EXPECT_TRUE(renderer.linkCallingThread());
    renderer.destroyContext();
    // Even the owner is refused once the context is gone.
    EXPECT_FALSE(renderer.linkCallingThread());
}
