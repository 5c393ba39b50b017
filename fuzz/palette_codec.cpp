// The palette-quadtree decoder on arbitrary payloads. The first byte chooses
// the image: side 2^(bits 0-2), channels 1 + bits 3-4, non-square when bit 5
// is set (which the decoder must refuse). A payload that decodes must
// encode again (sides of 64 and more) and decode to the same pixels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "include/image/image.h"
#include "platform/message_box.h"

namespace {

class CountingSink : public Platform::MessageSink {
public:
    int show(char const*, char const*, Platform::MessageIcon) override
    {
        ++count;
        return Platform::MESSAGE_OK;
    }
    unsigned int count = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static CountingSink sink;
    static bool const installed = (Platform::setMessageSink(&sink), true);
    (void)installed;
    if (size < 1 || size > (1u << 16))
        return 0;
    unsigned int const side = 1u << (data[0] & 7);
    auto const channels = static_cast<unsigned char>(1 + ((data[0] >> 3) & 3));
    bool const square = (data[0] & 0x20) == 0;
    std::vector<unsigned char> const payload(data + 1, data + size);
    CImage image(side, square ? side : side * 2, channels);
    std::memset(image.getData(), 0, image.size());
    sink.count = 0;
    bool const decoded = image.decompress(payload.data(), static_cast<unsigned int>(payload.size()));
    if (decoded == (sink.count != 0) || (decoded && !square))
        std::abort();
    if (!decoded || side < 64)
        return 0;
    std::vector<unsigned char> again(image.size() * 8 + 64);
    int const length = image.compress(again.data(), static_cast<unsigned int>(again.size()), true, 0);
    CImage copy(side, side, channels);
    if (length < 0 || !copy.decompress(again.data(), static_cast<unsigned int>(length)) ||
        std::memcmp(copy.getData(), image.getData(), image.size()) != 0)
        std::abort();
    return 0;
}
