// An archive whose chunks do not overlap is read whole: the open reads each
// chunk header once, so what it reads stays within what the file's size has
// room for however many entries and folders it holds and however deep they
// nest. Families of archives our own writer makes, at many sizes, each read
// back whole.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "include/general/names.h"
#include "include/image/texture_archive.h"
#include "include/io/riff_chunk.h"
#include "tests/files/riff_test_support.h"
#include "tools/archive_fixtures.h"

using ArchiveFixtures::SHeldFolder;
using ArchiveFixtures::SWellFormed;

namespace {

// Where the archive's current folder differs from the held one, a line for
// each difference; the archive is back in the current folder after.
void collectDifferences(CTextureArchive& archive, SHeldFolder const& held, std::string const& path,
                        std::vector<std::string>& differences)
{
    auto differ = [&](std::string const& what) { differences.push_back(path + ": " + what); };
    CArchiveFolder<STAentry> const* folder = archive.currentFolder();
    if (folder->entries.count() != held.entries.size())
        differ(std::to_string(folder->entries.count()) + " entries");
    if (folder->folders.count() != held.folders.size())
        differ(std::to_string(folder->folders.count()) + " folders");
    for (ArchiveFixtures::SHeldEntry const& entry : held.entries) {
        if (!archive.select64(str2name(entry.id.c_str()))) {
            differ("no entry " + entry.id);
            continue;
        }
        if (archive.getFaces() != entry.pixels.size()) {
            differ(entry.id + " of " + std::to_string(archive.getFaces()) + " faces");
            continue;
        }
        for (unsigned int i = 0; i < entry.pixels.size(); ++i) {
            CImage const* face = archive.getData(static_cast<unsigned char>(i));
            if (!face || face->getWidth() != 1 || face->getHeight() != 1 || face->getChannels() != 1 ||
                face->getData()[0] != entry.pixels[i])
                differ(entry.id + " face " + std::to_string(i));
        }
    }
    for (SHeldFolder const& sub : held.folders) {
        if (!archive.enter(str2name(sub.name.c_str()))) {
            differ("no folder " + sub.name);
            continue;
        }
        collectDifferences(archive, sub, path + "/" + sub.name, differences);
        archive.dropBack();
    }
}

// The chunks below the node, as the chunk tree loads them.
std::uint64_t chunksBelow(CRiffChunk& node)
{
    std::uint64_t count = 0;
    for (CRiffChunk* child = node.first(); child; child = node.next())
        count += 1 + chunksBelow(*child);
    return count;
}

// The first few differences, and how many there are.
std::string summary(std::vector<std::string> const& differences)
{
    std::string text = std::to_string(differences.size()) + " differences";
    for (std::size_t i = 0; i < differences.size() && i < 4; ++i)
        text += "\n  " + differences[i];
    return text;
}

struct SFamily {
    char const* name;
    SWellFormed (*make)(unsigned int k);
    unsigned int most;  // the largest k the family has room for
};

SFamily const FAMILIES[] = {
    {"empty folders", ArchiveFixtures::emptyFolders, ~0u},
    {"folders of an empty entry", ArchiveFixtures::foldersOfAnEmptyEntry, ~0u},
    {"entries of one face before the contents", ArchiveFixtures::entriesBeforeContents, ~0u},
    {"empty chunks before the contents", ArchiveFixtures::emptyChunksBeforeContents, ~0u},
    {"empty chunks before the version", ArchiveFixtures::emptyChunksBeforeVersion, ~0u},
    {"nested folders", ArchiveFixtures::nestedFolders, ArchiveFixtures::NestedFoldersMost},
};

class AWellFormedArchive : public ::testing::TestWithParam<SFamily> {
protected:
    RiffTest::ScratchFolder scratch;
};

void PrintTo(SFamily const& family, std::ostream* out)
{
    *out << family.name;
}

// Every folder, entry and face as written, and the contents text; the open
// reads the header of each chunk below the root once.
TEST_P(AWellFormedArchive, IsReadWholeAtEverySize)
{
    SFamily const& family = GetParam();
    std::string const path = scratch.path("whole.qra");
    for (unsigned int k : {1u, 2u, 3u, 7u, 20u, 62u, 63u, 64u, 65u, 84u, 85u, 128u, 253u, 254u, 300u, 1000u, 4000u}) {
        if (k > family.most)
            continue;
        SCOPED_TRACE(k);
        SWellFormed const written = family.make(k);
        RiffTest::writeFile(path, std::string(written.bytes.begin(), written.bytes.end()));
        CTextureArchive archive;
        std::uint64_t const before = CRiffFile::headersReadOnThisThread();
        ASSERT_TRUE(archive.open(CString(path.c_str()))) << archive.errorStr();
        std::uint64_t const read = CRiffFile::headersReadOnThisThread() - before;
        CRiffChunk tree;
        ASSERT_EQ(tree.loadFromData(written.bytes.data(), static_cast<unsigned int>(written.bytes.size())),
                  written.bytes.size());
        EXPECT_EQ(read, chunksBelow(tree));
        EXPECT_EQ(archive.getContents(), written.contents);
        std::vector<std::string> differences;
        collectDifferences(archive, written.root, "root", differences);
        EXPECT_TRUE(differences.empty()) << summary(differences);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, AWellFormedArchive, ::testing::ValuesIn(FAMILIES),
                         [](::testing::TestParamInfo<SFamily> const& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

}  // namespace
