// A planet drawn by the terrain passes from a fixed camera: sky where the
// planet is not, land where high ground faces the eye, water where the
// ground lies deep below the sea.
#include <gtest/gtest.h>

#include <thread>

#include "client/my_fractal_renderer.h"
#include "include/vyn/vyn_extension.h"
#include "include/vyn/vyn_opengl.h"
#include "tests/support/gl_window_test.h"
#include "tests/terrain_run/camera.h"

namespace {

using Planet = MySphereMap<VynOpenGL, void>;

constexpr int SIZE = 128;
constexpr double RADIUS = 400000;

class TerrainRender : public TestX11::GLWindowTest {
protected:
    TerrainRender() : GLWindowTest(SIZE, SIZE, "terrain render") {}

    void setUpWithContext() override
    {
        loadRenderer(VynExtensionGroup::MULTITEXTURE | VynExtensionGroup::VERTEX_BUFFER_OBJECT);
        // The pool is a member of the fixture but is handed over by a static call, so
        // tearDownWithContext takes it back before the fixture destroys it.
        Planet::assignPolyCore(&pool);
    }

    void tearDownWithContext() override
    {
        Planet::assignPolyCore(nullptr);
        // The patterns outlive the test; their buffer goes with its context.
        Planet::Patterns::releasePatterns();
        VynOpenGL::unbindAll();
        // The render state is static as well. Reset, it cannot claim bindings or modes that the
        // next test's new context does not have.
        VynOpenGL::state = VynGLRenderState{};
        VynOpenGLPointer::reset();
    }

    // A texture of one texel gives the same colour at any coordinate, so a pixel's colour tells
    // which texture was drawn there.
    static VynGLTextureObject plain(unsigned char r, unsigned char g, unsigned char b)
    {
        CImage image(1, 1, 4);
        image.set(0, 0, r, g, b, 255);
        return VynOpenGL::textureObject(&image, 1, VisualEnum::texNearestLinear);
    }

    static std::array<unsigned char, 4> pixel(int x, int y)
    {
        std::array<unsigned char, 4> rgba{};
        glFinish();
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }

    // Where a planet point shows in the window; false behind the eye.
    static bool project(VynCamera<float> const& camera, float const* p, int& x, int& y)
    {
        float e[4], c[4];
        MatrixMath::__transform(camera.modelview, p, e);
        e[3] = 1;
        MatrixMath::__mult441(camera.projection, e, c);
        // Written as a negation so that a NaN is turned away too, before the divisions by c[3].
        if (!(c[3] > 0))
            return false;
        // Maps -1 .. 1 to 0 .. SIZE, so the middle of the view lands on pixel 64. The origin is at
        // the lower left, as glReadPixels counts.
        x = static_cast<int>((c[0] / c[3] * 0.5f + 0.5f) * SIZE);
        y = static_cast<int>((c[1] / c[3] * 0.5f + 0.5f) * SIZE);
        return x >= 0 && y >= 0 && x < SIZE && y < SIZE;
    }

    // hardware_concurrency may return 0 when the number is unknown; the maximum keeps at least 2.
    System::CThreadFamily pool{std::max(2u, std::thread::hardware_concurrency()), nullptr, nullptr};
};

TEST_F(TerrainRender, LandWaterAndSkyWhereTheyShouldBe)
{
    Planet planet;
    CFractalData<double> const min(RADIUS - 4000, 0, 0), max(RADIUS + 4000, 1, 0.72);
    planet.waterLevel = static_cast<float>(RADIUS);
    planet.build(min, max, CFractalData<double>(0.08), 13, "Glimmer");
    // High ground should show texture 0, which is green. White from the other two fails the land
    // test below by its blue and the water test by its green.
    planet.landscapeTextures[0] = plain(0, 255, 0);
    planet.landscapeTextures[1] = planet.landscapeTextures[2] = plain(255, 255, 255);
    planet.waterTextures[0] = planet.waterTextures[1] = plain(0, 0, 255);
    Planet::Patterns::makePatterns();
    Planet::initTextures();

    // From 2.2 radii the nearest ground is 1.2 radii away and the far side 3.2, both between the
    // near plane at 0.5 and the far plane at 4.
    float const eye[3] = {0, 0, float(2.2 * RADIUS)}, centre[3] = {0, 0, 0};
    VynCamera<float> const camera = cameraAt(eye, centre, float(4 * RADIUS), float(0.5 * RADIUS));
    glViewport(0, 0, SIZE, SIZE);
    VynOpenGL::loadProjection(camera.projection);
    VynOpenGL::loadModelview(camera.modelview);
    glEnable(GL_DEPTH_TEST);
    // Without lighting the slope of the ground does not darken the colours that are read back.
    glDisable(GL_LIGHTING);
    // A few frames, so that the trace refines what the eye sees.
    for (unsigned int frame = 0; frame < 4; ++frame) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        planet.setCamera(camera, 1 / 60.0f);
        // Set after setCamera in each frame, so the passes run with 0 whatever setCamera left
        // there.
        planet.speed = 0;
        planet.renderLandscape();
        planet.renderWater();
        planet.renderObjects();
        planet.renderTreeLayer();
    }
    ASSERT_NE(planet.minRenderedLevel, ~0u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    std::array<unsigned char, 4> const sky = pixel(1, 1);
    EXPECT_LT(sky[0] + sky[1] + sky[2], 30) << "sky";

    unsigned int land = 0, water = 0, landSeen = 0, waterSeen = 0;
    for (unsigned int l = 0; l < 32; ++l)
        for (unsigned int i = 0; i < planet.renderCount[l]; ++i) {
            auto const& sector = *planet.renderList[l][i];
            for (unsigned int v = 0; v < 561; ++v) {
                auto const& p = sector.points[v];
                // The vertex array holds ten floats per vertex with the position first, in the
                // same order as points, so v finds both the drawn position and the height.
                float const* position = sector.landscape + v * 10;
                int x, y;
                // Seen from 2.2 radii the horizon lies at z = RADIUS / 2.2, about 0.45 radii. The
                // limit of 0.7 stays well inside it and drops the rim and the far side, which the
                // nearer ground hides.
                if (position[2] < 0.7 * RADIUS || !project(camera, position, x, y))
                    continue;
                std::array<unsigned char, 4> const c = pixel(x, y);
                // Points within 1000 of the sea level count for neither side, since a pixel near
                // the shore may show both.
                if (p.data.height > RADIUS + 1000) {
                    ++landSeen;
                    land += c[1] > 100 && c[2] < 60;
                } else if (p.data.height < RADIUS - 1000) {
                    ++waterSeen;
                    water += c[2] > 100 && c[1] < 60;
                }
            }
        }
    ASSERT_GT(landSeen, 5u);
    ASSERT_GT(waterSeen, 5u);
    // The integer division rounds down: of 7 points seen, 7 * 8 / 10 is 5, so at least 6 must be
    // green.
    EXPECT_GT(land, landSeen * 8 / 10) << land << " of " << landSeen << " high points green";
    EXPECT_GT(water, waterSeen * 8 / 10) << water << " of " << waterSeen << " deep points blue";
}

}  // namespace
