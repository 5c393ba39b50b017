// A camera's matrices loaded into a real GL context (Xvfb): what its view
// volume calls visible is drawn, what it culls is not, and directions project
// to the pixels the GL puts them on.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <vector>

#include "include/vyn/gl_generators.h"
#include "include/vyn/vyn_camera.h"
#include "include/vyn/vyn_opengl.h"
#include "tests/support/gl_window_test.h"

namespace {

constexpr int viewSide = 64;

class ViewsGLTest : public TestX11::GLWindowTest {
protected:
    ViewsGLTest() : GLWindowTest(viewSide, viewSide, "views test") {}

    void setUpWithContext() override
    {
        VynOpenGL::resetClassState();
        glViewport(0, 0, viewSide, viewSide);
        glDisable(GL_LIGHTING);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
        glEnable(GL_DEPTH_TEST);
        glClearColor(0, 0, 0, 1);
        glColor3f(1, 1, 1);
        ASSERT_TRUE(camera.make(1, 1, 100, 60));
        VectorMath::_v3(camera.position, 1, 2, 3);
        camera.alterAngles(10, 30, 0);
        VynOpenGL::loadProjection(camera.projection);
        VynOpenGL::loadModelview(camera.modelview);
        ball = gl_Sphere(1, 5);
    }
    void tearDownWithContext() override
    {
        if (ball)
            glDeleteLists(ball, 1);
    }

    // The unit ball drawn at a point given in view axes (forward is -z),
    // scaled to radius; the number of pixels it covers.
    unsigned drawBall(float const* inView, float radius, float* world)
    {
        MatrixMath::__transform(camera.inverseModelview, inView, world);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glPushMatrix();
        glTranslatef(world[0], world[1], world[2]);
        glScalef(radius, radius, radius);
        glCallList(ball);
        glPopMatrix();
        glFinish();
        image.assign(viewSide * viewSide * 4, 0);
        glReadPixels(0, 0, viewSide, viewSide, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
        unsigned count = 0;
        for (size_t i = 0; i < image.size(); i += 4)
            count += image[i] > 0;
        return count;
    }

    bool lit(float ndcX, float ndcY) const
    {
        int const x = static_cast<int>((ndcX + 1) / 2 * viewSide), y = static_cast<int>((ndcY + 1) / 2 * viewSide);
        return x >= 0 && y >= 0 && x < viewSide && y < viewSide && image[(y * viewSide + x) * 4] > 0;
    }

    VynAngularCamera<float> camera;
    unsigned int ball = 0;
    std::vector<unsigned char> image;
};

TEST_F(ViewsGLTest, CulledSpheresAreTheOnesNotDrawn)
{
    VynVisualVolume<float> const volume = *camera.resolveVolume();
    // At depth 20 the half-width of the view is 20 tan 30 = 11.5.
    struct Case {
        char const* what;
        float inView[3];
        bool visible;
    };
    Case const cases[] = {
        {"ahead", {0, 0, -20}, true},
        {"ahead and aside", {6, -4, -30}, true},
        {"straddling the left edge", {-12, 0, -20}, true},
        {"beyond the left edge", {-14, 0, -20}, false},
        {"beyond the top edge", {0, 14, -20}, false},
        {"behind the eye", {0, 0, 20}, false},
        {"beyond the far plane", {0, 0, -103}, false},
        {"straddling the far plane", {0, 0, -99.5f}, true},
    };
    for (Case const& c : cases) {
        float world[3];
        unsigned const pixels = drawBall(c.inView, 1.5f, world);
        EXPECT_EQ(volume.visible(world, 1.5f), c.visible) << c.what;
        EXPECT_EQ(pixels > 0, c.visible) << c.what << ": " << pixels << " pixels";
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ViewsGLTest, DirectionsLandWhereTheGLDrawsThem)
{
    // The camera's position is the eye: the direction to a ball's centre
    // projects to the middle of the ball's image.
    float const centres[3][3] = {{0, 0, -20}, {5, 3, -25}, {-8, -6, -30}};
    for (float const* inView : centres) {
        float world[3];
        ASSERT_GT(drawBall(inView, 1, world), 0u);
        float direction[3];
        VectorMath::_subtract(world, camera.position, direction);
        float screen[2];
        ASSERT_TRUE(camera.vectorToScreen(direction, screen));
        EXPECT_TRUE(lit(screen[0], screen[1])) << screen[0] << " " << screen[1];
        EXPECT_FALSE(lit(screen[0] + 0.3f, screen[1])) << "a ball of radius 1 is smaller than that";
    }
}

}  // namespace
