// The chunk-file reader on arbitrary bytes (served from memory): every
// container is walked, every chunk read whole, streamed and copied by the
// editors. Whatever the bytes say, every chunk's header lies inside its
// container and the input, steps go forward, every walk ends, nothing is read
// past the input, no read of bytes the input does not hold reports success
// and no copy asks for more memory than the input holds. The whole walk reads
// no more chunk headers than the input has room for.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz/header_bound.h"
#include "include/general/exception.h"
#include "include/io/riff_handler.h"
#include "include/string/str_class.h"

namespace {

std::uint64_t inputSize = 0;
CHeaderBound const* headers = nullptr;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool held(std::uint64_t offset, std::uint64_t length)
{
    return offset + length <= inputSize;
}

void readCurrent(CRiffFile& reader)
{
    SRiffChunk const chunk = reader.getChunk();
    // A buffer for what the input can hold: a read of more must fail before
    // it writes past it.
    std::uint64_t const room = std::min<std::uint64_t>(chunk.size, inputSize);
    std::vector<unsigned char> data(room + 1);
    check(reader.get(data.data()) == (held(chunk.offset, chunk.size) ? chunk.size : 0));
    unsigned char head[7];
    unsigned int const headSize = std::min<unsigned int>(sizeof head, chunk.size);
    check(reader.get(head, sizeof head) == (held(chunk.offset, headSize) ? chunk.size : 0));

    reader.openStream();
    unsigned int first = 0;
    if (reader.stream(first)) {
        check(held(chunk.offset, reader.tell()));
        std::vector<double> values(room / sizeof(double) + 1);
        for (unsigned int count : {first % 5, first}) {
            unsigned int const before = reader.tell();
            if (reader.stream(values.data(), count))
                check(held(chunk.offset, reader.tell()));
            else
                check(reader.tell() == before);
        }
        reader.skip(first);
        long long name;
        if (reader.stream(name))
            check(held(chunk.offset, reader.tell()));
    }
    check(reader.tell() <= chunk.size);
    // Moving while streaming: reads are then relative to the new chunk.
    if (reader.next()) {
        unsigned char byte;
        reader.streamPointer(&byte, 1);
    }
    reader.closeStream();
    check(reader.getAddr() == chunk.offset);
    // A swap of the chunk with itself copies it: it succeeds exactly when the
    // input holds the chunk's data.
    check(reader.swapBlocks(chunk.index, chunk.index) == held(chunk.offset, chunk.size));
    check(reader.getAddr() == chunk.offset);
}

// The editors that copy chunks, on an input they may not write: they fail
// and leave the position as it was.
void copyChunks(CRiffFile& reader, unsigned int count)
{
    unsigned int const at = reader.getAddr();
    CRiffFile target;
    // Appending an empty container appends nothing, and succeeds.
    bool const appended = target.appendBlocks(reader);
    check(!appended || headers->spent());
    check(count == 1 || !reader.swapBlocks(0, count - 1));
    check(reader.getAddr() == at);
}

// Walks the children of the current container, whose data begins at `start`
// and holds `size` bytes.
void walk(CRiffFile& reader, std::uint64_t start, std::uint64_t size)
{
    if (!reader.first())
        return;
    unsigned int const firstID = reader.getChunk().id;
    unsigned int count = 0;
    std::uint64_t previous = 0;
    do {
        SRiffChunk const chunk = reader.getChunk();
        check(chunk.offset >= start + RiffFormat::HEADER_SIZE && chunk.offset <= start + size);
        check(chunk.offset <= inputSize && chunk.offset > previous);
        previous = chunk.offset;
        ++count;
        readCurrent(reader);
        if (reader.enter()) {
            walk(reader, chunk.offset, chunk.size);
            check(reader.dropBack());
        }
    } while (reader.next());
    copyChunks(reader, count);
    if (reader.findFirst(firstID))
        while (reader.findNext(firstID))
            ;
    reader.select(count / 2);
    reader.select(count + 1);
    reader.mark();
    reader.first();
    reader.recall();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::vector<unsigned char> bytes(data, data + size);
    inputSize = size;
    CHeaderBound const bound(size);
    headers = &bound;
    CRiffFile reader;
    // The walk uses the reader correctly: no input may make it throw.
    try {
        if (!reader.assign(bytes.data(), bytes.size()))
            return 0;
        reader.mainID();
        reader.subID();
        // The root's children begin where its first child's header lies.
        std::uint64_t const start = reader.getAddr() == 0 ? 0 : reader.getAddr() - RiffFormat::HEADER_SIZE;
        walk(reader, start, reader.mainSize());
    } catch (CException* thrown) {
        std::fprintf(stderr, "%s\n", thrown->ErrorMessage<CString>().c_str());
        std::abort();
    }
    return 0;
}
