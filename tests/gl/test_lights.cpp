// Lights and light scenes against a real GL context (Xvfb): which GL lights
// are on, what parameters they hold, and where the GL puts their positions.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <vector>

#include "include/vyn/vyn_frame_state.h"
#include "include/vyn/vyn_lights.h"
#include "include/vyn/vyn_opengl.h"
#include "tests/support/expect_exception.h"
#include "tests/support/gl_window_test.h"

using ::testing::ElementsAre;
using ::testing::FloatEq;
using ::testing::Pointwise;

namespace {

using Vec4 = std::array<float, 4>;

Vec4 lightParameter(unsigned int slot, GLenum name)
{
    Vec4 value{-7.0f, -7.0f, -7.0f, -7.0f};
    glGetLightfv(GL_LIGHT0 + slot, name, value.data());
    return value;
}

// Column-major translation.
std::array<float, 16> translation(float x, float y, float z)
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

class LightsGLTest : public TestX11::GLWindowTest {
protected:
    LightsGLTest() : GLWindowTest(32, 32, "lights test") {}

    void setUpWithContext() override
    {
        VynOpenGL::resetClassState();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glGetIntegerv(GL_MAX_LIGHTS, &offered);
        ASSERT_GE(offered, 8);
    }

    // A light switched on with its own diffuse colour, so that the GL light
    // holding it can be told apart.
    VynLight* colouredLight(float red)
    {
        VynLight* light = renderer.createLight(true);
        light->diffuse[0] = red;
        renderer.update(light);
        return light;
    }

    // The slot of each light and which of the first GL lights are on.
    void expectTable(std::vector<VynLight*> const& lights, unsigned int onGL)
    {
        ASSERT_EQ(VynOpenGL::state.lightCount, lights.size());
        for (unsigned int slot = 0; slot < lights.size(); ++slot) {
            EXPECT_EQ(VynOpenGL::state.lights[slot], lights[slot]) << slot;
            EXPECT_EQ(lights[slot]->slot, static_cast<int>(slot));
            EXPECT_FLOAT_EQ(lightParameter(slot, GL_DIFFUSE)[0], lights[slot]->diffuse[0]) << slot;
        }
        for (unsigned int slot = 0; slot < static_cast<unsigned int>(offered); ++slot)
            EXPECT_EQ(glIsEnabled(GL_LIGHT0 + slot) == GL_TRUE, slot < onGL) << "GL light " << slot;
    }

    VynOpenGL renderer;
    GLint offered = 0;  // the GL lights of this context
};

TEST_F(LightsGLTest, DisablingMovesLaterLightsDown)
{
    VynLight* a = colouredLight(0.1f);
    VynLight* b = colouredLight(0.2f);
    VynLight* c = colouredLight(0.3f);
    b->constantAttenuation = 2.0f;
    renderer.update(b);
    expectTable({a, b, c}, 3);

    renderer.disable(a);
    EXPECT_EQ(a->slot, -1);
    EXPECT_FALSE(VynOpenGL::isEnabled(a));
    expectTable({b, c}, 2);
    EXPECT_FLOAT_EQ(lightParameter(0, GL_CONSTANT_ATTENUATION)[0], 2.0f);
    EXPECT_FLOAT_EQ(lightParameter(1, GL_CONSTANT_ATTENUATION)[0], 1.0f);
    EXPECT_EQ(VynOpenGL::state.lights[2], nullptr);

    // Disabling twice changes nothing; enabling appends at the end.
    renderer.disable(a);
    EXPECT_TRUE(renderer.enable(a));
    expectTable({b, c, a}, 3);
}

TEST_F(LightsGLTest, NewLightGetsTheDefaults)
{
    VynLight* light = renderer.createLight(true);
    EXPECT_EQ(light->type, VynLight::positional);
    EXPECT_THAT(lightParameter(0, GL_DIFFUSE), ElementsAre(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_THAT(lightParameter(0, GL_AMBIENT), ElementsAre(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_THAT(lightParameter(0, GL_SPECULAR), ElementsAre(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_FLOAT_EQ(lightParameter(0, GL_SPOT_CUTOFF)[0], 180.0f);
    EXPECT_FLOAT_EQ(lightParameter(0, GL_SPOT_EXPONENT)[0], 0.0f);
    EXPECT_FLOAT_EQ(lightParameter(0, GL_LINEAR_ATTENUATION)[0], 0.0f);
    EXPECT_FLOAT_EQ(lightParameter(0, GL_QUADRATIC_ATTENUATION)[0], 0.0f);
    EXPECT_FLOAT_EQ(lightParameter(0, GL_CONSTANT_ATTENUATION)[0], 1.0f);

    // Changed parameters go back to the defaults; the light keeps its place.
    light->type = VynLight::spot;
    light->spotCutoff = 30.0f;
    light->diffuse[2] = 0.5f;
    light->spotExponent = 7;
    VynOpenGL::configureLight(*light);
    renderer.update(light);
    EXPECT_EQ(light->slot, 0);
    EXPECT_EQ(light->index, 0u);
    EXPECT_EQ(light->scene, renderer.currentLightScene());
    EXPECT_EQ(light->type, VynLight::positional);
    EXPECT_FLOAT_EQ(lightParameter(0, GL_SPOT_CUTOFF)[0], 180.0f);
    EXPECT_FLOAT_EQ(lightParameter(0, GL_DIFFUSE)[2], 1.0f);
    EXPECT_FLOAT_EQ(lightParameter(0, GL_SPOT_EXPONENT)[0], 0.0f);
}

TEST_F(LightsGLTest, EveryGLLightTaken)
{
    std::vector<VynLight*> lights;
    for (GLint i = 0; i < offered; ++i)
        lights.push_back(colouredLight(0.1f * static_cast<float>(i)));
    VynLight* extra = renderer.createLight(true);
    EXPECT_EQ(extra->slot, -1);
    EXPECT_FALSE(renderer.enable(extra));
    expectTable(lights, static_cast<unsigned int>(offered));

    renderer.disable(lights[3]);
    EXPECT_TRUE(renderer.enable(extra));
    EXPECT_EQ(extra->slot, offered - 1);
}

TEST_F(LightsGLTest, PositionWaitsForLightingAndFollowsTheModelview)
{
    // GL_POSITION reads back in eye coordinates: the default until first sent.
    VynLight* light = renderer.createLight(true);
    light->position[0] = 1.0f;
    light->position[1] = 2.0f;
    light->position[2] = 3.0f;
    renderer.update(light);
    EXPECT_THAT(lightParameter(0, GL_POSITION), ElementsAre(0.0f, 0.0f, 1.0f, 0.0f));
    EXPECT_FLOAT_EQ(lightParameter(0, GL_DIFFUSE)[0], 1.0f);

    // Lighting going on without a new modelview sends nothing.
    VynOpenGL::enableLighting();
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(VynOpenGL::state.lighting);
    EXPECT_THAT(lightParameter(0, GL_POSITION), ElementsAre(0.0f, 0.0f, 1.0f, 0.0f));
    VynOpenGL::disableLighting();
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(VynOpenGL::state.lighting);

    const auto first = translation(10.0f, 0.0f, 0.0f);
    VynOpenGL::loadModelview(first.data());
    EXPECT_TRUE(VynOpenGL::state.lightsMoved);
    EXPECT_THAT(lightParameter(0, GL_POSITION), ElementsAre(0.0f, 0.0f, 1.0f, 0.0f));
    std::array<float, 16> loaded{};
    glGetFloatv(GL_MODELVIEW_MATRIX, loaded.data());
    EXPECT_THAT(loaded, Pointwise(FloatEq(), first));

    // Sent once lighting goes on, in the modelview loaded meanwhile.
    VynOpenGL::enableLighting();
    EXPECT_FALSE(VynOpenGL::state.lightsMoved);
    EXPECT_THAT(lightParameter(0, GL_POSITION), Pointwise(FloatEq(), Vec4{11.0f, 2.0f, 3.0f, 1.0f}));

    // With lighting on every modelview load sends the positions at once.
    const auto second = translation(0.0f, 5.0f, 0.0f);
    VynOpenGL::loadModelview(second.data());
    EXPECT_FALSE(VynOpenGL::state.lightsMoved);
    EXPECT_THAT(lightParameter(0, GL_POSITION), Pointwise(FloatEq(), Vec4{1.0f, 7.0f, 3.0f, 1.0f}));
}

TEST_F(LightsGLTest, PositionFormByType)
{
    // A quarter turn about z: x goes to y; directions ignore the translation.
    const std::array<float, 16> turn{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1};
    struct Case {
        unsigned int type;
        Vec4 position;
        Vec4 spotDirection;  // GL default (0, 0, -1) unless a spot light
    };
    Case const cases[] = {
        {VynLight::directional, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f, 0.0f}},
        {VynLight::positional, {5.0f, 1.0f, 0.0f, 1.0f}, {0.0f, 0.0f, -1.0f, 0.0f}},
        {VynLight::spot, {5.0f, 1.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 0.0f}},
    };
    VynOpenGL::enableLighting();
    VynOpenGL::loadModelview(turn.data());
    for (Case const& c : cases) {
        VynLight* light = renderer.createLight(false);
        light->type = c.type;
        light->position[0] = 1.0f;
        ASSERT_TRUE(renderer.enable(light));
        const unsigned int slot = static_cast<unsigned int>(light->slot);
        EXPECT_THAT(lightParameter(slot, GL_POSITION), Pointwise(FloatEq(), c.position)) << c.type;
        Vec4 direction = lightParameter(slot, GL_SPOT_DIRECTION);
        direction[3] = 0.0f;  // three components only
        EXPECT_THAT(direction, Pointwise(FloatEq(), c.spotDirection)) << c.type;
    }
}

TEST_F(LightsGLTest, SceneSwitchKeepsWhichLightsWereOn)
{
    VynLight* a = renderer.createLight(false);
    VynLight* b = colouredLight(0.2f);
    VynLight* c = colouredLight(0.3f);
    a->diffuse[0] = 0.1f;
    ASSERT_TRUE(renderer.enable(a));
    renderer.disable(b);
    expectTable({c, a}, 2);
    CVector<VynLight>* first = renderer.currentLightScene();

    CVector<VynLight>* second = renderer.createLightScene();
    EXPECT_EQ(renderer.currentLightScene(), second);
    expectTable({}, 0);
    EXPECT_NE(a->slot, -1);  // the record of the scene left
    // Lights of a scene that is not current cannot come on.
    EXPECT_FALSE(renderer.enable(b));
    EXPECT_EQ(b->slot, -1);
    VynLight* d = colouredLight(0.4f);
    expectTable({d}, 1);

    // Back in scene order, not in the order they were switched on.
    renderer.pickLightScene(first);
    expectTable({a, c}, 2);
    EXPECT_EQ(b->slot, -1);
    EXPECT_EQ(d->slot, 0);

    // Switching a left scene's light off clears its record.
    renderer.disable(d);
    renderer.pickLightScene(second);
    expectTable({}, 0);

    // Picking the current scene, or something that is no scene of this
    // renderer, changes nothing.
    renderer.pickLightScene(second);
    CVector<VynLight> stranger;
    renderer.pickLightScene(&stranger);
    renderer.pickLightScene(nullptr);
    EXPECT_EQ(renderer.currentLightScene(), second);
}

TEST_F(LightsGLTest, DiscardingTheCurrentSceneFallsBackToTheFirst)
{
    VynLight* a = colouredLight(0.1f);
    renderer.createLightScene();
    VynLight* b = colouredLight(0.2f);
    VynLight* c = colouredLight(0.3f);
    CVector<VynLight>* third = renderer.createLightScene();
    colouredLight(0.4f);
    renderer.pickLightScene(b->scene);
    expectTable({b, c}, 2);

    renderer.discardLightScene(b->scene);
    EXPECT_EQ(renderer.currentLightScene(), a->scene);
    expectTable({a}, 1);

    renderer.discardLightScene(a->scene);
    EXPECT_EQ(renderer.currentLightScene(), third);
    EXPECT_EQ(VynOpenGL::state.lightCount, 1u);
    EXPECT_FLOAT_EQ(lightParameter(0, GL_DIFFUSE)[0], 0.4f);

    // The last scene stays, with its lights on.
    renderer.discardLightScene(third);
    EXPECT_EQ(renderer.currentLightScene(), third);
    EXPECT_EQ(VynOpenGL::state.lightCount, 1u);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    EXPECT_EQ(renderer.createLight(true)->slot, 1);
}

TEST_F(LightsGLTest, DiscardLightSwitchesItOffAndRenumbers)
{
    VynLight* a = colouredLight(0.1f);
    VynLight* b = colouredLight(0.2f);
    VynLight* c = colouredLight(0.3f);
    renderer.discardLight(a);
    expectTable({b, c}, 2);
    EXPECT_EQ(b->index, 0u);
    EXPECT_EQ(c->index, 1u);
    EXPECT_EQ(renderer.currentLightScene()->count(), 2u);
}

TEST_F(LightsGLTest, MisusedLightsThrow)
{
    VynLight* a = colouredLight(0.1f);
    VynLight* b = colouredLight(0.2f);

    // A slot that is not the light's place in the table.
    for (int slot : {5, 1, -4}) {
        a->slot = slot;
        EXPECT_TRUE(throwsCException([&] { renderer.disable(a); }, "invalid state", 1)) << slot;
    }
    a->slot = 0;
    expectTable({a, b}, 2);

    // A light that is not where its scene says.
    b->index = 0;
    EXPECT_TRUE(throwsCException([&] { renderer.discardLight(b); }, "bad light", 2));
    b->index = 1;
    VynLight loose;
    EXPECT_TRUE(throwsCException([&] { renderer.discardLight(&loose); }, "bad light", 2));
    EXPECT_TRUE(throwsCException([&] { renderer.discardLight(nullptr); }, "bad light", 2));
    expectTable({a, b}, 2);
}

}  // namespace
