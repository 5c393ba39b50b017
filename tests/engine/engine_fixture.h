// The engine on fake window, GL and display-mode services, every engine
// global back at its start state.
#pragma once

#include <gtest/gtest.h>

#include "client/env_client.h"
#include "include/general/exception.h"
#include "platform/fake/fake_display_modes.h"
#include "platform/fake/fake_gl_context.h"
#include "platform/fake/fake_window_system.h"
#include "platform/message_box.h"
#include "tests/support/engine_state.h"

// The third member is fixed at 24, so the modes in the tests differ in size and rate only.
inline Platform::DisplayMode mode(unsigned int width, unsigned int height, int rate)
{
    return Platform::DisplayMode{width, height, 24, rate};
}

// Throws out of the message pump once armed.
class ThrowingWindows : public Platform::FakeWindowSystem {
public:
    bool nextEvent(Platform::WindowEvent& event) override
    {
        // The exception is thrown as a pointer, so a handler has to catch CException* and then
        // owns the object. If both switches are on, this one wins. A switch stays on, so each
        // further call throws again until it is cleared.
        if (throwCException)
            throw new CException("tests/engine", "nextEvent", 12, "pump broke");
        if (throwText)
            throw "plain text";
        return FakeWindowSystem::nextEvent(event);
    }
    bool throwCException = false;
    bool throwText = false;
};

class EngineTest : public ::testing::Test {
protected:
    EngineTest()
    {
        // Filled in the constructor, so that a test can still change the modes and extension
        // strings before it uses the engine.
        modes.available = {mode(1280, 1024, 60), mode(1024, 768, 60), mode(1024, 768, 75), mode(800, 600, 60)};
        modes.initial = modes.current = mode(1280, 1024, 60);
        gl.gl = "GL_ARB_multitexture GL_ARB_occlusion_query GL_ARB_shader_objects";
        gl.glx = "GLX_ARB_multisample";
    }

    void SetUp() override
    {
        // The fakes go in first, so that the reset that follows works on them and not on the
        // previous services.
        previous = useVynPlatform({&windows, &windows, &gl, &modes});
        resetEngine();
    }

    void resetEngine()
    {
        vyn.terminate();
        TestSupport::resetEngineState();
    }

    void TearDown() override
    {
        // Needs the fakes still installed, so it comes before the previous services return.
        vyn.terminate();
        useVynPlatform(previous);
    }

    // A fake context current on a new window, with the registry read from it.
    void openContext()
    {
        HWND const window = windows.createWindow(Platform::WindowParams{}, 1);
        gl.makeCurrent(window, gl.createContext(window));
        vynExtension.initialize(window);
    }

    ThrowingWindows windows;
    // Holds a pointer to windows, which must therefore be declared before it.
    Platform::FakeGLSystem gl{&windows};
    Platform::FakeDisplayModeSystem modes;
    Platform::ScopedMessageRecorder boxes;

private:
    VynPlatformServices previous;
};
