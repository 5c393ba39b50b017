/*
 * Wraps stdio calls so that bad arguments and offsets too large for a signed 64-bit value come
 * back as null or false.
 */
#include "platform/file_stream.h"
#include "platform/native_path.h"

#include <string>

#include <sys/types.h>
#include <unistd.h>

namespace Platform {

std::FILE* openFile(char const* name, char const* mode)
{
    if (!name || !mode)
        return nullptr;
    std::string const path = nativePath(name);
    return std::fopen(path.c_str(), mode);
}

bool seekFile(std::FILE* stream, std::uint64_t offset)
{
    if (!stream || offset > static_cast<std::uint64_t>(INT64_MAX))
        return false;
    return fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool seekFileEnd(std::FILE* stream)
{
    return stream && fseeko(stream, 0, SEEK_END) == 0;
}

bool fileLength(std::FILE* stream, std::uint64_t& length)
{
    if (!seekFileEnd(stream))
        return false;
    off_t const end = ftello(stream);
    // The end is read before the rewind moves the position, and the length is stored only once
    // both have succeeded.
    if (end < 0 || !seekFile(stream, 0))
        return false;
    length = static_cast<std::uint64_t>(end);
    return true;
}

bool truncateFile(std::FILE* stream, std::uint64_t length)
{
    // Bytes still in the stdio buffer would otherwise be written after the cut and could lengthen
    // the file again.
    if (!stream || length > static_cast<std::uint64_t>(INT64_MAX) || std::fflush(stream) != 0)
        return false;
    return ftruncate(fileno(stream), static_cast<off_t>(length)) == 0;
}

}  // namespace Platform
