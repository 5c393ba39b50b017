// The texture archive on arbitrary files: open, then walk every folder and
// decode every face of every entry. Faces of more than 4 MiB of pixels are
// skipped (a valid size only costs memory). Nothing may be read past the file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "include/image/texture_archive.h"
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
            if (std::uint64_t{f.width} * f.height * f.channels <= MaxPixelBytes)
                archive.getData(static_cast<unsigned char>(face));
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
    static std::string const path = "/tmp/fuzz_texture_archive_" + std::to_string(getpid()) + ".qra";
    static bool const installed = (Platform::setMessageSink(&sink), true);
    (void)installed;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    CTextureArchive archive;
    if (archive.open(CString(path.c_str())))
        readFolder(archive, 0);
    return 0;
}
