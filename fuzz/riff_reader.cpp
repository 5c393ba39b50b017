// The chunk-file reader on arbitrary bytes (served from memory): every
// container is walked, every chunk read whole and streamed. Whatever the
// bytes say, the cursor stays inside the input and every walk ends.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "include/general/exception.h"
#include "include/io/riff_handler.h"
#include "include/string/str_class.h"

namespace {

std::size_t inputSize = 0;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void readCurrent(CRiffFile& reader)
{
    SRiffChunk const chunk = reader.getChunk();
    check(std::uint64_t{chunk.offset} + chunk.size <= inputSize);
    std::vector<unsigned char> data(chunk.size);
    check(reader.get(data.data()) == chunk.size);
    unsigned char head[7];
    reader.get(head, sizeof head);

    reader.openStream();
    unsigned int first = 0;
    if (reader.stream(first)) {
        // Room for the whole chunk: the reader must refuse any count beyond it.
        std::vector<double> values(chunk.size / sizeof(double) + 1);
        reader.stream(values.data(), first % 5);
        reader.stream(values.data(), first);
        reader.skip(first);
        long long name;
        reader.stream(name);
    }
    check(reader.tell() <= chunk.size);
    // Moving while streaming: reads are then relative to the new chunk.
    if (reader.next()) {
        unsigned char byte;
        reader.streamPointer(&byte, 1);
    }
    reader.closeStream();
    check(reader.getAddr() == chunk.offset);
}

void walk(CRiffFile& reader, unsigned int level)
{
    if (!reader.first())
        return;
    unsigned int const firstID = reader.getChunk().id;
    unsigned int count = 0;
    do {
        ++count;
        readCurrent(reader);
        if (reader.enter()) {
            walk(reader, level + 1);
            check(reader.dropBack());
        }
    } while (reader.next());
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
    CRiffFile reader;
    // The walk uses the reader correctly: no input may make it throw.
    try {
        if (!reader.assign(bytes.data(), bytes.size()))
            return 0;
        reader.mainID();
        reader.subID();
        walk(reader, 1);
    } catch (CException* thrown) {
        std::fprintf(stderr, "%s\n", thrown->ErrorMessage<CString>().c_str());
        std::abort();
    }
    return 0;
}
