// Chunk-file bytes built by hand, for the tests and the fuzzers' seeds: any
// size field, and containers that overlap, which no tree writer makes.
#pragma once

#include <cstdint>
#include <string>

namespace RiffBytes {

inline std::string le32(std::uint32_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>(value >> (8 * i));
    return bytes;
}

// Header, data and a pad byte after an odd size.
inline std::string chunk(std::string const& id, std::string const& data)
{
    std::string bytes = id + le32(static_cast<std::uint32_t>(data.size())) + data;
    if (data.size() & 1)
        bytes += '\0';
    return bytes;
}

// A header with any size, followed by the given bytes as they are.
inline std::string rawChunk(std::string const& id, std::uint32_t size, std::string const& rest)
{
    return id + le32(size) + rest;
}

// An eight-byte name: the text padded with blanks.
inline std::string name8(std::string const& text)
{
    return (text + std::string(8, ' ')).substr(0, 8);
}

// The name of level `level` in overlapChain: its letter, then its number.
// Built by appending, since gcc takes a literal prefixed to a temporary
// string for an overlapping copy.
inline std::string levelText(char letter, unsigned int level)
{
    std::string text(1, letter);
    text += std::to_string(level);
    return text;
}

// A chain of `depth` levels that ends its container: level j is a chunk
// `named` holding "a<j>", a "LIST" Y holding a chunk `named` of "b<j>" and the
// header of a "LIST" Z, and Z's data is level j + 1 onwards. Nested, Y holds
// all of Z; overlapping, Y holds only Z's header, so that Z's data is also Y's
// next sibling and a walk that enters both containers visits level j + 1
// twice. Each level is 48 bytes: 4 headers. The last Z holds `innermost`.
inline std::string overlapChain(std::string const& named, unsigned int depth, bool overlapping,
                                std::string const& innermost = "")
{
    std::string rest = innermost;
    for (unsigned int j = depth; j >= 1; --j) {
        std::string const z = rawChunk("LIST", static_cast<std::uint32_t>(rest.size()), rest);
        std::string const inner = chunk(named, name8(levelText('b', j)));
        std::uint32_t const ySize = static_cast<std::uint32_t>(inner.size() + (overlapping ? 8 : z.size()));
        rest = chunk(named, name8(levelText('a', j))) + rawChunk("LIST", ySize, inner + z);
    }
    return rest;
}

}  // namespace RiffBytes
