// Small odd texture archives for the tests and the fuzzers' seeds, written by
// the project's own record writer and chunk tree. Each fixture is a file name
// and the archive it holds; the images the faces were made from are here too,
// so that readers can be checked byte for byte.
#pragma once

#include <string>
#include <vector>

class CImage;

namespace ArchiveFixtures {

// "cube.qra": root entry "cube" with six faces of mixed sizes, channels and
// codecs, and entry "codecs" with one face per codec (0, 1, 2).
CImage cubeFace(unsigned int face);
unsigned int const CubeFaces = 6;
CImage codecFace(unsigned int codec);

// "short_stream.qra": entry "shortbz2" with one face of 2^ShortStreamLog2Side
// pixels a side whose bzip2 stream holds only the pixels of this smaller image.
CImage shortStreamSource();
unsigned int const ShortStreamLog2Side = 2;

// Every fixture's file name.
std::vector<std::string> names();
// Writes the named fixture; false for an unknown name or a failed write.
bool write(std::string const& name, std::string const& path);
// Writes every fixture into the folder.
bool writeAll(std::string const& folder);

// Small seeds for the fuzzers, into folder/<harness>/: "texture_archive"
// (small archives), "image_record" (one record per codec, and a bzip2 stream
// short of its pixels) and "palette_codec" (a shape byte, then a payload).
bool writeSeeds(std::string const& folder);

}  // namespace ArchiveFixtures
