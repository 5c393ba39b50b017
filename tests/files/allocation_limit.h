// What the readers of this suite ask of the allocator.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>

namespace AllocationLimit {

// The largest single allocation the calling thread asks for while `run`
// runs; none when the build cannot watch its allocations (only a sanitized
// build can).
std::optional<std::size_t> largestAllocation(std::function<void()> const& run);

}  // namespace AllocationLimit
