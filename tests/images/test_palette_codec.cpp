#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "include/image/image.h"
#include "include/image/palette_codec.h"
#include "include/io/bitstream.h"
#include "platform/message_box.h"
#include "tests/images/image_test_support.h"
#include "tools/archive_fixtures.h"

namespace {

using ImageTest::AboveColorLimit;
using ImageTest::StreamRangeMismatch;

std::vector<unsigned char> encode(CImage const& image, bool search, unsigned char level = 0)
{
    std::vector<unsigned char> out(16 + image.size() * 3 + std::size_t{image.getWidth()} * image.getHeight() * 6);
    int const length = image.compress(out.data(), static_cast<unsigned int>(out.size()), search, level);
    out.resize(length < 0 ? 0 : static_cast<std::size_t>(length));
    return out;
}

std::vector<std::string> texts(Platform::ScopedMessageRecorder const& recorder)
{
    std::vector<std::string> result;
    for (auto const& message : recorder.messages()) {
        EXPECT_EQ(message.caption, "error");
        result.push_back(message.text);
    }
    return result;
}

TEST(PaletteCodecTest, SingleColourGivesTheEightBytePayload)
{
    CImage image(64, 64, 3);
    unsigned char const colour[3] = {10, 20, 30};
    for (unsigned int y = 0; y < 64; ++y)
        for (unsigned int x = 0; x < 64; ++x)
            image.set(x, y, colour, 3);
    EXPECT_EQ(encode(image, true), (std::vector<unsigned char>{1, 0, 0, 0, 10, 20, 30, 0x10}));
}

TEST(PaletteCodecTest, TwoHalvesAtLevelFour)
{
    CImage const halves = ArchiveFixtures::halvesImage();
    std::vector<unsigned char> const payload = encode(halves, false, 4);
    EXPECT_EQ(payload, (std::vector<unsigned char>{2, 0, 0, 0, 1, 2, 3, 9, 8, 7, 0x89, 0x6C}));
    EXPECT_EQ(ArchiveFixtures::halvesPayload(), payload);

    // One byte more than the stream: the image is filled and the mismatch shown.
    std::vector<unsigned char> longer = payload;
    longer.push_back(0);
    CImage decoded(64, 64, 3);
    Platform::ScopedMessageRecorder recorder;
    decoded.decompress(longer.data(), static_cast<unsigned int>(longer.size()));
    EXPECT_EQ(ImageTest::bytesOf(decoded), ImageTest::bytesOf(halves));
    EXPECT_EQ(texts(recorder), std::vector<std::string>{StreamRangeMismatch});
}

// The stream's first byte, 100 0 100 1: level 4, a split root, the top-left
// quarter uniform with id 0, then the top-right quarter's flag, whose id the
// stream no longer holds. Only the top-left quarter is reached; the rest
// keeps the buffer's bytes, and the unreached pixels are told too.
TEST(PaletteCodecTest, AStreamCutShortFillsThePixelsItReaches)
{
    std::vector<unsigned char> cut = ArchiveFixtures::halvesPayload();
    cut.pop_back();
    for (unsigned char background : {0, 0xEE}) {
        CImage decoded = ImageTest::painted(64, 64, 3, background, {});
        Platform::ScopedMessageRecorder recorder;
        decoded.decompress(cut.data(), static_cast<unsigned int>(cut.size()));
        CImage const expected =
            ImageTest::painted(64, 64, 3, background, {{0, 0, 32, 32, ArchiveFixtures::HalvesLeft}});
        EXPECT_EQ(ImageTest::bytesOf(decoded), ImageTest::bytesOf(expected)) << int{background};
        EXPECT_EQ(texts(recorder), (std::vector<std::string>{StreamRangeMismatch, AboveColorLimit}))
            << int{background};
    }
}

TEST(PaletteCodecTest, IdWidthCountsTheDigitsOfThePaletteSize)
{
    struct Case {
        unsigned int size;
        unsigned int bits;
    };
    for (Case const c : {Case{0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {7, 3}, {8, 4}, {9, 4}, {63, 6}, {64, 7},
                         {65, 7}, {128, 8}, {4096, 13}, {8192, 14}, {16384, 15}, {32768, 16}, {65536, 17},
                         {0xFFFFFFFFu, 32}})
        EXPECT_EQ(PaletteCodec::idWidth(c.size), c.bits) << c.size;
}

TEST(PaletteCodecTest, NineBitIdsStoreTheLowByteFirst)
{
    unsigned char bytes[2] = {};
    CBitStream stream(bytes, sizeof bytes);
    PaletteCodec::writeId(stream, 300, 9);
    stream.finalize();
    EXPECT_EQ(bytes[0], 0x2C);
    EXPECT_EQ(bytes[1], 0x80);
    stream.reset();
    EXPECT_EQ(PaletteCodec::readId(stream, 9), 300u);
}

TEST(PaletteCodecTest, EncoderRefusesWhatItCannotHold)
{
    std::vector<unsigned char> out(1 << 16);
    auto const size = static_cast<unsigned int>(out.size());
    EXPECT_EQ(CImage(32, 32, 3).compress(out.data(), size, true, 0), -1);
    EXPECT_EQ(CImage(64, 128, 3).compress(out.data(), size, true, 0), -1);
    EXPECT_EQ(CImage(96, 96, 3).compress(out.data(), size, true, 0), -1);
    CImage const many = ImageTest::palettedImage(64, 64, 3, 200, 5);
    // Below the palette (and below the palette size field) nothing is written.
    for (unsigned int capacity : {0u, 3u, 4u, 4u + 200u * 3u})
        EXPECT_EQ(many.compress(out.data(), capacity, false, 0), -1) << capacity;
    // Room for the palette but not for the stream.
    EXPECT_EQ(many.compress(out.data(), 4 + 200 * 3 + 10, false, 0), -1);
}

struct RoundTrip {
    unsigned int side;
    unsigned char channels;
    unsigned int colours;
    unsigned int block;
};

class PaletteRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(PaletteRoundTrip, EveryLevelGivesBackTheSameBytes)
{
    RoundTrip const c = GetParam();
    CImage const image = ImageTest::palettedImage(c.side, c.side, c.channels, c.colours, c.side + c.colours, c.block);
    Platform::ScopedMessageRecorder recorder;
    for (int level = -1; level <= 7; ++level) {
        std::vector<unsigned char> const payload = encode(image, level < 0, static_cast<unsigned char>(level & 7));
        ASSERT_FALSE(payload.empty()) << level;
        CImage decoded(c.side, c.side, c.channels);
        decoded.decompress(payload.data(), static_cast<unsigned int>(payload.size()));
        EXPECT_EQ(ImageTest::bytesOf(decoded), ImageTest::bytesOf(image)) << level;
    }
    EXPECT_TRUE(recorder.messages().empty());
}

INSTANTIATE_TEST_SUITE_P(PaletteSizes, PaletteRoundTrip,
                         ::testing::Values(RoundTrip{64, 1, 1, 4}, RoundTrip{64, 1, 2, 4}, RoundTrip{64, 2, 7, 8},
                                           RoundTrip{64, 3, 8, 2}, RoundTrip{64, 4, 9, 16},
                                           RoundTrip{128, 1, 64, 4}, RoundTrip{128, 2, 65, 1},
                                           RoundTrip{128, 3, 128, 4}, RoundTrip{128, 4, 300, 2},
                                           RoundTrip{256, 3, 4096, 1}, RoundTrip{256, 2, 32768, 1},
                                           // More colours than the 65536 an unreached pixel once meant.
                                           RoundTrip{512, 3, 100000, 1}));

TEST(PaletteCodecTest, ChoosesTheShortestLevelAndTheSmallerOnEqualLength)
{
    CImage const image = ImageTest::palettedImage(128, 128, 3, 40, 9, 8);
    std::vector<unsigned char> const searched = encode(image, true);
    std::size_t shortest = SIZE_MAX;
    unsigned int best = 0;
    for (unsigned int level = 0; level <= 6; ++level) {
        std::size_t const length = encode(image, false, static_cast<unsigned char>(level)).size();
        if (length < shortest) {
            shortest = length;
            best = level;
        }
    }
    EXPECT_EQ(searched.size(), shortest);
    EXPECT_EQ(searched, encode(image, false, static_cast<unsigned char>(best)));
}

// Each pixel is reached with its own colour or keeps its zero; the boxes are
// the mismatch and the pixels the cut leaves unreached.
TEST(PaletteCodecTest, TruncatedPayloadsShowTheMismatchAndFillOnlyWhatTheyReach)
{
    CImage const image = ImageTest::palettedImage(64, 64, 4, 50, 3, 2);
    std::vector<unsigned char> const payload = encode(image, true);
    unsigned char const zeros[4] = {};
    for (std::size_t length = 0; length < payload.size(); ++length) {
        // A copy of exactly that length, so that any read beyond it is caught.
        std::vector<unsigned char> const cut(payload.begin(), payload.begin() + static_cast<long>(length));
        CImage decoded(64, 64, 4);
        Platform::ScopedMessageRecorder recorder;
        decoded.decompress(cut.data(), static_cast<unsigned int>(cut.size()));
        EXPECT_EQ(texts(recorder), (std::vector<std::string>{StreamRangeMismatch, AboveColorLimit})) << length;
        unsigned int wrong = 0;
        for (unsigned int y = 0; y < 64; ++y)
            for (unsigned int x = 0; x < 64; ++x) {
                unsigned char const* got = decoded.getVerified(x, y);
                if (std::memcmp(got, image.getVerified(x, y), 4) != 0 && std::memcmp(got, zeros, 4) != 0)
                    ++wrong;
            }
        EXPECT_EQ(wrong, 0u) << length;
    }
}

// Nothing a payload does not reach is written: the bytes of 0xEE stay.
TEST(PaletteCodecTest, CorruptPayloadsAndShapesLeaveWhatTheyDoNotReach)
{
    unsigned char const grey[3] = {5, 5, 5};
    unsigned char const a[3] = {10, 20, 30};
    unsigned char const b[3] = {40, 50, 60};
    // Colours a and b (ids 0 and 1, of two bits each), then the stream, from
    // level 000 (blocks of 2 hold ids). The root of side 3 splits, 0, into
    // quarters of side 1 at (0, 0), (1, 0), (1, 1), (0, 1): 1 00 (a), 1 01 (b),
    // 0 01 (its one id, b), 1 00 (a). The root of side 5 splits into quarters
    // of side 2: 1 00, 1 01, 1 00, 1 01.
    std::vector<unsigned char> const oddSplit = {2, 0, 0, 0, 10, 20, 30, 40, 50, 60, 0x09, 0x4C};
    std::vector<unsigned char> const fiveSplit = {2, 0, 0, 0, 10, 20, 30, 40, 50, 60, 0x09, 0x65};
    // Level 1 (blocks of 4): the root of side 3 is one block, 0, of nine ids
    // column by column: 0 1 0, 1 1 1, 0 0 1.
    std::vector<unsigned char> const ninePixels = {2, 0, 0, 0, 10, 20, 30, 40, 50, 60, 0x21, 0x15, 0x04};
    std::vector<ImageTest::SRect> const oddSplitReached = {
        {0, 0, 1, 1, a}, {1, 0, 2, 1, b}, {1, 1, 2, 2, b}, {0, 1, 1, 2, a}};
    struct Case {
        char const* what;
        std::vector<unsigned char> payload;
        unsigned int width, height;
        std::vector<ImageTest::SRect> reached;
        std::vector<std::string> messages;
    };
    std::vector<Case> const cases = {
        {"palette far beyond the payload", {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 0}, 64, 64, {},
         {StreamRangeMismatch, AboveColorLimit}},
        {"no palette size", {1, 0, 0}, 64, 64, {}, {StreamRangeMismatch, AboveColorLimit}},
        // No colours: every id reads as 0 with no bits, nothing is written.
        {"no colours", {0, 0, 0, 0, 0x10}, 64, 64, {}, {AboveColorLimit}},
        // One colour, a uniform root naming id 1.
        {"id above the palette", {1, 0, 0, 0, 5, 5, 5, 0x18}, 64, 64, {}, {AboveColorLimit}},
        // The root block is the square of side = height at the left.
        {"wider than high", {1, 0, 0, 0, 5, 5, 5, 0x10}, 128, 64, {{0, 0, 64, 64, grey}}, {AboveColorLimit}},
        // No pixel is reached, so every one keeps its bytes.
        {"higher than wide", {1, 0, 0, 0, 5, 5, 5, 0x10}, 64, 128, {}, {AboveColorLimit}},
        {"higher than wide, sides not powers of two", {1, 0, 0, 0, 5, 5, 5, 0x10}, 3, 5, {}, {AboveColorLimit}},
        // A uniform block fills all of its pixels, whatever its side.
        {"uniform root of a side not a power of two", {1, 0, 0, 0, 5, 5, 5, 0x10}, 96, 96, {{0, 0, 96, 96, grey}},
         {}},
        // Halving a side of 3 leaves its last column and row to no quarter.
        {"odd side split", oddSplit, 3, 3, oddSplitReached, {AboveColorLimit}},
        {"side of five split", fiveSplit, 5, 5,
         {{0, 0, 2, 2, a}, {2, 0, 4, 2, b}, {2, 2, 4, 4, a}, {0, 2, 2, 4, b}}, {AboveColorLimit}},
        {"odd side within one block", ninePixels, 3, 3,
         {{0, 0, 3, 3, a}, {0, 1, 1, 2, b}, {1, 0, 2, 3, b}, {2, 2, 3, 3, b}}, {}},
        // The square of side = height at the left, rows of the image's width.
        {"wider than high, height not a power of two", oddSplit, 7, 3, oddSplitReached, {AboveColorLimit}},
        {"wider than high, uniform root of odd side", {1, 0, 0, 0, 5, 5, 5, 0x10}, 7, 3, {{0, 0, 3, 3, grey}},
         {AboveColorLimit}},
    };
    for (Case const& c : cases) {
        CImage image = ImageTest::painted(c.width, c.height, 3, 0xEE, {});
        Platform::ScopedMessageRecorder recorder;
        image.decompress(c.payload.data(), static_cast<unsigned int>(c.payload.size()));
        EXPECT_EQ(ImageTest::bytesOf(image),
                  ImageTest::bytesOf(ImageTest::painted(c.width, c.height, 3, 0xEE, c.reached)))
            << c.what;
        EXPECT_EQ(texts(recorder), c.messages) << c.what;
    }
}

// Each box at most once, the mismatch first.
TEST(PaletteCodecTest, RandomPayloadsNeverLeaveTheBuffers)
{
    std::vector<std::vector<std::string>> const allowed = {
        {}, {StreamRangeMismatch}, {AboveColorLimit}, {StreamRangeMismatch, AboveColorLimit}};
    std::mt19937 random(77);
    for (int round = 0; round < 300; ++round) {
        std::vector<unsigned char> payload(4 + random() % 200);
        for (auto& b : payload)
            b = static_cast<unsigned char>(random());
        payload[0] = static_cast<unsigned char>(random() % 40);
        payload[1] = payload[2] = payload[3] = 0;
        // Square, wider or (never reached) higher, of any sides.
        unsigned int const side = 1 + random() % 70;
        unsigned int const other = side + random() % 70;
        bool const higher = random() % 4 == 0;
        CImage image(higher ? side : other, higher ? other : side, static_cast<unsigned char>(1 + random() % 4));
        Platform::ScopedMessageRecorder recorder;
        image.decompress(payload.data(), static_cast<unsigned int>(payload.size()));
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), texts(recorder)), allowed.end()) << round;
    }
}

}  // namespace
