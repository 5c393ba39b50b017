/*
 * Builds small archives, some well formed and some faulty, for testing the texture archive's
 * reader and seeding fuzzers. Image records are composed from seeded block images or put together
 * by hand, then given to a CArchiveWriter, whose bytes go to a file or back to the caller. A table
 * maps file names to writer functions, and names, write and writeAll work from it. The well-formed
 * families return their bytes with the tree they were written from. writeSeeds uses both kinds and
 * adds bare records and palette payloads.
 */
#include "tools/archive_fixtures.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <utility>

#include "include/general/crc32.h"
#include "include/general/random.h"
#include "include/image/archive_writer.h"
#include "include/image/image.h"
#include "include/image/image_record.h"
#include "include/image/texture_archive.h"
#include "tools/riff_bytes.h"

namespace {

typedef std::vector<unsigned char> Bytes;

struct SFaceShape {
    unsigned int width, height;
    unsigned char channels;
    unsigned char codec;
    bool normalMap;
};

SFaceShape const CubeShapes[ArchiveFixtures::CubeFaces] = {
    {64, 64, 3, ImageRecord::PaletteQuadtree, false}, {32, 32, 4, ImageRecord::Bzip2, false},
    {16, 16, 1, ImageRecord::Raw, false},             {128, 64, 3, ImageRecord::Bzip2, false},
    {64, 64, 2, ImageRecord::PaletteQuadtree, false}, {8, 8, 3, ImageRecord::Raw, true}};

// Blocks of a few seeded colours, so that every codec has something to do.
CImage blocks(unsigned int w, unsigned int h, unsigned char c, unsigned int seed)
{
    CRandom random(seed);
    CImage image(w, h, c);
    for (unsigned int y = 0; y < h; ++y)
        for (unsigned int x = 0; x < w; ++x) {
            // Cells are 8 x 8 pixels, numbered 0 to 4. A step right adds 1 and a step down 7,
            // which is 2 modulo 5, so cells sharing a side differ. With seed 100 the pixel (8, 8)
            // gives (1 + 7 + 100) % 5 = 3, hence 150 to 153 in channel 0. In channel 3 cell 4
            // reaches 260 to 263, which the cast wraps to 4 to 7.
            unsigned int const cell = (x / 8 + y / 8 * 7 + seed) % 5;
            for (unsigned char k = 0; k < c; ++k)
                image.setChannel(x, y, k, static_cast<unsigned char>(cell * 50 + k * 20 + (random.get() & 3)));
        }
    return image;
}

Bytes record(CImage const& image, unsigned char codec)
{
    Bytes bytes;
    ImageRecord::compose(image, codec, bytes);
    return bytes;
}

// The checksum covers everything after the first four bytes and is stored there least significant
// byte first, so 0x11223344 becomes 44 33 22 11. Call it after the last change to header or
// payload; the record must hold at least those four bytes.
void seal(Bytes& bytes)
{
    unsigned int const crc = crc32::getChecksum(bytes.data() + 4, static_cast<unsigned int>(bytes.size() - 4));
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>(crc >> (8 * i));
}

// A record with the given header bytes around any payload, CRC sealed.
Bytes handMade(unsigned char log2w, unsigned char log2h, unsigned char channels, unsigned char codec,
               Bytes const& payload)
{
    // The sides are given as powers of two: 0 means 1 pixel, 6 means 64. Nothing checks the
    // payload against them, so a fixture can contradict its own header while its checksum still
    // matches.
    Bytes bytes(ImageRecord::HeaderSize + payload.size());
    bytes[4] = log2w;
    bytes[5] = log2h;
    bytes[6] = channels;
    bytes[7] = codec;
    std::copy(payload.begin(), payload.end(), bytes.begin() + ImageRecord::HeaderSize);
    seal(bytes);
    return bytes;
}

// Log2 sides of 0 make it 1 x 1 pixel of one channel, whose raw payload is the value itself: nine
// bytes in all, the length given wherever this record is added as a bare FACE chunk.
Bytes pixelRecord(unsigned char value)
{
    return handMade(0, 0, 1, ImageRecord::Raw, {value});
}

bool writeCube(char const* path)
{
    CArchiveWriter writer(CTextureArchive::Version);
    writer.addContents("fixture: cube and codecs");
    std::vector<Bytes> faces;
    for (unsigned int i = 0; i < ArchiveFixtures::CubeFaces; ++i)
        faces.push_back(record(ArchiveFixtures::cubeFace(i), CubeShapes[i].codec));
    writer.addEntry("cube", faces);
    std::vector<Bytes> codecs;
    for (unsigned char codec = 0; codec < 3; ++codec)
        codecs.push_back(record(ArchiveFixtures::codecFace(codec), codec));
    writer.addEntry("codecs", codecs);
    return writer.save(path);
}

bool writeBadCrc(char const* path)
{
    CArchiveWriter writer(CTextureArchive::Version);
    Bytes face = record(ArchiveFixtures::codecFace(ImageRecord::Raw), ImageRecord::Raw);
    // Flipping all bits of one stored checksum byte is sure to cause a mismatch, whatever the
    // pixels, and leaves the rest of the record intact.
    face[0] ^= 0xFF;
    writer.addEntry("badcrc", {face});
    return writer.save(path);
}

// Folder rules: a face without an entry, merged duplicates, a face before any id of its folder, a
// restarted entry, an entry without faces, a list without its folder chunk,
// nesting, and the selection left by the last id.
bool writeFolders(char const* path)
{
    CArchiveWriter writer(CTextureArchive::Version);
    // A face before any id belongs to no entry.
    writer.addChunk("FACE", pixelRecord(2).data(), 9);
    writer.beginFolder("dup");
    writer.addEntry("a", {pixelRecord(1)});
    writer.endFolder();
    writer.beginFolder("dup");
    // The same folder name again, and its list starts with a face: entry "a" was named in the
    // earlier list, so here no id precedes the face.
    writer.addChunk("FACE", pixelRecord(2).data(), 9);
    writer.addEntry("b", {pixelRecord(3)});
    writer.endFolder();
    writer.addName("FLDR", "ghost");
    writer.addChunk("JUNK", "junk", 4);
    writer.beginList();
    writer.addEntry("lost", {pixelRecord(8)});
    writer.endFolder();
    writer.addEntry("again", {pixelRecord(4), pixelRecord(5)});
    writer.addEntry("again", {pixelRecord(6)});
    writer.addEntry("empty", {});
    writer.beginFolder("deep");
    writer.beginFolder("deeper");
    writer.addEntry("inner", {pixelRecord(7)});
    writer.endFolder();
    writer.endFolder();
    return writer.save(path);
}

// Faulty faces, each with its own message.
bool writeFaults(char const* path)
{
    CArchiveWriter writer(CTextureArchive::Version);
    // handMade seals each record with a matching checksum, so the fault lies past that check: here
    // it is the codec number 5.
    writer.addEntry("codec5", {handMade(0, 0, 1, 5, {1})});
    // The payload opens with a valid bzip2 file header, BZh9, but the bytes after it are no block
    // header.
    writer.addEntry("badbz2", {handMade(2, 2, 1, ImageRecord::Bzip2, {'B', 'Z', 'h', '9', 1, 2, 3, 4})});
    Bytes longer = ArchiveFixtures::halvesPayload();
    longer.push_back(0);
    writer.addEntry("longpal", {handMade(6, 6, 3, ImageRecord::PaletteQuadtree, longer)});
    // The stream is 16 bits long, so losing the last byte leaves the level, the split, the first
    // quarter and a single bit of the second.
    Bytes cut = ArchiveFixtures::halvesPayload();
    cut.pop_back();
    writer.addEntry("cutpal", {handMade(6, 6, 3, ImageRecord::PaletteQuadtree, cut)});
    // 4 x 4 pixels of one channel need 16 bytes and the payload has 15.
    writer.addEntry("shortraw", {handMade(2, 2, 1, ImageRecord::Raw, Bytes(15, 1))});
    // Sides of 2^16 make 2^32 pixels, one more than the largest 32-bit number.
    writer.addEntry("huge", {handMade(16, 16, 1, ImageRecord::Bzip2, {1})});
    return writer.save(path);
}

// The stream of the short-stream face under the header of its larger face;
// empty when the writer fails.
Bytes shortBzip2Record()
{
    Bytes bytes = record(ArchiveFixtures::shortStreamSource(), ImageRecord::Bzip2);
    if (bytes.size() < ImageRecord::HeaderSize)
        return {};
    // The stream still holds 2 x 2 = 4 pixels while the header now asks for 4 x 4 = 16; the
    // changed header bytes need a new checksum.
    bytes[4] = bytes[5] = ArchiveFixtures::ShortStreamLog2Side;
    seal(bytes);
    return bytes;
}

bool writeShortStream(char const* path)
{
    Bytes const face = shortBzip2Record();
    if (face.empty())
        return false;
    CArchiveWriter writer(CTextureArchive::Version);
    writer.addEntry("shortbz2", {face});
    return writer.save(path);
}

// The writer is built without a version and the VERS chunk is added by hand, after the contents,
// so that its bytes can be anything; an empty version leaves the chunk out.
bool writeVersion(char const* path, Bytes const& version)
{
    CArchiveWriter writer;
    writer.addContents("versions");
    if (!version.empty())
        writer.addChunk("VERS", version.data(), static_cast<unsigned int>(version.size()));
    writer.addEntry("x", {pixelRecord(1)});
    return writer.save(path);
}

bool writeTruncated(char const* path)
{
    if (!writeCube(path))
        return false;
    std::error_code error;
    std::filesystem::resize_file(path, std::filesystem::file_size(path, error) / 2, error);
    return !error;
}

bool writeShortId(char const* path)
{
    CArchiveWriter writer(CTextureArchive::Version);
    writer.addChunk("ID  ", "abcd", 4);
    writer.addChunk("FACE", pixelRecord(1).data(), 9);
    return writer.save(path);
}

bool writeManyFaces(char const* path)
{
    CArchiveWriter writer(CTextureArchive::Version);
    writer.addEntry("many", std::vector<Bytes>(STAentry::MaxFaces + 1, pixelRecord(9)));
    return writer.save(path);
}

// A few faces of every codec, small enough for a fuzzer's seed.
bool writeSmall(char const* path)
{
    CArchiveWriter writer(CTextureArchive::Version);
    writer.beginFolder("small");
    writer.addEntry("raw", {record(blocks(8, 4, 3, 1), ImageRecord::Raw)});
    writer.addEntry("bzip2", {record(blocks(4, 8, 2, 2), ImageRecord::Bzip2)});
    CImage uniform(64, 64, 1);
    // One channel of 64 x 64 is 4096 bytes, so i / 1024 gives four bands of 16 rows, of values 0,
    // 60, 120 and 180.
    for (unsigned int i = 0; i < uniform.size(); ++i)
        uniform.getData()[i] = static_cast<unsigned char>(i / 1024 * 60);
    writer.addEntry("palette", {record(uniform, ImageRecord::PaletteQuadtree), pixelRecord(3)});
    writer.endFolder();
    return writer.save(path);
}

std::string numbered(char letter, unsigned int i)
{
    return letter + std::to_string(i);
}

// The folder's entries, then its sub-folders, as the writer's own chunks.
void writeHeld(CArchiveWriter& writer, ArchiveFixtures::SHeldFolder const& folder)
{
    for (ArchiveFixtures::SHeldEntry const& entry : folder.entries) {
        std::vector<Bytes> faces;
        for (unsigned char pixel : entry.pixels)
            faces.push_back(pixelRecord(pixel));
        writer.addEntry(entry.id.c_str(), faces);
    }
    // Each sub-folder is opened and closed around its own recursive call, so the chunks nest as
    // the tree does; the recursion goes as deep as the folders.
    for (ArchiveFixtures::SHeldFolder const& sub : folder.folders) {
        writer.beginFolder(sub.name.c_str());
        writeHeld(writer, sub);
        writer.endFolder();
    }
}

// The tree written after what the writer holds, with the file's bytes; the
// contents text is the writer's, if it wrote one.
ArchiveFixtures::SWellFormed written(CArchiveWriter& writer, ArchiveFixtures::SHeldFolder root,
                                     std::string contents = "")
{
    writeHeld(writer, root);
    // A braced list is evaluated left to right, so the bytes are taken first, with the whole tree
    // already in the writer. The root comes by value and is moved out only after it was written.
    return {writer.bytes(), std::move(contents), std::move(root)};
}

ArchiveFixtures::SHeldFolder folders(unsigned int k, bool withEntry)
{
    ArchiveFixtures::SHeldFolder root;
    for (unsigned int i = 0; i < k; ++i) {
        root.folders.push_back({numbered('f', i), {}, {}});
        if (withEntry)
            root.folders.back().entries.push_back({numbered('e', i), {}});
    }
    return root;
}

ArchiveFixtures::SHeldFolder lastEntry()
{
    return {"", {{"last", {7}}}, {}};
}

void addEmptyChunks(CArchiveWriter& writer, unsigned int k)
{
    for (unsigned int i = 0; i < k; ++i)
        writer.addChunk("NOTE", nullptr, 0);
}

bool writeBytes(std::filesystem::path const& path, Bytes const& bytes)
{
    std::FILE* file = std::fopen(path.string().c_str(), "wb");
    if (!file)
        return false;
    bool const written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first so that the file is closed even after a short write, and because buffered
    // bytes may fail to reach the disk only then.
    return std::fclose(file) == 0 && written;
}

// Built on the first call, then shared. The reference matters to write, which compares an iterator
// from one call with end() from another: both must belong to the same map.
std::map<std::string, std::function<bool(char const*)>> const& writers()
{
    static std::map<std::string, std::function<bool(char const*)>> const all = {
        {"cube.qra", writeCube},
        {"bad_crc.qra", writeBadCrc},
        {"folders.qra", writeFolders},
        {"faults.qra", writeFaults},
        {"short_stream.qra", writeShortStream},
        {"version_258.qra", [](char const* p) { return writeVersion(p, {2, 1, 0, 0}); }},
        {"version_long.qra", [](char const* p) { return writeVersion(p, {3, 1, 0, 0, 0, 0, 0, 0}); }},
        {"version_none.qra", [](char const* p) { return writeVersion(p, {}); }},
        {"truncated.qra", writeTruncated},
        {"short_id.qra", writeShortId},
        {"many_faces.qra", writeManyFaces},
        {"small.qra", writeSmall},
    };
    return all;
}

}  // namespace

namespace ArchiveFixtures {

CImage cubeFace(unsigned int face)
{
    // The shape repeats after CubeFaces but the seed does not: face 6 has the shape of face 0 with
    // other pixels.
    SFaceShape const& shape = CubeShapes[face % CubeFaces];
    CImage image = blocks(shape.width, shape.height, shape.channels, 100 + face);
    image.setNormalMap(shape.normalMap);
    return image;
}

CImage codecFace(unsigned int codec)
{
    return blocks(64, 64, 4, 200 + codec);
}

CImage halvesImage()
{
    CImage image(64, 64, 3);
    for (unsigned int y = 0; y < 64; ++y)
        for (unsigned int x = 0; x < 64; ++x)
            image.set(x, y, x < 32 ? HalvesLeft : HalvesRight, 3);
    return image;
}

std::vector<unsigned char> halvesPayload()
{
    Bytes payload = {2, 0, 0, 0};
    payload.insert(payload.end(), HalvesLeft, HalvesLeft + 3);
    payload.insert(payload.end(), HalvesRight, HalvesRight + 3);
    // 0x89 0x6C is 1000 1001 0110 1100, read from the highest bit down. In the quarters 100, 101,
    // 101, 100 the last bit picks the left or right colour, and the 16 bits leave no padding.
    payload.insert(payload.end(), {0x89, 0x6C});
    return payload;
}

CImage shortStreamSource()
{
    return blocks(2, 2, 1, 9);
}

std::vector<unsigned char> descendingNames(char const* id, std::size_t size)
{
    CArchiveWriter writer(CTextureArchive::Version);
    for (std::size_t i = size / 16; i > 0; --i) {
        // Hex digits from the least significant: a name's last character
        // is its most significant byte.
        char name[9] = {};
        // For i = 128, hex 80, the name is "08000000", and for 127, hex 7f, it is "f7000000". The
        // ninth byte of the array stays zero as the terminator.
        for (unsigned int d = 0; d < 8; ++d)
            name[d] = "0123456789abcdef"[(i >> (4 * d)) & 15];
        writer.addName(id, name);
    }
    return writer.bytes();
}

SWellFormed emptyFolders(unsigned int k)
{
    CArchiveWriter writer(CTextureArchive::Version);
    return written(writer, folders(k, false));
}

SWellFormed foldersOfAnEmptyEntry(unsigned int k)
{
    CArchiveWriter writer(CTextureArchive::Version);
    return written(writer, folders(k, true));
}

SWellFormed entriesBeforeContents(unsigned int k)
{
    SHeldFolder root;
    for (unsigned int i = 0; i < k; ++i)
        root.entries.push_back({numbered('e', i), {static_cast<unsigned char>(i)}});
    CArchiveWriter writer(CTextureArchive::Version);
    // written() adds the tree last, so it cannot serve here: the entries have to precede the
    // contents chunk.
    writeHeld(writer, root);
    std::string const contents = "the contents after " + std::to_string(k) + " entries";
    writer.addContents(contents.c_str());
    return {writer.bytes(), contents, std::move(root)};
}

SWellFormed emptyChunksBeforeContents(unsigned int k)
{
    CArchiveWriter writer(CTextureArchive::Version);
    addEmptyChunks(writer, k);
    std::string const contents = "the contents after " + std::to_string(k) + " empty chunks";
    writer.addContents(contents.c_str());
    return written(writer, lastEntry(), contents);
}

SWellFormed emptyChunksBeforeVersion(unsigned int k)
{
    CArchiveWriter writer;
    addEmptyChunks(writer, k);
    std::string const version = RiffBytes::le32(CTextureArchive::Version);
    writer.addChunk("VERS", version.data(), static_cast<unsigned int>(version.size()));
    return written(writer, lastEntry());
}

SWellFormed nestedFolders(unsigned int k)
{
    SHeldFolder root;
    SHeldFolder* folder = &root;
    for (unsigned int i = 0; i < k; ++i) {
        folder->folders.push_back({numbered('d', i), {}, {}});
        // The pointer stays valid because no list grows again once its one folder is added. For k
        // = 3 the entry ends up in d0/d1/d2; for k = 0 it goes into the root.
        folder = &folder->folders.back();
    }
    folder->entries.push_back({"deep", {9}});
    CArchiveWriter writer(CTextureArchive::Version);
    return written(writer, std::move(root));
}

std::vector<std::string> names()
{
    std::vector<std::string> result;
    for (auto const& [name, writer] : writers())
        result.push_back(name);
    return result;
}

bool write(std::string const& name, std::string const& path)
{
    auto const found = writers().find(name);
    return found != writers().end() && found->second(path.c_str());
}

bool writeAll(std::string const& folder)
{
    // Stops at the first failure and leaves the files already written in place. The folder is not
    // created here, unlike those of writeSeeds.
    for (std::string const& name : names())
        if (!write(name, (std::filesystem::path(folder) / name).string()))
            return false;
    return true;
}

}  // namespace ArchiveFixtures

namespace ArchiveFixtures {

bool writeSeeds(std::string const& folder)
{
    std::filesystem::path const root(folder);
    std::error_code error;
    for (char const* harness : {"texture_archive", "image_record", "palette_codec"})
        std::filesystem::create_directories(root / harness, error);
    bool ok = !error;
    for (char const* name : {"small.qra", "folders.qra", "short_id.qra", "short_stream.qra"})
        ok = ok && write(name, (root / "texture_archive" / name).string());
    // The cost shapes at a small size, and folder lists that overlap, which
    // an open that enters each would scan 2^12 times over.
    ok = ok && writeBytes(root / "texture_archive" / "descending_ids.qra", descendingNames("ID  ", 2048)) &&
         writeBytes(root / "texture_archive" / "descending_folders.qra", descendingNames("FLDR", 2048));
    // Well-formed archives read whole only when each header is read once.
    struct SSeed {
        char const* name;
        SWellFormed archive;
    } const wellFormed[] = {
        {"empty_folders.qra", emptyFolders(90)},
        {"folders_of_an_empty_entry.qra", foldersOfAnEmptyEntry(90)},
        {"entries_before_contents.qra", entriesBeforeContents(90)},
        {"empty_chunks_before_contents.qra", emptyChunksBeforeContents(120)},
        {"empty_chunks_before_version.qra", emptyChunksBeforeVersion(120)},
        {"nested_folders.qra", nestedFolders(100)},
    };
    for (SSeed const& seed : wellFormed)
        ok = ok && writeBytes(root / "texture_archive" / seed.name, seed.archive.bytes);
    std::string const overlapping = RiffBytes::chunk(
        "RIFF", RiffBytes::chunk("VERS", RiffBytes::le32(CTextureArchive::Version)) +
                    RiffBytes::overlapChain("FLDR", 12, true));
    ok = ok && writeBytes(root / "texture_archive" / "overlapping.qra", Bytes(overlapping.begin(), overlapping.end()));
    CImage const face = blocks(8, 8, 3, 7);
    CImage square(64, 64, 2);
    // i / 2 is the pixel and i % 2 the channel. Columns and rows fall into bands of 16, whose
    // numbers are added: pixel (16, 16) starts at byte 2080 and gets (1 + 1) * 40 = 80, then 81.
    // The highest value is 6 * 40 + 1 = 241, so nothing wraps.
    for (unsigned int i = 0; i < square.size(); ++i)
        square.getData()[i] = static_cast<unsigned char>((i / 2 % 64 / 16 + i / 2048) * 40 + i % 2);
    ok = ok && writeBytes(root / "image_record" / "raw.rec", record(face, ImageRecord::Raw)) &&
         writeBytes(root / "image_record" / "bzip2.rec", record(face, ImageRecord::Bzip2)) &&
         writeBytes(root / "image_record" / "bzip2_short.rec", shortBzip2Record()) &&
         writeBytes(root / "image_record" / "palette.rec", record(square, ImageRecord::PaletteQuadtree));
    // The palette seeds: the shape byte (side 64, two channels), then the payload.
    Bytes payload = record(square, ImageRecord::PaletteQuadtree);
    payload.erase(payload.begin(), payload.begin() + ImageRecord::HeaderSize);
    // The low three bits are the log2 of the side and the next ones the channels less one: 6 | 8 =
    // 14. The record's header is removed first because the shape byte takes its place.
    payload.insert(payload.begin(), static_cast<unsigned char>(6 | (1 << 3)));
    ok = ok && writeBytes(root / "palette_codec" / "two_channels.bin", payload);
    // The shape byte is 18, a side of 4 and three channels; then come the colour count 2, two
    // colours of three bytes and two bytes of stream.
    Bytes const tiny = {2 | (2 << 3), 2, 0, 0, 0, 1, 2, 3, 9, 8, 7, 0x20, 0x48};
    return ok && writeBytes(root / "palette_codec" / "four_pixels.bin", tiny);
}

}  // namespace ArchiveFixtures
