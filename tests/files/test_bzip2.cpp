/*
 * Checks the bz2 wrapper by packing a fixed pattern once per test and unpacking it whole, damaged
 * or into buffers of various sizes. The length argument goes in as the capacity and comes back as
 * the size produced. Failures are kept in the global bz2::last_code, which errorStr turns into
 * text and a later success does not clear, so the code has to be zeroed before a check that
 * depends on it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "include/io/bzip2.h"

namespace {

class Bzip2 : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The code is global and would otherwise carry over from an earlier test.
        bz2::last_code = 0;
        for (unsigned int i = 0; i < plain.size(); ++i)
            plain[i] = static_cast<unsigned char>((i * 7) % 251 ^ (i >> 5));
        packedLen = static_cast<unsigned int>(packed.size());
        // gtest takes both arguments by reference, so packedLen is compared after compress has
        // changed it. A failed ASSERT in SetUp also keeps the test body from running.
        ASSERT_EQ(bz2::compress(plain.data(), static_cast<unsigned int>(plain.size()), packed.data(), packedLen),
                  packedLen);
        ASSERT_LT(packedLen, packed.size());
        // Cuts the buffer to the stream itself, so that src.size() in unpack is the true input
        // length.
        packed.resize(packedLen);
    }

    // Fills output with 0xEE and makes it one byte longer than the capacity, so a write past the
    // limit shows in the last byte. On success capacity becomes the decompressed size.
    bool unpack(std::vector<unsigned char> const& src, unsigned int& capacity)
    {
        output.assign(capacity + 1, 0xEE);
        return bz2::decompress(src.data(), static_cast<unsigned int>(src.size()), output.data(), capacity);
    }

    // The parentheses matter: braces would make 5000 an element of the vector instead of its size.
    std::vector<unsigned char> plain = std::vector<unsigned char>(5000);
    std::vector<unsigned char> packed = std::vector<unsigned char>(6000);
    std::vector<unsigned char> output;
    unsigned int packedLen = 0;
};

TEST_F(Bzip2, RoundTrip)
{
    unsigned int length = static_cast<unsigned int>(plain.size());
    ASSERT_TRUE(unpack(packed, length));
    EXPECT_EQ(length, plain.size());
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), output.begin()));
    EXPECT_EQ(output[plain.size()], 0xEE);
    EXPECT_STREQ(bz2::errorStr(), "bz2_error: unknown error");
}

TEST_F(Bzip2, DestinationOneByteShortIsOutputBufferFull)
{
    // With a capacity of 4999, output has 5000 bytes and index 4999 is the guard byte.
    unsigned int length = static_cast<unsigned int>(plain.size()) - 1;
    EXPECT_FALSE(unpack(packed, length));
    EXPECT_EQ(output[plain.size() - 1], 0xEE);
    EXPECT_STREQ(bz2::errorStr(), "bz2_error: 'BZ_OUTBUFF_FULL'");
}

// The capacity is only an upper bound: the size returned is the stream's.
TEST_F(Bzip2, LargerDestinationGivesTheDecompressedSize)
{
    // Output holds 5101 bytes here, and the 101 after the data must still be 0xEE.
    unsigned int length = static_cast<unsigned int>(plain.size()) + 100;
    ASSERT_TRUE(unpack(packed, length));
    EXPECT_EQ(length, plain.size());
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), output.begin()));
    EXPECT_TRUE(std::all_of(output.begin() + plain.size(), output.end(), [](unsigned char b) { return b == 0xEE; }));
    EXPECT_EQ(bz2::last_code, 0);
    EXPECT_STREQ(bz2::errorStr(), "bz2_error: unknown error");
}

TEST_F(Bzip2, DamagedInputIsReported)
{
    struct Row { char const* name; std::vector<unsigned char> input; char const* text; };
    std::vector<unsigned char> flipped = packed;
    flipped[11] ^= 0x55;  // inside the first block's stored CRC
    std::vector<unsigned char> badMagic = packed;
    badMagic[0] = 'X';
    std::vector<unsigned char> truncated(packed.begin(), packed.begin() + packed.size() / 2);
    for (Row const& row : {Row{"flipped", flipped, "bz2_error: 'BZ_DATA_ERROR'"},
                           Row{"magic", badMagic, "bz2_error: 'BZ_DATA_ERROR_MAGIC'"},
                           Row{"truncated", truncated, "bz2_error: 'BZ_UNEXPECTED_EOF'"},
                           Row{"header only", {'B', 'Z', 'h', '9'}, "bz2_error: 'BZ_UNEXPECTED_EOF'"},
                           Row{"none", {}, "bz2_error: 'BZ_PARAM_ERROR'"}}) {
        // Without this a row could pass on the code left by the one before: "truncated" and
        // "header only" expect the same text.
        bz2::last_code = 0;
        unsigned int length = static_cast<unsigned int>(plain.size());
        EXPECT_FALSE(unpack(row.input, length)) << row.name;
        EXPECT_STREQ(bz2::errorStr(), row.text) << row.name;
    }
}

TEST_F(Bzip2, FailedCompressReturnsAllBitsSet)
{
    std::vector<unsigned char> small(10);
    unsigned int length = static_cast<unsigned int>(small.size());
    EXPECT_EQ(bz2::compress(plain.data(), static_cast<unsigned int>(plain.size()), small.data(), length),
              0xFFFFFFFFu);
    // The length is overwritten too, so it must not be used as a size before the result has been
    // checked.
    EXPECT_EQ(length, 0xFFFFFFFFu);
    EXPECT_STREQ(bz2::errorStr(), "bz2_error: 'BZ_OUTBUFF_FULL'");
}

TEST_F(Bzip2, SuccessKeepsTheLastFailure)
{
    // A capacity of 10 forces the failure. Its text outlives the successful call, so errorStr
    // tells something about a call only if that call returned false or last_code was cleared
    // before it.
    unsigned int length = 10;
    EXPECT_FALSE(unpack(packed, length));
    length = static_cast<unsigned int>(plain.size());
    EXPECT_TRUE(unpack(packed, length));
    EXPECT_STREQ(bz2::errorStr(), "bz2_error: 'BZ_OUTBUFF_FULL'");
}

TEST_F(Bzip2, ErrorTexts)
{
    EXPECT_FALSE(bz2::resolveError(0));
    EXPECT_EQ(bz2::last_code, 0);
    std::vector<std::string> const names = {"SEQUENCE_ERROR", "PARAM_ERROR",      "MEM_ERROR",
                                            "DATA_ERROR",     "DATA_ERROR_MAGIC", "IO_ERROR",
                                            "UNEXPECTED_EOF", "OUTBUFF_FULL",     "CONFIG_ERROR"};
    // Code -1 maps to index 0 and -9 to index 8, so the order of names is the order of the codes.
    // EXPECT_EQ compares contents here because one side is a std::string.
    for (int code = -1; code >= -9; --code) {
        EXPECT_TRUE(bz2::resolveError(code));
        EXPECT_EQ(bz2::errorStr(), "bz2_error: 'BZ_" + names[-code - 1] + "'");
    }
    // Codes without a name, positive ones included, still count as errors but share the text that
    // errorStr gives for 0.
    for (int code : {-10, 1, 4}) {
        EXPECT_TRUE(bz2::resolveError(code));
        EXPECT_STREQ(bz2::errorStr(), "bz2_error: unknown error") << code;
    }
}

}  // namespace
