/*
 * Checks how one frame buffer configuration is picked from a driver's list for a request, either
 * as the closest match or with the request as a minimum. Small helpers build requests and offers
 * from the same ordered list of sizes, and the tests compare the index that comes back. Every
 * expected index depends on the order of the offers, so a new offer belongs at the end unless the
 * expectations are renumbered.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/frame_buffer_match.h"

using namespace Platform;

namespace {

// A request and a configuration name their sizes alike.
template <class Sizes>
Sizes sized(unsigned int color, unsigned int alpha, unsigned int depth, unsigned int stencil,
            unsigned int samples = 0, unsigned int accum = 0, unsigned int aux = 0)
{
    // Both types must have all seven fields set here; sizes left out by the caller become 0, so an
    // offer of four numbers has no samples, accumulation or auxiliary buffers.
    Sizes sizes;
    sizes.colorBits = color;
    sizes.alphaBits = alpha;
    sizes.depthBits = depth;
    sizes.stencilBits = stencil;
    sizes.samples = samples;
    sizes.accumBits = accum;
    sizes.auxBuffers = aux;
    return sizes;
}

template <class... Bits>
FrameBufferConfig offered(Bits... bits)
{
    return sized<FrameBufferConfig>(bits...);
}

template <class... Bits>
FrameBufferRequest asked(SizeMatch match, Bits... bits)
{
    FrameBufferRequest request = sized<FrameBufferRequest>(bits...);
    // Only a request has a match rule, so it is set here and not in the shared helper.
    request.match = match;
    return request;
}

// What a software driver offers, in its own order.
std::vector<FrameBufferConfig> const offers = {
    offered(24, 8, 24, 8),         // 0
    offered(24, 0, 24, 8),         // 1
    offered(24, 0, 16, 0),         // 2
    offered(24, 0, 32, 0),         // 3
    offered(16, 0, 16, 0),         // 4
    offered(24, 8, 24, 8, 4),      // 5
    offered(24, 0, 32, 0, 4),      // 6
    offered(24, 0, 24, 8, 0, 64),  // 7
    offered(30, 2, 24, 8),         // 8
    offered(24, 0, 24, 8),         // 9, the same as 1
};

}  // namespace

TEST(ClosestFrameBuffer, RanksTheOffersOfADriver)
{
    constexpr SizeMatch closest = SizeMatch::Closest;
    constexpr SizeMatch atLeast = SizeMatch::AtLeast;
    struct Case {
        char const* what;
        FrameBufferRequest request;
        // Index into the offers, or -1 when none will do.
        int expected;
    };
    // The first two rows ask for depth 32 and stencil 4. Offer 3 has the depth but no stencil, so
    // the closest match is offer 1 with depth 24 and stencil 8, and as a minimum nothing fits.
    // Offers 1 and 9 are equal, so a result of 1 also shows that the first of equals wins.
    Case const cases[] = {
        {"more depth than there is: the nearer depth with the stencil", asked(closest, 24, 0, 32, 4), 1},
        {"more depth than there is, as a minimum", asked(atLeast, 24, 0, 32, 4), -1},
        {"a stencil is kept before surplus bits are saved", asked(closest, 24, 0, 16, 4), 1},
        {"an exact offer", asked(closest, 24, 0, 16, 0), 2},
        {"high colour", asked(closest, 16, 0, 16, 0), 4},
        {"32-bit colour asks for 8 bits a channel", asked(closest, 32, 8, 24, 8), 0},
        {"the least surplus among minimums, the first of equals", asked(atLeast, 24, 0, 24, 8), 1},
        {"samples as asked", asked(closest, 24, 0, 24, 8, 4), 5},
        {"fewer samples asked: the next count above", asked(closest, 24, 0, 24, 8, 2), 5},
        {"more samples than there are: the nearest below", asked(closest, 24, 0, 24, 8, 8), 5},
        {"more samples than there are, as a minimum", asked(atLeast, 24, 0, 24, 8, 8), -1},
        {"deep multisampling without a stencil, as a minimum", asked(atLeast, 24, 0, 32, 4, 4), -1},
        {"deep multisampling without a stencil, closest", asked(closest, 24, 0, 32, 4, 4), 5},
        {"an accumulation buffer", asked(closest, 24, 0, 24, 8, 0, 64), 7},
        {"a smaller accumulation buffer, as a minimum", asked(atLeast, 24, 0, 24, 8, 0, 32), 7},
        {"auxiliary buffers nobody has, closest", asked(closest, 24, 0, 24, 8, 0, 0, 1), 1},
        {"auxiliary buffers nobody has, as a minimum", asked(atLeast, 24, 0, 24, 8, 0, 0, 1), -1},
    };
    for (Case const& c : cases)
        EXPECT_EQ(closestFrameBuffer(c.request, offers), c.expected) << c.what;
}

TEST(ClosestFrameBuffer, SamplesAreTakenOnlyWhenAsked)
{
    // Even the closest match does not hand out multisampling unasked: the sole offer has 4
    // samples, so the answer is none.
    std::vector<FrameBufferConfig> const multisampled = {offered(24, 0, 24, 8, 4)};
    EXPECT_EQ(closestFrameBuffer(asked(SizeMatch::Closest, 24, 0, 24, 8), multisampled), -1);
    std::vector<FrameBufferConfig> const single = {offered(24, 0, 24, 8)};
    // The reverse holds too: 4 samples asked are never answered with a buffer that has none,
    // though above a request for 8 settles for 4.
    EXPECT_EQ(closestFrameBuffer(asked(SizeMatch::Closest, 24, 0, 24, 8, 4), single), -1);
    EXPECT_EQ(closestFrameBuffer(asked(SizeMatch::Closest, 24, 0, 24, 8), {}), -1);
}
