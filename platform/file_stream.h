// Byte streams on named files: the C library's stdio, with the path mapping
// and the 64-bit positioning that the file classes need.
#pragma once

#include <cstdint>
#include <cstdio>

namespace Platform {

// Opens `name` with a stdio mode ("rb", "wb", "r+b", "w+b", ...); a `\` in
// the name separates folders like `/`. Null when it cannot be opened.
std::FILE* openFile(char const* name, char const* mode);

// Moves the stream to `offset` from the start.
bool seekFile(std::FILE* stream, std::uint64_t offset);
// Moves the stream to its end.
bool seekFileEnd(std::FILE* stream);
// The stream's length in bytes; leaves the stream at its start. False when
// the length cannot be told.
bool fileLength(std::FILE* stream, std::uint64_t& length);
// Cuts the file to `length` bytes (pending writes are flushed first).
bool truncateFile(std::FILE* stream, std::uint64_t length);

}  // namespace Platform
