// The texture archive on arbitrary files: open, then walk every folder and
// decode every face of every entry. Faces of more than 4 MiB of pixels (or of
// pixels, for a face of no channels) are skipped (a valid size only costs
// memory). Nothing may be read past the file, a face once given is kept:
// asked again, the same image comes back, and a face whose record reaches
// past the file's end gives none. An existing file fails to open only for its
// version, for what the tree cannot hold or for the memory the tree would take. The open reads no more chunk
// headers than the file has room for, and what it allocates stays in
// proportion to the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/cost_bound.h"
#include "fuzz/header_bound.h"
#include "include/image/texture_archive.h"
#include "platform/file_stream.h"
#include "platform/message_box.h"

namespace {

class SilentSink : public Platform::MessageSink {
public:
    int show(char const*, char const*, Platform::MessageIcon) override { return Platform::MESSAGE_OK; }
};

constexpr std::uint64_t MaxPixelBytes = 1u << 22;

void readFolder(CTextureArchive& archive, unsigned int depth)
{
    auto const* folder = archive.currentFolder();
    for (unsigned int i = 0; i < folder->entries.count(); ++i) {
        STAentry* entry = archive.select64(folder->entries.get(i)->id);
        for (unsigned int face = 0; entry && face < entry->faceCount; ++face) {
            STAface const& f = entry->faces[face];
            if (std::uint64_t{f.width} * f.height * (f.channels == 0 ? 1 : f.channels) > MaxPixelBytes)
                continue;
            CImage const* image = archive.getData(static_cast<unsigned char>(face));
            if (image && archive.getData(static_cast<unsigned char>(face)) != image)
                std::abort();
            if (image && std::uint64_t{f.recordOffset} + f.recordSize > archive.size())
                std::abort();
        }
    }
    for (unsigned int i = 0; i < folder->folders.count() && depth < 64; ++i)
        if (archive.enter(folder->folders.get(i)->name)) {
            readFolder(archive, depth + 1);
            archive.dropBack();
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static SilentSink sink;
    static bool const installed = (Platform::setMessageSink(&sink), true);
    (void)installed;
    // The archive opens a file by its name: an unnamed temporary file, named
    // through its descriptor, leaves nothing behind however the run ends.
    static std::FILE* const file = std::tmpfile();
    static std::string const path = file ? "/proc/self/fd/" + std::to_string(fileno(file)) : "";
    if (!file || !Platform::truncateFile(file, 0))
        return 0;
    std::rewind(file);
    if (std::fwrite(data, 1, size, file) != size || std::fflush(file) != 0)
        return 0;
    CHeaderBound const bound(size);
    CTextureArchive archive;
    bool opened = false;
    // The scan's allocations count; decoding, whose buffers the faces'
    // declared sizes fix, is left out of the bound.
    CostBound::hold("texture_archive", size, {32, 32, 64 * 1024},
                    [&] { opened = archive.open(CString(path.c_str())); });
    if (opened)
        readFolder(archive, 0);
    else if (archive.getErrorCode() != ArchiveCode::VersionMismatch && archive.getErrorCode() != ArchiveCode::Malformed &&
             archive.getErrorCode() != ArchiveCode::OutOfMemory)
        std::abort();
    return 0;
}
