// The engine on a real X server (Xvfb): window, context, frame loop, close
// and display-mode switch.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "include/vyn/vyn.h"
#include "include/vyn/vyn_camera.h"
#include "include/vyn/vyn_extension.h"
#include "platform/fake/fake_gl_context.h"
#include "platform/x11/x11_system.h"
#include "tests/support/x11_test_support.h"

namespace {

// The value starts at 0 because a refused query leaves the variable untouched and only queues a GL
// error.
GLint integer(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

unsigned int frames = 0;
// Returns false at the 500th frame, so a loop that misses the close request ends anyway and the
// test fails on the frame count instead of hanging.
bool forever()
{
    ++frames;
    return frames < 500;
}

}  // namespace

class EngineOnX : public ::testing::Test {
protected:
    // Context, class state and extension registry are global and would carry over from the test
    // before. Taking the X errors empties their record, so a later count covers this test alone.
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

    // Also runs after a test that has terminated the engine itself, so terminate must allow a
    // second call.
    void TearDown() override { engine.terminate(); }

    Vyn<VynOpenGL> engine;
    TestX11::User user;
};

TEST_F(EngineOnX, ContextStartsCleanAndClearsBeforeTheSwap)
{
    // The size is set before create, so the window opens with it and the first viewport is 320 by
    // 240.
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
    // Read from the back buffer and before nextFrame: a swap leaves the back buffer's contents
    // undefined. The colours are the clear values times 255, so 0.2 gives 51, 0.4 gives 102 and
    // 0.6 gives 153, with 1 allowed for rounding.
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
    // Sent before the loop starts, so the request comes from outside the frame callback and
    // execute has to pick it up by itself.
    user.askToClose(static_cast<Window>(context.window));
    engine.assign(forever);
    engine.execute();
    EXPECT_LT(frames, 500u);
    EXPECT_TRUE(context.closing);
    // The loop's end has already released the context. The terminate that follows must cope with
    // that and cause no X error.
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
    // Both outcomes are valid, depending on the server. The engine writes what it got back into
    // bufferConfig: 4 samples stay when multisampling is there, otherwise the retry succeeds
    // without it and leaves 0.
    if (Platform::X11::glSystem().multisampleSupported()) {
        EXPECT_EQ(sampleBuffers, 1);
        EXPECT_EQ(engine.bufferConfig.samples, 4u);
    } else {
        EXPECT_EQ(engine.bufferConfig.samples, 0u);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(Platform::X11::takeErrors().count, 0u);
}

TEST_F(EngineOnX, DeeperDepthThanTheServerHasGetsTheClosest)
{
    // The server offers at most 24 depth bits here, and the request for 32 is met with those
    // instead of failing.
    engine.bufferConfig.depthBits = 32;
    ASSERT_TRUE(engine.create(true)) << engine.errorStr().c_str();
    EXPECT_EQ(integer(GL_DEPTH_BITS), 24);
    EXPECT_GE(integer(GL_STENCIL_BITS), 4);

    // As a minimum, with multisampling, the same request takes the fallback.
    engine.terminate();
    // The second create needs a fresh context as well as a terminated engine, since the global
    // still describes the first window.
    context = VynContext{};
    engine.bufferConfig.samples = 4;
    ASSERT_TRUE(engine.create(true)) << engine.errorStr().c_str();
    // The 0 shows that the fallback gave up multisampling to get a context at all.
    EXPECT_EQ(engine.bufferConfig.samples, 0u);
    EXPECT_EQ(Platform::X11::takeErrors().count, 0u);
}

TEST_F(EngineOnX, LimitsAreAskedOfTheDriverWhateverTheNames)
{
    ASSERT_TRUE(engine.create(true)) << engine.errorStr().c_str();
    // Asked of GL directly and before the registry is filled again, so these are independent
    // values to compare with.
    GLint const cubeMapSize = integer(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    GLint const textureUnits = integer(GL_MAX_TEXTURE_UNITS);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // The same context and driver, with extension lists that name nothing.
    class Unnamed : public Platform::FakeGLSystem {
        bool integer(unsigned int query, int& value) override { return Platform::X11::glSystem().integer(query, value); }
    } unnamed;
    // Swaps only the GL service and keeps windows, cursor and modes. The call returns the services
    // used until then, which are needed to put them back.
    VynPlatformServices const real = useVynPlatform({vynPlatform().windows, vynPlatform().cursor, &unnamed,
                                                     vynPlatform().modes});
    vynExtension.initialize(engine.getDC());
    useVynPlatform(real);
    EXPECT_FALSE(vynExtension.available("GL_ARB_texture_cube_map"));
    EXPECT_EQ(vynExtension.registry().maxCubeMapSize, cubeMapSize);
    EXPECT_EQ(vynExtension.registry().maxTextureUnits, textureUnits);
    // Not known to this driver: 0, and no error left for the next caller.
    EXPECT_EQ(vynExtension.registry().maxGeneralCombiners, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(EngineOnX, LimitsAreReadPastAnErrorLeftQueued)
{
    ASSERT_TRUE(engine.create(true)) << engine.errorStr().c_str();
    GLint const textureUnits = integer(GL_MAX_TEXTURE_UNITS);
    GLint const cubeMapSize = integer(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    ASSERT_GE(textureUnits, 1);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Not a valid capability, so GL queues an error that stays until someone calls glGetError.
    glEnable(0xFFFF);  // some earlier GL call's error, never taken
    // Limits are read with queries that may fail. An error queued earlier must not be mistaken for
    // a failure of the first one, which would lose a limit the driver does have.
    vynExtension.initialize(engine.getDC());
    EXPECT_EQ(vynExtension.registry().maxTextureUnits, textureUnits);
    EXPECT_EQ(vynExtension.registry().maxCubeMapSize, cubeMapSize);
    // The old error was taken as well, so the next caller starts with an empty queue.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

namespace {

// Reads back what GL holds for a matrix query such as GL_MODELVIEW_MATRIX and compares element by
// element, in GL's column order.
void expectMatrix(GLenum which, float const* expected)
{
    float loaded[16];
    glGetFloatv(which, loaded);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(loaded[i], expected[i]) << "element " << i;
}

void expectViewport(GLint x, GLint y, GLint width, GLint height)
{
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], x);
    EXPECT_EQ(viewport[1], y);
    EXPECT_EQ(viewport[2], width);
    EXPECT_EQ(viewport[3], height);
}

}  // namespace

TEST_F(EngineOnX, PickingAViewTakesItsRegionMatricesAndRotation)
{
    engine.resizeWindow(320, 240);
    ASSERT_TRUE(engine.create(true)) << engine.errorStr().c_str();
    VynAngularCamera<float> camera;
    // The right half of the upper half: left 0.25, lower edge 0.5, right 0.75, upper edge 1.
    camera.viewport = BasicMath::TFloatRect(0.25f, 0.5f, 0.75f, 1.0f);
    ASSERT_TRUE(camera.make(1.0f, 1.0f, 100.0f, 60));
    VectorMath::_v3(camera.position, 5.0f, 6.0f, 7.0f);
    camera.alterAngles(20, 90, 0);
    // A value that no rotation contains, so elements that were left alone can be told from those
    // written.
    std::fill(vynEnvironmentMatrix, vynEnvironmentMatrix + 16, 9.0f);

    engine.pick(camera);
    // In pixels of the 320 by 240 window: x = 0.25 * 320 = 80, y = 0.5 * 240 = 120, width = (0.75
    // - 0.25) * 320 = 160, height = (1 - 0.5) * 240 = 120.
    expectViewport(80, 120, 160, 120);
    expectMatrix(GL_MODELVIEW_MATRIX, camera.modelview);
    expectMatrix(GL_PROJECTION_MATRIX, camera.projection);
    // The rotation (elements 0 to 10) comes in; the rest, the translation
    // among them, keeps what the matrix held.
    for (int i = 0; i < 11; ++i)
        EXPECT_FLOAT_EQ(vynEnvironmentMatrix[i], camera.inverseModelview[i]) << "element " << i;
    for (int i = 11; i < 16; ++i)
        EXPECT_EQ(vynEnvironmentMatrix[i], 9.0f) << "element " << i;

    // Locked, the region stays; matrices and rotation follow the new view.
    float const identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Replaces the marker values by an identity, so that elements 11 to 15 are valid for the
    // texture matrix checked at the end.
    std::copy(identity, identity + 16, vynEnvironmentMatrix);
    engine.lockRegion();
    // Unlocked, this would give a viewport of 0, 0, 320, 240; the old numbers below prove that the
    // lock holds.
    camera.viewport = BasicMath::TFloatRect(0, 0, 1, 1);
    camera.alterAngles(0, -45, 10);
    engine.pick(camera);
    expectViewport(80, 120, 160, 120);
    expectMatrix(GL_MODELVIEW_MATRIX, camera.modelview);
    float rotation[16];
    // Builds the expected matrix as pick does: elements 0 to 10 from the camera, the rest as they
    // were.
    std::copy(camera.inverseModelview, camera.inverseModelview + 11, rotation);
    std::copy(identity + 11, identity + 16, rotation + 11);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(vynEnvironmentMatrix[i], rotation[i]) << "element " << i;

    // A layer asking for the environment matrix gets that rotation, negated
    // on all three axes, as its texture matrix.
    VynMaterialConfiguration material(1);
    material.loadDefaults(true, true, true);
    // Set after loadDefaults, replacing the layer's flags, so that loading the environment matrix
    // is what is asked of this layer.
    material.layer[0].layerFlags = VynMaterialLayer::loadMatrix | VynMaterialLayer::environmentMatrix;
    VynGLTextureObject const none;
    VynOpenGL::bindMaterial(material, &none);
    float negated[16];
    // Elements 0 to 11 are the first three columns, one for each axis. The fourth column, 12 to
    // 15, keeps its sign.
    for (int i = 0; i < 16; ++i)
        negated[i] = i < 12 ? -rotation[i] : rotation[i];
    expectMatrix(GL_TEXTURE_MATRIX, negated);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

namespace {

// A display number no server has here.
std::string unusedDisplay()
{
    // Counts up from 1900 until neither a socket nor a lock file exists for the number. Both are
    // checked because either can be there without the other.
    for (int number = 1900;; ++number) {
        std::string const name = std::to_string(number);
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + name) && !std::filesystem::exists("/tmp/.X" + name + "-lock"))
            return ":" + name;
    }
}

}  // namespace

// In a fresh process (the display connection is opened once per process).
TEST(EngineWithoutDisplay, TheLogLineNamesTheDisplay)
{
    // This style runs the test program again for each exit test, so the child opens its own
    // display connection instead of inheriting one already tried.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string const display = unusedDisplay();
    // A null argument stands for DISPLAY not being set at all, which the log words differently
    // from a display that cannot be opened.
    auto const firstLookAtTheScreen = [](char const* display) {
        if (display)
            setenv("DISPLAY", display, 1);
        else
            unsetenv("DISPLAY");
        // Asking for the pixel aspect is what makes the context look at the screen. The failure is
        // only logged, so the process reaches the exit with code 0.
        context.pixelAspectf();
        std::exit(0);
    };
    // Matched as a regular expression against the child's error output, so brackets and
    // parentheses are escaped.
    std::string const box = "\\[error\\] VynContext_Error: unable to retrieve initial screen setting! ";
    EXPECT_EXIT(firstLookAtTheScreen(display.c_str()), testing::ExitedWithCode(0),
                box + "\\(cannot open X display \"" + display + "\"\\)");
    EXPECT_EXIT(firstLookAtTheScreen(nullptr), testing::ExitedWithCode(0),
                box + "\\(cannot open X display \\(DISPLAY unset\\)\\)");
}

class EngineDisplayMode : public EngineOnX {
protected:
    void SetUp() override
    {
        EngineOnX::SetUp();
        // A skip in the base leaves only the base's SetUp, so it has to be checked here before the
        // display is used.
        if (IsSkipped())
            return;
        // The helper's own fatal failures would end only the helper; the wrapper ends this SetUp
        // too.
        ASSERT_NO_FATAL_FAILURE(mode.add(user.dpy, 640, 480, "_engine"));
        // Taken before any switch, as the width that terminate has to bring back.
        initialWidth = user.rootWidth();
    }

    // The engine goes first, so the screen has left the extra mode before the mode is removed.
    void TearDown() override
    {
        EngineOnX::TearDown();
        mode.remove(user.dpy);
    }

    TestX11::ExtraMode mode;
    unsigned int initialWidth = 0;
};

TEST_F(EngineDisplayMode, SwitchToTheWindowSizeIsRestored)
{
    engine.resizeWindow(640, 480);
    ASSERT_TRUE(engine.create(true)) << engine.errorStr().c_str();
    ASSERT_TRUE(engine.applyWindowScreen(0));
    // The width is asked of the server and of the engine's own record, since a switch could reach
    // one without the other.
    EXPECT_EQ(user.rootWidth(), 640u);
    EXPECT_EQ(context.currentMode.dmPelsWidth, 640u);
    EXPECT_EQ(engine.clientWidth, 640);
    // Terminating undoes the mode switch: the root window is back at its first width and the
    // context no longer marks the screen as changed.
    engine.terminate();
    EXPECT_EQ(user.rootWidth(), initialWidth);
    EXPECT_FALSE(context.screenChanged);
}
