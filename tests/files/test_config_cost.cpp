// What the configuration reader allocates for inputs that once cost far more
// than their size: in all and at the most, within a fixed multiple of the
// input plus a constant, whatever the shape.
#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <optional>
#include <string>

#include "include/io/config.h"
#include "platform/meter/allocation_meter.h"
#include "tests/files/config_shapes.h"
#include "tests/support/scratch_folder.h"

TEST(ConfigCost, EveryShapeAllocatesInProportionToItsInput)
{
    if (!AllocationMeter::available())
        GTEST_SKIP() << "this build cannot watch its allocations";
    TestSupport::ScratchWorkingFolder scratch;
    for (ConfigShapes::Shape const& shape : ConfigShapes::all()) {
        std::string const text = shape.make(8192);
        std::ofstream("t.cfg", std::ios::binary) << text;
        // Imported and listed as the client's start-up does.
        std::optional<AllocationMeter::Usage> const usage = AllocationMeter::measure([] {
            CConfigFile config;
            config.import("t.cfg");
            config.listErrors();
        });
        ASSERT_TRUE(usage) << shape.name;
        EXPECT_LE(usage->total, ConfigShapes::TOTAL_PER_BYTE * text.size() + ConfigShapes::CONSTANT) << shape.name;
        EXPECT_LE(usage->peak, ConfigShapes::PEAK_PER_BYTE * text.size() + ConfigShapes::CONSTANT) << shape.name;
    }
}
