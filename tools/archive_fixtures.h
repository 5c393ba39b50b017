// Small odd texture archives for the tests and the fuzzers' seeds, written by
// the project's own record writer and chunk tree. Each fixture is a file name
// and the archive it holds; the images the faces were made from are here too,
// so that readers can be checked byte for byte.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class CImage;

namespace ArchiveFixtures {

// "cube.qra": root entry "cube" with six faces of mixed sizes, channels and
// codecs, and entry "codecs" with one face per codec (0, 1, 2).
CImage cubeFace(unsigned int face);
unsigned int const CubeFaces = 6;
CImage codecFace(unsigned int codec);

// "faults.qra": one entry per faulty face. Those of codec 0, 2 and 5 and the
// one too large are refused; the palette-quadtree ones still give an image:
// "longpal" holds halvesPayload() and one byte more, "cutpal" halvesPayload()
// without its last byte.
//
// halvesImage(): 64 x 64 pixels of three channels, columns 0 to 31 of colour
// HalvesLeft, 32 to 63 of HalvesRight. halvesPayload(): its palette-quadtree
// payload at level 4 (minimum block 32): 2 colours, then the stream bits
// 100 0 100 101 101 100 (level, a split root, four uniform quarters).
unsigned char const HalvesLeft[3] = {1, 2, 3};
unsigned char const HalvesRight[3] = {9, 8, 7};
CImage halvesImage();
std::vector<unsigned char> halvesPayload();

// "short_stream.qra": entry "shortbz2" with one face of 2^ShortStreamLog2Side
// pixels a side whose bzip2 stream holds only the pixels of this smaller image.
CImage shortStreamSource();
unsigned int const ShortStreamLog2Side = 2;

// An archive of about `size` bytes whose root folder holds nothing but
// chunks of that id ("ID  ", "FLDR"; 16 bytes each) naming entries or
// folders in descending order: each sorts before every one named before it.
std::vector<unsigned char> descendingNames(char const* id, std::size_t size);

// What a well-formed archive holds, to check a reading of it against: its
// contents text and its tree, each face a 1 x 1 pixel of one channel.
struct SHeldEntry {
    std::string id;
    std::vector<unsigned char> pixels;  // a face for each
};
struct SHeldFolder {
    std::string name;  // empty at the root
    std::vector<SHeldEntry> entries;
    std::vector<SHeldFolder> folders;
};
struct SWellFormed {
    std::vector<unsigned char> bytes;
    std::string contents;
    SHeldFolder root;
};

// Families of well-formed archives of k parts, written by the archive writer,
// that an open reads whole only when it reads each chunk header once: their
// chunks are too small to be read twice within what the file has room for,
// or their folders nest deep.
// k empty folders "f<i>", and no contents chunk.
SWellFormed emptyFolders(unsigned int k);
// k folders "f<i>", each of the entry "e<i>" without faces, and no contents chunk.
SWellFormed foldersOfAnEmptyEntry(unsigned int k);
// k entries "e<i>" of one face each, of pixel i mod 256, then the contents.
SWellFormed entriesBeforeContents(unsigned int k);
// k empty chunks no reader knows, then the contents and the entry "last".
SWellFormed emptyChunksBeforeContents(unsigned int k);
// k empty chunks no reader knows, then the version and the entry "last".
SWellFormed emptyChunksBeforeVersion(unsigned int k);
// k folders "d<i>", each inside the one before, the innermost holding the
// entry "deep"; k at most NestedFoldersMost, the most containers the reader
// enters below the root.
SWellFormed nestedFolders(unsigned int k);
unsigned int const NestedFoldersMost = 254;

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
