// What the configuration reader allocates for inputs that once cost far more
// than their size: in all and at the most, within a fixed multiple of the
// input plus a constant, whatever the shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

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
        for (std::size_t const bytes : {8192u, 65536u}) {
            std::string const text = shape.make(bytes);
            std::vector<std::string> const files = ConfigShapes::files(text);
            for (std::size_t i = 0; i < files.size(); ++i)
                std::ofstream(ConfigShapes::fileName(i), std::ios::binary) << files[i];
            // Imported and listed as the client's start-up does.
            std::optional<AllocationMeter::Usage> const usage = AllocationMeter::measure([] {
                CConfigFile config;
                config.import(ConfigShapes::fileName(0).c_str());
                config.listErrors();
            });
            ASSERT_TRUE(usage) << shape.name;
            std::size_t const constant =
                ConfigShapes::CONSTANT + (shape.expands ? ConfigShapes::EXPANSION_CONSTANT : 0);
            EXPECT_LE(usage->total, ConfigShapes::TOTAL_PER_BYTE * text.size() + constant) << shape.name << bytes;
            EXPECT_LE(usage->peak, ConfigShapes::PEAK_PER_BYTE * text.size() + constant) << shape.name << bytes;
        }
    }
}

// What a load's searches of the tree cost, in comparisons of names and of
// node positions, for the shapes whose headers, definitions and references
// once each walked a level: in proportion to n log n at n and at 8n bytes.
TEST(ConfigCost, EverySearchOfALoadCostsTheLogarithmOfItsLevel)
{
    TestSupport::ScratchWorkingFolder scratch;
    for (char const* name : {"colliding_sections", "far_definitions", "definitions_after_sections"}) {
        auto const named = [&](ConfigShapes::Shape const& known) { return known.name == std::string(name); };
        auto const shape = std::find_if(ConfigShapes::all().begin(), ConfigShapes::all().end(), named);
        ASSERT_NE(shape, ConfigShapes::all().end()) << name;
        for (std::size_t const n : {16384u, 131072u}) {
            std::ofstream("t.cfg", std::ios::binary) << shape->make(n);
            CConfigFile config;
            unsigned long long const before = Lists::CPolyTree::probes();
            config.import("t.cfg");
            unsigned long long const probes = Lists::CPolyTree::probes() - before;
            EXPECT_EQ(config.getError(), 0) << name << " " << n << config.listErrors().c_str();
            EXPECT_LE(double(probes), 2 * double(n) * std::log2(double(n))) << name << " " << n;
        }
    }
}
