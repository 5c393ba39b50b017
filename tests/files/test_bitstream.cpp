/*
 * Checks how CBitStream writes and reads single bits in a byte buffer owned by the caller. Pushed
 * bits gather at the low end of the current byte, and finalize moves a partly filled byte to the
 * top, the order in which get reads. Pushing on after finalize therefore needs definalize first.
 * One position serves pushing, reading, seeking, dropping and the stack of marks, while overflow
 * and overrun record writes and reads past the capacity until reset. Several tests pass a capacity
 * smaller than the real array, so that the extra byte shows any access outside the stream.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "include/io/bitstream.h"

namespace {

// Pushes the list from front to back, so after finalize the first element is the topmost bit.
void pushBits(CBitStream& stream, std::vector<int> const& bits)
{
    for (int bit : bits)
        stream.push(static_cast<unsigned char>(bit));
}

TEST(BitStream, PushedBitsAreFinalizedIntoReadingOrder)
{
    // 1, 0, 1 shift in as binary 101, which is 0x05. Finalize shifts by the five unused bits to
    // 0xA0, and definalize undoes that, so five more ones give 10111111, or 0xBF.
    unsigned char buffer[2] = {0, 0};
    CBitStream stream(buffer, 2);
    pushBits(stream, {1, 0, 1});
    EXPECT_EQ(buffer[0], 0x05);  // being filled: the bits sit low
    stream.finalize();
    EXPECT_EQ(buffer[0], 0xA0);
    EXPECT_EQ(stream.tellBits(), 3u);
    EXPECT_EQ(stream.tellSize(), 1u);
    stream.definalize();
    EXPECT_EQ(buffer[0], 0x05);
    pushBits(stream, {1, 1, 1, 1, 1});
    EXPECT_EQ(buffer[0], 0xBF);
}

TEST(BitStream, EightPushesReplaceEarlierContent)
{
    // Each push shifts the byte left by one, so the old 0x5A is gone only after eight pushes.
    // Until then its remains sit above the new bits.
    unsigned char buffer[1] = {0x5A};
    CBitStream stream(buffer, 1);
    pushBits(stream, {1, 1, 0, 0, 0, 0, 1, 1});
    EXPECT_EQ(buffer[0], 0xC3);
}

TEST(BitStream, PositionQueries)
{
    unsigned char buffer[4] = {0x00, 0x81, 0, 0};
    CBitStream stream(buffer, 4);
    // byte is the position divided by 8 rounded down, size the same rounded up: bit 9 lies in byte
    // 1 but needs 2 bytes. Seeking past the 4 bytes is allowed, and showByte then gives 0.
    struct Row { unsigned int bit, byte, size; unsigned char shown; };
    for (Row row : {Row{0, 0, 0, 0x00}, Row{8, 1, 1, 0x81}, Row{9, 1, 2, 0x81}, Row{16, 2, 2, 0},
                    Row{32, 4, 4, 0}, Row{1000, 125, 125, 0}}) {
        stream.seek(row.bit);
        EXPECT_EQ(stream.tellBits(), row.bit);
        EXPECT_EQ(stream.tellByte(), row.byte) << row.bit;
        EXPECT_EQ(stream.tellSize(), row.size) << row.bit;
        EXPECT_EQ(stream.showByte(), row.shown) << row.bit;
    }
}

TEST(BitStream, WritePastCapacitySetsOverflowAndKeepsPosition)
{
    // The stream owns only the first byte; 0x77 must survive the ninth push.
    unsigned char buffer[2] = {0, 0x77};
    CBitStream stream(buffer, 1);
    pushBits(stream, {1, 1, 1, 1, 1, 1, 1, 1});
    EXPECT_FALSE(stream.overflow);
    stream.push(1);
    EXPECT_TRUE(stream.overflow);
    EXPECT_EQ(stream.tellBits(), 8u);
    EXPECT_EQ(buffer[1], 0x77);
    stream.reset();
    EXPECT_FALSE(stream.overflow);
    EXPECT_EQ(stream.tellBits(), 0u);
}

TEST(BitStream, DropRecallRestoresBitsBeforeMark)
{
    unsigned char buffer[1] = {0};
    CBitStream stream(buffer, 1);
    pushBits(stream, {1, 0, 1});
    EXPECT_TRUE(stream.mark());
    pushBits(stream, {1, 1, 1, 1, 1});
    EXPECT_TRUE(stream.dropRecall());
    EXPECT_EQ(stream.tellBits(), 3u);
    // Only the three bits before the mark are compared, since the mask leaves out whatever the
    // unused upper bits hold.
    EXPECT_EQ(buffer[0] & 0x07, 0x05);
}

TEST(BitStream, PositionAndIgnoreRecall)
{
    // The marks stand at bits 0 and 2. ignoreRecall discards the newer one without moving, so
    // positionRecall then returns to bit 0. With the stack empty, all three recalls fail and leave
    // the position alone.
    unsigned char buffer[1] = {0};
    CBitStream stream(buffer, 1);
    stream.mark();
    pushBits(stream, {1, 1});
    stream.mark();
    stream.push(0);
    EXPECT_TRUE(stream.ignoreRecall());
    EXPECT_EQ(stream.tellBits(), 3u);
    EXPECT_TRUE(stream.positionRecall());
    EXPECT_EQ(stream.tellBits(), 0u);
    EXPECT_EQ(buffer[0], 0x06);  // nothing removed
    EXPECT_FALSE(stream.positionRecall());
    EXPECT_FALSE(stream.ignoreRecall());
    EXPECT_FALSE(stream.dropRecall());
    EXPECT_EQ(stream.tellBits(), 0u);
}

TEST(BitStream, MarkStackIsBounded)
{
    unsigned char buffer[1] = {0};
    CBitStream stream(buffer, 1);
    for (unsigned int i = 0; i < CBitStream::MaxMarks; ++i)
        ASSERT_TRUE(stream.mark());
    // A refused mark must not disturb the stack: exactly MaxMarks recalls succeed afterwards.
    EXPECT_FALSE(stream.mark());
    for (unsigned int i = 0; i < CBitStream::MaxMarks; ++i)
        ASSERT_TRUE(stream.ignoreRecall());
    EXPECT_FALSE(stream.ignoreRecall());
}

TEST(BitStream, DropIsLimitedToWrittenBits)
{
    unsigned char buffer[2] = {0, 0};
    CBitStream stream(buffer, 2);
    stream.drop();
    EXPECT_EQ(stream.tellBits(), 0u);
    // The first eight bits make 10110011 and two more start byte 1. Dropping 3 crosses back into
    // byte 0 and shifts it right by one, giving 0x59.
    pushBits(stream, {1, 0, 1, 1, 0, 0, 1, 1, 1, 0});
    stream.drop(3);
    EXPECT_EQ(stream.tellBits(), 7u);
    EXPECT_EQ(buffer[0], 0x59);  // 1011001 in the low bits
    // dropTo only goes back: a target ahead of position 7 changes nothing, and dropping more than
    // was written stops at 0.
    stream.dropTo(9);
    EXPECT_EQ(stream.tellBits(), 7u);
    stream.drop(100);
    EXPECT_EQ(stream.tellBits(), 0u);
    EXPECT_EQ(buffer[0], 0);
}

TEST(BitStream, MultiBitPushAndGetAreInverse)
{
    // A last partial byte is taken from the low bits of its source byte: 12 bits are all of 0xBC
    // and the low four of 0x0A. Finalize moves those four up to 0xA0, and get returns them
    // right-aligned as 0x0A.
    unsigned char const source[2] = {0xBC, 0x0A};
    unsigned char buffer[2] = {0, 0};
    CBitStream stream(buffer, 2);
    stream.push(source, 12);
    EXPECT_EQ(stream.tellBits(), 12u);
    stream.finalize();
    EXPECT_EQ(buffer[0], 0xBC);
    EXPECT_EQ(buffer[1], 0xA0);
    unsigned char read[2] = {0, 0};
    stream.get(0, read, 12);
    EXPECT_EQ(read[0], 0xBC);
    EXPECT_EQ(read[1], 0x0A);
    EXPECT_FALSE(stream.overrun);
}

TEST(BitStream, LittleEndianValueRoundTrip)
{
    std::array<unsigned char, 8> buffer{};
    CBitStream stream(buffer.data(), buffer.size());
    for (unsigned int width : {9u, 13u, 16u}) {
        // Masking keeps value within width bits, as get can return no more than was pushed: 9 bits
        // of 0xA5C3 are 0x1C3, stored as the byte 0xC3 and then a single 1.
        unsigned short value = static_cast<unsigned short>(0xA5C3 & ((1u << width) - 1));
        stream.reset();
        buffer.fill(0);
        stream.push(&value, width);
        stream.finalize();
        unsigned short back = 0;
        stream.get(0, &back, width);
        EXPECT_EQ(back, value) << width;
    }
}

TEST(BitStream, SingleBitsReadTopFirst)
{
    unsigned char buffer[1] = {0x96};
    CBitStream stream(buffer, 1);
    std::vector<int> bits;
    for (int i = 0; i < 8; ++i)
        bits.push_back(stream.get());
    EXPECT_EQ(bits, (std::vector<int>{1, 0, 0, 1, 0, 1, 1, 0}));
    // get with an index counts from the top bit of the buffer and leaves the position just after
    // the bit it read, here 6.
    EXPECT_EQ(stream.get(5), 1);
    EXPECT_EQ(stream.tellBits(), 6u);
}

TEST(BitStream, ReadingPastTheEndGivesZerosAndOverrun)
{
    unsigned char buffer[2] = {0xFF, 0xFF};
    CBitStream stream(buffer, 1);  // the second byte is not part of the stream
    stream.seek(6);
    EXPECT_EQ(stream.get(), 1);
    EXPECT_EQ(stream.get(), 1);
    EXPECT_FALSE(stream.overrun);
    EXPECT_EQ(stream.get(), 0);
    EXPECT_TRUE(stream.overrun);
    EXPECT_EQ(stream.tellBits(), 8u);

    stream.reset();
    EXPECT_FALSE(stream.overrun);
    unsigned char read[2] = {0, 0};
    // Bits 4 to 7 are ones and the next four lie past the end, so they read as zeros: 11110000.
    // The set bits of the second array byte would show here if they were read.
    stream.get(4, read, 8);
    EXPECT_EQ(read[0], 0xF0);
    EXPECT_TRUE(stream.overrun);

    stream.reset();
    // The position after this index would wrap to 0 in 32 bits, and still the read must count as
    // past the end.
    EXPECT_EQ(stream.get(0xFFFFFFFFu), 0);
    EXPECT_TRUE(stream.overrun);
}

TEST(BitStream, OperationsBeyondTheBufferTouchNothing)
{
    unsigned char buffer[2] = {0x12, 0x34};
    CBitStream stream(buffer, 1);
    // Position 13 lies in byte 1, outside the stream, so finalize, definalize and push must leave
    // both bytes alone. Dropping 6 leads to bit 7, which takes one bit off byte 0.
    stream.seek(13);
    stream.finalize();
    stream.definalize();
    stream.push(1);
    EXPECT_TRUE(stream.overflow);
    stream.drop(6);
    EXPECT_EQ(stream.tellBits(), 7u);
    EXPECT_EQ(buffer[1], 0x34);
    EXPECT_EQ(buffer[0], 0x12 >> 1);  // only the drop across the boundary shifted byte 0
}

TEST(BitStream, EmptyBufferOverflowsAndOverrunsAtOnce)
{
    CBitStream stream(nullptr, 0);
    stream.push(1);
    EXPECT_TRUE(stream.overflow);
    EXPECT_EQ(stream.get(), 0);
    EXPECT_TRUE(stream.overrun);
    EXPECT_EQ(stream.showByte(), 0);
}

TEST(BitStream, HugeSizeDoesNotWrapTheCapacity)
{
    unsigned char buffer[1] = {0x80};
    // 0x20000000 bytes would be 2^32 bits: the capacity must not wrap to 0.
    CBitStream stream(buffer, 0x20000000u);
    EXPECT_EQ(stream.get(), 1);
    EXPECT_FALSE(stream.overrun);
    // The capacity has to end at or before this bit. The array holds one byte, so an actual read
    // here would land far outside it.
    stream.seek(0xFFFFFFF8u);
    EXPECT_EQ(stream.get(), 0);
    EXPECT_TRUE(stream.overrun);
}

}  // namespace
