/*
 * Runs the engine through creation, failure reporting and its frame loop on fake window, GL and
 * display-mode systems, and reads the outcome from what the fakes recorded. The loop tests share
 * one file-level record: SetUp clears it and points the GL pointer at the fixture's system, the
 * test sets how many frames to allow, and the assigned frame procedure fills it in. Those tests
 * create the engine first, then post events, assign the procedure and execute.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine_fixture.h"

namespace {

struct Trace {
    unsigned int frames = 0;
    // The procedure returns true while fewer than this many frames have run: 1 gives a single
    // call, 3 gives three.
    unsigned int stopAt = 1;
    std::vector<unsigned int> swapsSeen;
    std::vector<unsigned char> spaceSeen;
};

// At file level because the frame procedure is a plain function without arguments.
Trace trace;
Platform::FakeGLSystem* tracedGL = nullptr;

bool tracedFrame()
{
    trace.swapsSeen.push_back(tracedGL->swaps);
    trace.spaceSeen.push_back(vynKeyboard.keyState[0x20]);
    return ++trace.frames < trace.stopAt;
}

}  // namespace

class VynEngineTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        trace = Trace{};
        tracedGL = &gl;
    }
    Vyn<VynOpenGL> engine;
};

TEST_F(VynEngineTest, CreateSetsUpWindowContextAndSizes)
{
    // The size waits for create: the client width still reads 800 here and 1024 afterwards.
    engine.resizeWindow(1024, 768);
    EXPECT_EQ(engine.clientWidth, 800);  // the initial client area until the window exists
    ASSERT_TRUE(engine.create(true));
    EXPECT_EQ(windows.liveWindowCount(), 1u);
    EXPECT_TRUE(windows.windows[0].popup);
    EXPECT_EQ(engine.clientWidth, 1024);
    EXPECT_EQ(engine.clientHeight, 768);
    EXPECT_FLOAT_EQ(engine.pixelAspect, 1024.0f / 768.0f);
    EXPECT_EQ(gl.currentContext, engine.getGLContext());
    RECT const whole = engine.transform(BasicMath::TFloatRect(0, 0, 1, 1));
    EXPECT_EQ(whole.left, 0);
    EXPECT_EQ(whole.top, 768);
    EXPECT_EQ(whole.right, 1024);
    EXPECT_EQ(whole.bottom, 0);
}

TEST_F(VynEngineTest, MultisampleRequestTakesASecondWindow)
{
    engine.bufferConfig.samples = 4;
    ASSERT_TRUE(engine.create(true));
    ASSERT_EQ(windows.windows.size(), 2u);
    EXPECT_FALSE(windows.windows[0].alive);
    EXPECT_TRUE(windows.windows[1].alive);
    ASSERT_EQ(gl.requests.size(), 2u);
    EXPECT_EQ(gl.requests[1].samples, 4u);
    EXPECT_EQ(engine.bufferConfig.samples, 4u);
    // Destroying the first window must not be taken for a close request.
    EXPECT_FALSE(context.closing);
}

TEST_F(VynEngineTest, ErrorTexts)
{
    windows.failCreate = true;
    EXPECT_FALSE(engine.create(true));
    EXPECT_STREQ(engine.errorStr().c_str(), "Context returns (2): VYN_WINDOW_CREATION_FAILED");
    windows.failCreate = false;
    gl.failMakeCurrent = true;
    // This attempt gets past window creation and fails at binding, so the count of 0 below shows
    // that the window was taken down again.
    EXPECT_FALSE(engine.create(true));
    EXPECT_STREQ(engine.errorStr().c_str(), "System OpenGL returns (-6): VYN_CONTEXT_BINDING_FAILED");
    EXPECT_EQ(windows.liveWindowCount(), 0u);
}

TEST_F(VynEngineTest, WithoutADisplayTheWindowIsToBlame)
{
    class NoDisplay : public ThrowingWindows {
    public:
        bool screenSize(unsigned int&, unsigned int&) override { return false; }
    } noDisplay;
    Platform::FakeGLSystem noConfigs{&noDisplay};
    // Both halves refuse all formats, so the screen size query alone decides between error 3 of
    // the context and error -2 of the renderer.
    noConfigs.accepts = [](Platform::FrameBufferRequest const&) { return false; };
    useVynPlatform({&noDisplay, &noDisplay, &noConfigs, &modes});
    EXPECT_FALSE(engine.create(false));
    EXPECT_STREQ(engine.errorStr().c_str(), "Context returns (3): VYN_X_CONNECTION_FAILED");
    // With a display, a format it cannot give stays the renderer's failure.
    useVynPlatform({&windows, &windows, &noConfigs, &modes});
    EXPECT_FALSE(engine.create(false));
    EXPECT_STREQ(engine.errorStr().c_str(), "System OpenGL returns (-2): VYN_CONFIG_UNSUPPORTED");
}

TEST_F(VynEngineTest, ExecuteWithoutProcedureDoesNothing)
{
    ASSERT_TRUE(engine.create(true));
    windows.postKey(0x20);
    engine.execute();
    EXPECT_EQ(gl.swaps, 0u);
    EXPECT_EQ(windows.events.size(), 2u);
}

TEST_F(VynEngineTest, ProcedureSeesThePreviousFramesEvents)
{
    ASSERT_TRUE(engine.create(true));
    Platform::WindowEvent down;
    down.type = Platform::WindowEventType::KeyDown;
    down.virtualKey = 0x20;
    // The procedure runs ahead of the pump, so the first run sees 0 for this key and the second
    // run sees 1.
    windows.post(down);
    trace.stopAt = 1;
    engine.assign(tracedFrame);
    engine.execute();
    // The one iteration still pumps and swaps.
    EXPECT_EQ(trace.frames, 1u);
    EXPECT_EQ(gl.swaps, 1u);
    EXPECT_TRUE(windows.events.empty());
    EXPECT_EQ(trace.spaceSeen, std::vector<unsigned char>{0});

    // The first run left one swap and the key still held, hence swaps 1, 2, 3.
    trace = Trace{};
    trace.stopAt = 3;
    engine.execute();
    EXPECT_EQ(trace.swapsSeen, (std::vector<unsigned int>{1, 2, 3}));
    EXPECT_EQ(trace.spaceSeen, (std::vector<unsigned char>{1, 1, 1}));
}

TEST_F(VynEngineTest, CloseEndsTheLoopWithoutSwapOrSecondRelease)
{
    ASSERT_TRUE(engine.create(true));
    engine.resizeWindow(1024, 768);
    ASSERT_TRUE(engine.applyWindowScreen(60));
    Platform::WindowEvent close;
    close.type = Platform::WindowEventType::Close;
    windows.post(close);
    // Far out of reach, so the close event has to end the loop.
    trace.stopAt = 100;
    engine.assign(tracedFrame);
    engine.execute();
    EXPECT_EQ(trace.frames, 1u);
    EXPECT_EQ(gl.swaps, 0u);
    EXPECT_TRUE(context.closing);
    EXPECT_EQ(windows.liveWindowCount(), 0u);
    EXPECT_EQ(modes.restores, 1u);
    // The loop has already restored the display mode, so terminate must not do it again.
    engine.terminate();
    EXPECT_EQ(gl.contextsDestroyed, 1u);
    EXPECT_EQ(modes.restores, 1u);
}
