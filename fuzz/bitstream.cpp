// Bit reader and writer on arbitrary bytes. The first byte says how many
// control bytes follow; the rest is the stream's buffer. Each control byte is
// one operation: its top two bits choose it, its low six bits give the width
// or position. Reads are checked against an independent bit-by-bit model.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "include/io/bitstream.h"

namespace {

// Bits count from each byte's top: bit 10 is byte 1 shifted right by 5. Past the end it gives 0.
unsigned char modelBit(std::vector<unsigned char> const& buffer, uint64_t bit)
{
    return bit < buffer.size() * 8 ? (buffer[bit / 8] >> (7 - bit % 8)) & 1 : 0;
}

void check(bool condition)
{
    if (!condition)
        abort();
}

// The caller clears overrun first, since it is compared for equality below. Widths reach 63, so
// eight bytes hold any field.
void readField(CBitStream& stream, std::vector<unsigned char> const& buffer, unsigned int width)
{
    uint64_t const start = stream.tellBits();
    uint64_t const capacity = buffer.size() * 8;
    unsigned char field[8] = {0};
    unsigned char expected[8] = {0};
    stream.get(field, width);
    // A last partial byte ends up in the low bits: width 11 fills byte 0 and the low three bits of
    // byte 1.
    for (unsigned int i = 0; i < width; ++i)
        expected[i / 8] = static_cast<unsigned char>((expected[i / 8] << 1) | modelBit(buffer, start + i));
    // Comparing all eight bytes also catches a write beyond the field's width.
    check(std::memcmp(field, expected, sizeof field) == 0);
    check(stream.overrun == (width > 0 && start + width > capacity));
    // The position stops at the end, but a start already past it stays: with 16 bits, 9 read from
    // 10 end at 16, while 40 remains 40.
    check(stream.tellBits() == (start + width < capacity ? start + width : (start > capacity ? start : capacity)));
}

// The control bytes serve twice here, as the operations and as the source of the pushed bits,
// written to a zeroed buffer of its own.
void replayWrites(uint8_t const* control, size_t controlSize, size_t size)
{
    std::vector<unsigned char> buffer(size);
    CBitStream stream(buffer.data(), static_cast<unsigned int>(size));
    for (size_t i = 0; i < controlSize; ++i) {
        unsigned int arg = control[i] & 0x3F;
        switch (control[i] >> 6) {
        case 0: {
            uint64_t const start = stream.tellBits();
            // A width beyond the control bytes' own bits becomes 0, so push never reads past its
            // source: two bytes hold 16 bits, and 20 turns into 0.
            unsigned int const n = arg <= controlSize * 8 ? arg : 0;
            stream.overflow = false;
            stream.push(control, n);
            check(stream.overflow == (start + n > size * 8));
            check(stream.tellBits() == (start + n < size * 8 ? start + n : size * 8));
            break;
        }
        case 1: stream.mark(); break;
        case 2: stream.dropRecall(); break;
        default: stream.drop(arg); stream.finalize(); stream.definalize(); break;
        }
        check(stream.tellBits() <= size * 8);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0)
        return 0;
    // Clamped to what follows the first byte; a count of 200 in an 11-byte input gives 10 control
    // bytes and an empty buffer.
    size_t const controlSize = data[0] < size - 1 ? data[0] : size - 1;
    uint8_t const* control = data + 1;
    std::vector<unsigned char> const buffer(control + controlSize, data + size);

    std::vector<unsigned char> stored = buffer;
    CBitStream stream(stored.data(), static_cast<unsigned int>(stored.size()));
    for (size_t i = 0; i < controlSize; ++i) {
        unsigned int arg = control[i] & 0x3F;
        // Cleared so that the checks see the flag of this operation alone.
        stream.overrun = false;
        switch (control[i] >> 6) {
        case 0: readField(stream, buffer, arg); break;
        case 1: {
            uint64_t const at = stream.tellBits();
            check(stream.get() == modelBit(buffer, at));
            check(stream.overrun == (at >= buffer.size() * 8));
            break;
        }
        // Reaches up to bit 819, so short buffers are also left behind and later reads start past
        // their end.
        case 2: stream.seek(arg * 13u); break;
        // Positions in the top 64 values of 32 bits must read as 0 with overrun set, not wrap
        // round to the start.
        default: stream.seek(0xFFFFFFFFu - arg); check(stream.get() == 0 && stream.overrun); stream.reset(); break;
        }
        check(stream.showByte() == (stream.tellBits() < buffer.size() * 8 ? buffer[stream.tellByte()] : 0));
    }
    check(stored == buffer);  // reading never writes

    replayWrites(control, controlSize, buffer.size());
    return 0;
}
