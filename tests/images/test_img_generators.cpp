/*
 * Checks the image generators by reading single pixels where the blend factor is easy to work out
 * by hand. Expected bytes come from a helper that repeats the interpolation and the truncating
 * conversion to bytes, so most comparisons can be exact. Generators that return a new image hand
 * it to the caller, and the tests hold it in a unique_ptr; another form draws into an image the
 * caller already has.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "include/image/image.h"
#include "include/image/img_generators.h"

namespace {

std::vector<unsigned char> at(CImage const& image, unsigned int x, unsigned int y)
{
    unsigned char const* p = image.getVerified(x, y);
    return std::vector<unsigned char>(p, p + image.getChannels());
}

// The bytes `set` makes of a colour interpolated from a to b by t.
std::vector<unsigned char> mixed(CGColor const& a, CGColor const& b, float t)
{
    // With t = 0 the result is the first colour, whatever the second is. The conversion truncates,
    // so 0.5 gives 127, and going through int makes values above 1 wrap at 256.
    float const v[4] = {a.r + t * (b.r - a.r), a.g + t * (b.g - a.g), a.b + t * (b.b - a.b), a.a + t * (b.a - a.a)};
    std::vector<unsigned char> bytes;
    for (float f : v)
        bytes.push_back(static_cast<unsigned char>(static_cast<int>(f * 255.0f)));
    return bytes;
}

CGColor const Black(0, 0, 0, 0);
CGColor const White(1, 1, 1, 1);
CGColor const Red(1, 0, 0, 1);
// The alphas of Green and Blue differ from each other and from Red's, so a gradient that failed to
// blend alpha would show.
CGColor const Green(0, 1, 0, 0.5f);
CGColor const Blue(0, 0, 1, 0.25f);

TEST(ImageGeneratorTest, ExtRadialGlowFallsOffWithTheInverseSquare)
{
    std::unique_ptr<CImage> const glow(igExtRadial(64, CGColor(1, 1, 1, 1), CGColor(1, 1, 1, 0)));
    ASSERT_EQ(glow->getChannels(), 4);
    EXPECT_EQ(at(*glow, 32, 32)[3], 255);
    EXPECT_EQ(at(*glow, 63, 32)[3], 0);
    // Ten pixels from the centre. A straight fall over a radius of 32 would still leave 175 here,
    // so 148 tells the curve from a linear one.
    EXPECT_EQ(at(*glow, 42, 32)[3], 148);
    // A 1-pixel glow has no radius to divide by: it is all centre.
    std::unique_ptr<CImage> const dot(igExtRadial(1, White, Black));
    EXPECT_EQ(at(*dot, 0, 0), (std::vector<unsigned char>{255, 255, 255, 255}));
}

TEST(ImageGeneratorTest, RingBands)
{
    CGColor const outer(0.1f, 0, 0, 1), rim(0.2f, 0, 0, 1), band(0.6f, 0.4f, 0, 1), inner(0, 0, 0.8f, 1);
    std::unique_ptr<CImage> const ring(igRing(100, 0.3f, outer, rim, band, inner, false));
    EXPECT_EQ(at(*ring, 50, 50), mixed(inner, inner, 0));
    EXPECT_EQ(at(*ring, 99, 50), mixed(outer, outer, 0));  // distance 49, a = 0.98
    EXPECT_EQ(at(*ring, 0, 0), mixed(outer, outer, 0));    // outside the circle
    std::vector<unsigned char> const mid = at(*ring, 90, 50);  // distance 40, t = 0.5
    std::vector<unsigned char> const expected = mixed(band, rim, 0.5f);
    // Half way, red is 0.4, and 0.4 * 255 lies right at 102, so a tiny float error can truncate it
    // to 101. Hence the tolerance of 1.
    for (unsigned int k = 0; k < 4; ++k)
        EXPECT_NEAR(mid[k], expected[k], 1);
}

TEST(ImageGeneratorTest, RadialIsHalfWayAtHalfTheRadius)
{
    // Side 9 puts the centre on pixel 4 and the edge 4 pixels away, so x = 6 is exactly half way
    // and x = 8 is fully the outer colour.
    std::unique_ptr<CImage> const plain(igRadial(9, White, Black, false));
    EXPECT_EQ(at(*plain, 6, 4), (std::vector<unsigned char>{127, 127, 127, 127}));
    EXPECT_EQ(at(*plain, 4, 4), (std::vector<unsigned char>{255, 255, 255, 255}));
    EXPECT_EQ(at(*plain, 8, 4), (std::vector<unsigned char>{0, 0, 0, 0}));
    // Easing keeps the middle and flattens the ends.
    std::unique_ptr<CImage> const eased(igRadial(9, White, Black, true));
    EXPECT_EQ(at(*eased, 6, 4), at(*plain, 6, 4));
    EXPECT_GT(at(*eased, 5, 4)[0], at(*plain, 5, 4)[0]);
}

TEST(ImageGeneratorTest, HorizontalAndVerticalThreeColourGradients)
{
    // The colours run from last to first: Blue at 0, Green at the middle, Red towards the end. At
    // x = 7 the second half is at (7 - 4) / 4 = 0.75, so pure Red is not reached within the image.
    std::unique_ptr<CImage> const row(igHorizontal(8, 2, Red, Green, Blue, false));
    EXPECT_EQ(at(*row, 0, 1), mixed(Blue, Blue, 0));
    EXPECT_EQ(at(*row, 2, 1), mixed(Blue, Green, 0.5f));
    EXPECT_EQ(at(*row, 4, 1), mixed(Green, Green, 0));
    EXPECT_EQ(at(*row, 7, 1), mixed(Green, Red, 0.75f));
    std::unique_ptr<CImage> const column(igVertical(2, 8, Red, Green, Blue, false));
    EXPECT_EQ(at(*column, 1, 0), mixed(Blue, Blue, 0));
    EXPECT_EQ(at(*column, 1, 4), mixed(Green, Green, 0));
    EXPECT_EQ(at(*column, 1, 7), mixed(Green, Red, 0.75f));
}

TEST(ImageGeneratorTest, SineWavesAcrossOnePeriod)
{
    // Four pixels sample one period at its quarters: the sine is 0, 1, 0, -1, which maps to blend
    // factors 0.5, 1, 0.5, 0.
    std::unique_ptr<CImage> const wave(igHorizontalSinus(4, 3, Black, White));
    for (unsigned int y = 0; y < 3; ++y) {
        EXPECT_EQ(at(*wave, 0, y), mixed(Black, White, 0.5f));
        EXPECT_EQ(at(*wave, 1, y), mixed(White, White, 0));
        EXPECT_EQ(at(*wave, 2, y), mixed(Black, White, 0.5f));
        EXPECT_EQ(at(*wave, 3, y), mixed(Black, Black, 0));
    }
    std::unique_ptr<CImage> const vertical(igVerticalSinus(3, 4, Black, White));
    EXPECT_EQ(at(*vertical, 2, 1), mixed(White, White, 0));
    EXPECT_EQ(at(*vertical, 2, 3), mixed(Black, Black, 0));
}

TEST(ImageGeneratorTest, GeneratorsWidenToFourChannelsAndWrapColours)
{
    CImage image(4, 4, 3);
    // Two equal colours take the wave out of the result. 1.5 * 255 truncates to 382, which wraps
    // to 126 instead of stopping at 255.
    igHorizontalSinus(&image, CGColor(1.5f, 0, 0, 0), CGColor(1.5f, 0, 0, 0));
    EXPECT_EQ(image.getChannels(), 4);
    EXPECT_EQ(at(image, 0, 0)[0], static_cast<unsigned char>(382));
}

}  // namespace
