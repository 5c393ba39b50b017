// The chunk-tree loader on arbitrary bytes, from memory, from a file and from
// a pipe: all must build the same tree, and what a loaded tree saves must load
// whole. A file said to hold more than it does ends its load where its bytes
// end, asking for no more memory than they fill. Every load is linear: each
// node's header took 8 bytes of the input no other node took, so a tree never
// holds more nodes than its input has room for headers.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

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

std::size_t countNodes(CRiffChunk& node)
{
    std::size_t count = 1;
    for (CRiffChunk* child = node.first(); child; child = node.next())
        count += countNodes(*child);
    return count;
}

// The root and one node per 8 bytes of the input read.
void checkLinear(CRiffChunk& tree, std::uint64_t inputLength)
{
    check(countNodes(tree) <= inputLength / RiffFormat::HEADER_SIZE + 1);
}

// The read end of a pipe that holds the bytes and then ends, or -1 when the
// pipe cannot take them at once.
int pipeHolding(uint8_t const* data, size_t size)
{
    int ends[2];
    if (pipe(ends) != 0)
        return -1;
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    bool const whole = size == 0 || write(ends[1], data, size) == static_cast<ssize_t>(size);
    close(ends[1]);
    if (whole)
        return ends[0];
    close(ends[0]);
    return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    unsigned int const length = static_cast<unsigned int>(size);
    CRiffChunk fromMemory;
    unsigned int const consumed = fromMemory.loadFromData(data, length);
    check(consumed <= length);
    checkLinear(fromMemory, length);
    std::vector<unsigned char> const saved = save(fromMemory);

    std::FILE* file = std::tmpfile();
    if (file) {
        if (size)
            std::fwrite(data, size, 1, file);
        std::rewind(file);
        CRiffChunk fromFile;
        check(fromFile.fromFile(file, length, true) == consumed);
        checkLinear(fromFile, length);
        check(save(fromFile) == saved);
        // Said to hold a little more, or 4 GiB as a file of unknown length is.
        for (unsigned int const claimed : {length + 64, RiffFormat::ALL_BITS}) {
            std::rewind(file);
            CRiffChunk shortInput;
            check(shortInput.fromFile(file, claimed, true) <= claimed);
            checkLinear(shortInput, length);
            save(shortInput);
        }
        std::fclose(file);
    }

    // A pipe, as a stream and by its name, loads what a file of its bytes does.
    if (int const end = pipeHolding(data, size); end >= 0) {
        std::FILE* stream = fdopen(end, "rb");
        check(stream != nullptr);
        CRiffChunk fromPipe;
        check(fromPipe.fromFile(stream, length, true) == consumed);
        checkLinear(fromPipe, length);
        check(save(fromPipe) == saved);
        std::fclose(stream);
    }
    if (int const end = pipeHolding(data, size); end >= 0) {
        CRiffChunk byName;
        check(byName.loadFromFile(("/dev/fd/" + std::to_string(end)).c_str()));
        checkLinear(byName, length);
        check(save(byName) == saved);
        close(end);
    }
    if (!consumed)
        return 0;

    CRiffChunk reloaded;
    check(reloaded.loadFromData(saved.data(), static_cast<unsigned int>(saved.size())) == saved.size());
    checkLinear(reloaded, saved.size());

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
