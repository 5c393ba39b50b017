// The light-scene bookkeeping that needs no GL: every light here stays off.
#include <gtest/gtest.h>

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

}  // namespace
