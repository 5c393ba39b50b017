// The asset readers on the inputs that cost a reader which copies or searches
// per chunk far more than their size, each at n and 8n bytes in one run: the
// time ratio is about 8 when the reader is linear in its input. The sizes
// are large enough that both runs miss the caches alike, and that the
// model's object arrays at n come fresh from the system as those at 8n do
// (above the allocator's largest mmap threshold, 32 MiB): otherwise the run
// at n reuses warm memory and the ratio shows the page faults of the run at
// 8n. A reader that is not linear takes minutes at 8n.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/shape_ratio.h"
#include "include/general/exception.h"
#include "include/image/texture_archive.h"
#include "include/io/riff_handler.h"
#include "include/structure/structure.h"
#include "tools/archive_fixtures.h"
#include "tools/tree_content.h"

namespace {

std::string textOf(std::vector<unsigned char> const& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// The archive opens a file by its name: one file of this run, removed at its end.
class CArchiveFile {
public:
    CArchiveFile()
        : path((std::filesystem::temp_directory_path() / "bench-asset-").string() + std::to_string(::getpid()) +
               ".qra")
    {
    }
    ~CArchiveFile() { std::filesystem::remove(path); }

    std::string const path;
};

void openArchive(std::string const& bytes)
{
    static CArchiveFile const file;
    std::ofstream(file.path, std::ios::binary | std::ios::trunc) << bytes;
    CTextureArchive archive;
    if (!archive.open(CString(file.path.c_str())))
        std::fprintf(stderr, "the archive does not open: %s\n", archive.errorStr());
}

void loadModel(std::string const& bytes)
{
    std::vector<unsigned char> copy(bytes.begin(), bytes.end());
    CRiffFile file;
    file.assign(copy.data(), copy.size());
    CVStructure<CVStdDef> structure;
    try {
        structure.loadFromRiff(file);
    } catch (CException* refused) {
        std::fprintf(stderr, "the model is refused: %s\n", refused->ErrorMessage<CString>().c_str());
        delete refused;
    }
}

std::string archiveShape(char const* id, std::size_t size)
{
    return textOf(ArchiveFixtures::descendingNames(id, size));
}

std::string modelShape(ModelWriter::SModel const& model)
{
    return textOf(ModelWriter::bytes(model));
}

bool const registered = [] {
    std::size_t const kb = 1024;
    ShapeRatio::add({
        {"ArchiveDescendingIds", 512 * kb, [](std::size_t n) { return archiveShape("ID  ", n); }, openArchive},
        {"ArchiveDescendingFolders", 512 * kb, [](std::size_t n) { return archiveShape("FLDR", n); }, openArchive},
        {"ModelSharedTraceList", 256 * kb,
         [](std::size_t n) { return modelShape(TreeContent::sharedTraceList(n)); }, loadModel},
        {"ModelEmptyConstructs", 4096 * kb,
         [](std::size_t n) { return modelShape(TreeContent::emptyChunks("CNST", n)); }, loadModel},
        {"ModelEmptyWheels", 1024 * kb,
         [](std::size_t n) { return modelShape(TreeContent::emptyChunks("WHEL", n)); }, loadModel},
        {"ModelChildListsAfterNames", 2048 * kb,
         [](std::size_t n) { return modelShape(TreeContent::childListsAfterNames(n)); }, loadModel},
        // Links: a load that searches per reference takes a minute at 8n.
        {"ModelTracedObjects", 512 * kb, [](std::size_t n) { return modelShape(TreeContent::tracedObjects(n)); },
         loadModel},
        {"ModelRenderedObjects", 512 * kb,
         [](std::size_t n) { return modelShape(TreeContent::renderedObjects(n)); }, loadModel},
        {"ModelTracedWheels", 256 * kb, [](std::size_t n) { return modelShape(TreeContent::tracedWheels(n)); },
         loadModel},
        {"ModelTracedAccelerators", 512 * kb,
         [](std::size_t n) { return modelShape(TreeContent::tracedAccelerators(n)); }, loadModel},
        {"ModelLayeredTextures", 512 * kb,
         [](std::size_t n) { return modelShape(TreeContent::layeredTextures(n)); }, loadModel},
        {"ModelCollidingWheels", 512 * kb,
         [](std::size_t n) { return modelShape(TreeContent::collidingWheels(n)); }, loadModel},
    });
    return true;
}();

}  // namespace
