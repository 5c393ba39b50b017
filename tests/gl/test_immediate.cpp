// Immediate-mode faces drawn into a real GL context (Xvfb), checked by reading
// pixels back.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>

#include "include/vyn/vyn_opengl.h"
#include "tests/support/gl_window_test.h"

namespace {

constexpr int immediateSide = 64;

using Rgb = std::array<int, 3>;

class ImmediateDrawing : public TestX11::GLWindowTest {
protected:
    ImmediateDrawing() : GLWindowTest(immediateSide, immediateSide, "immediate test") {}

    void setUpWithContext() override
    {
        viewUnitSquare();
        glDisable(GL_LIGHTING);
        // Flat shading: a face takes the colour of its last vertex, so a colour
        // sent after its position would show the one before.
        glShadeModel(GL_FLAT);

        // Texels red, green / blue, white (bottom row first), sampled nearest.
        unsigned char const texels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
        texture = nearestTexture(2, 2, texels);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }
    void tearDownWithContext() override
    {
        if (texture)
            glDeleteTextures(1, &texture);
        glShadeModel(GL_SMOOTH);
    }

    static Rgb at(float x, float y)
    {
        glFinish();
        unsigned char p[4] = {};
        glReadPixels(static_cast<int>(x * immediateSide), static_cast<int>(y * immediateSide), 1, 1, GL_RGBA,
                     GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2]};
    }

    GLuint texture = 0;
};

TEST_F(ImmediateDrawing, ColouredFaceDropsTexturingTexturedFaceKeepsIt)
{
    // Right half: texture coordinates at the corners, white, positions with w = 2.
    glEnable(GL_TEXTURE_2D);
    VynOpenGL::face(VynColorTextureVertex{{1.0f, 0, 0, 2}, {1, 1, 1, 1}, {0, 0}},
                    VynColorTextureVertex{{2.0f, 0, 0, 2}, {1, 1, 1, 1}, {1, 0}},
                    VynColorTextureVertex{{2.0f, 2.0f, 0, 2}, {1, 1, 1, 1}, {1, 1}},
                    VynColorTextureVertex{{1.0f, 2.0f, 0, 2}, {1, 1, 1, 1}, {0, 1}});
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(at(0.6f, 0.1f), (Rgb{255, 0, 0}));
    EXPECT_EQ(at(0.9f, 0.1f), (Rgb{0, 255, 0}));
    EXPECT_EQ(at(0.6f, 0.9f), (Rgb{0, 0, 255}));
    EXPECT_EQ(at(0.9f, 0.9f), (Rgb{255, 255, 255}));

    // Left half: the last corner's colour, not modulated by the bound texture.
    VynOpenGL::face(VynColorVertex{{0, 0, 0, 1}, {1, 0, 0, 1}}, VynColorVertex{{0.5f, 0, 0, 1}, {1, 0, 0, 1}},
                    VynColorVertex{{0.5f, 1, 0, 1}, {1, 0, 0, 1}}, VynColorVertex{{0, 1, 0, 1}, {0, 1, 1, 1}});
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(at(0.1f, 0.1f), (Rgb{0, 255, 255}));
    EXPECT_EQ(at(0.4f, 0.9f), (Rgb{0, 255, 255}));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
