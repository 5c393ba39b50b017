// The chunk-tree loader on arbitrary bytes, from memory and from a file: both
// must build the same tree, and what a loaded tree saves must load whole. A
// file said to hold more than it does ends its load where its bytes end,
// asking for no more memory than they fill.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "include/io/riff_chunk.h"
#include "include/io/riff_format.h"

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

std::vector<unsigned char> save(CRiffChunk& tree)
{
    std::vector<unsigned char> bytes(tree.resolveSize(true));
    check(tree.saveToData(bytes.data()) == bytes.size());
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    unsigned int const length = static_cast<unsigned int>(size);
    CRiffChunk fromMemory;
    unsigned int const consumed = fromMemory.loadFromData(data, length);
    check(consumed <= length);

    std::FILE* file = std::tmpfile();
    if (file) {
        if (size)
            std::fwrite(data, size, 1, file);
        std::rewind(file);
        CRiffChunk fromFile;
        check(fromFile.fromFile(file, length, true) == consumed);
        if (consumed)
            check(save(fromFile) == save(fromMemory));
        // Said to hold a little more, or 4 GiB as a file of unknown length is.
        for (unsigned int const claimed : {length + 64, RiffFormat::ALL_BITS}) {
            std::rewind(file);
            CRiffChunk shortInput;
            check(shortInput.fromFile(file, claimed, true) <= claimed);
            save(shortInput);
        }
        std::fclose(file);
    }
    if (!consumed)
        return 0;

    std::vector<unsigned char> const saved = save(fromMemory);
    CRiffChunk reloaded;
    check(reloaded.loadFromData(saved.data(), static_cast<unsigned int>(saved.size())) == saved.size());

    // Cursor and editing on the loaded tree.
    for (CRiffChunk* child = fromMemory.first(); child; child = fromMemory.next()) {
        std::vector<unsigned char> bytes(child->size());
        child->get(bytes.data());
        child->openStream();
        unsigned char byte;
        while (child->streamPointer(&byte, 1))
            ;
        child->closeStream();
    }
    if (fromMemory.select(1))
        fromMemory.resizeCurrent(3);
    if (fromMemory.first())
        fromMemory.eraseCurrent();
    save(fromMemory);
    return 0;
}
