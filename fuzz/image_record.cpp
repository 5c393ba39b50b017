// Image record extraction on arbitrary bytes, with the CRC re-sealed so that
// the decoders are reached. Records of more than 4 MiB of pixels (or of
// pixels, for an image of no channels) are left out: their size is valid and
// only costs memory. Both forms must agree, on the pixels too (each starts
// from a new buffer), a decoded image must have the header's size, and a
// palette-quadtree record of a size that fits is always decoded, whatever its
// payload, as is a raw record of no channels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "include/general/crc32.h"
#include "include/image/image.h"
#include "include/image/image_record.h"
#include "platform/message_box.h"

namespace {

class SilentSink : public Platform::MessageSink {
public:
    int show(char const*, char const*, Platform::MessageIcon) override { return Platform::MESSAGE_OK; }
};

constexpr std::uint64_t MaxPixelBytes = 1u << 22;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static SilentSink sink;
    static bool const installed = (Platform::setMessageSink(&sink), true);
    (void)installed;
    if (size < ImageRecord::HeaderSize || size > (1u << 20))
        return 0;
    std::vector<unsigned char> record(data, data + size);
    SImageRecordHeader const header = ImageRecord::readHeader(record.data());
    unsigned int const bytesPerPixel = header.channels == 0 ? 1 : header.channels;
    if (std::uint64_t{header.width} * header.height * bytesPerPixel > MaxPixelBytes)
        return 0;
    unsigned int const crc = crc32::getChecksum(record.data() + 4, static_cast<unsigned int>(size - 4));
    for (int i = 0; i < 4; ++i)
        record[i] = static_cast<unsigned char>(crc >> (8 * i));

    std::unique_ptr<CImage> image(ImageExtractor::extractImage(record.data(), static_cast<unsigned int>(size)));
    CImage reused;
    bool const ok = ImageExtractor::extractImage(record.data(), static_cast<unsigned int>(size), reused);
    if (ok != (image != nullptr))
        std::abort();
    bool const alwaysDecoded = header.codec == ImageRecord::PaletteQuadtree ||
                               (header.codec == ImageRecord::Raw && header.channels == 0);
    if (alwaysDecoded && ImageRecord::sizeFits(header) && !image)
        std::abort();
    if (!image)
        return 0;
    if (image->getWidth() != header.width || image->getHeight() != header.height ||
        image->getChannels() != header.channels || image->isNormalMap() != header.normalMap)
        std::abort();
    // An image of no channels has no buffer to compare.
    if (image->getChannels() == 0 ? image->getData() || reused.getData()
                                  : std::memcmp(image->getData(), reused.getData(), image->size()) != 0)
        std::abort();
    return 0;
}
