// The palette-quadtree payload: a 32-bit palette size N, N colours of the
// image's channel count, then a bit stream (most significant bit first): a
// 3-bit level L giving the minimum block size m = 2^(L + 1), then the root
// block of side = image height. A block is a flag bit; 1 is followed by one id
// for all of its pixels, 0 by its four quarters (above m, in the order
// top-left, top-right, bottom-right, bottom-left) or by its ids column by
// column (at or below m).
//
// Ids are as wide as N has binary digits (four colours take 3 bits) and are
// stored least significant byte first, each byte top bit first, then the
// remaining low bits of the last byte.
#pragma once

#include <bit>

class CBitStream;

namespace PaletteCodec {

// Preset of every id before decoding: above any id a payload can name, since
// the palette alone makes N smaller than the payload length.
constexpr unsigned int Unreached = 0xFFFFFFFFu;

constexpr unsigned int idWidth(unsigned int paletteSize)
{
    return static_cast<unsigned int>(std::bit_width(paletteSize));
}

void writeId(CBitStream& stream, unsigned int id, unsigned int width);
unsigned int readId(CBitStream& stream, unsigned int width);

}  // namespace PaletteCodec

// Decodes one block into the id buffer (row stride `stride`); the block must
// lie inside the buffer. Its quarters, of side / 2 each, lie inside it: one
// of odd side leaves its last column and row to none of them. Ids that the
// stream does not hold whole are not stored: a stream cut short leaves the
// rest of the block as it was.
void sectorReLink(unsigned int* ids, unsigned int stride, CBitStream* stream, unsigned int x, unsigned int y,
                  unsigned int side, unsigned int idWidth, unsigned int minBlock);

// Encodes one block; returns id + 1 when the block came out uniform with that
// id, else 0.
unsigned int sectorField(unsigned int const* ids, unsigned int stride, CBitStream* stream, unsigned int x,
                         unsigned int y, unsigned int side, unsigned int idWidth, unsigned int minBlock);

// id + 1 when every id of the block equals the one at (x, y), else 0.
unsigned int fuseColors(unsigned int const* ids, unsigned int stride, unsigned int x, unsigned int y,
                        unsigned int side);
