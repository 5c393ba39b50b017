// Base of tests that draw in a real window: a borderless window with a GL
// context current on it, opened on the X server of DISPLAY (skipped without).
// A suite names the window's size and title and sets up what it draws with in
// setUpWithContext(); the window is closed after every test however it ended.
#pragma once

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdlib>

#include "include/vyn/vyn_extension.h"
#include "include/vyn/vyn_opengl.h"
#include "platform/gl_context.h"
#include "platform/window_system.h"
#include "platform/x11/x11_system.h"

namespace TestX11 {

class GLWindowTest : public ::testing::Test {
protected:
    GLWindowTest(int width, int height, char const* title) : windowWidth(width), windowHeight(height), windowTitle(title)
    {
    }

    // Runs with the context current; the test is left out when this skips or fails fatally.
    virtual void setUpWithContext() {}
    // Runs before the context is destroyed, whenever one was made.
    virtual void tearDownWithContext() {}

    void SetUp() final
    {
        openWindow();
        if (!IsSkipped() && !HasFatalFailure())
            setUpWithContext();
    }

    void TearDown() final
    {
        if (context) {
            tearDownWithContext();
            gl.destroyContext(context);
        }
        if (window)
            windows.destroyWindow(window);
        context = 0;
        window = 0;
    }

    // The renderer as a fresh process has it (no GL pointers, default
    // state), with the extension `groups` of this window's context loaded.
    void loadRenderer(unsigned int groups) const
    {
        VynOpenGLPointer::reset();
        vynExtension.initialize(window);
        vynExtension.init(groups);
        VynOpenGL::state = VynGLRenderState{};
    }

    // The window shows the unit square (0..1 on both axes), cleared black,
    // with depth test and blending off.
    void viewUnitSquare() const
    {
        glViewport(0, 0, windowWidth, windowHeight);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 1, 0, 1, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    // An RGBA texture sampled nearest, left bound.
    static GLuint nearestTexture(int width, int height, unsigned char const* texels)
    {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        return texture;
    }

    int const windowWidth;
    int const windowHeight;
    char const* const windowTitle;
    Platform::WindowSystem& windows = Platform::X11::windowSystem();
    Platform::GLSystem& gl = Platform::X11::glSystem();
    Platform::FrameBufferConfig config;
    Platform::WindowId window = 0;
    Platform::ContextId context = 0;

private:
    void openWindow()
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no DISPLAY";
        ASSERT_TRUE(Platform::X11::displayAvailable());
        Platform::FrameBufferRequest request;
        ASSERT_TRUE(gl.chooseConfig(request, config));
        window = windows.createWindow(Platform::WindowParams{{0, 0, windowWidth, windowHeight}, true, windowTitle}, config.id);
        ASSERT_NE(window, 0u);
        context = gl.createContext(window);
        ASSERT_NE(context, 0u);
        ASSERT_TRUE(gl.makeCurrent(window, context));
    }
};

}  // namespace TestX11
