// Image records: the stored form of one image, as the texture archive's faces
// and the model files' textures hold it. A record has no length of its own;
// its length is that of the chunk holding it.
//
//   offset 0  CRC-32 of every byte from offset 4 to the end
//          4  log2 width (low five bits)    5  log2 height (low five bits)
//          6  channels                      7  codec (bits 0-6), normal map (bit 7)
//          8  payload: raw pixels (codec 0), palette-quadtree payload (1),
//             one bzip2 stream of the raw pixels (2)
//
// Readers take records from files: a record whose size would not fit in 32
// bits, or whose raw payload is shorter than its pixels, is refused before
// anything is allocated, and nothing outside the record is read.
#pragma once

#include <vector>

class CImage;

struct SImageRecordHeader {
    unsigned int width = 0;
    unsigned int height = 0;
    unsigned char channels = 0;
    unsigned char codec = 0;
    bool normalMap = false;
};

namespace ImageRecord {

constexpr unsigned int HeaderSize = 8;
constexpr unsigned char NormalMapBit = 0x80;
constexpr unsigned char CodecMask = 0x7F;

enum Codec : unsigned char { Raw = 0, PaletteQuadtree = 1, Bzip2 = 2 };

enum class Decoded { Ok, SizeOutOfRange, UnknownCodec, PayloadTooShort, Bzip2Fault };

// Bytes 4 to 7 of a record (which must hold at least HeaderSize bytes).
SImageRecordHeader readHeader(unsigned char const* record);

// Whether an image of the header's size can be held: width x height and
// width x height x channels within 32 bits (each side at most 2^31 and the two
// exponents together at most 31, so no product can wrap). An image of no
// channels has pixels but no bytes.
bool sizeFits(SImageRecordHeader const& header);

// What decoding the payload would refuse before touching an image: the size,
// the codec, a raw payload shorter than the pixels. Ok when none applies.
Decoded check(SImageRecordHeader const& header, unsigned int payloadLength);

// Sizes the image as the header says and decodes the payload into it. A
// bzip2 stream that gives fewer bytes than the pixels fills their start; the
// rest keeps what the buffer held (zeros when sizing made it new). An image
// of no channels holds no bytes, so a bzip2 stream that gives any fails. A
// palette-quadtree payload always decodes: its decoder shows its faults, and
// the pixels it does not reach keep what the buffer held. On a bzip2 fault
// the image keeps its new size with unspecified pixels.
Decoded decode(SImageRecordHeader const& header, unsigned char const* payload, unsigned int payloadLength,
               CImage& image);

// The record of an image in one codec, CRC included; false (record empty)
// when the codec cannot hold the image: sides that are not powers of two,
// no channels, or a palette-quadtree image that is not
// square or is narrower than 64.
bool compose(CImage const& image, unsigned char codec, std::vector<unsigned char>& record);

}  // namespace ImageRecord

namespace ImageExtractor {

// A new image the caller owns, or null when the CRC, the size or the codec
// do not add up or a raw or bzip2 payload does not decode.
CImage* extractImage(unsigned char* record, unsigned int length);
// Decodes into the image; false on the same faults. Faults found before
// decoding leave the image unchanged.
bool extractImage(unsigned char* record, unsigned int length, CImage& image);

}  // namespace ImageExtractor
