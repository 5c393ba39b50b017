// Holds a test's reader to a cost in proportion to its input: what it
// allocates while it reads n bytes, in all and at the most at once, within
// k·n + C. Only a build that can watch its allocations measures.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "platform/meter/allocation_meter.h"

namespace TestSupport {

struct SAllocationBound {
    std::size_t totalPerByte;
    std::size_t peakPerByte;
    std::size_t constant;
};

inline void expectAllocatesWithin(SAllocationBound bound, std::size_t inputSize, std::function<void()> const& read,
                                  std::string const& what)
{
    std::optional<AllocationMeter::Usage> const usage = AllocationMeter::measure(read);
    ASSERT_TRUE(usage) << what;
    EXPECT_LE(usage->total, bound.totalPerByte * inputSize + bound.constant) << what << ", " << inputSize << " bytes";
    EXPECT_LE(usage->peak, bound.peakPerByte * inputSize + bound.constant) << what << ", " << inputSize << " bytes";
}

}  // namespace TestSupport
