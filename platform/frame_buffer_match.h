// Which of the frame-buffer configurations a window system offers comes
// closest to a request. Pure: the window system gathers the candidates (those
// that meet the request's fixed needs: RGBA, window, double buffer) and this
// ranks them.
#pragma once

#include <vector>

#include "platform/gl_context.h"

namespace Platform {

// The index of the candidate that matches `request` best; -1 when none may be
// taken. Ties go to the earlier candidate, so the window system's own order
// decides among equals.
//
// With SizeMatch::Closest, a candidate is ranked by, in this order:
//   1. buffers the request asks for (alpha, depth, stencil, accumulation,
//      auxiliary) that it lacks entirely, the fewer the better;
//   2. samples: below the asked count is worse than above it, then the
//      nearer count is better;
//   3. bits missing below the asked sizes, summed;
//   4. bits beyond the asked sizes, summed.
// With SizeMatch::AtLeast a candidate below any asked size or sample count is
// never taken; the others are ranked by 2 and 4.
// Either way a request without samples takes only candidates without
// multisampling and a request with samples only multisampled ones. A colour
// request above 24 bits asks for 8 bits a channel: "32-bit colour" counts the
// alpha or padding byte too.
int closestFrameBuffer(FrameBufferRequest const& request, std::vector<FrameBufferConfig> const& candidates);

}  // namespace Platform
