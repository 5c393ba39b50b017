// Bit reader and writer over a caller's byte buffer, most significant bit of
// each byte first.
//
// Bit p lies in byte p / 8; p % 8 == 0 is the byte's top bit. Writing shifts
// each byte left and adds the new bit at the low end, so a byte being filled
// holds its k written bits in its k low positions; `finalize` moves a partly
// written last byte into reading order and `definalize` takes it back.
//
// Nothing here touches memory outside the buffer: writes past the capacity
// set `overflow` and are dropped, reads past it give 0 bits and set
// `overrun`. A stream is a plain value that owns nothing; one thread at a time.
#pragma once

class CBitStream {
public:
    static constexpr unsigned int MaxMarks = 1024;

    CBitStream(void* data, unsigned int size);

    // Over `size` bytes of `data`: position 0, no marks, both flags clear.
    void assign(void* data, unsigned int size);
    // Position 0, both flags clear; marks are kept.
    void reset();
    // Sets the position; any value is accepted (reads beyond the capacity overrun).
    void seek(unsigned int bit);

    unsigned int tellBits() const;
    // The byte that holds the position.
    unsigned int tellByte() const;
    // Bytes in use: the position rounded up to whole bytes.
    unsigned int tellSize() const;
    // The byte that holds the position as stored, or 0 beyond the buffer.
    unsigned char showByte() const;

    // Appends one bit (any non-zero value is a 1). At the capacity sets
    // `overflow` and writes nothing.
    void push(unsigned char bit);
    // Appends n bits of `src`: each whole byte gives its 8 bits top first, a
    // last partial byte of k bits gives its k low bits, top of them first.
    void push(void const* src, unsigned int n);
    // Removes the last written bit; nothing at position 0.
    void drop();
    // Removes min(n, position) bits.
    void drop(unsigned int n);
    // Removes bits until the position is not above `bit`.
    void dropTo(unsigned int bit);
    void finalize();
    void definalize();

    // Saves the position; false (nothing saved) when MaxMarks are pending.
    bool mark();
    // Each pops the last mark; false (no effect) when none is pending.
    // dropRecall removes the bits written since, positionRecall only moves
    // back to it, ignoreRecall keeps the position.
    bool dropRecall();
    bool positionRecall();
    bool ignoreRecall();

    // The bit at the position, then advances. At or beyond the capacity:
    // 0, `overrun` is set and the position stays.
    unsigned char get();
    unsigned char get(unsigned int bit);
    // Reads n bits: bit i is shifted into the low end of dst[i / 8], so whole
    // bytes arrive top bit first and a final partial byte holds its k bits
    // low (zero `dst` first). Bits beyond the capacity read as 0 and set `overrun`.
    void get(void* dst, unsigned int n);
    void get(unsigned int bit, void* dst, unsigned int n);

private:
    unsigned int capacity;
    unsigned char* data;
    unsigned int position;
    unsigned int marks[MaxMarks];
    unsigned int markCount;

public:
    // Set when a bit could not be written because the capacity was reached.
    bool overflow;
    // Set when a read found the position at or beyond the capacity.
    bool overrun;
};
