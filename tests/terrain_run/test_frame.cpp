// The texture frame beneath the eye, the vegetation ramps and the levels the
// passes draw: pure functions of the renderer.
#include <gtest/gtest.h>

#include <cmath>

#include "client/my_fractal_frame.h"
#include "include/math/matrix.h"
#include "include/math/vector.h"
#include "tests/support/test_names.h"

namespace {

// Checks how the eye position, the time and level numbers become texture matrices, alpha values
// and level ranges. The one state is in CFrame: followEye rewrites its arrays, so each call starts
// from the axes and origin the call before it left. The ramp and level functions depend on their
// arguments alone and are compared with fixed results.
struct CFrame {
    float x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1}, origin[3] = {0, 0, 0};
    // Refers to this object's arrays, so followEye changes the frame even through a temporary
    // view, and the CFrame must outlive it.
    TTextureFrame view() { return {x, y, z, origin}; }
};

TEST(TextureFrame, TurnsToTheEyeAndKeepsTextureCoordinatesSmallNearIt)
{
    CFrame frame;
    TTextureScales const scales;
    float const eye[3] = {3.21f, 1005.37f, -7.93f};
    // The frame starts with z along (0, 0, 1) while the eye is almost along y, so this call has to
    // turn it by nearly a quarter.
    followEye(frame.view(), eye, scales, 0);
    float up[3];
    VectorMath::_copy3(eye, up);
    VectorMath::_normalize(up);
    for (unsigned int i = 0; i < 3; ++i)
        EXPECT_NEAR(frame.z[i], up[i], 1e-6f);
    EXPECT_NEAR(VectorMath::_dot(frame.x, frame.z), 0, 1e-6f);
    EXPECT_NEAR(VectorMath::_length(frame.y), 1, 1e-6f);
    // The next frame's matrices see the eye within one grid step of the snapped origin.
    TTerrainTextureMatrices const m = followEye(frame.view(), eye, scales, 0);
    float local[3];
    MatrixMath::__transform(m.coarse, eye, local);
    EXPECT_LT(std::abs(local[0]), 1.0f);
    EXPECT_LT(std::abs(local[1]), 1.0f);
}

TEST(TextureFrame, StillWaterWithoutSpeedForAStillEye)
{
    CFrame frame;
    TTextureScales scales;
    scales.waterSpeed[0] = scales.waterSpeed[1] = 0;
    float const eye[3] = {0.5f, 0.25f, 1003};
    // Settles the frame on the eye first; otherwise the turn, not the time, could make the two
    // results below differ.
    followEye(frame.view(), eye, scales, 0);
    TTerrainTextureMatrices const first = followEye(frame.view(), eye, scales, 1);
    TTerrainTextureMatrices const later = followEye(frame.view(), eye, scales, 7.5);
    for (unsigned int w = 0; w < 4; ++w)
        for (unsigned int i = 0; i < 16; ++i)
            EXPECT_NEAR(first.water[w][i], later.water[w][i], 1e-5f) << "matrix " << w << " element " << i;
    // With speed they drift.
    scales.waterSpeed[0] = 0.01f;
    TTerrainTextureMatrices const drifting = followEye(frame.view(), eye, scales, 7.5);
    EXPECT_NE(drifting.water[0][12], first.water[0][12]);
}

TEST(TextureFrame, AnEyeThatCrossesToTheOppositeSideKeepsAFiniteFrame)
{
    CFrame frame;
    TTextureScales const scales;
    // Exactly opposite to the starting z axis, where a cross product of the two is zero and gives
    // no axis to turn about. A NaN in the frame would fail the length checks.
    float const eye[3] = {0, 0, -1000};
    followEye(frame.view(), eye, scales, 0);
    for (float const* axis : {frame.x, frame.y, frame.z})
        EXPECT_NEAR(VectorMath::_length(axis), 1, 1e-6f);
    EXPECT_NEAR(VectorMath::_dot(frame.x, frame.z), 0, 1e-6f);
}

struct TRampCase {
    char const* name;
    unsigned int ramp;
    unsigned int j;
    unsigned char alpha;
};

class Ramp : public ::testing::TestWithParam<TRampCase> {};

TEST_P(Ramp, Alpha)
{
    EXPECT_EQ(rampAlpha(GetParam().ramp, GetParam().j), GetParam().alpha);
}

// The values fit a line through 128 at j = 32, clamped to 0 .. 255. Ramp 0 rises by 10 a step: 128
// - 12 * 10 = 8 at 20, and 258 becomes 255 at 45. Ramp 3 rises by 4: 128 + 31 * 4 = 252 at 63.
INSTANTIATE_TEST_SUITE_P(Table, Ramp,
                         ::testing::Values(TRampCase{"ramp 0 transparent to 19", 0, 19, 0},
                                           TRampCase{"ramp 0 at 20", 0, 20, 8},
                                           TRampCase{"ramp 0 opaque from 45", 0, 45, 255},
                                           TRampCase{"ramp 0 at 44", 0, 44, 248},
                                           TRampCase{"every ramp half at 32", 2, 32, 128},
                                           TRampCase{"ramp 3 at 0", 3, 0, 0},
                                           TRampCase{"ramp 3 at 63", 3, 63, 252},
                                           TRampCase{"ramp 1 truncates", 1, 33, 134}),
                         TestSupport::caseName);

TEST(DrawnLevels, FromTheFinestRenderedSixCoarserAndNoCoarserThanTheRoots)
{
    TLevelRange const none = drawnLevels(~0u, 13);
    // With nothing rendered, first lies past last, so a loop from first to last runs no pass.
    EXPECT_GT(none.first, none.last);
    TLevelRange const fine = drawnLevels(2, 13);
    EXPECT_EQ(fine.first, 2u);
    EXPECT_EQ(fine.last, 8u);
    TLevelRange const coarse = drawnLevels(10, 13);
    // 10 + 6 would be 16, so the range is cut off at the root level 13.
    EXPECT_EQ(coarse.last, 13u);
}

// The ramp falls by one for each level below the roots, from 3 at level 13 to 0 at level 10, and
// stays 0 for finer levels.
TEST(DrawnLevels, BlendedVegetationRampSteepensTowardsTheRoots)
{
    EXPECT_EQ(rampForLevel(13, 13), 3u);
    EXPECT_EQ(rampForLevel(13, 12), 2u);
    EXPECT_EQ(rampForLevel(13, 10), 0u);
    EXPECT_EQ(rampForLevel(13, 0), 0u);
}

}  // namespace
