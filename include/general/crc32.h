// The standard CRC-32 (reflected polynomial 0xEDB88320, initial value and
// final XOR 0xFFFFFFFF) and a fast three-way block comparison.
#pragma once

namespace crc32 {

// CRC-32 of `length` bytes; safe on several threads at once.
unsigned int getChecksum(void const* data, unsigned int length);

// One running checksum over several buffers. There is one shared sequence:
// two sequences must not be in progress at the same time.
void beginSequence();
void calcNext(void const* data, unsigned int length);
unsigned int endSequence();

}  // namespace crc32

// The lowest `bits` bits of value in reverse order; higher bits are dropped.
unsigned int crc32reflect(unsigned int value, unsigned char bits);

// 1 when block a sorts after block b, -1 when before, 0 when equal. Blocks
// compare as little-endian signed 32-bit words, then the last length % 4
// bytes as signed 8-bit values.
int fastCompare(void const* a, void const* b, unsigned int length);
