/*
 * Writes and reads single bits in a caller's buffer through one shared position. Pushed bits enter
 * a byte at its low end, while get reads from the high end, so a partly filled last byte must go
 * through finalize before it is read and through definalize before more is pushed or dropped.
 * Marks form a stack of positions to return to.
 */
#include "include/general/link_anchor.h"
#include "include/io/bitstream.h"

namespace {
// Positions are 32-bit bit counts: a larger buffer is used up to the last
// whole byte they can address, so that 8 * size never wraps.
constexpr unsigned int MaxBytes = 0xFFFFFFFFu / 8;
}  // namespace

CBitStream::CBitStream(void* data, unsigned int size)
{
    assign(data, size);
}

void CBitStream::assign(void* data, unsigned int size)
{
    capacity = 8 * (size < MaxBytes ? size : MaxBytes);
    this->data = static_cast<unsigned char*>(data);
    position = 0;
    markCount = 0;
    overflow = false;
    overrun = false;
}

// Unlike assign, this keeps the marks and the buffer's contents.
void CBitStream::reset()
{
    position = 0;
    overflow = false;
    overrun = false;
}

// No range check here: a position past the end shows up at the next push, as overflow, or the next
// get, as overrun.
void CBitStream::seek(unsigned int bit)
{
    position = bit;
}

unsigned int CBitStream::tellBits() const
{
    return position;
}

unsigned int CBitStream::tellByte() const
{
    return position / 8;
}

unsigned int CBitStream::tellSize() const
{
    return position / 8 + (position % 8 != 0 ? 1 : 0);
}

unsigned char CBitStream::showByte() const
{
    return position < capacity ? data[position / 8] : 0;
}

void CBitStream::push(unsigned char bit)
{
    if (position >= capacity) {
        overflow = true;
        return;
    }
    unsigned char& byte = data[position / 8];
    byte = static_cast<unsigned char>((byte << 1) | (bit != 0 ? 1 : 0));
    ++position;
}

// Takes whole bytes from their high bit down, then the low n % 8 bits of the last byte. With n =
// 11 these are bits 7 to 0 of the first byte and bits 2 to 0 of the second.
void CBitStream::push(void const* src, unsigned int n)
{
    unsigned char const* bytes = static_cast<unsigned char const*>(src);
    for (unsigned int whole = n / 8; whole > 0; --whole, ++bytes)
        for (int shift = 7; shift >= 0; --shift)
            push(static_cast<unsigned char>((*bytes >> shift) & 1));
    for (int shift = static_cast<int>(n % 8) - 1; shift >= 0; --shift)
        push(static_cast<unsigned char>((*bytes >> shift) & 1));
}

void CBitStream::drop()
{
    if (position == 0)
        return;
    // Stepping back first makes position / 8 the byte that holds the last bit, even when that byte
    // was full; the shift then pushes this bit out at the low end.
    --position;
    // Bits beyond the capacity were never written.
    if (position < capacity)
        data[position / 8] >>= 1;
}

void CBitStream::drop(unsigned int n)
{
    for (unsigned int count = n < position ? n : position; count > 0; --count)
        drop();
}

void CBitStream::dropTo(unsigned int bit)
{
    if (position > bit)
        drop(position - bit);
}

// After pushing 1, 0, 1 the byte ends in 101; shifting by 8 - 3 = 5 gives 10100000, which get
// reads in the pushed order. The position stays put.
void CBitStream::finalize()
{
    unsigned int filled = position % 8;
    if (filled != 0 && position < capacity)
        data[position / 8] = static_cast<unsigned char>(data[position / 8] << (8 - filled));
}

void CBitStream::definalize()
{
    unsigned int filled = position % 8;
    if (filled != 0 && position < capacity)
        data[position / 8] >>= 8 - filled;
}

bool CBitStream::mark()
{
    if (markCount == MaxMarks)
        return false;
    marks[markCount++] = position;
    return true;
}

// Pops the newest mark and removes the bits pushed since; positionRecall only moves the position,
// and ignoreRecall just forgets the mark.
bool CBitStream::dropRecall()
{
    if (markCount == 0)
        return false;
    dropTo(marks[--markCount]);
    return true;
}

bool CBitStream::positionRecall()
{
    if (markCount == 0)
        return false;
    position = marks[--markCount];
    return true;
}

bool CBitStream::ignoreRecall()
{
    if (markCount == 0)
        return false;
    --markCount;
    return true;
}

unsigned char CBitStream::get()
{
    if (position >= capacity) {
        overrun = true;
        return 0;
    }
    unsigned char bit = (data[position / 8] >> (7 - position % 8)) & 1;
    ++position;
    return bit;
}

unsigned char CBitStream::get(unsigned int bit)
{
    seek(bit);
    return get();
}

// Fills dst in the layout push(src, n) expects. A last partial byte keeps its old low bits, moved
// up above the new ones; past the end, zeros are stored.
void CBitStream::get(void* dst, unsigned int n)
{
    unsigned char* bytes = static_cast<unsigned char*>(dst);
    for (unsigned int i = 0; i < n; ++i) {
        unsigned char& byte = bytes[i / 8];
        byte = static_cast<unsigned char>((byte << 1) | get());
    }
}

void CBitStream::get(unsigned int bit, void* dst, unsigned int n)
{
    seek(bit);
    get(dst, n);
}
