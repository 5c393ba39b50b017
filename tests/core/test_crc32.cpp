/*
 * Compares the CRC-32 routines with published check values and with a slow bit-by-bit reference.
 * The one-pass function is tried at many alignments and lengths, and the sequence functions must
 * give the same value however the data is cut. A sequence keeps its running value between calls,
 * so it has to be opened with beginSequence, fed in order through calcNext and closed with
 * endSequence. Bit reflection and a block comparison with signed ordering are covered as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "include/general/crc32.h"

namespace {

unsigned int checksum(const char* s)
{
    // The terminating zero is not counted and so does not enter the checksum.
    return crc32::getChecksum(s, static_cast<unsigned int>(std::strlen(s)));
}

// The definition, one bit at a time, with no tables.
unsigned int bitwiseChecksum(unsigned char const* data, std::size_t length)
{
    // Starting from all ones makes leading zero bytes count. With no data the final inversion
    // turns this into 0, the expected checksum of an empty text.
    unsigned int value = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < length; ++i) {
        // The byte enters at the low end because this form handles the lowest bit first and shifts
        // right. The constant below is therefore the polynomial 0x04C11DB7 with its bits reversed,
        // as the Reflect test confirms.
        value ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            value = (value >> 1) ^ (value & 1u ? 0xEDB88320u : 0u);
    }
    return ~value;
}

// Bytes without a repeating pattern, so a misplaced byte changes the value.
std::vector<unsigned char> scrambled(std::size_t size)
{
    // The engine is declared with unsigned int because the standard does not allow character types
    // as its result. The fixed seed gives the same bytes on each call.
    std::independent_bits_engine<std::mt19937, 8, unsigned int> bits(7);
    std::vector<unsigned char> bytes(size);
    std::generate(bytes.begin(), bytes.end(), [&bits] { return static_cast<unsigned char>(bits()); });
    return bytes;
}

TEST(Crc32Test, StandardCheckValues)
{
    EXPECT_EQ(checksum("123456789"), 0xCBF43926u);
    EXPECT_EQ(checksum("a"), 0xE8B7BE43u);
    EXPECT_EQ(checksum(""), 0u);
    EXPECT_EQ(checksum("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
    unsigned char zeros[32] = {};
    EXPECT_EQ(crc32::getChecksum(zeros, 32), 0x190A55ADu);
}

TEST(Crc32Test, LongerKnownValues)
{
    std::vector<unsigned char> ascending(256);
    std::iota(ascending.begin(), ascending.end(), 0);
    EXPECT_EQ(crc32::getChecksum(ascending.data(), 256), 0x29058C73u);
    std::vector<unsigned char> const ones(100, 0xFF);
    EXPECT_EQ(crc32::getChecksum(ones.data(), 100), 0x03D28681u);
    EXPECT_EQ(checksum("123456789123456789123456789123456789123456789123456789123456789"), 0x61F10CADu);
}

// Word-wise reads must give the same value whatever the buffer's alignment
// and however many bytes are left after the last whole group of words.
TEST(Crc32Test, EveryAlignmentAndLengthMatchesTheBitwiseDefinition)
{
    // The largest start is 15 and the longest run 200, which ends at byte 215 and so stays within
    // the 216 bytes.
    std::vector<unsigned char> const bytes = scrambled(16 + 200);
    for (std::size_t offset = 0; offset < 16; ++offset)
        for (std::size_t length = 0; length <= 200; ++length) {
            unsigned char const* start = bytes.data() + offset;
            ASSERT_EQ(crc32::getChecksum(start, static_cast<unsigned int>(length)), bitwiseChecksum(start, length))
                << "offset " << offset << ", length " << length;
        }
    std::vector<unsigned char> const large = scrambled(1 << 20);
    EXPECT_EQ(crc32::getChecksum(large.data(), static_cast<unsigned int>(large.size())),
              bitwiseChecksum(large.data(), large.size()));
}

TEST(Crc32Test, SequenceSplitAnywhereEqualsOnePass)
{
    std::vector<unsigned char> const bytes = scrambled(100);
    unsigned int const whole = bitwiseChecksum(bytes.data(), bytes.size());
    for (unsigned int first = 0; first <= 100; ++first)
        for (unsigned int second : {0u, 1u, 17u, 40u}) {
            // Limits the second piece to the data: with first = 90 and second = 17 the cut is at
            // 100 and the third piece is empty. Empty pieces must leave the running value alone.
            unsigned int const cut = std::min(100u, first + second);
            crc32::beginSequence();
            crc32::calcNext(bytes.data(), first);
            crc32::calcNext(bytes.data() + first, cut - first);
            crc32::calcNext(bytes.data() + cut, 100 - cut);
            ASSERT_EQ(crc32::endSequence(), whole) << "pieces " << first << ", " << cut - first;
        }
}

TEST(Crc32Test, SequenceEqualsOnePass)
{
    crc32::beginSequence();
    crc32::calcNext("1234", 4);
    crc32::calcNext("", 0);
    crc32::calcNext("56789", 5);
    EXPECT_EQ(crc32::endSequence(), 0xCBF43926u);
    // A new sequence closed at once gives 0, so nothing of the previous one has carried over.
    crc32::beginSequence();
    EXPECT_EQ(crc32::endSequence(), 0u);
}

TEST(Crc32Test, Reflect)
{
    EXPECT_EQ(crc32reflect(0x01, 8), 0x80u);
    EXPECT_EQ(crc32reflect(0x1FF, 8), 0xFFu) << "higher bits dropped";
    EXPECT_EQ(crc32reflect(0x04C11DB7u, 32), 0xEDB88320u);
    EXPECT_EQ(crc32reflect(0b110, 3), 0b011u);
    EXPECT_EQ(crc32reflect(0xFFFFFFFFu, 0), 0u);
    // Reversed within a width of 40, bit 0 would become bit 39, which a 32-bit result cannot hold.
    EXPECT_EQ(crc32reflect(1, 40), 0u) << "bit 0 lands beyond bit 31";
}

TEST(FastCompareTest, SignedWordsThenSignedBytes)
{
    // Whole groups of four bytes are compared as signed little-endian words, and the remaining
    // bytes as signed characters. The order therefore differs from memcmp: a first byte of 0x80 is
    // -128 and sorts before 0x01.
    struct TCase {
        unsigned char a[6];
        unsigned char b[6];
        unsigned int length;
        int result;
    };
    // In the six-byte case with 0x7F and 0x80 the first word and the fifth byte are equal, so the
    // last byte decides: 127 against -128 gives 1.
    const TCase cases[] = {
        {{1}, {2}, 0, 0},
        {{0, 0, 0, 0x80}, {0, 0, 0, 0x01}, 4, -1},  // negative word
        {{0x80}, {0x01}, 1, -1},                    // negative byte
        {{1, 0, 0, 0}, {0, 1, 0, 0}, 4, -1},        // little-endian 1 < 256
        {{0, 1, 0, 0}, {1, 0, 0, 0}, 4, 1},
        {{9, 9, 9, 9, 5, 0x7F}, {9, 9, 9, 9, 5, 0x80}, 6, 1},
        {{9, 9, 9, 9, 5, 6}, {9, 9, 9, 9, 5, 6}, 6, 0},
        {{1, 2, 3}, {1, 2, 4}, 3, -1},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(fastCompare(c.a, c.b, c.length), c.result) << "length " << c.length;
    // Unaligned blocks read the same.
    unsigned char buffer[9] = {0, 1, 0, 0, 0, 1, 0, 0, 0};
    // The two blocks start four bytes apart and both hold 1, 0, 0, 0.
    EXPECT_EQ(fastCompare(buffer + 1, buffer + 5, 4), 0);
}

}  // namespace
