// Pbuffers through the renderer on a real GL (Xvfb): drawing off screen,
// switching back, and the copy of the image into the pbuffer's texture.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <vector>

#include "include/vyn/vyn_opengl.h"
#include "include/vyn/vyn_pbuffer.h"
#include "tests/support/gl_window_test.h"

namespace {

// The renderer bound to the test's window and context.
class WindowRenderer : public VynOpenGL {
public:
    // One handle fills both the window and the device context member. The tests call
    // unbindPBufferObject and copyPBufferToTexture on this object, while creating, binding and
    // discarding go through the class name.
    WindowRenderer(HWND drawable, HGLRC context)
    {
        window = drawable;
        deviceContext = drawable;
        glContext = context;
    }
};

class PBufferGLTest : public TestX11::GLWindowTest {
protected:
    PBufferGLTest() : GLWindowTest(32, 32, "pbuffer test") {}

    // Blue is the marker for the window's context: drawHalves sets a red clear colour with no
    // blue, so a later blue reading of 1 shows that the two contexts keep separate state.
    void setUpWithContext() override { glClearColor(0, 0, 1, 1); }

    // Left half green, right half red, drawn into whatever is current.
    static void drawHalves(int width, int height)
    {
        glViewport(0, 0, width, height);
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glColor4f(0, 1, 0, 1);
        // With the matrices at identity, x from -1 to 0 is the left half of the viewport, which at
        // width 256 means columns 0 to 127. The rest keeps the red of the clear.
        glRectf(-1, -1, 0, 1);
        glFinish();
    }

    // The buffer holds exactly width * height RGBA pixels and GL writes the whole of level 0, so
    // the sizes passed must match the texture's. The texture stays bound afterwards.
    static std::vector<unsigned char> textureImage(unsigned int texture, int width, int height)
    {
        std::vector<unsigned char> pixels(std::size_t(width) * height * 4);
        glBindTexture(GL_TEXTURE_2D, texture);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
};

TEST_F(PBufferGLTest, DrawnImageReachesTheTexture)
{
    WindowRenderer renderer(window, context);
    VynGLPBufferObject buffer = VynOpenGL::pbufferObject(256, 128, VisualEnum::PBUFFER_RGB, 0);
    ASSERT_FALSE(buffer.isEmpty());
    ASSERT_EQ(buffer.buffer->width, 256);
    ASSERT_EQ(buffer.buffer->height, 128);
    // 256 * 128 is 32768 pixels, and 196608 is six for each of them.
    EXPECT_EQ(VynOpenGL::getContent(buffer), 196608u);

    ASSERT_TRUE(VynOpenGL::bindPBufferObject(buffer));
    drawHalves(256, 128);
    unsigned char inside[4] = {};
    // Column 200 lies right of the middle at 128, so the pixel must show the red clear and no
    // green.
    glReadPixels(200, 64, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, inside);
    EXPECT_EQ(inside[0], 255);
    EXPECT_EQ(inside[1], 0);
    renderer.unbindPBufferObject();

    // The window's context kept its own state.
    GLfloat clear[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[2], 1.0f);

    ASSERT_TRUE(renderer.copyPBufferToTexture(buffer));
    std::vector<unsigned char> const image = textureImage(buffer.buffer->texture, 256, 128);
    // Rows follow each other from y = 0, four bytes a pixel: (10, 5) starts at byte (5 * 256 + 10)
    // * 4 = 5160.
    auto at = [&](int x, int y) { return &image[(std::size_t(y) * 256 + x) * 4]; };
    EXPECT_EQ(at(10, 5)[0], 0);
    EXPECT_EQ(at(10, 5)[1], 255);
    EXPECT_EQ(at(250, 120)[0], 255);
    EXPECT_EQ(at(250, 120)[1], 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // The name is saved first because discardObject empties the handle, after which it can't be
    // read through buffer.buffer.
    unsigned int const texture = buffer.buffer->texture;
    VynOpenGL::discardObject(buffer);
    EXPECT_TRUE(buffer.isEmpty());
    EXPECT_FALSE(glIsTexture(texture));
}

TEST_F(PBufferGLTest, DepthImageIsCopiedAsDepth)
{
    WindowRenderer renderer(window, context);
    VynGLPBufferObject buffer = VynOpenGL::pbufferObject(16, 16, VisualEnum::PBUFFER_DEPTH, 0);
    ASSERT_FALSE(buffer.isEmpty());
    ASSERT_TRUE(VynOpenGL::bindPBufferObject(buffer));
    glClearDepth(0.25);
    glClear(GL_DEPTH_BUFFER_BIT);
    renderer.unbindPBufferObject();
    ASSERT_TRUE(renderer.copyPBufferToTexture(buffer));

    std::vector<float> depth(16 * 16);
    // Nothing is bound here by the test: the read relies on copyPBufferToTexture leaving the
    // pbuffer's texture bound.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    EXPECT_NEAR(depth[0], 0.25f, 1e-3f);
    EXPECT_NEAR(depth[255], 0.25f, 1e-3f);
    VynOpenGL::discardObject(buffer);
}

TEST_F(PBufferGLTest, ImpossibleRequestsLeaveTheHandleEmpty)
{
    VynGLPBufferObject buffer;
    ASSERT_TRUE(VynOpenGL::pbufferObject(buffer, 16, 16, VisualEnum::PBUFFER_RGBA, 0));
    VynPBuffer const* const record = buffer.buffer;
    // A second request on a handle in use keeps the same record and changes the size in place, so
    // pointers to the record still hold.
    ASSERT_TRUE(VynOpenGL::pbufferObject(buffer, 32, 8, VisualEnum::PBUFFER_RGBA_CUBE, 0));
    EXPECT_EQ(buffer.buffer, record);
    EXPECT_EQ(buffer.buffer->width, 32);

    // 2^20 by 2^20 is 2^40 pixels, more than can be allotted. The failure also gives up the 32 by
    // 8 pbuffer held before, so nothing is left to discard.
    EXPECT_FALSE(VynOpenGL::pbufferObject(buffer, 1u << 20, 1u << 20, VisualEnum::PBUFFER_RGBA, 0));
    EXPECT_TRUE(buffer.isEmpty());
    // An empty handle counts as valid, so isValid can't stand in for isEmpty.
    EXPECT_TRUE(VynOpenGL::isValid(buffer));
}

}  // namespace
