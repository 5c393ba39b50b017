// What the archive's open allocates, in all and at the most at once, stays in
// proportion to its file, on the inputs that cost a reader which copies or
// searches per chunk far more than their size.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "include/image/texture_archive.h"
#include "platform/meter/allocation_meter.h"
#include "tests/files/riff_test_support.h"
#include "tests/support/allocation_bound.h"
#include "tools/archive_fixtures.h"

namespace {

// Bytes per file byte, in all and held at once, and a constant for the
// archive's fixed tables: far above what a chunk's entry or folder costs,
// far below the 255 face records an entry would hold whatever its file gave.
constexpr TestSupport::SAllocationBound OPEN_BOUND{32, 32, 64 * 1024};

TEST(ArchiveCost, TheOpenAllocatesInProportionToItsFile)
{
    if (!AllocationMeter::available())
        GTEST_SKIP() << "this build cannot watch its allocations";
    RiffTest::ScratchFolder const scratch;
    std::string const path = scratch.path("shape.qra");
    struct Row {
        char const* shape;
        std::vector<unsigned char> bytes;
    } const rows[] = {
        {"entries in descending order", ArchiveFixtures::descendingNames("ID  ", 64 * 1024)},
        {"folders in descending order", ArchiveFixtures::descendingNames("FLDR", 64 * 1024)},
    };
    for (Row const& row : rows) {
        RiffTest::writeFile(path, std::string(row.bytes.begin(), row.bytes.end()));
        CTextureArchive archive;
        bool opened = false;
        TestSupport::expectAllocatesWithin(OPEN_BOUND, row.bytes.size(),
                                           [&] { opened = archive.open(CString(path.c_str())); }, row.shape);
        EXPECT_TRUE(opened) << row.shape;
    }
}

// Names in descending order end up ascending, every one of them, each
// entry with no faces.
TEST(ArchiveCost, NamesInDescendingOrderAreAllKeptInOrder)
{
    RiffTest::ScratchFolder const scratch;
    std::string const path = scratch.path("shape.qra");
    std::vector<unsigned char> const bytes = ArchiveFixtures::descendingNames("ID  ", 16 * 300);
    RiffTest::writeFile(path, std::string(bytes.begin(), bytes.end()));
    CTextureArchive archive;
    ASSERT_TRUE(archive.open(CString(path.c_str())));
    auto const& entries = archive.currentFolder()->entries;
    ASSERT_EQ(entries.count(), 300u);
    EXPECT_TRUE(entries.checkIntegrity());
    for (unsigned int i = 0; i < entries.count(); ++i)
        EXPECT_EQ(entries.get(i)->faces.size(), 0u) << i;
}

}  // namespace
