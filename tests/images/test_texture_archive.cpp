#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "include/general/crc32.h"
#include "include/general/names.h"
#include "include/image/image.h"
#include "include/image/image_record.h"
#include "include/image/texture_archive.h"
#include "platform/message_box.h"
#include "tests/files/riff_test_support.h"
#include "tests/images/image_test_support.h"
#include "tools/archive_fixtures.h"

namespace {

class TextureArchiveTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ArchiveFixtures::writeAll(scratch.folder.string())); }

    bool open(CTextureArchive& archive, char const* name) { return archive.open(CString(scratch.path(name).c_str())); }

    RiffTest::ScratchFolder scratch;
};

std::vector<std::string> texts(Platform::ScopedMessageRecorder const& recorder)
{
    std::vector<std::string> result;
    for (auto const& message : recorder.messages())
        result.push_back(message.text);
    return result;
}

TEST_F(TextureArchiveTest, FacesDecodeAsTheirSourceImagesThroughBothPaths)
{
    CTextureArchive archive;
    ASSERT_TRUE(open(archive, "cube.qra"));
    EXPECT_STREQ(archive.getContents(), "fixture: cube and codecs");
    EXPECT_STREQ(archive.errorStr(), "ARCHIVE_ERROR_UNABLE_TO_REOPEN");
    STAentry* cube = archive.select64(str2name("cube"));
    ASSERT_TRUE(cube);
    EXPECT_EQ(cube->id, str2name("cube"));
    ASSERT_EQ(archive.getFaces(), ArchiveFixtures::CubeFaces);
    CImage const* faces[ArchiveFixtures::CubeFaces] = {};
    EXPECT_EQ(archive.getAll(faces), ArchiveFixtures::CubeFaces);
    for (unsigned int i = 0; i < ArchiveFixtures::CubeFaces; ++i) {
        CImage const source = ArchiveFixtures::cubeFace(i);
        ASSERT_TRUE(faces[i]) << i;
        EXPECT_EQ(faces[i]->getWidth(), source.getWidth());
        EXPECT_EQ(faces[i]->getHeight(), source.getHeight());
        EXPECT_EQ(faces[i]->isNormalMap(), source.isNormalMap());
        EXPECT_EQ(ImageTest::bytesOf(*faces[i]), ImageTest::bytesOf(source)) << i;
        // The cached image is handed out again.
        EXPECT_EQ(archive.getData(static_cast<unsigned char>(i)), faces[i]);
        std::unique_ptr<unsigned char[]> raw(archive.getRaw(cube->faces[i]));
        ASSERT_TRUE(raw);
        std::unique_ptr<CImage> extracted(ImageExtractor::extractImage(raw.get(), cube->faces[i].recordSize));
        ASSERT_TRUE(extracted) << i;
        EXPECT_EQ(ImageTest::bytesOf(*extracted), ImageTest::bytesOf(source)) << i;
    }
    EXPECT_EQ(archive.getData(ArchiveFixtures::CubeFaces), nullptr);
    ASSERT_TRUE(archive.select64(str2name("codecs")));
    for (unsigned char codec = 0; codec < 3; ++codec) {
        EXPECT_EQ(archive.getSelected()->faces[codec].codec, codec);
        ASSERT_TRUE(archive.getData(codec));
        EXPECT_EQ(ImageTest::bytesOf(*archive.getData(codec)), ImageTest::bytesOf(ArchiveFixtures::codecFace(codec)));
    }
    EXPECT_EQ(archive.select64(str2name("missing")), nullptr);
    EXPECT_EQ(archive.getFaces(), 0u);
    EXPECT_EQ(archive.getData(0), nullptr);
}

TEST_F(TextureArchiveTest, TheTexturePathSkipsTheCrcWhichExtractionChecks)
{
    CTextureArchive archive;
    ASSERT_TRUE(open(archive, "bad_crc.qra"));
    STAentry* entry = archive.select64(str2name("badcrc"));
    ASSERT_TRUE(entry);
    EXPECT_TRUE(archive.getData(0));
    std::unique_ptr<unsigned char[]> raw(archive.getRaw(entry->faces[0]));
    EXPECT_EQ(ImageExtractor::extractImage(raw.get(), entry->faces[0].recordSize), nullptr);
}

TEST_F(TextureArchiveTest, FoldersMergeAndFacesFollowTheLatestId)
{
    CTextureArchive archive;
    // Opening with nothing selected yet skips the leading face without an entry.
    ASSERT_TRUE(open(archive, "folders.qra"));
    // The selection after opening is the entry of the last id read.
    ASSERT_TRUE(archive.getSelected());
    EXPECT_EQ(archive.getSelected()->id, str2name("inner"));
    auto pixel = [&](unsigned char face) {
        CImage const* image = archive.getData(face);
        return image ? int{image->getData()[0]} : -1;
    };
    ASSERT_TRUE(archive.enter(str2name("dup")));
    ASSERT_TRUE(archive.select64(str2name("a")));
    // The face before the second folder's first id went to "a".
    EXPECT_EQ(archive.getFaces(), 2u);
    EXPECT_EQ(pixel(0), 1);
    EXPECT_EQ(pixel(1), 2);
    ASSERT_TRUE(archive.select64(str2name("b")));
    EXPECT_EQ(pixel(0), 3);
    EXPECT_FALSE(archive.enter(str2name("dup")));
    EXPECT_TRUE(archive.dropBack());
    EXPECT_FALSE(archive.dropBack());
    // A list without its folder chunk is skipped, with what it holds.
    ASSERT_TRUE(archive.enter(str2name("ghost")));
    EXPECT_EQ(archive.select64(str2name("lost")), nullptr);
    EXPECT_TRUE(archive.dropBack());
    EXPECT_EQ(archive.select64(str2name("lost")), nullptr);
    // A second id restarts the entry's faces.
    ASSERT_TRUE(archive.select64(str2name("again")));
    EXPECT_EQ(archive.getFaces(), 1u);
    EXPECT_EQ(pixel(0), 6);
    ASSERT_TRUE(archive.select64(str2name("empty")));
    EXPECT_EQ(archive.getFaces(), 0u);
    EXPECT_EQ(archive.getData(0), nullptr);
    // Entries are found only in the current folder.
    EXPECT_EQ(archive.select64(str2name("inner")), nullptr);
    ASSERT_TRUE(archive.enter(str2name("deep")));
    ASSERT_TRUE(archive.enter(str2name("deeper")));
    ASSERT_TRUE(archive.select64(str2name("inner")));
    EXPECT_EQ(pixel(0), 7);
}

TEST_F(TextureArchiveTest, FaceFaultsAreShownAndGiveNoImage)
{
    CTextureArchive archive;
    ASSERT_TRUE(open(archive, "faults.qra"));
    struct Case {
        char const* entry;
        char const* message;
    };
    for (Case const c : {Case{"codec5", "TextureArchive: unexpected codec: 5"},
                         {"badbz2", "TextureArchive: BZ2-decompression failed (bz2_error: 'BZ_DATA_ERROR')"},
                         {"shortraw", "TextureArchive: face record shorter than its pixels"},
                         {"huge", "TextureArchive: face size out of range"}}) {
        ASSERT_TRUE(archive.select64(str2name(c.entry))) << c.entry;
        // Asked twice, refused twice: nothing is cached.
        for (int round = 0; round < 2; ++round) {
            Platform::ScopedMessageRecorder recorder;
            EXPECT_EQ(archive.getData(0), nullptr) << c.entry;
            ASSERT_FALSE(recorder.messages().empty()) << c.entry;
            EXPECT_EQ(recorder.messages().front().caption, "error");
            EXPECT_EQ(recorder.messages().front().text, c.message);
        }
    }
}

// A palette-quadtree face is given despite its faults, and kept, so that its
// boxes show once; the pixels its stream does not reach are zeros.
TEST_F(TextureArchiveTest, PaletteFacesWithAFaultAreShownOnceAndGiven)
{
    CTextureArchive archive;
    ASSERT_TRUE(open(archive, "faults.qra"));
    // Cut inside the top-right quarter's id: only the top-left one is reached.
    CImage const topLeft = ImageTest::painted(64, 64, 3, 0, {{0, 0, 32, 32, ArchiveFixtures::HalvesLeft}});
    CImage const halves = ArchiveFixtures::halvesImage();
    struct Case {
        char const* entry;
        CImage const* image;
        std::vector<std::string> messages;
    };
    for (Case const& c : {Case{"longpal", &halves, {ImageTest::StreamRangeMismatch}},
                          {"cutpal", &topLeft, {ImageTest::StreamRangeMismatch, ImageTest::AboveColorLimit}}}) {
        ASSERT_TRUE(archive.select64(str2name(c.entry))) << c.entry;
        Platform::ScopedMessageRecorder recorder;
        CImage const* face = archive.getData(0);
        ASSERT_TRUE(face) << c.entry;
        EXPECT_EQ(ImageTest::bytesOf(*face), ImageTest::bytesOf(*c.image)) << c.entry;
        EXPECT_EQ(archive.getData(0), face) << c.entry;
        EXPECT_EQ(texts(recorder), c.messages) << c.entry;
    }
}

// The face's image is new, so the pixels the stream does not reach are zeros.
TEST_F(TextureArchiveTest, AFaceWhoseStreamEndsShortOfItsPixelsDecodesWithZerosAfterIt)
{
    CTextureArchive archive;
    ASSERT_TRUE(open(archive, "short_stream.qra"));
    ASSERT_TRUE(archive.select64(str2name("shortbz2")));
    Platform::ScopedMessageRecorder recorder;
    CImage const* face = archive.getData(0);
    EXPECT_TRUE(recorder.messages().empty());
    ASSERT_TRUE(face);
    unsigned int const side = 1u << ArchiveFixtures::ShortStreamLog2Side;
    EXPECT_EQ(face->getWidth(), side);
    EXPECT_EQ(face->getHeight(), side);
    EXPECT_EQ(face->getChannels(), 1);
    std::vector<unsigned char> expected = ImageTest::bytesOf(ArchiveFixtures::shortStreamSource());
    expected.resize(side * side, 0);
    EXPECT_EQ(ImageTest::bytesOf(*face), expected);
    EXPECT_EQ(archive.getData(0), face);
}

TEST_F(TextureArchiveTest, OpenFailuresAndTheirCodes)
{
    struct Case {
        char const* file;
        int code;
        char const* text;
    };
    // A refused file's code has no text of its own.
    for (Case const c : {Case{"version_258.qra", -2, "ARCHIVE_ERROR_VERSION_MISMATCH"},
                         {"version_long.qra", -2, "ARCHIVE_ERROR_VERSION_MISMATCH"},
                         {"version_none.qra", -2, "ARCHIVE_ERROR_VERSION_MISMATCH"},
                         {"absent.qra", -1, "ARCHIVE_ERROR_FILE_NOT_FOUND"},
                         {"short_id.qra", -4, "undefined archive-error"},
                         {"many_faces.qra", -4, "undefined archive-error"}}) {
        CTextureArchive archive;
        EXPECT_FALSE(open(archive, c.file)) << c.file;
        EXPECT_EQ(archive.getErrorCode(), c.code) << c.file;
        EXPECT_STREQ(archive.errorStr(), c.text) << c.file;
        EXPECT_EQ(archive.getSelected(), nullptr) << c.file;
    }
}

// An archive whose memory runs out once, as the scan reaches its n-th "ID  "
// chunk (counted from 0 over every open), as the entries of a file too large
// for the memory left make it run out.
class CArchiveOutOfMemory : public CTextureArchive {
public:
    explicit CArchiveOutOfMemory(unsigned int n) : idsLeft(n) {}
    bool handleChunk(CRiffFile& riff, Folder* folder) override
    {
        if (riff.isID("ID  ") && idsLeft-- == 0)
            throw std::bad_alloc();
        return CTextureArchive::handleChunk(riff, folder);
    }

private:
    unsigned int idsLeft;
};

// The open fails as for a file it cannot take, with nothing of the scan or
// of the archive opened before kept, and the next open reads its file whole.
TEST_F(TextureArchiveTest, AnArchiveTooLargeForTheMemoryLeftFailsToOpen)
{
    unsigned int const cubeIds = 2;
    for (unsigned int failingId : {0u, 1u, 3u}) {
        CArchiveOutOfMemory archive(cubeIds + failingId);
        ASSERT_TRUE(open(archive, "cube.qra")) << failingId;
        EXPECT_FALSE(open(archive, "folders.qra")) << failingId;
        EXPECT_EQ(archive.getErrorCode(), ArchiveCode::OutOfMemory) << failingId;
        EXPECT_STREQ(archive.errorStr(), "undefined archive-error") << failingId;
        EXPECT_EQ(archive.getSelected(), nullptr) << failingId;
        EXPECT_EQ(archive.currentFolder()->folders.count(), 0u) << failingId;
        EXPECT_EQ(archive.currentFolder()->entries.count(), 0u) << failingId;
        EXPECT_STREQ(archive.getContents(), "") << failingId;
        ASSERT_TRUE(open(archive, "folders.qra")) << failingId;
        EXPECT_TRUE(archive.enter(str2name("dup"))) << failingId;
        EXPECT_TRUE(archive.select64(str2name("b"))) << failingId;
    }
}

// What "face record cannot be read" boxes: a face that reaches past the end
// of the archive file.
char const* const CannotBeRead = "TextureArchive: face record cannot be read";

// Each face of the entry, asked twice: its pixel when it is given, -1 when it
// gives null; and the boxes shown.
std::string facesOf(CTextureArchive& archive, std::vector<std::string>& boxes)
{
    std::string text;
    Platform::ScopedMessageRecorder recorder;
    for (unsigned char face = 0; face < archive.getFaces(); ++face) {
        CImage const* image = archive.getData(face);
        EXPECT_EQ(archive.getData(face), image) << int{face};
        if (!text.empty())
            text += ' ';
        text += image ? std::to_string(image->getData()[0]) : "-1";
    }
    boxes = texts(recorder);
    return text;
}

// A cut archive opens and keeps what it holds: the faces whose records lie
// in the file decode, one that reaches past its end gives null each time.
TEST_F(TextureArchiveTest, ACutArchiveOpensWithWhatItHolds)
{
    CTextureArchive archive;
    ASSERT_TRUE(open(archive, "truncated.qra"));
    EXPECT_STREQ(archive.errorStr(), "ARCHIVE_ERROR_UNABLE_TO_REOPEN");
    unsigned int whole = 0, cut = 0;
    for (char const* name : {"cube", "codecs"}) {
        STAentry* entry = archive.select64(str2name(name));
        if (!entry)
            continue;
        for (unsigned char i = 0; i < entry->faceCount; ++i) {
            STAface const& face = entry->faces[i];
            Platform::ScopedMessageRecorder recorder;
            CImage const* image = archive.getData(i);
            if (std::uint64_t{face.recordOffset} + face.recordSize <= archive.size()) {
                ++whole;
                ASSERT_TRUE(image) << name << i;
                CImage const source = std::string(name) == "cube" ? ArchiveFixtures::cubeFace(i)
                                                                  : ArchiveFixtures::codecFace(i);
                EXPECT_EQ(ImageTest::bytesOf(*image), ImageTest::bytesOf(source)) << name << i;
            } else {
                ++cut;
                EXPECT_EQ(image, nullptr) << name << i;
                EXPECT_EQ(archive.getData(i), nullptr) << name << i;
                EXPECT_EQ(texts(recorder), (std::vector<std::string>{CannotBeRead, CannotBeRead})) << name << i;
            }
        }
    }
    EXPECT_GT(whole, 0u);
    EXPECT_EQ(cut, 1u);
}

// Archives made by hand: a 1 x 1 face of one channel is its pixel's value.
std::string pixelFace(char value)
{
    std::string record = std::string(4, '\0') + std::string("\0\0\1\0", 4) + value;
    unsigned int const crc = crc32::getChecksum(record.data() + 4, static_cast<unsigned int>(record.size() - 4));
    return RiffTest::le32(crc) + record.substr(4);
}

std::string archiveRoot(std::string const& children)
{
    return RiffTest::chunk("RIFF", RiffTest::chunk("VERS", RiffTest::le32(CTextureArchive::Version)) + children);
}

TEST_F(TextureArchiveTest, OpeningTakesTheChunksTheReaderReaches)
{
    using RiffTest::chunk;
    using RiffTest::rawChunk;
    std::string const folder = chunk("FLDR", "sub     ");
    std::string const entry = chunk("ID  ", "a       ");
    std::string const twoFaces = archiveRoot(entry + chunk("FACE", pixelFace(1)) + chunk("FACE", pixelFace(2)));
    std::string const contents = archiveRoot(entry + chunk("FACE", pixelFace(3)) + chunk("CONT", "abcdef"));
    // The list holds the face's header; its record follows the root.
    std::string const overList = folder + rawChunk("LIST", 24, entry + rawChunk("FACE", 9, ""));
    std::string const overRoot =
        "RIFF" + RiffTest::le32(static_cast<unsigned int>(12 + overList.size())) +
        chunk("VERS", RiffTest::le32(CTextureArchive::Version)) + overList + pixelFace(6);
    struct Case {
        char const* what;
        std::string bytes;
        char const* folder;
        char const* contents;
        char const* faces;
        std::vector<std::string> boxes;
    } const cases[] = {
        {"a list ends in stray bytes", archiveRoot(folder + chunk("LIST", entry + chunk("FACE", pixelFace(5)) + "xyz")),
         "sub", "", "5", {}},
        {"a face runs past its list and the root", overRoot, "sub", "", "6", {}},
        {"the file ends inside a face's pixels", twoFaces.substr(0, twoFaces.size() - 2), nullptr, "", "1 -1",
         {CannotBeRead, CannotBeRead}},
        {"the file ends inside a face's header", twoFaces.substr(0, twoFaces.size() - 5), nullptr, "", "1 -1",
         {CannotBeRead, CannotBeRead}},
        {"the file ends inside the contents", contents.substr(0, contents.size() - 3), nullptr, "", "3", {}},
    };
    for (Case const& c : cases) {
        std::string const path = scratch.path("hand_made.qra");
        RiffTest::writeFile(path, c.bytes);
        CTextureArchive archive;
        if (!archive.open(CString(path.c_str()))) {
            ADD_FAILURE() << c.what << ": " << archive.errorStr();
            continue;
        }
        EXPECT_STREQ(archive.getContents(), c.contents) << c.what;
        if (c.folder) {
            ASSERT_TRUE(archive.enter(str2name(c.folder))) << c.what;
        }
        ASSERT_TRUE(archive.select64(str2name("a"))) << c.what;
        std::vector<std::string> boxes;
        EXPECT_EQ(facesOf(archive, boxes), c.faces) << c.what;
        EXPECT_EQ(boxes, c.boxes) << c.what;
    }

    // A name the file does not hold names nothing.
    std::string const held = entry + chunk("FACE", pixelFace(1));
    for (std::string const& last : {folder, chunk("ID  ", "b       ")}) {
        std::string const bytes = archiveRoot(held + last);
        RiffTest::writeFile(scratch.path("cut_name.qra"), bytes.substr(0, bytes.size() - 3));
        CTextureArchive archive;
        ASSERT_TRUE(open(archive, "cut_name.qra")) << last;
        EXPECT_FALSE(archive.enter(str2name("sub")));
        EXPECT_EQ(archive.select64(str2name("b")), nullptr);
        ASSERT_TRUE(archive.select64(str2name("a")));
        EXPECT_EQ(archive.getFaces(), 1u);
    }
}

TEST_F(TextureArchiveTest, ReopeningReplacesTheTree)
{
    CTextureArchive archive(CString(scratch.path("folders.qra").c_str()));
    ASSERT_TRUE(archive.enter(str2name("dup")));
    ASSERT_TRUE(open(archive, "cube.qra"));
    EXPECT_FALSE(archive.enter(str2name("dup")));
    EXPECT_TRUE(archive.select64(str2name("cube")));
}

TEST_F(TextureArchiveTest, AFileCutAfterOpeningIsNotReadPastItsEnd)
{
    CTextureArchive archive;
    ASSERT_TRUE(open(archive, "cube.qra"));
    std::filesystem::resize_file(scratch.path("cube.qra"), 64);
    ASSERT_TRUE(archive.select64(str2name("codecs")));
    Platform::ScopedMessageRecorder recorder;
    EXPECT_EQ(archive.getData(2), nullptr);
    EXPECT_EQ(texts(recorder), std::vector<std::string>{"TextureArchive: face record cannot be read"});
    EXPECT_EQ(archive.getRaw(archive.getSelected()->faces[2]), nullptr);
}

unsigned int foldersIn(CArchiveFolder<STAentry> const& folder)
{
    unsigned int total = folder.folders.count();
    for (unsigned int i = 0; i < folder.folders.count(); ++i)
        total += foldersIn(*folder.folders.get(i));
    return total;
}

// Folder lists may overlap, so that an open entering each of them would scan
// the folders of an archive nested k deep 2^k times over; it reads no more
// headers, and so makes no more folders, than the file has room for (a
// header for every 8 bytes and 64 more, all of them read over 12
// overlapping levels), and an archive without overlaps gives its chain of 2k
// folders, each the only sub-folder of the one before.
TEST_F(TextureArchiveTest, OverlappingFolderListsMakeNoMoreFoldersThanTheFileHasRoomFor)
{
    struct Row {
        unsigned int depth;
        bool overlapping;
        std::uint64_t fileSize;  // the root and "VERS": 20, then 48 a level
        std::uint64_t room;      // fileSize / 8 + 64
        bool exhausts;
    } const rows[] = {{1, false, 68, 72, false},
                      {1, true, 68, 72, false},
                      {12, false, 596, 138, false},
                      {12, true, 596, 138, true},
                      {30, false, 1460, 246, false}};
    for (Row const& row : rows) {
        std::string const bytes = archiveRoot(RiffTest::overlapChain("FLDR", row.depth, row.overlapping));
        ASSERT_EQ(bytes.size(), row.fileSize) << row.depth;
        std::string const path = scratch.path("nested.qra");
        RiffTest::writeFile(path, bytes);
        CTextureArchive archive;
        std::uint64_t const before = CRiffFile::headersReadOnThisThread();
        ASSERT_TRUE(archive.open(CString(path.c_str()))) << row.depth << ": " << archive.errorStr();
        std::uint64_t const read = CRiffFile::headersReadOnThisThread() - before;
        EXPECT_LE(read, row.room) << row.depth;
        if (row.exhausts) {
            EXPECT_EQ(read, row.room) << row.depth;
        }
        unsigned int const made = foldersIn(*archive.currentFolder());
        if (row.overlapping) {
            EXPECT_LE(made, row.room) << row.depth;
            continue;
        }
        EXPECT_EQ(made, 2 * row.depth);
        for (unsigned int j = 1; j <= row.depth; ++j) {
            EXPECT_EQ(archive.currentFolder()->folders.count(), 1u) << j;
            ASSERT_TRUE(archive.enter(str2name(RiffTest::levelText('a', j).c_str()))) << j;
            EXPECT_EQ(archive.currentFolder()->folders.count(), 1u) << j;
            ASSERT_TRUE(archive.enter(str2name(RiffTest::levelText('b', j).c_str()))) << j;
        }
        EXPECT_EQ(archive.currentFolder()->folders.count(), 0u);
    }
}

}  // namespace
