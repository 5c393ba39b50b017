// The palette-quadtree decoder on arbitrary payloads. The first byte chooses
// the image: a side of 2^(bits 0-2), or by bit 7 one less than twice that (an
// odd side), channels 1 + bits 3-4, and by bits 5-6 a square (0 or 3), twice as
// wide (1), or twice as high (2), an image that the decoder must leave as it
// is. Each box shows at most once, the mismatch first; a pixel that the
// payload does not reach keeps its bytes, and one it reaches takes a colour of
// the palette. The columns right of the decoded square keep theirs, and so do
// the last column and row of a square of odd side whose root splits into
// quarters. A payload that decodes without a box must encode again (sides of
// 64 and more) and decode to the same pixels.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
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
char const* const StreamRangeMismatch = "decompression_error: stream range mismatch";
char const* const AboveColorLimit = "decompression_error: at least one given id is above color-limit";

bool untouched(unsigned char const* from, std::size_t count)
{
    return std::all_of(from, from + count, [](unsigned char b) { return b == Untouched; });
}

// Whether the boxes shown are each shown once, the mismatch before the other.
bool boxesInOrder(std::vector<std::string> const& texts)
{
    std::vector<std::string> const order = {StreamRangeMismatch, AboveColorLimit};
    auto next = order.begin();
    for (std::string const& text : texts) {
        next = std::find(next, order.end(), text);
        if (next == order.end())
            return false;
        ++next;
    }
    return true;
}

// The palette and the start of the stream, when the payload holds them.
struct SPayloadView {
    std::set<std::string> colours;
    bool streamStarts = false;
    unsigned char firstStreamByte = 0;
};

SPayloadView viewOf(std::vector<unsigned char> const& payload, unsigned char channels)
{
    SPayloadView view;
    if (payload.size() < 4)
        return view;
    std::uint64_t const count = payload[0] | payload[1] << 8 | payload[2] << 16 | std::uint64_t{payload[3]} << 24;
    if (4 + count * channels > payload.size())
        return view;
    for (std::uint64_t k = 0; k < count; ++k)
        view.colours.emplace(reinterpret_cast<char const*>(payload.data()) + 4 + k * channels, channels);
    std::size_t const stream = 4 + static_cast<std::size_t>(count) * channels;
    view.streamStarts = stream < payload.size();
    if (view.streamStarts)
        view.firstStreamByte = payload[stream];
    return view;
}

// Each pixel keeps its bytes or takes a colour of the palette.
bool untouchedOrPalette(CImage const& image, SPayloadView const& view)
{
    unsigned char const channels = image.getChannels();
    for (unsigned int y = 0; y < image.getHeight(); ++y)
        for (unsigned int x = 0; x < image.getWidth(); ++x) {
            unsigned char const* pixel = image.getVerified(x, y);
            if (!untouched(pixel, channels) &&
                !view.colours.count(std::string(reinterpret_cast<char const*>(pixel), channels)))
                return false;
        }
    return true;
}

// Whether the root block (of side `side`) splits into quarters that leave its
// last column and row: a split flag, a side above the minimum block, odd.
bool rootLeavesItsEdges(SPayloadView const& view, unsigned int side)
{
    unsigned int const level = view.firstStreamByte >> 5;
    bool const split = ((view.firstStreamByte >> 4) & 1) == 0;
    return view.streamStarts && split && side > (2u << level) && side % 2 == 1;
}

bool edgesUntouched(CImage const& image, unsigned int side)
{
    for (unsigned int i = 0; i < side; ++i)
        if (!untouched(image.getVerified(side - 1, i), image.getChannels()) ||
            !untouched(image.getVerified(i, side - 1), image.getChannels()))
            return false;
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
    unsigned int const power = 1u << (data[0] & 7);
    unsigned int const side = (data[0] & 0x80) ? power * 2 - 1 : power;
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
        if (sink.texts != std::vector<std::string>{AboveColorLimit} || !untouched(image.getData(), image.size()))
            std::abort();
        return 0;
    }
    SPayloadView const view = viewOf(payload, channels);
    if (!boxesInOrder(sink.texts) || !untouchedOrPalette(image, view))
        std::abort();
    bool const unreached = wider || rootLeavesItsEdges(view, side);
    if (unreached && (sink.texts.empty() || sink.texts.back() != AboveColorLimit))
        std::abort();
    if (rootLeavesItsEdges(view, side) && !edgesUntouched(image, side))
        std::abort();
    if (wider) {
        // Right of the square no pixel is reached.
        std::size_t const row = std::size_t{side} * 2 * channels;
        for (unsigned int y = 0; y < side; ++y)
            if (!untouched(image.getData() + y * row + row / 2, row / 2))
                std::abort();
        return 0;
    }
    if (!sink.texts.empty() || side < 64 || side != power)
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
