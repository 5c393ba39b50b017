// What the calling thread asks of the allocator while a piece of code runs:
// the figures a cost bound is stated in. Only a sanitized build can watch its
// allocations (through the sanitizer's hooks); elsewhere nothing is measured.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>

namespace AllocationMeter {

struct Usage {
    std::size_t total = 0;    // every byte asked for, freed or not
    std::size_t peak = 0;     // the most held at once beyond what was held before
    std::size_t largest = 0;  // the largest single request
    // What was held at the end beyond what was held before; below 0 when
    // more was freed than allocated.
    std::ptrdiff_t held = 0;
};

// Whether this build can measure at all.
bool available();

// What the calling thread allocated while `run` ran; none when the build
// cannot watch. Allocations of other threads are not counted. A measurement
// may not be nested in another on the same thread.
std::optional<Usage> measure(std::function<void()> const& run);

}  // namespace AllocationMeter
