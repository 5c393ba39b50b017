/*
 * Turns images into self-checking records and back. On the way out, compose reserves the header
 * bytes, lets one codec place the payload behind them, then fills in the header and lastly the CRC
 * that covers both. On the way in, extractImage verifies the CRC and parses the header, and decode
 * runs check before it sizes the image, so a refused header leaves the image unchanged. Both
 * directions apply sizeFits, so compose cannot write dimensions that decode would refuse.
 */
#include "include/general/link_anchor.h"

#include "include/image/image_record.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

#include "include/general/crc32.h"
#include "include/image/image.h"
#include "include/io/bzip2.h"
#include "include/io/riff_format.h"

namespace {

constexpr unsigned int Log2Mask = 31;
constexpr unsigned int MaxPixelExponent = 31;

std::uint64_t pixelBytes(SImageRecordHeader const& header)
{
    // The braces widen the first factor, so the whole product is formed in 64 bits rather than
    // wrapping at 32.
    return std::uint64_t{header.width} * header.height * header.channels;
}

void writeLE32(unsigned char* at, unsigned int value)
{
    // Shifting rather than copying memory fixes the byte order on any host: 0x12345678 is stored
    // as 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Room for any palette-quadtree payload: the palette, an id and a flag bit
// per pixel, and a flag per merged block.
std::uint64_t paletteCapacity(CImage const& image)
{
    std::uint64_t const pixels = std::uint64_t{image.getWidth()} * image.getHeight();
    // For a 64 x 64 image of 3 channels this is 4 + 12288 + 24576 + 16 = 36884 bytes.
    return 4 + std::uint64_t{image.size()} + pixels * 6 + 16;
}

// Expects the record to hold exactly the header bytes already. Raw appends its pixels; the other
// codecs grow the record to a worst case, write in place and trim it to the length used. On false
// the record may still have its worst-case size, so the caller has to clear it.
bool composePayload(CImage const& image, unsigned char codec, std::vector<unsigned char>& record)
{
    unsigned int const raw = image.size();
    switch (codec) {
    case ImageRecord::Raw:
        record.insert(record.end(), image.getData(), image.getData() + raw);
        return true;
    case ImageRecord::PaletteQuadtree: {
        std::uint64_t const capacity = paletteCapacity(image);
        // The compressor reports its length as a signed int, with negative values for failure, so
        // the room offered must stay within the range of int.
        if (capacity > 0x7FFFFFFFu)
            return false;
        record.resize(ImageRecord::HeaderSize + capacity);
        int const length =
            image.compress(record.data() + ImageRecord::HeaderSize, static_cast<unsigned int>(capacity), true, 0);
        if (length < 0)
            return false;
        record.resize(ImageRecord::HeaderSize + static_cast<unsigned int>(length));
        return true;
    }
    case ImageRecord::Bzip2: {
        unsigned int capacity = raw + raw / 100 + 600;
        record.resize(ImageRecord::HeaderSize + capacity);
        if (bz2::compress(image.getData(), raw, record.data() + ImageRecord::HeaderSize, capacity) == 0xFFFFFFFFu)
            return false;
        record.resize(ImageRecord::HeaderSize + capacity);
        return true;
    }
    default:
        return false;
    }
}

bool crcMatches(unsigned char const* record, unsigned int length)
{
    // Needs a length of at least 4, or the subtraction wraps; extractImage tests the length first
    // for this reason.
    return crc32::getChecksum(record + 4, length - 4) == RiffFormat::readLE32(record);
}

}  // namespace

namespace ImageRecord {

SImageRecordHeader readHeader(unsigned char const* record)
{
    SImageRecordHeader header;
    // The mask keeps the shift between 0 and 31, since shifting a 32-bit value by 32 or more is
    // undefined. A byte of 0x28 loses its upper bits, leaves 8 and gives a width of 256.
    header.width = 1u << (record[4] & Log2Mask);
    header.height = 1u << (record[5] & Log2Mask);
    header.channels = record[6];
    // A byte of 0x82 splits into codec 2 and a set normal map flag.
    header.codec = record[7] & CodecMask;
    header.normalMap = (record[7] & NormalMapBit) != 0;
    return header;
}

bool sizeFits(SImageRecordHeader const& header)
{
    // A side of zero has no bit set and is refused here too. After this test countr_zero is the
    // exact log2 of each side.
    if (!std::has_single_bit(header.width) || !std::has_single_bit(header.height))
        return false;
    unsigned int const exponents =
        static_cast<unsigned int>(std::countr_zero(header.width) + std::countr_zero(header.height));
    // The exponent test has to come first: two sides of 2^31 with 4 channels would wrap even the
    // 64-bit product to 0 and pass the second test.
    return exponents <= MaxPixelExponent && pixelBytes(header) <= 0xFFFFFFFFu;
}

Decoded check(SImageRecordHeader const& header, unsigned int payloadLength)
{
    if (!sizeFits(header))
        return Decoded::SizeOutOfRange;
    if (header.codec > Bzip2)
        return Decoded::UnknownCodec;
    // Only raw payloads have a length that follows from the header. Surplus bytes are accepted.
    if (header.codec == Raw && payloadLength < pixelBytes(header))
        return Decoded::PayloadTooShort;
    return Decoded::Ok;
}

Decoded decode(SImageRecordHeader const& header, unsigned char const* payload, unsigned int payloadLength,
               CImage& image)
{
    if (Decoded const refused = check(header, payloadLength); refused != Decoded::Ok)
        return refused;
    image.setDimensions(header.width, header.height, header.channels);
    image.setNormalMap(header.normalMap);
    switch (header.codec) {
    case Raw:
        // read is given no length, so it depends on check having confirmed that the payload covers
        // all the pixels.
        image.read(payload);
        return Decoded::Ok;
    case PaletteQuadtree:
        image.decompress(payload, payloadLength);
        return Decoded::Ok;
    // Only Bzip2 arrives here, because check has refused every higher codec.
    default: {
        // A stream that ends short of the pixels leaves the rest as it was.
        // An image of no channels has no buffer; a byte of room that is never
        // counted lets the stream itself say whether it holds nothing.
        unsigned char none = 0;
        unsigned char* pixels = image.getData() ? image.getData() : &none;
        unsigned int length = image.size();
        return bz2::decompress(payload, payloadLength, pixels, length) ? Decoded::Ok : Decoded::Bzip2Fault;
    }
    }
}

bool compose(CImage const& image, unsigned char codec, std::vector<unsigned char>& record)
{
    // Drops whatever the caller's vector held and reserves the header, so payload offsets are
    // right before the fields are known.
    record.assign(HeaderSize, 0);
    SImageRecordHeader header;
    header.width = image.getWidth();
    header.height = image.getHeight();
    header.channels = image.getChannels();
    // Bit 7 of the stored byte belongs to the normal map flag, so it is masked off: a codec of
    // 0x81 is treated as 1.
    header.codec = codec & CodecMask;
    if (header.channels == 0 || !sizeFits(header) || !image.getData() ||
        !composePayload(image, header.codec, record)) {
        record.clear();
        return false;
    }
    record[4] = static_cast<unsigned char>(std::countr_zero(header.width));
    record[5] = static_cast<unsigned char>(std::countr_zero(header.height));
    record[6] = header.channels;
    record[7] = static_cast<unsigned char>(header.codec | (image.isNormalMap() ? NormalMapBit : 0));
    // Has to be the last write, since the CRC covers header bytes 4 to 7 as well as the payload.
    writeLE32(record.data(), crc32::getChecksum(record.data() + 4, static_cast<unsigned int>(record.size() - 4)));
    return true;
}

}  // namespace ImageRecord

namespace ImageExtractor {

bool extractImage(unsigned char* record, unsigned int length, CImage& image)
{
    // The order matters: the length test guards the subtraction in crcMatches and the one that
    // yields the payload length below.
    if (!record || length < ImageRecord::HeaderSize || !crcMatches(record, length))
        return false;
    SImageRecordHeader const header = ImageRecord::readHeader(record);
    return ImageRecord::decode(header, record + ImageRecord::HeaderSize, length - ImageRecord::HeaderSize, image) ==
           ImageRecord::Decoded::Ok;
}

CImage* extractImage(unsigned char* record, unsigned int length)
{
    // The smart pointer frees the new image when extraction fails or throws; release hands it to
    // the caller only on success.
    auto image = std::make_unique<CImage>();
    return extractImage(record, length, *image) ? image.release() : nullptr;
}

}  // namespace ImageExtractor
