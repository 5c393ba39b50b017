// The client's texture archive, made from the project's own image classes:
// every entry the client fetches, deterministic (fixed seeds) and seamless
// where the client tiles the texture.
//
//   native/, moon/: color, desert, bump, waves (a normal map), tree_l, tree_s, clouds
//   root: text (the font atlas), head, head_li, body, foot, foot_li
#pragma once

#include <string>
#include <vector>

#include "include/image/image.h"

namespace ArchiveContent {

struct SEntry {
    std::string folder;  // empty at the root
    std::string name;
    unsigned char codec;
    CImage image;
};

std::vector<SEntry> build();

// Writes the entries as an archive; false when a record or the file cannot be written.
bool write(std::vector<SEntry> const& entries, std::string const& path);

// Reads the archive back and decodes every face both ways (the texture path
// and record extraction); one line per difference, none when all match.
std::vector<std::string> verify(std::vector<SEntry> const& entries, std::string const& path);

}  // namespace ArchiveContent
