// The fade ramps of the vegetation and the cloud layer: white 64 x 1
// textures, one set each, given back set by set.
#include <gtest/gtest.h>

#include <vector>

#include "client/my_fractal_ramps.h"
#include "client/my_fractal_renderer.h"
#include "tests/gpu_gl/gpu_gl_test.h"

namespace {

using Planet = MySphereMap<VynOpenGL, void>;
using Clouds = MyFractalClouds<VynOpenGL>;

class FadeRamps : public GpuTest::GpuGLTest {
protected:
    // The texture sets are static and outlive a test. They are released before the base class
    // tears down, while their names still belong to this context; a set left filled would make the
    // next initTextures keep dead names.
    void tearDownWithContext() override
    {
        Clouds::releaseTextures();
        Planet::releaseTextures();
        GpuGLTest::tearDownWithContext();
    }

    // A ramp is one row: a one-dimensional texture.
    static std::vector<unsigned char> texels(VynGLTextureObject const& texture)
    {
        std::vector<unsigned char> rgba(64 * 4);
        EXPECT_EQ(texture.kind, VynGLTextureObject::kind1D);
        glBindTexture(GL_TEXTURE_1D, texture.getHandle());
        GLint width = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_1D, 0, GL_TEXTURE_WIDTH, &width);
        EXPECT_EQ(width, 64);
        // glGetTexImage writes the whole level, so a wider texture would run past the 256 bytes of
        // the buffer. With another width the texels stay 0 and the checks on them fail.
        if (width == 64)
            glGetTexImage(GL_TEXTURE_1D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glBindTexture(GL_TEXTURE_1D, 0);
        return rgba;
    }
};

// Alpha of pixel j in ramp i: (j - 32) * 10 / (0.5 i + 1) + 128, held to
// 0 .. 255 and truncated.
TEST_F(FadeRamps, CloudsHaveASetOfTheirOwnWithTheFadeAlphas)
{
    Planet::initTextures();
    Clouds::initTextures();
    struct Case {
        unsigned int ramp, j;
        unsigned char alpha;
    };
    // Ramp 0 has a divisor of 1: pixel 20 gives -120 + 128 = 8, pixel 19 gives -2 and is held to
    // 0, pixel 45 gives 258 and is held to 255. Ramp 1 divides by 1.5, so pixel 31 gives 121.33,
    // truncated to 121. Ramp 3 divides by 2.5 and still reaches only 252 at pixel 63.
    Case const cases[] = {
        {0, 0, 0},    {0, 19, 0},    {0, 20, 8},     {0, 32, 128},   {0, 44, 248}, {0, 45, 255}, {0, 63, 255},
        {1, 31, 121}, {1, 32, 128},  {1, 40, 181},   {2, 32, 128},   {2, 40, 168}, {2, 7, 3},    {3, 0, 0},
        {3, 32, 128}, {3, 33, 132},  {3, 63, 252},
    };
    std::vector<unsigned char> ramps[RAMP_COUNT];
    for (unsigned int i = 0; i < RAMP_COUNT; ++i) {
        ASSERT_FALSE(Clouds::transparency[i].isEmpty()) << i;
        ramps[i] = texels(Clouds::transparency[i]);
        // Red, green and blue must be full in every pixel, so that the fade lies in alpha alone.
        for (unsigned int j = 0; j < 64; ++j)
            for (unsigned int c = 0; c < 3; ++c)
                ASSERT_EQ(ramps[i][4 * j + c], 255) << "ramp " << i << " pixel " << j;
    }
    for (Case const& c : cases)
        EXPECT_EQ(ramps[c.ramp][4 * c.j + 3], c.alpha) << "ramp " << c.ramp << " pixel " << c.j;

    // A second call makes nothing new.
    unsigned int const first = Clouds::transparency[0].getHandle();
    Clouds::initTextures();
    EXPECT_EQ(Clouds::transparency[0].getHandle(), first);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(FadeRamps, GivingBackTheCloudSetLeavesTheVegetationsRamps)
{
    Planet::initTextures();
    Clouds::initTextures();
    Clouds::releaseTextures();
    for (unsigned int i = 0; i < RAMP_COUNT; ++i) {
        EXPECT_TRUE(Clouds::transparency[i].isEmpty()) << i;
        ASSERT_FALSE(Planet::transparency[i].isEmpty()) << i;
        // isEmpty speaks only for the wrapper object; glIsTexture asks GL whether the name still
        // exists.
        EXPECT_TRUE(glIsTexture(Planet::transparency[i].getHandle())) << i;
    }
    // The names are saved first, because releasing empties the objects that hold them.
    unsigned int names[RAMP_COUNT];
    for (unsigned int i = 0; i < RAMP_COUNT; ++i)
        names[i] = Planet::transparency[i].getHandle();
    Planet::releaseTextures();
    for (unsigned int i = 0; i < RAMP_COUNT; ++i) {
        EXPECT_TRUE(Planet::transparency[i].isEmpty()) << i;
        EXPECT_FALSE(glIsTexture(names[i])) << i;
    }
}

}  // namespace
