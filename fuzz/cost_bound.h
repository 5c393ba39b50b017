// Holds a fuzzer's reader to a cost in proportion to its input: ends the run
// (so that the fuzzer reports the input) when what the reader allocated while
// it read n bytes, in all or at the most it held at once, exceeds k·n + C.
// Quadratic copying and unbounded expansions then fail a fuzz run, whichever
// reader they sit in.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/meter/allocation_meter.h"

namespace CostBound {

// k·n + C for the bytes asked for in all, and for the most held at once.
struct Limits {
    std::size_t totalPerByte;
    std::size_t peakPerByte;
    std::size_t constant;
};

template <class Read>
void hold(char const* reader, std::size_t inputSize, Limits limits, Read&& read)
{
    std::optional<AllocationMeter::Usage> const usage = AllocationMeter::measure(read);
    if (!usage)
        return;
    std::size_t const totalLimit = limits.totalPerByte * inputSize + limits.constant;
    std::size_t const peakLimit = limits.peakPerByte * inputSize + limits.constant;
    if (usage->total <= totalLimit && usage->peak <= peakLimit)
        return;
    std::fprintf(stderr, "%s: %zu input bytes allocated %zu bytes in all (limit %zu), %zu at once (limit %zu)\n",
        reader, inputSize, usage->total, totalLimit, usage->peak, peakLimit);
    std::abort();
}

}  // namespace CostBound
