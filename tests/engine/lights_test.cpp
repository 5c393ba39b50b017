// The light-scene bookkeeping that needs no GL, and the lights table on the
// fake driver.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <vector>

#include "engine_fixture.h"
#include "include/vyn/vyn_lights.h"
#include "include/vyn/vyn_opengl.h"

namespace {

class LightScenesTest : public ::testing::Test {
protected:
    void SetUp() override { VynOpenGL::resetClassState(); }

    VynOpenGL renderer;
};

TEST_F(LightScenesTest, ScenesComeAndGo)
{
    CVector<VynLight>* first = renderer.currentLightScene();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->count(), 0u);

    CVector<VynLight>* second = renderer.createLightScene();
    EXPECT_NE(second, first);
    EXPECT_EQ(renderer.currentLightScene(), second);
    EXPECT_EQ(renderer.createLight(false)->scene, second);

    // Discarding a scene that is not current leaves the current one.
    CVector<VynLight>* third = renderer.createLightScene();
    renderer.pickLightScene(second);
    renderer.discardLightScene(third);
    EXPECT_EQ(renderer.currentLightScene(), second);

    // Nothing that is not a scene of this renderer is removed or deleted.
    CVector<VynLight> stranger;
    stranger.append();
    renderer.discardLightScene(&stranger);
    renderer.discardLightScene(nullptr);
    EXPECT_EQ(stranger.count(), 1u);

    renderer.discardLightScene(second);
    EXPECT_EQ(renderer.currentLightScene(), first);

    // The only scene is kept and stays usable.
    renderer.discardLightScene(first);
    EXPECT_EQ(renderer.currentLightScene(), first);
    VynLight* light = renderer.createLight(false);
    EXPECT_EQ(light->scene, first);
    EXPECT_EQ(light->index, 0u);
}

TEST_F(LightScenesTest, LightsKnowTheirPlace)
{
    VynLight* lights[4];
    for (unsigned int i = 0; i < 4; ++i) {
        lights[i] = renderer.createLight(false);
        EXPECT_EQ(lights[i]->index, i);
        EXPECT_EQ(lights[i]->slot, -1);
    }
    renderer.discardLight(lights[1]);
    CVector<VynLight>& scene = *renderer.currentLightScene();
    ASSERT_EQ(scene.count(), 3u);
    for (unsigned int i = 0; i < 3; ++i) {
        EXPECT_EQ(scene[i], lights[i < 1 ? i : i + 1]);
        EXPECT_EQ(scene[i]->index, i);
    }
    EXPECT_EQ(VynOpenGL::state.lightCount, 0u);
}

class LightsTableTest : public EngineTest {
protected:
    // How many of `wanted` new lights of `target` go on, each on the next GL light.
    unsigned int switchOn(VynOpenGL& target, unsigned int wanted)
    {
        unsigned int on = 0;
        for (unsigned int i = 0; i < wanted; ++i) {
            VynLight* light = target.createLight(true);
            lights.push_back(light);
            if (light->slot == -1)
                continue;
            EXPECT_EQ(light->slot, static_cast<int>(on));
            ++on;
        }
        return on;
    }

    VynOpenGL renderer;
    std::vector<VynLight*> lights;
};

TEST_F(LightsTableTest, HoldsEveryLightTheDriverOffers)
{
    gl.integers[GL_MAX_LIGHTS] = 12;
    openContext();
    EXPECT_EQ(switchOn(renderer, 13), 12u);
    VynGLRenderState const& state = VynOpenGL::state;
    EXPECT_EQ(state.lightCount, 12u);
    ASSERT_EQ(state.lights.size(), 12u);
    EXPECT_EQ(state.lights[11], lights[11]);
    EXPECT_FALSE(renderer.enable(lights[12]));

    // Switching the first off moves the others down and frees the last GL light.
    renderer.disable(lights[0]);
    EXPECT_EQ(lights[11]->slot, 10);
    EXPECT_EQ(state.lights[10], lights[11]);
    EXPECT_EQ(state.lights[11], nullptr);
    EXPECT_TRUE(renderer.enable(lights[12]));
    EXPECT_EQ(lights[12]->slot, 11);
}

TEST_F(LightsTableTest, HoldsAtLeastTheEightLightsEveryGLHas)
{
    struct Case {
        char const* what;
        bool context;
        int reported;  // -1: the driver does not answer
        unsigned int on;
    };
    Case const cases[] = {
        {"no context", false, 12, 8},
        {"no answer", true, -1, 8},
        {"too few reported", true, 5, 8},
        {"eight", true, 8, 8},
        {"nine", true, 9, 9},
    };
    for (Case const& c : cases) {
        resetEngine();
        gl.integers.clear();
        if (c.reported >= 0)
            gl.integers[GL_MAX_LIGHTS] = c.reported;
        gl.makeCurrent(0, 0);
        if (c.context)
            openContext();
        VynOpenGL fresh;
        EXPECT_EQ(switchOn(fresh, c.on + 1), c.on) << c.what;
    }
}

}  // namespace
