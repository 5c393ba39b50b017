/*
 * Pins the byte-level behaviour of CImage: its buffer and size rules, pixel access, blending,
 * normal encoding, channel changes, rectangles, flips, rotations and drawing. Most tests fill an
 * image with a known ramp or a few set pixels, apply one operation and compare exact bytes, so
 * rounding and truncation are part of what is checked. Out-of-range arguments are tried beside
 * valid ones to show that they are refused, ignored or clipped. Parameterised tables cover the
 * channel modes and the draw combiners.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "include/image/image.h"
#include "tests/images/image_test_support.h"
#include "tests/support/expect_exception.h"
#include "tests/support/test_names.h"

namespace {

// An image whose byte i holds i * step + offset (low 8 bits).
CImage ramp(unsigned int w, unsigned int h, unsigned char c, unsigned int step = 7, unsigned int offset = 3)
{
    CImage image(w, h, c);
    // With the default step and offset, byte 36 is 255 and byte 37 wraps to 6. The odd step makes
    // values repeat only after 256 bytes, so a misplaced pixel shows.
    for (unsigned int i = 0; i < image.size(); ++i)
        image.getData()[i] = static_cast<unsigned char>(i * step + offset);
    return image;
}

using ImageTest::bytes;

// Returns a copy, so the result survives later edits to the image. The coordinates must lie inside
// it, since getVerified gives null elsewhere and that null would be read.
std::vector<unsigned char> pixelOf(CImage const& image, unsigned int x, unsigned int y)
{
    unsigned char const* p = image.getVerified(x, y);
    return std::vector<unsigned char>(p, p + image.getChannels());
}

TEST(ImageTest, ConstructionAndText)
{
    const CImage empty;
    // A default image already reports three channels but has no size and no buffer.
    EXPECT_EQ(empty.getWidth(), 0u);
    EXPECT_EQ(empty.getChannels(), 3);
    EXPECT_EQ(empty.getData(), nullptr);
    EXPECT_STREQ(CImage(256, 128, 3).toString().c_str(), "Pixel-Map (256*128*3)");
    CImage normal(64, 64, 3);
    normal.setNormalMap(true);
    EXPECT_STREQ(normal.toString().c_str(), "Normal-Map (64*64*3)");
    EXPECT_EQ(CImage(5, 7, 2).getDimension(1), 7u);
    EXPECT_EQ(CImage(5, 7, 2).getDimension(0), 5u);
}

TEST(ImageTest, CopiesAreDeep)
{
    CImage a = ramp(3, 2, 4);
    a.setNormalMap(true);
    a.setName("stone");
    const CImage b(a);
    std::unique_ptr<CImage> c(a.duplicate());
    // Changes the source after both copies were made; a shared buffer would show 99 instead of the
    // ramp's first value, 3.
    a.getData()[0] = 99;
    for (CImage const* copy : {&b, static_cast<CImage const*>(c.get())}) {
        EXPECT_EQ(copy->getData()[0], 3);
        EXPECT_TRUE(copy->isNormalMap());
        EXPECT_STREQ(copy->getName().c_str(), "stone");
        EXPECT_NE(copy->getData(), a.getData());
    }
}

TEST(ImageTest, SetDimensionsKeepsBufferOfSameByteSize)
{
    CImage image = ramp(4, 4, 3);
    unsigned char const* before = image.getData();
    // 4 * 4 * 3 and 8 * 2 * 3 are both 48 bytes, so the buffer and its contents stay and only the
    // shape changes.
    image.setDimensions(8, 2, 3);
    EXPECT_EQ(image.getData(), before);
    EXPECT_EQ(image.getData()[5], 5 * 7 + 3);
    image.setSize(1, 1, 1);
    EXPECT_EQ(image.size(), 1u);
    // A zero dimension leaves no bytes to hold, so the buffer pointer becomes null.
    image.setDimension(0, 9, 3);
    EXPECT_EQ(image.getData(), nullptr);
}

TEST(ImageTest, OversizedImageIsRefusedNotWrapped)
{
    // 65536 * 65536 * 4 is 2^34, whose low 32 bits are 0. A size computed in 32 bits would pass as
    // an empty image, so the limit has to be checked on the full product.
    EXPECT_TRUE(throwsCException([] { CImage huge(65536, 65536, 4); }, "image too large"));
    CImage image(2, 2, 3);
    EXPECT_TRUE(throwsCException([&] { image.setDimensions(0x10000, 0x10000, 1); }, "image too large"));
}

TEST(ImageTest, PixelAccess)
{
    CImage image(2, 2, 3);
    std::memset(image.getData(), 0, image.size());
    EXPECT_EQ(image.getVerified(2, 0), nullptr);
    EXPECT_EQ(image.getVerified(0, 2), nullptr);
    // The fourth value, 40, has no channel to go to in a three-channel image and is dropped.
    image.set(1, 1, 10, 20, 30, 40);
    EXPECT_EQ(pixelOf(image, 1, 1), (std::vector<unsigned char>{10, 20, 30}));
    // The first channel lands in the lowest byte: 10, 20, 30 are 0x0A, 0x14, 0x1E, giving
    // 0x1E140A.
    EXPECT_EQ(image.getFused(1, 1, 3), 0x1E140Au);
    EXPECT_EQ(image.getFused(1, 1, 2), 0x140Au);
    EXPECT_EQ(image.getFused(1, 1, 9), 0x1E140Au);  // never reads past the pixel

    const float values[3] = {1.5f, 0.5f, 1.0f};
    image.set(0, 0, values);
    // Floats are scaled by 255, truncated and cut to eight bits, not clamped: 1.5 gives 382, which
    // wraps to 126, and 0.5 gives 127.
    EXPECT_EQ(pixelOf(image, 0, 0), (std::vector<unsigned char>{126, 127, 255}));

    const unsigned char two[2] = {7, 8};
    image.set(1, 0, two, 2);
    // When fewer values than channels are given, the last value fills the rest.
    EXPECT_EQ(pixelOf(image, 1, 0), (std::vector<unsigned char>{7, 8, 8}));
    const unsigned char three[3] = {7, 8, 9};
    image.set(1, 0, three, 200);  // a count above the channels stops at the pixel's end
    EXPECT_EQ(pixelOf(image, 1, 0), (std::vector<unsigned char>{7, 8, 9}));
    // Byte 6 starts pixel (0, 1), directly after the one just set, so it would show an overrun.
    EXPECT_EQ(image.getData()[6], 0);
    const float one[1] = {0.2f};
    image.set(1, 0, one, 1);
    EXPECT_EQ(pixelOf(image, 1, 0), (std::vector<unsigned char>{51, 51, 51}));

    image.setChannel(0, 1, 2, 77);
    image.setChannel(0, 1, 3, 99);  // no channel 3: ignored
    EXPECT_EQ(pixelOf(image, 0, 1)[2], 77);
    // Pixel (0, 1) occupies bytes 6 to 8, so a channel 3 would have fallen on byte 9, the first
    // byte of pixel (1, 1).
    EXPECT_EQ(image.getData()[9], 10);
    // Without coordinates the value goes to that channel of the whole image, so pixel (1, 1)
    // becomes 10, 5, 30 before the swap.
    image.setChannel(1, 5);
    image.swapChannels(1, 2);
    EXPECT_EQ(pixelOf(image, 1, 1), (std::vector<unsigned char>{10, 30, 5}));
}

TEST(ImageTest, BlendForms)
{
    CImage image(1, 1, 3);
    image.set(0, 0, 100, 200, 50, 0);
    const unsigned char source[3] = {200, 0, 250};
    image.blend(0, 0, source, 128);
    // The source weighs 128/255 and the destination 127/255, and the result is truncated: (200 *
    // 127 + 0 * 128) / 255 is 99.6 and gives 99.
    EXPECT_EQ(pixelOf(image, 0, 0), (std::vector<unsigned char>{150, 99, 150}));
    // The last argument limits the blend to one channel; full weight makes it the source's 200 and
    // the other two stay.
    image.blend(0, 0, source, 255, 1);
    EXPECT_EQ(pixelOf(image, 0, 0), (std::vector<unsigned char>{200, 99, 150}));
    const float f[3] = {0.0f, 255.0f, 10.0f};
    // Float sources are on the 0 to 255 scale here, not 0 to 1 as in set: half of 99 plus half of
    // 255 is 177.
    image.blend(0, 0, f, 0.5f);
    EXPECT_EQ(pixelOf(image, 0, 0), (std::vector<unsigned char>{100, 177, 80}));
}

TEST(ImageTest, NormalEncoding)
{
    CImage image(2, 1, 3);
    const float up[3] = {0.0f, 0.0f, 1.0f};
    image.setNormal(0, 0, up);
    // A component n is stored as 128 + 127 * n, so 0 becomes 128 and 1 becomes 255. Decoding
    // inverts this, taking byte 1 to -1.
    EXPECT_EQ(pixelOf(image, 0, 0), (std::vector<unsigned char>{128, 128, 255}));
    image.set(1, 0, 1, 128, 255, 0);
    float n[3];
    image.getNormal(1, 0, n);
    EXPECT_FLOAT_EQ(n[0], -1.0f);
    EXPECT_FLOAT_EQ(n[1], 0.0f);
    EXPECT_FLOAT_EQ(n[2], 1.0f);
    EXPECT_FALSE(image.getNormalVerified(2, 0, n));
    // Two channels cannot hold a vector, so the checked read fails even for a pixel inside the
    // image.
    EXPECT_FALSE(CImage(1, 1, 2).getNormalVerified(0, 0, n));
    EXPECT_TRUE(image.getNormalVerified(1, 0, n));
}

// One channel change: pixel holds the expected bytes, and its length is the expected channel
// count, which differs from to when the request is for zero channels.
struct ChannelCase {
    char const* name;
    unsigned char from;
    unsigned char to;
    CImage::eChannelAppend mode;
    std::vector<unsigned char> pixel;
};

class SetChannelsTest : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(SetChannelsTest, FillsAddedChannels)
{
    const ChannelCase& c = GetParam();
    CImage image(2, 1, c.from);
    const unsigned char values[4] = {10, 20, 30, 40};
    // Uses the second pixel, whose offset moves when the channel count changes, so a wrong stride
    // would be noticed.
    image.set(1, 0, values, c.from);
    image.setChannels(c.to, c.mode);
    EXPECT_EQ(image.getChannels(), c.pixel.size());
    EXPECT_EQ(pixelOf(image, 1, 0), c.pixel);
}

// Added channels are filled with 255, 128, 0 or a repeated value depending on the mode, and
// surplus ones are cut from the end. A request for zero channels leaves the image as it was.
INSTANTIATE_TEST_SUITE_P(Modes, SetChannelsTest,
    ::testing::Values(ChannelCase{"ThreeToFourFull", 3, 4, CImage::appendFull, {10, 20, 30, 255}},
                      ChannelCase{"ThreeToOne", 3, 1, CImage::appendFull, {10}},
                      ChannelCase{"OneToThreeRepeated", 1, 3, CImage::appendRepeat, {10, 10, 10}},
                      ChannelCase{"TwoToFourZero", 2, 4, CImage::appendZero, {10, 20, 0, 0}},
                      ChannelCase{"TwoToThreeHalf", 2, 3, CImage::appendHalf, {10, 20, 128}},
                      ChannelCase{"NoneKeepsThree", 3, 0, CImage::appendZero, {10, 20, 30}},
                      ChannelCase{"FourToFourKeepsThem", 4, 4, CImage::appendZero, {10, 20, 30, 40}}),
    TestSupport::caseName);

TEST(ImageTest, ChannelExtractionAndAlpha)
{
    const CImage image = ramp(2, 2, 4, 1, 0);
    std::unique_ptr<CImage> middle(image.extractChannels(1, 2));
    ASSERT_NE(middle, nullptr);
    // With step 1 and offset 0 each byte equals its index, so pixel (1, 0) is 4 to 7 and two
    // channels from channel 1 are 5 and 6.
    EXPECT_EQ(pixelOf(*middle, 1, 0), (std::vector<unsigned char>{5, 6}));
    // Channels 3 and 4 are asked for but 3 is the last, so there is no partial result, just null.
    EXPECT_EQ(image.extractChannels(3, 2), nullptr);
    EXPECT_EQ(image.extractChannels(0, 0), nullptr);
    EXPECT_EQ(image.extractChannels(255, 255), nullptr);

    CImage rgb = ramp(2, 2, 3);
    CImage mask = ramp(2, 2, 1, 50, 1);
    // The mask stays with the caller, which is why a local will do here, whereas
    // appendAlphaAndDelete below needs one made with new.
    rgb.appendAlpha(&mask);
    EXPECT_EQ(rgb.getChannels(), 4);
    // Pixel (1, 1) is the mask's byte 3: 3 * 50 + 1 = 151.
    EXPECT_EQ(pixelOf(rgb, 1, 1)[3], 151);
    CImage other = ramp(2, 2, 3);
    other.appendAlphaAndDelete(new CImage(3, 2, 1));  // wrong size: unchanged, mask deleted
    EXPECT_EQ(other.getChannels(), 3);
    other.dummyAlpha();
    EXPECT_EQ(pixelOf(other, 0, 0), (std::vector<unsigned char>{3, 10, 17, 255}));
}

TEST(ImageTest, Rectangles)
{
    const CImage image = ramp(4, 3, 2);
    std::vector<unsigned char> all(image.size());
    EXPECT_TRUE(image.exportRectangle(0, 0, 4, 3, all.data()));
    EXPECT_EQ(all, bytes(image));
    EXPECT_FALSE(image.exportRectangle(1, 0, 4, 1, all.data()));
    EXPECT_FALSE(image.exportRectangle(0xFFFFFFFFu, 0, 2, 1, all.data()));  // sum would wrap
    // An empty rectangle inside the image counts as success.
    EXPECT_TRUE(image.exportRectangle(0, 0, 4, 0, all.data()));

    std::vector<unsigned char> part(4);
    // The arguments are x, y, width, height. The rows are packed without gaps: bytes 12 and 13 of
    // the image, then 20 and 21, which are 87, 94, 143 and 150.
    EXPECT_TRUE(image.exportRectangle(2, 1, 1, 2, part.data()));
    EXPECT_EQ(part, (std::vector<unsigned char>{pixelOf(image, 2, 1)[0], pixelOf(image, 2, 1)[1],
                                                pixelOf(image, 2, 2)[0], pixelOf(image, 2, 2)[1]}));

    CImage target(4, 3, 2);
    std::memset(target.getData(), 0, target.size());
    EXPECT_TRUE(target.importRectangle(2, 1, 1, 2, part.data()));
    EXPECT_EQ(pixelOf(target, 2, 2), pixelOf(image, 2, 2));
    // Rows 2 and 3 are asked for in an image of height 3, so the import is refused.
    EXPECT_FALSE(target.importRectangle(0, 2, 1, 2, part.data()));

    std::vector<float> floats(4);
    EXPECT_TRUE(image.exportRectangle(2, 1, 1, 2, floats.data()));
    EXPECT_FLOAT_EQ(floats[0], part[0] / 255.0f);
    const float in[2] = {1.0f, 0.5f};
    EXPECT_TRUE(target.importRectangle(0, 0, 1, 1, in));
    // Floats are divided by 255 on export and multiplied back with truncation on import, so 0.5
    // becomes 127.
    EXPECT_EQ(pixelOf(target, 0, 0), (std::vector<unsigned char>{255, 127}));
}

TEST(ImageTest, ColourFlipsAndRotationsRoundTrip)
{
    const CImage original = ramp(5, 3, 3);
    // Each flip is its own inverse: once must change the bytes, twice must restore them.
    for (void (CImage::*op)() : {&CImage::flipHorizontal, &CImage::flipVertical}) {
        CImage image(original);
        (image.*op)();
        EXPECT_NE(bytes(image), bytes(original));
        (image.*op)();
        EXPECT_EQ(bytes(image), bytes(original));
    }
    CImage image(original);
    image.flipHorizontal();
    EXPECT_EQ(pixelOf(image, 0, 1), pixelOf(original, 4, 1));
    image = original;
    image.flipVertical();
    EXPECT_EQ(pixelOf(image, 3, 0), pixelOf(original, 3, 2));

    image = original;
    image.rotate90CW();
    EXPECT_EQ(image.getWidth(), 3u);
    EXPECT_EQ(image.getHeight(), 5u);
    // After the clockwise turn, pixel (x, y) comes from (4 - y, x) of the 5 x 3 original, so (1,
    // 0) is the old (4, 1).
    EXPECT_EQ(pixelOf(image, 1, 0), pixelOf(original, 4, 1));
    image.rotate90CCW();
    EXPECT_EQ(bytes(image), bytes(original));
    image.rotate90CCW();
    // Counterclockwise, pixel (x, y) comes from (y, 2 - x), so the corner (0, 0) is the old (0,
    // 2).
    EXPECT_EQ(pixelOf(image, 0, 0), pixelOf(original, 0, 2));

    CImage narrow = ramp(1, 4, 3);
    const auto before = bytes(narrow);
    // A single column has nothing to swap with, so the bytes must stay the same.
    narrow.flipHorizontal();
    EXPECT_EQ(bytes(narrow), before);
}

TEST(ImageTest, NormalMapVectorsFollowTheEdit)
{
    // Two pixels: (1, 0, 0) and (0, 1, 0), both with a fourth channel.
    CImage map(2, 1, 4);
    map.set(0, 0, 255, 128, 128, 7);
    map.set(1, 0, 128, 255, 128, 9);
    map.setNormalMap(true);

    CImage flipped(map);
    flipped.flipHorizontal();  // vectors swap with x negated; channel 3 stays
    EXPECT_EQ(pixelOf(flipped, 0, 0), (std::vector<unsigned char>{128, 255, 128, 7}));
    // Negating a component turns byte v into 256 - v: 255 becomes 1 and 128, which is zero, stays.
    EXPECT_EQ(pixelOf(flipped, 1, 0), (std::vector<unsigned char>{1, 128, 128, 9}));

    CImage rotated(map);
    rotated.rotate90CW();  // 1 x 2; (nx, ny, nz) -> (ny, -nx, nz)
    ASSERT_EQ(rotated.getWidth(), 1u);
    // Unlike the flip, a rotation carries the fourth channel along with its pixel, so the 9
    // arrives with its vector.
    EXPECT_EQ(pixelOf(rotated, 0, 0), (std::vector<unsigned char>{255, 128, 128, 9}));
    EXPECT_EQ(pixelOf(rotated, 0, 1), (std::vector<unsigned char>{128, 1, 128, 7}));
    rotated.rotate90CCW();
    EXPECT_EQ(bytes(rotated), bytes(map));

    CImage vertical(1, 2, 3);
    vertical.set(0, 0, 128, 255, 128, 0);
    vertical.set(0, 1, 200, 128, 128, 0);
    vertical.setNormalMap(true);
    vertical.flipVertical();
    // A vertical flip negates y and leaves x alone: 200 stays, while the other pixel's y goes from
    // 255 to 1.
    EXPECT_EQ(pixelOf(vertical, 0, 0), (std::vector<unsigned char>{200, 128, 128}));
    EXPECT_EQ(pixelOf(vertical, 0, 1), (std::vector<unsigned char>{128, 1, 128}));

    CImage thin(2, 1, 2);
    thin.set(0, 0, 1, 2, 0, 0);
    thin.set(1, 0, 3, 4, 0, 0);
    thin.setNormalMap(true);
    thin.flipHorizontal();  // fewer than 3 channels: no vectors to flip
    // The two pixels are not swapped either; the flip leaves the whole buffer unchanged.
    EXPECT_EQ(bytes(thin), (std::vector<unsigned char>{1, 2, 3, 4}));
}

struct CombinerCase {
    char const* name;
    CImage::eImageCombiner combiner;
    unsigned char sourceChannels;
    std::vector<unsigned char> result;
};

class DrawTest : public ::testing::TestWithParam<CombinerCase> {};

TEST_P(DrawTest, CombinesOnePixel)
{
    const CombinerCase& c = GetParam();
    CImage destination(1, 1, 4);
    destination.set(0, 0, 100, 200, 50, 60);
    CImage source(1, 1, c.sourceChannels);
    // A source with fewer than four channels keeps just the first of these values.
    source.set(0, 0, 200, 100, 250, 128);
    destination.draw(&source, 0, 0, c.combiner);
    EXPECT_EQ(pixelOf(destination, 0, 0), c.result);
}

// Results are truncated. Multiply gives 200 * 100 / 255 = 78, and screen gives 255 - 55 * 155 /
// 255 = 221. Alpha blending weighs by the source's fourth channel, or fully when it has none. A
// one-channel source spreads to all four channels, and a three-channel add leaves the
// destination's fourth at 60.
INSTANTIATE_TEST_SUITE_P(Combiners, DrawTest,
    ::testing::Values(CombinerCase{"CopyRgba", CImage::combineCopy, 4, {200, 100, 250, 128}},
                      CombinerCase{"CopyGrey", CImage::combineCopy, 1, {200, 200, 200, 200}},
                      CombinerCase{"AlphaRgba", CImage::combineAlpha, 4, {150, 149, 150, 94}},
                      CombinerCase{"AlphaRgbIsOpaque", CImage::combineAlpha, 3, {200, 100, 250, 250}},
                      CombinerCase{"MultiplyRgba", CImage::combineMultiply, 4, {78, 78, 49, 30}},
                      CombinerCase{"ScreenRgba", CImage::combineScreen, 4, {221, 221, 250, 157}},
                      CombinerCase{"AddRgbSaturates", CImage::combineAdd, 3, {255, 255, 255, 60}},
                      CombinerCase{"UnknownCombinerChangesNothing", static_cast<CImage::eImageCombiner>(5), 4,
                                   {100, 200, 50, 60}}),
    TestSupport::caseName);

TEST(ImageTest, DrawIsClippedToTheDestination)
{
    CImage destination(64, 64, 3);
    std::memset(destination.getData(), 0, destination.size());
    CImage source(64, 64, 3);
    std::memset(source.getData(), 9, source.size());
    destination.paint(&source, 48, 48, CImage::combineCopy);
    unsigned int changed = 0;
    for (unsigned int y = 0; y < 64; ++y)
        for (unsigned int x = 0; x < 64; ++x)
            if (destination.getVerified(x, y)[0] == 9) {
                ++changed;
                EXPECT_TRUE(x >= 48 && y >= 48);
            }
    // Only 64 - 48 = 16 columns and rows of the source fall inside the destination.
    EXPECT_EQ(changed, 16u * 16u);
    const auto before = bytes(destination);
    destination.draw(&source, 64, 0, CImage::combineCopy);
    // An offset this large must not wrap round to row 0 when the source height is added.
    destination.draw(&source, 0, 0xFFFFFFFFu, CImage::combineAdd);
    EXPECT_EQ(bytes(destination), before);

    CImage self = ramp(4, 4, 3);
    const CImage original(self);
    self.draw(&self, 1, 1, CImage::combineCopy);
    // Source and destination overlap. Copying straight from the top left would overwrite (2, 2)
    // with (1, 1) before it was read for (3, 3).
    EXPECT_EQ(pixelOf(self, 3, 3), pixelOf(original, 2, 2));
}

TEST(ImageTest, AlignableImages)
{
    CImage same[2] = {CImage(4, 4, 3), CImage(4, 4, 3)};
    CImage mixed[3] = {CImage(4, 4, 3), CImage(4, 4, 3), CImage(4, 4, 4)};
    EXPECT_FALSE(alignableImages(same, 2));
    // One differing channel count is enough to make the set alignable; identical images leave
    // nothing to do.
    EXPECT_TRUE(alignableImages(mixed, 3));
    EXPECT_FALSE(alignableImages(static_cast<CImage const*>(nullptr), 3));
    EXPECT_FALSE(alignableImages(mixed, 0));
    CImage const* pointers[3] = {&mixed[0], nullptr, &mixed[2]};
    // Null entries are skipped, so the first and third images are compared. With a count of 2 a
    // single image remains and there is nothing to align.
    EXPECT_TRUE(alignableImages(pointers, 3));
    EXPECT_FALSE(alignableImages(pointers, 2));
}

}  // namespace
