// bzip2 decompression wrapper on arbitrary bytes. The first two bytes give
// the destination capacity; a success must report a size within it, a
// failure must leave an error text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "include/io/bzip2.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 2)
        return 0;
    unsigned int const capacity = data[0] | (data[1] << 8);
    std::vector<unsigned char> const source(data + 2, data + size);
    std::vector<unsigned char> destination(capacity);
    unsigned int length = capacity;
    bz2::last_code = 0;
    bool const ok = bz2::decompress(source.data(), static_cast<unsigned int>(source.size()),
                                    destination.data(), length);
    if (ok && length > capacity)
        abort();
    if (!ok && (bz2::last_code == 0 || std::strncmp(bz2::errorStr(), "bz2_error: ", 11) != 0))
        abort();
    return 0;
}
