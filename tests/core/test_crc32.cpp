#include <gtest/gtest.h>

#include <cstring>

#include "include/general/crc32.h"

namespace {

unsigned int checksum(const char* s)
{
    return crc32::getChecksum(s, static_cast<unsigned int>(std::strlen(s)));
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

TEST(Crc32Test, SequenceEqualsOnePass)
{
    crc32::beginSequence();
    crc32::calcNext("1234", 4);
    crc32::calcNext("", 0);
    crc32::calcNext("56789", 5);
    EXPECT_EQ(crc32::endSequence(), 0xCBF43926u);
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
    EXPECT_EQ(crc32reflect(1, 40), 0u) << "bit 0 lands beyond bit 31";
}

TEST(FastCompareTest, SignedWordsThenSignedBytes)
{
    struct TCase {
        unsigned char a[6];
        unsigned char b[6];
        unsigned int length;
        int result;
    };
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
    EXPECT_EQ(fastCompare(buffer + 1, buffer + 5, 4), 0);
}

}  // namespace
