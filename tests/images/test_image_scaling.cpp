/*
 * Checks how CImage changes size: fixed halving and doubling steps, scaleTo, free resampling, area
 * averages and bringing several images to one shape. Inputs come from a helper that lays down
 * listed pixel bytes, or from one that repeats a single byte so that averaging has nothing to
 * alter. The fixed steps run from a table whose rows carry input, call and expected result.
 * Scaling works in place, so where a test makes several calls on one image, each starts from the
 * state the last one left. Normal maps have cases of their own because their pixels are averaged
 * as vectors.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "include/image/image.h"
#include "tests/images/image_test_support.h"
#include "tests/support/expect_exception.h"

namespace {

// The copy length comes from the image, so values must hold at least w * h * c bytes; a shorter
// list would be read past its end.
CImage filled(unsigned int w, unsigned int h, unsigned char c, std::vector<unsigned char> const& values)
{
    CImage image(w, h, c);
    std::memcpy(image.getData(), values.data(), image.size());
    return image;
}

CImage uniform(unsigned int w, unsigned int h, unsigned char c, unsigned char value)
{
    CImage image(w, h, c);
    std::memset(image.getData(), value, image.size());
    return image;
}

using ImageTest::bytes;

struct StepCase {
    const char* name;
    // Plain function pointer, so the lambdas in the table cannot capture. It returns true when the
    // step behaved as the row expects, which lets steps without a result simply return true.
    bool (*step)(CImage&);
    CImage input;
    unsigned int width, height;
    std::vector<unsigned char> result;
};

// Averages truncate: in xHalfOdd (10 + 21) / 2 gives 15, (30 + 41) / 2 gives 35, and the unpaired
// 99 is dropped. Doubling puts the mean between neighbours and repeats the last pixel, so 10, 21
// becomes 10, 15, 21, 21. Rows that negate the result expect a refusal that leaves the image as it
// was; halfFlat shows that scaleHalf also leaves the width alone when the height is 1. In
// normalDouble a byte average would give z = (232 + 235) / 2 = 233, where the vector average gives
// 254.
std::vector<StepCase> stepCases()
{
    return {
        {"xHalfOdd", [](CImage& i) { return i.scaleXHalf(); }, filled(5, 1, 1, {10, 21, 30, 41, 99}), 2, 1, {15, 35}},
        {"yHalf", [](CImage& i) { return i.scaleYHalf(); }, filled(1, 2, 2, {0, 255, 255, 0}), 1, 1, {127, 127}},
        {"half", [](CImage& i) { i.scaleHalf(); return true; }, filled(2, 2, 1, {1, 2, 3, 5}), 1, 1, {2}},
        {"xDoubleOnePixel", [](CImage& i) { i.scaleXDouble(); return true; }, filled(1, 1, 2, {7, 9}), 2, 1, {7, 9, 7, 9}},
        {"xDouble", [](CImage& i) { i.scaleXDouble(); return true; }, filled(2, 1, 1, {10, 21}), 4, 1, {10, 15, 21, 21}},
        {"yDouble", [](CImage& i) { i.scaleYDouble(); return true; }, filled(1, 2, 1, {10, 21}), 1, 4, {10, 15, 21, 21}},
        {"double", [](CImage& i) { i.scaleDouble(); return true; }, filled(2, 2, 1, {0, 100, 200, 50}), 4, 4,
         {0, 50, 100, 100, 100, 87, 75, 75, 200, 125, 50, 50, 200, 125, 50, 50}},
        {"xHalfNarrow", [](CImage& i) { return !i.scaleXHalf(); }, filled(1, 2, 1, {1, 2}), 1, 2, {1, 2}},
        {"yHalfFlat", [](CImage& i) { return !i.scaleYHalf(); }, filled(2, 1, 1, {1, 2}), 2, 1, {1, 2}},
        {"halfFlat", [](CImage& i) { i.scaleHalf(); return true; }, filled(4, 1, 1, {1, 2, 3, 4}), 4, 1, {1, 2, 3, 4}},
        {"opposedNormals", [](CImage& i) { i.setNormalMap(true); return i.scaleXHalf(); },
         filled(2, 1, 3, {255, 128, 128, 1, 128, 128}), 1, 1, {255, 128, 128}},
        // Averaged as vectors, not as signed bytes: (0.57, 0, 0.82) and (-0.54, 0, 0.84) meet near +z.
        {"normalDouble", [](CImage& i) { i.setNormalMap(true); i.scaleDouble(); return true; },
         filled(2, 1, 3, {200, 128, 232, 60, 128, 235}), 4, 2,
         {200, 128, 232, 130, 128, 254, 60, 128, 235, 60, 128, 235,
          200, 128, 232, 130, 128, 254, 60, 128, 235, 60, 128, 235}},
    };
}

TEST(ImageScalingTest, PowerOfTwoSteps)
{
    // The reference must not be const, since the step changes the row's own input and the checks
    // below read it back.
    for (StepCase& c : stepCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.step(c.input));
        EXPECT_EQ(c.input.getWidth(), c.width);
        EXPECT_EQ(c.input.getHeight(), c.height);
        EXPECT_EQ(bytes(c.input), c.result);
    }
}

TEST(ImageScalingTest, EmptyImageDoublesOnlyItsNumbers)
{
    CImage image(0, 3, 3);
    image.scaleDouble();
    EXPECT_EQ(image.getWidth(), 0u);
    EXPECT_EQ(image.getHeight(), 6u);
    EXPECT_EQ(image.getData(), nullptr);
    image.scaleXDouble();
    EXPECT_EQ(image.getWidth(), 0u);

    // Twice 0x80000000 is 2^32, which is 0 in 32 bits. The width is read again after the throw to
    // show that a refused doubling changes nothing.
    CImage wide(0x80000000u, 0, 3);  // no pixels, but doubling would wrap the width
    EXPECT_TRUE(throwsCException([&] { wide.scaleDouble(); }, "image too large"));
    EXPECT_EQ(wide.getWidth(), 0x80000000u);
}

TEST(ImageScalingTest, ScaleToUsesPowerOfTwoStepsOnly)
{
    CImage small = uniform(64, 64, 3, 40);
    small.setName("sky");
    // Two doublings on each axis. The flat value 40 survives every average, so the result can be
    // compared with a fresh 256x256 image byte for byte.
    EXPECT_TRUE(small.scaleTo(256, 256));
    EXPECT_EQ(small.getWidth(), 256u);
    EXPECT_EQ(small.getHeight(), 256u);
    EXPECT_EQ(bytes(small), bytes(uniform(256, 256, 3, 40)));
    EXPECT_STREQ(small.getName().c_str(), "sky");

    // 300 cannot be reached from 256 by doubling or halving, and the refusal must come without a
    // partly scaled image.
    EXPECT_FALSE(small.scaleTo(300, 256));
    EXPECT_EQ(small.getWidth(), 256u);

    // The axes take different numbers of steps: three halvings bring 256 to 32, one brings 256 to
    // 128.
    EXPECT_TRUE(small.scaleTo(32, 128));
    EXPECT_EQ(small.getWidth(), 32u);
    EXPECT_EQ(small.getHeight(), 128u);

    EXPECT_FALSE(small.scaleTo(0, 16));  // a zero size would halve forever
    EXPECT_EQ(small.getWidth(), 32u);
}

TEST(ImageScalingTest, ResampleReachesAnySize)
{
    struct {
        unsigned int fromW, fromH, toW, toH;
    } const sizes[] = {{256, 256, 300, 256}, {5, 3, 7, 2}, {64, 64, 17, 200}, {3, 3, 3, 3}, {0, 0, 4, 2}};
    for (auto const& s : sizes) {
        SCOPED_TRACE(testing::Message() << s.fromW << "x" << s.fromH << " -> " << s.toW << "x" << s.toH);
        // The row starting at 0x0 checks that an image without pixels can still grow; its new
        // pixels are expected to be zero.
        CImage image = s.fromW ? uniform(s.fromW, s.fromH, 4, 77) : CImage(0, 0, 4);
        image.resample(s.toW, s.toH);
        EXPECT_EQ(image.getWidth(), s.toW);
        EXPECT_EQ(image.getHeight(), s.toH);
        // Single-precision weights may truncate a flat area one step down.
        const int expected = s.fromW ? 77 : 0;
        // For the empty source, expected - 1 is -1, which no byte can equal, so the tolerance
        // applies to the flat 77 alone.
        for (unsigned char b : bytes(image))
            ASSERT_TRUE(b == expected || b == expected - 1) << int(b);
    }
    CImage same = filled(2, 2, 1, {1, 2, 3, 4});
    same.resample(2, 2);
    EXPECT_EQ(bytes(same), (std::vector<unsigned char>{1, 2, 3, 4}));
    // A zero target size is ignored, so the 2x2 image keeps its width.
    same.resample(0, 3);
    EXPECT_EQ(same.getWidth(), 2u);
}

TEST(ImageScalingTest, ResampledGradientStaysOrdered)
{
    CImage ramp(8, 1, 1);
    for (unsigned int x = 0; x < 8; ++x)
        ramp.getData()[x] = static_cast<unsigned char>(x * 30);
    // Going from 8 to 11 pixels is no power-of-two step, so the samples fall between source
    // pixels. The test fixes no exact values: the order must hold, the first sample may not pass
    // the second source value, 30, and the last may not drop below the second to last, 180.
    ramp.resample(11, 1);
    ASSERT_EQ(ramp.getWidth(), 11u);
    for (unsigned int x = 1; x < 11; ++x)
        EXPECT_LE(ramp.getData()[x - 1], ramp.getData()[x]) << x;
    EXPECT_LE(ramp.getData()[0], 30);
    EXPECT_GE(ramp.getData()[10], 180);
}

TEST(ImageScalingTest, ResampledNormalMapStaysUnit)
{
    // The two pixels decode to about (1, 0, 0) and (0, 1, 0). Their plain mean (0.5, 0.5, 0) has a
    // squared length of 0.5, so a blended pixel passes the check below only if it is normalised
    // again. The tolerance leaves room for rounding to bytes.
    CImage map = filled(2, 1, 4, {255, 128, 128, 9, 128, 255, 128, 9});
    map.setNormalMap(true);
    map.resample(3, 1);
    ASSERT_EQ(map.getWidth(), 3u);
    for (unsigned int x = 0; x < 3; ++x) {
        float n[3];
        map.getNormal(x, 0, n);
        EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0f, 0.03f) << x;
        EXPECT_EQ(map.getVerified(x, 0)[3], 0);  // defined, not left unset
    }
    EXPECT_TRUE(map.isNormalMap());
}

TEST(ImageScalingTest, AreaSampling)
{
    const CImage image = filled(2, 2, 2, {10, 0, 20, 100, 30, 200, 41, 3});
    unsigned char out[2];
    // The corners are fractions of the image size, so this box covers all four pixels: (10 + 20 +
    // 30 + 41) / 4 = 25.25 and (0 + 100 + 200 + 3) / 4 = 75.75, both truncated.
    image.getCube(0.0f, 0.0f, 1.0f, 1.0f, out);
    EXPECT_EQ(out[0], 25);
    EXPECT_EQ(out[1], 75);
    // The box from one half to 1 holds just the pixel at (1, 1); the one from 0 to one half holds
    // just the pixel at (0, 0).
    image.getCube(0.5f, 0.5f, 1.0f, 1.0f, out);
    EXPECT_EQ(out[0], 41);
    image.getCube(0.0f, 0.0f, 0.5f, 0.5f, out);
    EXPECT_EQ(out[0], 10);
    image.getCube(2.0f, 2.0f, 3.0f, 3.0f, out);  // no pixel of the image: zeros
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);

    CImage normals = filled(2, 1, 3, {255, 128, 128, 1, 128, 128});
    normals.setNormalMap(true);
    unsigned char n[3];
    normals.getNormalCube(0.0f, 0.0f, 1.0f, 1.0f, n);
    EXPECT_EQ(n[0], 255);  // opposite vectors cancel: (1, 0, 0)
    normals.getNormalCube(0.5f, 0.0f, 1.0f, 1.0f, n);
    EXPECT_EQ(std::vector<unsigned char>(n, n + 3), (std::vector<unsigned char>{1, 128, 128}));
}

TEST(ImageScalingTest, AlignImagesToLargestShape)
{
    CImage set[2] = {uniform(64, 64, 3, 50), uniform(128, 32, 4, 60)};
    // Width, height and channels are each maximised on their own: 64x64x3 and 128x32x4 meet at
    // 128x64x4, a shape neither had. The channel that the first image gains is filled with 0.
    alignImages(set, 2);
    for (CImage const& image : set) {
        EXPECT_EQ(image.getWidth(), 128u);
        EXPECT_EQ(image.getHeight(), 64u);
        EXPECT_EQ(image.getChannels(), 4);
    }
    EXPECT_EQ(std::vector<unsigned char>(set[0].getVerified(5, 5), set[0].getVerified(5, 5) + 4),
              (std::vector<unsigned char>{50, 50, 50, 0}));

    CImage a = uniform(3, 5, 1, 9);
    CImage b = uniform(4, 4, 2, 8);
    // The null entry in the middle must be skipped without ending the loop, or b would not reach
    // 4x5 with two channels. These sizes also need real resampling, as 3 to 4 is no doubling.
    CImage* pointers[3] = {&a, nullptr, &b};
    alignImages(pointers, 3);
    EXPECT_EQ(a.getWidth(), 4u);
    EXPECT_EQ(a.getHeight(), 5u);
    EXPECT_EQ(a.getChannels(), 2);
    EXPECT_EQ(bytes(b).size(), 4u * 5u * 2u);
    // The cast selects the overload taking an array of pointers; a null array is accepted even
    // with a count of 3.
    alignImages(static_cast<CImage**>(nullptr), 3);
}

}  // namespace
