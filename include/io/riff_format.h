// The chunk-file format shared by the reader and the in-memory tree: a
// four-character id and an unsigned 32-bit little-endian data size, then the
// data and one pad byte after an odd size. Ids compare as the little-endian
// 32-bit number of their four characters.
#pragma once

#include <cstdint>

namespace RiffFormat {

constexpr unsigned int HEADER_SIZE = 8;
constexpr unsigned int ALL_BITS = 0xFFFFFFFFu;
// Containers may nest this deep, the root counted.
constexpr unsigned int MAX_DEPTH = 255;

constexpr unsigned int LIST = 0x5453494Cu;  // "LIST"
constexpr unsigned int RIFF = 0x46464952u;  // "RIFF"

inline unsigned int readLE32(unsigned char const* bytes)
{
    return unsigned{bytes[0]} | unsigned{bytes[1]} << 8 | unsigned{bytes[2]} << 16 | unsigned{bytes[3]} << 24;
}

inline void writeLE32(unsigned char* bytes, unsigned int value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

// The id of a text: its first four characters (fewer when it is shorter).
inline unsigned int idOf(char const* text)
{
    unsigned int id = 0;
    for (int i = 0; text && i < 4 && text[i]; ++i)
        id |= unsigned{static_cast<unsigned char>(text[i])} << (8 * i);
    return id;
}

// The four characters of an id followed by a NUL.
inline void idText(unsigned int id, char (&text)[5])
{
    for (int i = 0; i < 4; ++i)
        text[i] = static_cast<char>(id >> (8 * i));
    text[4] = '\0';
}

// A form type is four upper-case letters, digits or blanks.
inline bool isFormTypeByte(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ';
}

inline bool isFormType(unsigned char const* bytes)
{
    return isFormTypeByte(bytes[0]) && isFormTypeByte(bytes[1]) && isFormTypeByte(bytes[2]) &&
           isFormTypeByte(bytes[3]);
}

// The chunk headers a reader reads after opening a file of `size` bytes: as
// many as the file has room for, and a few more for walkers that look a chunk
// up again. Containers may overlap (a child's data is not checked against its
// container's end), so a walk that enters each container of a file nested k
// deep would otherwise read its innermost headers 2^k times.
constexpr std::uint64_t HEADER_SLACK = 64;

constexpr std::uint64_t headerBound(std::uint64_t size)
{
    return size / HEADER_SIZE + HEADER_SLACK;
}

// A chunk's length in its container: header, data and pad byte.
constexpr std::uint64_t paddedLength(unsigned int size)
{
    return std::uint64_t{HEADER_SIZE} + size + (size & 1u);
}

}  // namespace RiffFormat
