// The line reader on arbitrary files: the first byte of the input picks the
// option flags, the rest, repeated to 256 KiB, is the file, served from memory
// through the platform's opener. Lines then span many read blocks, and reading
// the file to its end must allocate within a fixed multiple of its size plus
// a constant.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "fuzz/cost_bound.h"
#include "include/io/string_file.h"
#include "platform/file_kind.h"
#include "tests/files/line_reader_shapes.h"

namespace {

std::string file;

std::FILE* openFile(char const*, Platform::SOpenFailure& failure)
{
    static char none = 0;  // fmemopen wants a buffer even for no bytes
    failure.missing = false;
    return fmemopen(file.empty() ? &none : file.data(), file.size(), "rb");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    [[maybe_unused]] static Platform::RegularFileOpener const system = Platform::setRegularFileOpener(openFile);
    if (size == 0)
        return 0;
    unsigned const flags = data[0] & (StringFile::CStringFile::STRIP_LINE_COMMENTS |
                                      StringFile::CStringFile::STRIP_BLOCK_COMMENTS |
                                      StringFile::CStringFile::KEEP_EMPTY_LINES);
    file = LineReaderShapes::repeated(std::string(reinterpret_cast<char const*>(data) + 1, size - 1),
                                      LineReaderShapes::FILE_BYTES);
    CostBound::hold("string_file", file.size(),
                    {LineReaderShapes::TOTAL_PER_BYTE, LineReaderShapes::PEAK_PER_BYTE, LineReaderShapes::CONSTANT},
                    [flags] {
                        StringFile::CStringFile reader("in.txt", flags);
                        CString line;
                        while (reader >> line) {
                        }
                    });
    return 0;
}
