#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "platform/meter/allocation_meter.h"

namespace {

// Asks for and frees blocks through the allocator itself, so that no
// optimisation can drop them.
void* ask(std::size_t size)
{
    void* block = std::malloc(size);
    EXPECT_NE(block, nullptr);
    return block;
}

}  // namespace

TEST(AllocationMeter, CountsTheCallingThreadsBytesInAllAtTheMostAndTheLargest)
{
    if (!AllocationMeter::available())
        GTEST_SKIP() << "this build cannot watch its allocations";
    void* heldFromBefore = ask(50000);
    std::optional<AllocationMeter::Usage> const usage = AllocationMeter::measure([&] {
        void* first = ask(1000);
        void* second = ask(3000);
        std::free(first);
        std::free(heldFromBefore);  // freeing what was held before raises no figure
        void* third = ask(2000);
        std::free(second);
        std::free(third);
        // Another thread's allocations are its own.
        std::thread([] { std::free(ask(1 << 20)); }).join();
    });
    ASSERT_TRUE(usage);
    // The thread object itself allocates a little; every figure below is ours.
    EXPECT_GE(usage->total, 6000u);
    EXPECT_LT(usage->total, 6000u + 1024);
    EXPECT_GE(usage->peak, 4000u);
    EXPECT_LT(usage->peak, 4000u + 1024);
    EXPECT_EQ(usage->largest, 3000u);
}

TEST(AllocationMeter, MeasuresNothingOutsideAMeasurement)
{
    if (!AllocationMeter::available())
        GTEST_SKIP() << "this build cannot watch its allocations";
    std::vector<char> outside(1 << 16);
    std::optional<AllocationMeter::Usage> const usage = AllocationMeter::measure([] {});
    ASSERT_TRUE(usage);
    EXPECT_EQ(usage->total, 0u);
    EXPECT_EQ(usage->peak, 0u);
    EXPECT_EQ(usage->largest, 0u);
}

TEST(AllocationMeter, TellsWhatIsHeldAtTheEndBeyondWhatWasHeldBefore)
{
    if (!AllocationMeter::available())
        GTEST_SKIP() << "this build cannot watch its allocations";
    void* heldFromBefore = ask(500);
    void* kept = nullptr;
    std::optional<AllocationMeter::Usage> const usage = AllocationMeter::measure([&] {
        kept = ask(1000);
        std::free(ask(3000));
        std::free(heldFromBefore);
    });
    std::free(kept);
    ASSERT_TRUE(usage);
    EXPECT_EQ(usage->held, 500);
}
