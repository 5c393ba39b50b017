/*
 * Scores every candidate against the request and returns the index of the lowest score. rank()
 * either refuses a candidate or turns its shortfalls and surpluses into a Rank, and
 * closestFrameBuffer() compares those ranks, keeping no state between calls.
 */
#include "platform/frame_buffer_match.h"

#include <algorithm>
#include <array>
#include <optional>

namespace Platform {
namespace {

constexpr unsigned int TRUE_COLOUR_BITS = 24;

// Lower is better, compared field by field.
struct Rank {
    unsigned int missingBuffers = 0;
    unsigned int samplesBelow = 0;  // 1 when fewer samples than asked
    unsigned int sampleDistance = 0;
    unsigned int bitsBelow = 0;
    unsigned int bitsBeyond = 0;

    // Arrays compare lexicographically, so a later field counts only when all earlier ones are
    // equal.
    auto key() const { return std::array{missingBuffers, samplesBelow, sampleDistance, bitsBelow, bitsBeyond}; }
};

struct Size {
    unsigned int asked;
    unsigned int offered;
    bool buffer;  // 0 bits means the buffer is absent (colour never is)
};

// The rank of `offered`, none when it may not be taken.
std::optional<Rank> rank(FrameBufferRequest const& request, FrameBufferConfig const& offered)
{
    bool const atLeast = request.match == SizeMatch::AtLeast;
    if ((request.samples == 0) != (offered.samples == 0))
        return std::nullopt;
    Rank result;
    if (offered.samples < request.samples) {
        if (atLeast)
            return std::nullopt;
        result.samplesBelow = 1;
    }
    // The counts are unsigned, so the smaller is taken from the larger; a plain difference could
    // wrap.
    result.sampleDistance = std::max(offered.samples, request.samples) - std::min(offered.samples, request.samples);

    Size const sizes[] = {
        {std::min(request.colorBits, TRUE_COLOUR_BITS), offered.colorBits, false},
        {request.alphaBits, offered.alphaBits, true},
        {request.depthBits, offered.depthBits, true},
        {request.stencilBits, offered.stencilBits, true},
        {request.accumBits, offered.accumBits, true},
        {request.auxBuffers, offered.auxBuffers, true},
    };
    for (Size const& size : sizes) {
        if (size.offered >= size.asked) {
            result.bitsBeyond += size.offered - size.asked;
            continue;
        }
        if (atLeast)
            return std::nullopt;
        result.bitsBelow += size.asked - size.offered;
        // Asked for 8 stencil bits and offered 0, bitsBelow grows by 8 and missingBuffers by 1;
        // offered 4, only bitsBelow grows, by 4.
        if (size.buffer && size.offered == 0)
            ++result.missingBuffers;
    }
    return result;
}

}  // namespace

int closestFrameBuffer(FrameBufferRequest const& request, std::vector<FrameBufferConfig> const& candidates)
{
    int best = -1;
    Rank bestRank;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        std::optional<Rank> const ranked = rank(request, candidates[i]);
        // The default bestRank is all zeros and unbeatable, so best < 0 admits the first accepted
        // candidate. The strict comparison then keeps the earlier of two equals.
        if (ranked && (best < 0 || ranked->key() < bestRank.key())) {
            best = static_cast<int>(i);
            bestRank = *ranked;
        }
    }
    return best;
}

}  // namespace Platform
