/*
 * Encodes an image as a palette plus a quadtree of palette ids, and decodes it again.
 * CImage::compress numbers the colours through a search tree, lets the tree write the palette,
 * then has sectorField write the ids as nested blocks. CImage::decompress runs the other way:
 * sectorReLink fills an id buffer from the stream, and only then are colours copied into pixels.
 * The two recursive functions must agree on flag meaning, quarter order and id width, since the
 * stream carries no positions. Running out of data or room shows up as a flag on the bit stream,
 * which the callers test.
 */
#include "include/general/link_anchor.h"

#include "include/image/palette_codec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "include/image/color_map.h"
#include "include/image/image.h"
#include "include/io/bitstream.h"
#include "include/io/riff_format.h"
#include "include/string/str_class.h"

namespace {

char const* const StreamRangeMismatch = "decompression_error: stream range mismatch";
char const* const AboveColorLimit = "decompression_error: at least one given id is above color-limit";
char const* const DropBackError = "compression_error: drop-back-error";

constexpr unsigned int PaletteSizeBytes = 4;
constexpr unsigned int LevelBits = 3;
constexpr unsigned int MaxLevel = 7;
constexpr unsigned int MinCompressSide = 64;

// Level 0 gives blocks of side 2 and level 7 gives 256. The result is at least 2, so a block that
// is still split has quarters of side 1 or more.
unsigned int minBlockOf(unsigned int level)
{
    return 1u << (level + 1);
}

void fillBlock(unsigned int* ids, unsigned int stride, unsigned int x, unsigned int y, unsigned int side,
               unsigned int id)
{
    // The row number is widened to size_t before the multiplication, so a large buffer does not
    // wrap the index at 32 bits.
    for (unsigned int i = x; i < x + side; ++i)
        for (unsigned int j = y; j < y + side; ++j)
            ids[i + std::size_t{j} * stride] = id;
}

bool isPowerOfTwoSquare(unsigned int width, unsigned int height)
{
    // Zero has no single set bit, so an empty image fails here too. A power of two halves evenly
    // down to the minimum block, leaving no row or column out of the quarters.
    return width == height && std::has_single_bit(width);
}

// Each pixel's palette id, column by column, and the number of colours: the
// colours go into a search tree whose in-order numbering makes the ids ascend
// with the colour order.
struct SNumbering {
    std::vector<unsigned int> ids;
    unsigned int colourCount = 0;
};

SNumbering numberColours(CColorMap& tree, unsigned char* pixels, unsigned int side, unsigned char channels)
{
    // Two passes are needed: a colour's id is known only once every colour is in the tree, so the
    // nodes are remembered first and must stay valid until their ids are read.
    std::vector<CColorMap*> nodes(std::size_t{side} * side);
    for (unsigned int x = 0; x < side; ++x)
        for (unsigned int y = 0; y < side; ++y) {
            // The loops run by column, but the slot is row-major, which is how the block functions
            // index the ids.
            std::size_t const at = x + std::size_t{y} * side;
            nodes[at] = tree.map(pixels + at * channels);
        }
    SNumbering numbering;
    // This must come before the node ids are read below.
    numbering.colourCount = tree.identify(0);
    numbering.ids.resize(nodes.size());
    std::transform(nodes.begin(), nodes.end(), numbering.ids.begin(),
                   [](CColorMap const* node) { return node->id; });
    return numbering;
}

}  // namespace

namespace PaletteCodec {

// At most 32 bits, the four bytes built here. Id 300 at width 9 goes out as byte 0x2C followed by
// the single bit 1.
void writeId(CBitStream& stream, unsigned int id, unsigned int width)
{
    unsigned char const bytes[4] = {static_cast<unsigned char>(id), static_cast<unsigned char>(id >> 8),
                                    static_cast<unsigned char>(id >> 16), static_cast<unsigned char>(id >> 24)};
    stream.push(bytes, width);
}

unsigned int readId(CBitStream& stream, unsigned int width)
{
    // Bytes that a narrow id does not fill must be zero, because all four are combined below. The
    // caller has to test overrun before using the result.
    unsigned char bytes[4] = {};
    stream.get(bytes, width);
    return RiffFormat::readLE32(bytes);
}

}  // namespace PaletteCodec

void sectorReLink(unsigned int* ids, unsigned int stride, CBitStream* stream, unsigned int x, unsigned int y,
                  unsigned int side, unsigned int idWidth, unsigned int minBlock)
{
    // Nothing is stored from beyond the stream's end: what it would have
    // named stays unreached.
    bool const uniform = stream->get() != 0;
    if (stream->overrun)
        return;
    if (uniform) {
        // The id is not compared with the palette size here; decompress does that when it copies
        // colours.
        unsigned int const id = PaletteCodec::readId(*stream, idWidth);
        if (!stream->overrun)
            fillBlock(ids, stride, x, y, side, id);
        return;
    }
    // With side 64 and minBlock 16 the block may split twice, to 32 and to 16; at 16 a 0 flag
    // means plain ids.
    if (side > minBlock) {
        unsigned int const half = side / 2;
        sectorReLink(ids, stride, stream, x, y, half, idWidth, minBlock);
        sectorReLink(ids, stride, stream, x + half, y, half, idWidth, minBlock);
        sectorReLink(ids, stride, stream, x + half, y + half, half, idWidth, minBlock);
        sectorReLink(ids, stride, stream, x, y + half, half, idWidth, minBlock);
        return;
    }
    for (unsigned int i = x; i < x + side; ++i)
        for (unsigned int j = y; j < y + side; ++j) {
            unsigned int const id = PaletteCodec::readId(*stream, idWidth);
            if (stream->overrun)
                return;
            ids[i + std::size_t{j} * stride] = id;
        }
}

unsigned int fuseColors(unsigned int const* ids, unsigned int stride, unsigned int x, unsigned int y,
                        unsigned int side)
{
    // The block must hold at least one pixel. Returning the id plus one keeps a uniform block of
    // id 0, which gives 1, apart from a mixed block, which gives 0.
    unsigned int const id = ids[x + std::size_t{y} * stride];
    for (unsigned int i = x; i < x + side; ++i)
        for (unsigned int j = y; j < y + side; ++j)
            if (ids[i + std::size_t{j} * stride] != id)
                return 0;
    return id + 1;
}

// Works from the bottom up: a large block is first written as split, and the split is taken back
// if the quarters turn out alike. With 3-bit ids, four uniform quarters and their flag take 1 + 4
// * 4 = 17 bits, and the merged block takes 4.
unsigned int sectorField(unsigned int const* ids, unsigned int stride, CBitStream* stream, unsigned int x,
                         unsigned int y, unsigned int side, unsigned int idWidth, unsigned int minBlock)
{
    if (side > minBlock) {
        unsigned int const start = stream->tellBits();
        // The mark is set before the flag so that the flag is withdrawn with the quarters. Marks
        // nest with the recursion, and each is closed by either dropRecall or ignoreRecall.
        stream->mark();
        stream->push(0);
        unsigned int const half = side / 2;
        unsigned int const q0 = sectorField(ids, stride, stream, x, y, half, idWidth, minBlock);
        unsigned int const q1 = sectorField(ids, stride, stream, x + half, y, half, idWidth, minBlock);
        unsigned int const q2 = sectorField(ids, stride, stream, x + half, y + half, half, idWidth, minBlock);
        unsigned int const q3 = sectorField(ids, stride, stream, x, y + half, half, idWidth, minBlock);
        // The test against 0 comes first because four mixed quarters also return equal values.
        if (q0 != 0 && q0 == q1 && q0 == q2 && q0 == q3) {
            // The four quarters share one colour: one flag and id replace them.
            stream->dropRecall();
            if (stream->tellBits() != start)
                ErrMessage(DropBackError);
            stream->push(1);
            PaletteCodec::writeId(*stream, q0 - 1, idWidth);
            return q0;
        }
        // The split stays as written; only the mark is given up.
        stream->ignoreRecall();
        return 0;
    }
    if (unsigned int const uniform = fuseColors(ids, stride, x, y, side)) {
        stream->push(1);
        PaletteCodec::writeId(*stream, uniform - 1, idWidth);
        return uniform;
    }
    stream->push(0);
    for (unsigned int i = x; i < x + side; ++i)
        for (unsigned int j = y; j < y + side; ++j)
            PaletteCodec::writeId(*stream, ids[i + std::size_t{j} * stride], idWidth);
    return 0;
}

// Size and channel count come from the image itself, as the payload holds neither. Problems are
// reported through ErrMessage, and pixels that were decoded are still written.
void CImage::decompress(void const* payload, unsigned int length)
{
    // The root block is the square of side = height at the left of the rows,
    // which in an image higher than wide would leave the image: no pixel is
    // reached.
    if (height > width) {
        ErrMessage(AboveColorLimit);
        return;
    }
    auto const* bytes = static_cast<unsigned char const*>(payload);
    // The product is taken in 64 bits: 0x40000000 colours of 4 channels would wrap to 0 in 32 bits
    // and pass the length check below.
    std::uint64_t const paletteBytes =
        length < PaletteSizeBytes ? 0 : std::uint64_t{RiffFormat::readLE32(bytes)} * channels;
    // Without its whole palette a payload has no stream to decode: no pixel
    // is reached.
    if (length < PaletteSizeBytes || PaletteSizeBytes + paletteBytes > length) {
        ErrMessage(StreamRangeMismatch);
        ErrMessage(AboveColorLimit);
        return;
    }
    unsigned int const paletteSize = RiffFormat::readLE32(bytes);
    unsigned char const* palette = bytes + PaletteSizeBytes;
    unsigned int const streamBytes = length - PaletteSizeBytes - static_cast<unsigned int>(paletteBytes);
    // The stream is only read; CBitStream serves readers and writers alike.
    CBitStream stream(const_cast<unsigned char*>(palette + paletteBytes), streamBytes);

    std::vector<unsigned int> ids(std::size_t{width} * height, PaletteCodec::Unreached);
    unsigned char level = 0;
    stream.get(&level, LevelBits);
    // Width is at least height here, so the root square fits the buffer. Columns to its right keep
    // the Unreached value.
    sectorReLink(ids.data(), width, &stream, 0, 0, height, PaletteCodec::idWidth(paletteSize), minBlockOf(level));

    // Bytes left over after the last block are reported as well as a stream that ends too early.
    if (stream.overrun || stream.tellSize() != streamBytes)
        ErrMessage(StreamRangeMismatch);
    // An id of the palette or beyond, like a pixel no id reached (right of the
    // square, or past where a cut stream ends), leaves the pixel's bytes. An
    // image of no channels has no bytes to copy, only ids to check.
    bool aboveLimit = false;
    for (unsigned int x = 0; x < width; ++x)
        for (unsigned int y = 0; y < height; ++y) {
            unsigned int const id = ids[x + std::size_t{y} * width];
            if (id >= paletteSize)
                aboveLimit = true;
            else if (channels != 0)
                std::memcpy(pixel(x, y), palette + std::size_t{id} * channels, channels);
        }
    if (aboveLimit)
        ErrMessage(AboveColorLimit);
}

// Returns the payload's length in bytes, or -1 on failure, when the output buffer may already be
// partly written. With search set, the level argument is replaced by the best one found.
int CImage::compress(void* out, unsigned int capacity, bool search, unsigned char level) const
{
    if (!isPowerOfTwoSquare(width, height) || width < MinCompressSide || !data)
        return -1;
    if (capacity <= PaletteSizeBytes)
        return -1;
    CColorMap tree(data.get(), channels);
    SNumbering const numbering = numberColours(tree, data.get(), width, channels);
    auto* bytes = static_cast<unsigned char*>(out);
    unsigned int const paletteSize = tree.resolve(bytes + PaletteSizeBytes, capacity - PaletteSizeBytes);
    // resolve stops at the first colour that would leave the stream no byte;
    // a cut palette is no usable payload.
    if (paletteSize < numbering.colourCount)
        return -1;
    unsigned char const sizeBytes[4] = {static_cast<unsigned char>(paletteSize),
                                        static_cast<unsigned char>(paletteSize >> 8),
                                        static_cast<unsigned char>(paletteSize >> 16),
                                        static_cast<unsigned char>(paletteSize >> 24)};
    std::memcpy(bytes, sizeBytes, PaletteSizeBytes);
    std::uint64_t const head = PaletteSizeBytes + std::uint64_t{paletteSize} * channels;

    unsigned int const idBits = PaletteCodec::idWidth(paletteSize);
    CBitStream stream(bytes + head, capacity - static_cast<unsigned int>(head));
    // Only the low three bits count, so level 9 acts as level 1.
    unsigned int chosen = level & MaxLevel;
    if (search) {
        unsigned int shortest = 0;
        // Levels whose minimum block exceeds the image are not tried: a side of 64 allows 0 to 5.
        // On a tie the lower level stays.
        for (unsigned int candidate = 0; candidate <= MaxLevel && minBlockOf(candidate) <= width; ++candidate) {
            stream.reset();
            sectorField(numbering.ids.data(), width, &stream, 0, 0, width, idBits, minBlockOf(candidate));
            if (candidate == 0 || stream.tellSize() < shortest) {
                shortest = stream.tellSize();
                chosen = candidate;
            }
        }
    }
    // The trials wrote over the same output bytes, so the chosen level is encoded once more, now
    // behind its level field.
    stream.reset();
    unsigned char const levelField = static_cast<unsigned char>(chosen);
    stream.push(&levelField, LevelBits);
    sectorField(numbering.ids.data(), width, &stream, 0, 0, width, idBits, minBlockOf(chosen));
    stream.finalize();
    if (stream.overflow)
        return -1;
    std::uint64_t const total = head + stream.tellSize();
    // The length is returned as an int, so a larger total counts as failure.
    return total > 0x7FFFFFFFu ? -1 : static_cast<int>(total);
}
