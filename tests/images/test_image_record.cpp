#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "include/image/image.h"
#include "include/image/image_record.h"
#include "include/io/bzip2.h"
#include "platform/message_box.h"
#include "tests/images/image_test_support.h"
#include "tools/archive_fixtures.h"

namespace {

using ImageRecord::Bzip2;
using ImageRecord::PaletteQuadtree;
using ImageRecord::Raw;

std::vector<unsigned char> recordOf(CImage const& image, unsigned char codec)
{
    std::vector<unsigned char> record;
    EXPECT_TRUE(ImageRecord::compose(image, codec, record));
    return record;
}

// A record around a hand-made payload.
std::vector<unsigned char> sealed(unsigned char log2w, unsigned char log2h, unsigned char channels,
                                  unsigned char codecByte, std::vector<unsigned char> const& payload)
{
    std::vector<unsigned char> record(8 + payload.size());
    record[4] = log2w;
    record[5] = log2h;
    record[6] = channels;
    record[7] = codecByte;
    std::copy(payload.begin(), payload.end(), record.begin() + 8);
    ImageTest::reseal(record);
    return record;
}

std::unique_ptr<CImage> extracted(std::vector<unsigned char>& record)
{
    return std::unique_ptr<CImage>(
        ImageExtractor::extractImage(record.data(), static_cast<unsigned int>(record.size())));
}

struct Shape {
    unsigned int width;
    unsigned int height;
    unsigned char channels;
    unsigned int colours;
    std::vector<unsigned char> codecs;
};

TEST(ImageRecordTest, EveryCodecRoundTripsThroughBothForms)
{
    std::vector<Shape> const shapes = {
        {1, 1, 1, 1, {Raw, Bzip2}},           {2, 8, 2, 5, {Raw, Bzip2}},
        {64, 64, 1, 3, {Raw, PaletteQuadtree, Bzip2}}, {64, 64, 2, 200, {Raw, PaletteQuadtree, Bzip2}},
        {128, 128, 3, 9, {Raw, PaletteQuadtree, Bzip2}}, {256, 256, 4, 5000, {Raw, PaletteQuadtree, Bzip2}},
        {512, 64, 4, 40, {Raw, Bzip2}},       {32, 256, 3, 70, {Raw, Bzip2}}};
    for (Shape const& shape : shapes)
        for (unsigned char codec : shape.codecs)
            for (bool normal : {false, true}) {
                CImage image = ImageTest::palettedImage(shape.width, shape.height, shape.channels, shape.colours, codec);
                image.setNormalMap(normal);
                std::vector<unsigned char> record = recordOf(image, codec);
                ASSERT_FALSE(record.empty());
                EXPECT_EQ(record[7], codec | (normal ? 0x80 : 0));
                std::unique_ptr<CImage> const copy = extracted(record);
                ASSERT_TRUE(copy) << shape.width << "x" << shape.height << " codec " << int{codec};
                EXPECT_EQ(copy->getWidth(), shape.width);
                EXPECT_EQ(copy->getHeight(), shape.height);
                EXPECT_EQ(copy->isNormalMap(), normal);
                EXPECT_EQ(ImageTest::bytesOf(*copy), ImageTest::bytesOf(image));
                CImage reused(3, 3, 1);
                EXPECT_TRUE(ImageExtractor::extractImage(record.data(), static_cast<unsigned int>(record.size()), reused));
                EXPECT_EQ(ImageTest::bytesOf(reused), ImageTest::bytesOf(image));
            }
}

TEST(ImageRecordTest, WriterRefusesShapesItsCodecCannotHold)
{
    std::vector<unsigned char> record;
    EXPECT_FALSE(ImageRecord::compose(CImage(64, 128, 3), PaletteQuadtree, record));
    EXPECT_FALSE(ImageRecord::compose(CImage(32, 32, 3), PaletteQuadtree, record));
    EXPECT_FALSE(ImageRecord::compose(CImage(48, 64, 3), Raw, record));
    EXPECT_FALSE(ImageRecord::compose(CImage(64, 64, 3), 3, record));
    EXPECT_TRUE(record.empty());
}

TEST(ImageRecordTest, BadCrcShortRecordsAndUnknownCodecsAreRefusedLeavingTheImage)
{
    CImage const source = ImageTest::palettedImage(4, 4, 3, 6, 1);
    std::vector<unsigned char> good = recordOf(source, Raw);
    std::vector<unsigned char> badCrc = good;
    badCrc[0] ^= 1;
    std::vector<std::vector<unsigned char>> refused = {badCrc, sealed(0, 0, 3, 0x03, {1, 2, 3}),
                                                       sealed(0, 0, 3, 0x83, {1, 2, 3}),
                                                       // One raw byte short.
                                                       sealed(2, 2, 3, 0x00, std::vector<unsigned char>(47))};
    for (unsigned int length = 0; length < 8; ++length)
        refused.emplace_back(good.begin(), good.begin() + length);
    for (auto& record : refused) {
        EXPECT_FALSE(extracted(record)) << record.size();
        CImage kept(2, 2, 1);
        kept.getData()[0] = 42;
        EXPECT_FALSE(ImageExtractor::extractImage(record.data(), static_cast<unsigned int>(record.size()), kept));
        EXPECT_EQ(kept.getWidth(), 2u);
        EXPECT_EQ(kept.getData()[0], 42);
    }
}

TEST(ImageRecordTest, HeaderFieldsAndSizesThatDoNotFitInThirtyTwoBits)
{
    std::vector<unsigned char> one = sealed(0x20, 0xE0, 1, 0x80, {77});
    std::unique_ptr<CImage> const pixel = extracted(one);
    ASSERT_TRUE(pixel);
    EXPECT_EQ(pixel->getWidth(), 1u);  // only the low five bits count
    EXPECT_TRUE(pixel->isNormalMap());
    EXPECT_EQ(pixel->getData()[0], 77);

    struct Case {
        unsigned char log2w, log2h, channels;
        bool fits;
    };
    for (Case const c : {Case{31, 0, 1, true}, {31, 0, 2, false}, {16, 15, 1, true}, {16, 16, 1, false},
                         {15, 15, 3, true}, {15, 15, 4, false}, {31, 31, 4, false}, {0, 0, 255, true},
                         // No channels: no bytes, but the pixels must still be counted in 32 bits.
                         {2, 2, 0, true}, {31, 0, 0, true}, {16, 15, 0, true}, {16, 16, 0, false},
                         {31, 31, 0, false}}) {
        unsigned char const header[8] = {0, 0, 0, 0, c.log2w, c.log2h, c.channels, 0};
        EXPECT_EQ(ImageRecord::sizeFits(ImageRecord::readHeader(header)), c.fits)
            << int{c.log2w} << " " << int{c.log2h} << " " << int{c.channels};
    }
    // Refused before anything is allocated: a 2 GiB raw image in a short record.
    std::vector<unsigned char> vast = sealed(31, 0, 1, 0x00, {1, 2, 3});
    EXPECT_FALSE(extracted(vast));
}

// A bzip2 stream of `bytes` bytes of 9.
std::vector<unsigned char> packedNines(unsigned int bytes)
{
    std::vector<unsigned char> plain(bytes + 1, 9);  // never empty: the compressor takes no null source
    std::vector<unsigned char> out(bytes + 700);
    unsigned int length = static_cast<unsigned int>(out.size());
    bz2::compress(plain.data(), bytes, out.data(), length);
    out.resize(length);
    return out;
}

// `count` bytes of 9 followed by `tail` up to `size` bytes.
std::vector<unsigned char> ninesThen(unsigned int count, unsigned char tail, unsigned int size)
{
    std::vector<unsigned char> expected(size, tail);
    std::fill(expected.begin(), expected.begin() + count, 9);
    return expected;
}

TEST(ImageRecordTest, AShortBzipStreamFillsThePixelsItHasAndAStreamTooLongFails)
{
    // An 8 x 8 image of two channels holds 128 bytes.
    std::vector<unsigned char> shorter = sealed(3, 3, 2, 0x02, packedNines(100));
    std::vector<unsigned char> longer = sealed(3, 3, 2, 0x02, packedNines(129));
    std::vector<unsigned char> exact = sealed(3, 3, 2, 0x02, packedNines(128));
    EXPECT_FALSE(extracted(longer));
    ASSERT_TRUE(extracted(exact));
    EXPECT_EQ(ImageTest::bytesOf(*extracted(exact)), ninesThen(128, 0, 128));

    // A new image's buffer held zeros, and so does the rest after the stream.
    std::unique_ptr<CImage> const fresh = extracted(shorter);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->getWidth(), 8u);
    EXPECT_EQ(fresh->getHeight(), 8u);
    EXPECT_EQ(ImageTest::bytesOf(*fresh), ninesThen(100, 0, 128));

    struct Case {
        char const* what;
        unsigned int width, height;
        unsigned char channels;
        unsigned char tail;
    };
    // An image of the same byte size keeps its buffer and so the bytes after
    // the stream; one of another size gets a new buffer, of zeros.
    for (Case const c : {Case{"same shape", 8, 8, 2, 0xEE}, {"same byte size", 16, 2, 4, 0xEE},
                         {"other byte size", 3, 3, 1, 0}}) {
        CImage image(c.width, c.height, c.channels);
        std::fill(image.getData(), image.getData() + image.size(), 0xEE);
        ASSERT_TRUE(ImageExtractor::extractImage(shorter.data(), static_cast<unsigned int>(shorter.size()), image))
            << c.what;
        EXPECT_EQ(image.getWidth(), 8u) << c.what;
        EXPECT_EQ(image.getChannels(), 2) << c.what;
        EXPECT_EQ(ImageTest::bytesOf(image), ninesThen(100, c.tail, 128)) << c.what;
        EXPECT_FALSE(ImageExtractor::extractImage(longer.data(), static_cast<unsigned int>(longer.size()), image))
            << c.what;
    }

    auto decoded = [](std::vector<unsigned char> const& record) {
        CImage image;
        return ImageRecord::decode(ImageRecord::readHeader(record.data()), record.data() + 8,
                                   static_cast<unsigned int>(record.size() - 8), image);
    };
    EXPECT_EQ(decoded(shorter), ImageRecord::Decoded::Ok);
    EXPECT_EQ(decoded(longer), ImageRecord::Decoded::Bzip2Fault);
    EXPECT_EQ(decoded(exact), ImageRecord::Decoded::Ok);
}

TEST(ImageRecordTest, ABzipStreamLargerThanTheRawImageDecodes)
{
    CImage source(8, 8, 2);
    std::mt19937 random(4);
    for (unsigned int i = 0; i < source.size(); ++i)
        source.getData()[i] = static_cast<unsigned char>(random());
    // Noise compresses to more than its raw size and still decodes.
    std::vector<unsigned char> noisy = recordOf(source, Bzip2);
    EXPECT_GT(noisy.size(), 8u + source.size());
    EXPECT_EQ(ImageTest::bytesOf(*extracted(noisy)), ImageTest::bytesOf(source));
}

// A record of no channels is an image of its width and height that holds no
// byte; each codec decodes nothing into it, and only a payload that its codec
// refuses in any image, or a size beyond 32 bits, gives no image.
TEST(ImageRecordTest, RecordsOfNoChannelsGiveAnImageWithoutBytes)
{
    struct Case {
        char const* what;
        unsigned char log2w, log2h, codecByte;
        std::vector<unsigned char> payload;
        bool extracted;
        std::vector<std::string> messages;
    };
    std::vector<Case> const cases = {
        {"raw", 2, 3, 0x00, {}, true, {}},
        {"raw normal map", 3, 2, 0x80, {}, true, {}},
        {"raw with bytes to spare", 1, 1, 0x00, {1, 2, 3}, true, {}},
        // One colour of no bytes; the stream 000 1 0 names id 0 for the root.
        {"palette-quadtree", 6, 6, 0x01, {1, 0, 0, 0, 0x10}, true, {}},
        // The same root naming id 1, beyond the one colour.
        {"palette-quadtree, id above the palette", 6, 6, 0x01, {1, 0, 0, 0, 0x18}, true,
         {ImageTest::AboveColorLimit}},
        {"bzip2 of nothing", 4, 4, 0x02, packedNines(0), true, {}},
        {"bzip2 of more than the image holds", 4, 4, 0x02, packedNines(1), false, {}},
        {"unknown codec", 2, 2, 0x03, {}, false, {}},
        {"pixels beyond 32 bits", 16, 16, 0x00, {}, false, {}},
    };
    for (Case const& c : cases) {
        std::vector<unsigned char> record = sealed(c.log2w, c.log2h, 0, c.codecByte, c.payload);
        for (bool const pointerForm : {true, false}) {
            CImage image(2, 2, 1);
            image.getData()[0] = 42;
            Platform::ScopedMessageRecorder recorder;
            bool given = false;
            if (pointerForm) {
                std::unique_ptr<CImage> const made = extracted(record);
                given = made != nullptr;
                if (made)
                    image = *made;
            } else {
                given = ImageExtractor::extractImage(record.data(), static_cast<unsigned int>(record.size()), image);
            }
            std::string const form = pointerForm ? ", new image" : ", given image";
            ASSERT_EQ(given, c.extracted) << c.what << form;
            std::vector<std::string> shown;
            for (auto const& message : recorder.messages())
                shown.push_back(message.text);
            EXPECT_EQ(shown, c.messages) << c.what << form;
            if (!given)
                continue;
            EXPECT_EQ(image.getWidth(), 1u << c.log2w) << c.what << form;
            EXPECT_EQ(image.getHeight(), 1u << c.log2h) << c.what << form;
            EXPECT_EQ(image.getChannels(), 0) << c.what << form;
            EXPECT_EQ(image.size(), 0u) << c.what << form;
            EXPECT_EQ(image.getData(), nullptr) << c.what << form;
            EXPECT_EQ(image.getVerified(0, 0), nullptr) << c.what << form;
            EXPECT_EQ(image.isNormalMap(), (c.codecByte & 0x80) != 0) << c.what << form;
        }
    }
}

// A palette-quadtree record whose CRC matches is extracted, in both forms,
// whatever its payload's faults: the decoder shows them, and what it does not
// reach keeps the buffer's bytes (zeros in a new image).
TEST(ImageRecordTest, PaletteFaultsStillGiveTheImage)
{
    std::vector<unsigned char> const payload = ArchiveFixtures::halvesPayload();
    std::vector<unsigned char> longer = payload;
    longer.push_back(0);
    // Cut inside the top-right quarter's id: only the top-left one is reached.
    std::vector<unsigned char> const cut(payload.begin(), payload.end() - 1);
    unsigned char const* left = ArchiveFixtures::HalvesLeft;
    unsigned char const* right = ArchiveFixtures::HalvesRight;
    struct Case {
        char const* what;
        unsigned char log2w, log2h;
        std::vector<unsigned char> payload;
        std::vector<ImageTest::SRect> reached;
        std::vector<std::string> messages;
    };
    std::vector<Case> const cases = {
        {"one byte past the stream", 6, 6, longer, {{0, 0, 32, 64, left}, {32, 0, 64, 64, right}},
         {ImageTest::StreamRangeMismatch}},
        // The pixels past the cut are not reached: the second box says so.
        {"stream cut short", 6, 6, cut, {{0, 0, 32, 32, left}},
         {ImageTest::StreamRangeMismatch, ImageTest::AboveColorLimit}},
        // The quadtree covers the square of side = height at the left.
        {"wider than high", 7, 6, payload, {{0, 0, 32, 64, left}, {32, 0, 64, 64, right}},
         {ImageTest::AboveColorLimit}},
        // No pixel is reached: each keeps the buffer's bytes.
        {"higher than wide", 5, 6, payload, {}, {ImageTest::AboveColorLimit}},
    };
    for (Case const& c : cases) {
        std::vector<unsigned char> record = sealed(c.log2w, c.log2h, 3, PaletteQuadtree, c.payload);
        unsigned int const width = 1u << c.log2w;
        unsigned int const height = 1u << c.log2h;
        // The pointer form makes a new image; the reference form is given one
        // of the record's shape, which keeps its buffer and so its bytes.
        for (bool const pointerForm : {true, false}) {
            unsigned char const background = pointerForm ? 0 : 0xEE;
            CImage image = ImageTest::painted(width, height, 3, background, {});
            Platform::ScopedMessageRecorder recorder;
            if (pointerForm) {
                std::unique_ptr<CImage> const made = extracted(record);
                ASSERT_TRUE(made) << c.what;
                image = *made;
            } else {
                unsigned int const length = static_cast<unsigned int>(record.size());
                EXPECT_TRUE(ImageExtractor::extractImage(record.data(), length, image)) << c.what;
            }
            EXPECT_EQ(ImageTest::bytesOf(image),
                      ImageTest::bytesOf(ImageTest::painted(width, height, 3, background, c.reached)))
                << c.what << (pointerForm ? ", new image" : ", given image");
            std::vector<std::string> shown;
            for (auto const& message : recorder.messages())
                shown.push_back(message.text);
            EXPECT_EQ(shown, c.messages) << c.what;
        }
    }
}

}  // namespace
