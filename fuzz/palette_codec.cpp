// The palette-quadtree decoder on arbitrary payloads. The first byte chooses
// the image: height 2^(bits 0-2), channels 1 + bits 3-4, and by bits 5-6 a
// square (0 or 3), twice as wide (1), or twice as high (2), an image that the
// decoder must leave as it is. Each box shows at most once, the mismatch
// first; a pixel that the payload does not reach keeps its bytes, so the
// columns right of the decoded square keep theirs. A payload that decodes
// without a box must encode again (sides of 64 and more) and decode to the
// same pixels.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "include/image/image.h"
#include "platform/message_box.h"

namespace {

class RecordingSink : public Platform::MessageSink {
public:
    int show(char const*, char const* text, Platform::MessageIcon) override
    {
        texts.emplace_back(text);
        return Platform::MESSAGE_OK;
    }
    std::vector<std::string> texts;
};

constexpr unsigned char Untouched = 0xA5;

bool allUntouched(unsigned char const* from, std::size_t count)
{
    return std::all_of(from, from + count, [](unsigned char b) { return b == Untouched; });
}

// Whether the boxes shown are each shown once, the mismatch before the other.
bool boxesInOrder(std::vector<std::string> const& texts)
{
    std::vector<std::string> const order = {"decompression_error: stream range mismatch",
                                            "decompression_error: at least one given id is above color-limit"};
    auto next = order.begin();
    for (std::string const& text : texts) {
        next = std::find(next, order.end(), text);
        if (next == order.end())
            return false;
        ++next;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static RecordingSink sink;
    static bool const installed = (Platform::setMessageSink(&sink), true);
    (void)installed;
    if (size < 1 || size > (1u << 16))
        return 0;
    unsigned int const side = 1u << (data[0] & 7);
    auto const channels = static_cast<unsigned char>(1 + ((data[0] >> 3) & 3));
    unsigned int const shape = (data[0] >> 5) & 3;
    bool const wider = shape == 1;
    bool const higher = shape == 2;
    std::vector<unsigned char> const payload(data + 1, data + size);
    CImage image(wider ? side * 2 : side, higher ? side * 2 : side, channels);
    std::memset(image.getData(), Untouched, image.size());
    sink.texts.clear();
    image.decompress(payload.data(), static_cast<unsigned int>(payload.size()));

    if (higher) {
        if (sink.texts.size() != 1 || !allUntouched(image.getData(), image.size()))
            std::abort();
        return 0;
    }
    if (!boxesInOrder(sink.texts))
        std::abort();
    if (wider) {
        // Right of the square no pixel is reached, which the last box says.
        std::size_t const row = std::size_t{side} * 2 * channels;
        for (unsigned int y = 0; y < side; ++y)
            if (!allUntouched(image.getData() + y * row + row / 2, row / 2))
                std::abort();
        if (sink.texts.empty() || sink.texts.back() != "decompression_error: at least one given id is above color-limit")
            std::abort();
        return 0;
    }
    if (!sink.texts.empty() || side < 64)
        return 0;
    std::vector<unsigned char> again(image.size() * 8 + 64);
    int const length = image.compress(again.data(), static_cast<unsigned int>(again.size()), true, 0);
    if (length < 0)
        std::abort();
    CImage copy(side, side, channels);
    copy.decompress(again.data(), static_cast<unsigned int>(length));
    if (!sink.texts.empty() || std::memcmp(copy.getData(), image.getData(), image.size()) != 0)
        std::abort();
    return 0;
}
