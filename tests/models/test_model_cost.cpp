// What the model loader allocates, in all and at the most at once, stays in
// proportion to its file, on the inputs that cost a loader which copies or
// searches per chunk far more than their size.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "include/general/exception.h"
#include "include/io/riff_handler.h"
#include "include/structure/structure.h"
#include "platform/meter/allocation_meter.h"
#include "tests/files/riff_test_support.h"
#include "tests/support/allocation_bound.h"
#include "tools/tree_content.h"

namespace {

// Bytes per file byte, in all and held at once, and a constant for the
// loader's fixed tables: far above what any chunk of the file costs, far
// below a copy per chunk of what a list holds.
constexpr TestSupport::SAllocationBound LOADER_BOUND{96, 80, 64 * 1024};

TEST(ModelCost, TheLoaderAllocatesInProportionToItsFile)
{
    if (!AllocationMeter::available())
        GTEST_SKIP() << "this build cannot watch its allocations";
    std::size_t const size = 64 * 1024;
    auto const written = [](ModelWriter::SModel const& model) { return ModelWriter::bytes(model); };
    std::string const overlapping =
        TreeContent::overlappingObjectLists(12, RiffTest::chunk("CNST", std::string(size, 'c')));
    struct Row {
        char const* shape;
        std::vector<unsigned char> bytes;
    } rows[] = {
        {"animator entries that share one trace list", written(TreeContent::sharedTraceList(size))},
        {"empty constructs", written(TreeContent::emptyChunks("CNST", size))},
        {"empty wheels", written(TreeContent::emptyChunks("WHEL", size))},
        {"names before their child lists", written(TreeContent::childListsAfterNames(size))},
        {"textures without faces", written(TreeContent::texturesWithoutFaces(size))},
        {"a large construct in object lists that overlap", {overlapping.begin(), overlapping.end()}},
        {"the client's tree", written(TreeContent::tree())},
    };
    for (Row& row : rows) {
        std::vector<unsigned char>& bytes = row.bytes;
        ASSERT_FALSE(bytes.empty()) << row.shape;
        CVStructure<CVStdDef> structure;
        TestSupport::expectAllocatesWithin(LOADER_BOUND, bytes.size(), [&] {
            CRiffFile file;
            file.assign(bytes.data(), bytes.size());
            structure.loadFromRiff(file);
        }, row.shape);
    }
}

// Every entry that takes the list holds all its traces, the very same ones.
TEST(ModelCost, AnimatorsThatTakeOneTraceListShareItsTraces)
{
    ModelWriter::SModel const model = TreeContent::sharedTraceList(32 * 100);
    std::vector<unsigned char> bytes = ModelWriter::bytes(model);
    CRiffFile file;
    ASSERT_TRUE(file.assign(bytes.data(), bytes.size()));
    CVStructure<CVStdDef> structure;
    structure.loadFromRiff(file);
    ASSERT_EQ(structure.animatorCount, 100u);
    for (unsigned int a = 0; a < structure.animatorCount; ++a) {
        EXPECT_EQ(structure.animators[a].objectTraceCount, 100u) << a;
        EXPECT_EQ(structure.animators[a].objectTraces, structure.animators[0].objectTraces) << a;
    }
}

}  // namespace
