/*
 * Drives a reader and editor of nested, length-prefixed chunks through navigation, streaming,
 * misuse, damaged sizes and editing. Helpers build the input as byte strings, which go to the
 * reader from memory or, in the disk tests, through a scratch folder. Results are checked against
 * offsets worked out from those bytes, against a text made by walking the structure, or against a
 * whole file built afresh. The reader keeps a current chunk, a stack of open containers, a stack
 * of marks and one stream, so the order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "include/io/riff_handler.h"
#include "include/io/riff_locations.h"
#include "tests/files/riff_test_support.h"
#include "tests/support/expect_exception.h"

using RiffTest::chunk;
using RiffTest::le32;
using RiffTest::rawChunk;

namespace {

// The size field counts the form type and the children but not the eight bytes of the root's own
// header. With an empty form type the children start at offset 8, otherwise at 12.
std::string riff(std::string const& formType, std::string const& children)
{
    return "RIFF" + le32(static_cast<std::uint32_t>(formType.size() + children.size())) + formType + children;
}

// Offsets: ODD1 data at 20, LIST at 32 (IN01 at 40, IN02 at 50), LAST at 60.
std::string sample()
{
    return riff("TEST", chunk("ODD1", "abc") + chunk("LIST", chunk("IN01", "x") + chunk("IN02", "yz")) +
                            chunk("LAST", "1234"));
}

// The reachable structure, as "ID(size)" and "LIST[...]".
std::string describe(CRiffFile& file)
{
    // Walks from the first chunk of the current container, so the caller's position in it is lost
    // and the last sibling ends up current.
    std::string text;
    if (!file.first())
        return text;
    do {
        if (!text.empty())
            text += ' ';
        std::string const id = file.getID();
        // A container that enter() refuses is written like a leaf, with its size.
        if ((id == "LIST" || id == "RIFF") && file.enter()) {
            text += id + "[" + describe(file) + "]";
            // Makes the container current again, so that next() goes on with its sibling.
            file.dropBack();
        } else {
            text += id + "(" + std::to_string(file.getSize()) + ")";
        }
    } while (file.next());
    return text;
}

// The bytes stay in a member, so the pointer given to the reader remains valid until the next
// load().
class RiffReaderTest : public ::testing::Test {
protected:
    void load(std::string const& bytes)
    {
        data.assign(bytes.begin(), bytes.end());
        // Must succeed for an empty vector too, whose data() may be null. A failure here ends
        // load() but not the calling test.
        ASSERT_TRUE(reader.assign(data.data(), data.size()));
    }

    std::vector<unsigned char> data;
    CRiffFile reader;
};

TEST_F(RiffReaderTest, FormTypeRule)
{
    // A form type belongs to neither mainSize() nor the children: in the first row the size field
    // holds 16, 4 for "TEST" and 12 for the chunk, and 12 is reported. The first data then lies at
    // 12 + 8 = 20, against 8 + 8 = 16 without a form type. A root without children leaves an empty
    // ID and address 0.
    struct Row {
        char const* what;
        std::string bytes;
        char const* mainID;
        unsigned int mainSize;
        char const* subID;
        char const* firstID;
        unsigned int firstAddr;
    } const rows[] = {
        {"form type", riff("TEST", chunk("VERS", "1234")), "RIFF", 12, "TEST", "VERS", 20},
        {"child size in bytes 12-15", riff("", chunk("VERS", "1234")), "RIFF", 12, "RIFF", "VERS", 16},
        {"other root id", chunk("LIST", chunk("ABCD", "")), "LIST", 8, "", "ABCD", 16},
        {"small RIFF", chunk("RIFF", ""), "RIFF", 0, "", "", 0},
    };
    for (Row const& row : rows) {
        load(row.bytes);
        EXPECT_STREQ(reader.mainID(), row.mainID) << row.what;
        EXPECT_EQ(reader.mainSize(), row.mainSize) << row.what;
        EXPECT_STREQ(reader.subID(), row.subID) << row.what;
        EXPECT_STREQ(reader.getID(), row.firstID) << row.what;
        EXPECT_EQ(reader.getAddr(), row.firstAddr) << row.what;
    }
}

TEST_F(RiffReaderTest, NavigatesSiblingsAndContainers)
{
    load(sample());
    EXPECT_EQ(describe(reader), "ODD1(3) LIST[IN01(1) IN02(2)] LAST(4)");

    ASSERT_TRUE(reader.first());
    EXPECT_EQ(reader.getSize(), 3u);
    EXPECT_EQ(reader.getAddr(), 20u);
    EXPECT_TRUE(reader.multipleOf(3));
    // A divisor of zero is answered with false instead of being divided by.
    EXPECT_FALSE(reader.multipleOf(0));
    EXPECT_FALSE(reader.enter());  // a leaf
    EXPECT_FALSE(reader.dropBack());  // directly inside the root
    ASSERT_TRUE(reader.next());
    // 20 + 3 bytes of data + 1 pad byte + 8 bytes of header = 32.
    EXPECT_EQ(reader.getAddr(), 32u);  // after the pad byte
    ASSERT_TRUE(reader.enter());
    EXPECT_TRUE(reader.isID("IN01"));
    ASSERT_TRUE(reader.next());
    EXPECT_EQ(reader.getAddr(), 50u);
    // A failed step keeps the last sibling current, and dropBack() then returns to the container
    // itself, not to its first child.
    EXPECT_FALSE(reader.next());
    ASSERT_TRUE(reader.dropBack());
    EXPECT_TRUE(reader.isID("LIST"));
    ASSERT_TRUE(reader.next());
    EXPECT_TRUE(reader.isID("LAST"));
    EXPECT_EQ(reader.getIndex(), 2u);
    EXPECT_FALSE(reader.next());
    EXPECT_EQ(reader.getIndex(), 2u);

    EXPECT_TRUE(reader.select(0));
    EXPECT_TRUE(reader.isID("ODD1"));
    // Selecting past the end fails but still leaves a valid current chunk.
    EXPECT_TRUE(reader.select(2));
    EXPECT_FALSE(reader.select(3));
    EXPECT_TRUE(reader.isID("LAST"));  // stays on the last sibling
}

TEST_F(RiffReaderTest, FindsKeepThePositionWhenNothingMatches)
{
    load(sample());
    // Starting in the middle shows that a failed search returns to where it began: staying on the
    // first or the last chunk would give index 0 or 2.
    ASSERT_TRUE(reader.select(1));
    EXPECT_FALSE(reader.findFirst("NONE"));
    EXPECT_TRUE(reader.isID("LIST"));
    EXPECT_EQ(reader.getIndex(), 1u);
    // ODD1 exists but lies before the current chunk, and findNext() looks forward only.
    EXPECT_FALSE(reader.findNext("ODD1"));
    EXPECT_EQ(reader.getIndex(), 1u);
    // No mark was left behind: a recall has nothing to restore.
    ASSERT_TRUE(reader.next());
    reader.recall();
    EXPECT_TRUE(reader.isID("LAST"));

    // An ID can be given as text or as a RiffFormat constant. A match becomes the new position, so
    // the two searches build on each other.
    EXPECT_TRUE(reader.findFirst("LAST"));
    EXPECT_TRUE(reader.findFirst(RiffFormat::LIST));
    EXPECT_FALSE(reader.findNext("LIST"));  // the current chunk is not tested
    EXPECT_EQ(reader.getIndex(), 1u);
}

TEST_F(RiffReaderTest, MarksRestorePositions)
{
    load(sample());
    // recall() goes back to the marked chunk, while forget() drops the mark and stays. After mark
    // and forget the last recall() therefore finds nothing to restore, and the step to LIST
    // stands.
    reader.mark();
    ASSERT_TRUE(reader.select(2));
    reader.recall();
    EXPECT_TRUE(reader.isID("ODD1"));
    reader.mark();
    reader.forget();
    reader.forget();  // nothing pending: no effect
    ASSERT_TRUE(reader.next());
    reader.recall();
    EXPECT_TRUE(reader.isID("LIST"));
}

// A chunk a walk read becomes current again without a header read, and a
// walk goes on after it; a record whose header lies outside the current
// container or the file is refused.
TEST_F(RiffReaderTest, RevisitingAChunkReadsNoHeader)
{
    load(sample());
    SRiffChunk const odd = reader.getChunk();
    EXPECT_TRUE(reader.onFirst());
    ASSERT_TRUE(reader.select(1));
    SRiffChunk const list = reader.getChunk();
    EXPECT_FALSE(reader.onFirst());
    ASSERT_TRUE(reader.enter());
    EXPECT_TRUE(reader.onFirst());
    ASSERT_TRUE(reader.next());
    // ODD1 has its header at offset 12, while the data of the open LIST spans 32 to 52. The
    // refusal leaves IN02 current.
    EXPECT_FALSE(reader.revisit(odd));
    EXPECT_TRUE(reader.isID("IN02"));
    ASSERT_TRUE(reader.dropBack());
    // The root's children span offsets 12 to 64, so neither 4 nor 68 leaves room for a whole
    // header among them.
    EXPECT_FALSE(reader.revisit(SRiffChunk{0, 0, 4, 0}));
    EXPECT_FALSE(reader.revisit(SRiffChunk{0, 0, 68, 3}));
    ASSERT_TRUE(reader.next());

    // The counter runs on across readers of this thread, so it has to be compared with an earlier
    // value, not with zero.
    std::uint64_t const before = CRiffFile::headersReadOnThisThread();
    ASSERT_TRUE(reader.revisit(odd));
    EXPECT_EQ(CRiffFile::headersReadOnThisThread(), before);
    EXPECT_TRUE(reader.isID("ODD1"));
    EXPECT_EQ(reader.getIndex(), 0u);
    EXPECT_TRUE(reader.onFirst());
    // The record brings the index back as well: the next step reports LAST as number 2.
    ASSERT_TRUE(reader.revisit(list));
    EXPECT_FALSE(reader.onFirst());
    ASSERT_TRUE(reader.next());
    EXPECT_TRUE(reader.isID("LAST"));
    EXPECT_EQ(reader.getIndex(), 2u);
}

TEST_F(RiffReaderTest, NextNeedsAWholeHeaderInsideTheContainer)
{
    // Seven bytes remain after ONE1, one short of a header. In the second load an empty chunk
    // fills the last eight bytes exactly, which is enough.
    load(riff("", chunk("ONE1", "ab") + "1234567"));
    ASSERT_TRUE(reader.first());
    EXPECT_FALSE(reader.next());
    load(riff("", chunk("ONE1", "ab") + chunk("TWO2", "")));
    ASSERT_TRUE(reader.first());
    EXPECT_TRUE(reader.next());
}

TEST_F(RiffReaderTest, GetReadsWholeOrUpToMaxAndReturnsTheSize)
{
    load(sample());
    ASSERT_TRUE(reader.findFirst("LAST"));
    // The zeros end the text after a short read, since get() adds no terminator of its own in the
    // two-byte case.
    char bytes[8] = {};
    // The result is the chunk's size, not the number of bytes copied: two bytes arrive and 4 is
    // returned.
    EXPECT_EQ(reader.get(bytes, 2), 4u);
    EXPECT_EQ(std::string(bytes), "12");
    EXPECT_EQ(reader.get(bytes), 4u);
    EXPECT_EQ(std::string(bytes), "1234");
}

TEST_F(RiffReaderTest, StreamsValuesInsideTheChunkOnly)
{
    // The payload is 4 + 8 + 16 = 28 bytes. After the count and the name the position is 12, so
    // exactly two doubles remain.
    double const values[2] = {1.5, -2.25};
    unsigned int const count = 7;
    long long const name = 0x2020202041424344LL;
    std::string payload(reinterpret_cast<char const*>(&count), 4);
    payload += std::string(reinterpret_cast<char const*>(&name), 8);
    payload += std::string(reinterpret_cast<char const*>(values), 16);
    load(riff("", chunk("DATA", payload) + chunk("NEXT", "z")));

    reader.openStream();
    unsigned int readCount = 0;
    long long readName = 0;
    double readValues[2] = {};
    EXPECT_TRUE(reader.stream(readCount));
    EXPECT_TRUE(reader.stream(readName));
    EXPECT_EQ(reader.tell(), 12u);
    EXPECT_FALSE(reader.stream(readValues, 3));  // one double too many: nothing read
    EXPECT_EQ(readValues[0], 0.0);
    EXPECT_EQ(reader.tell(), 12u);
    // 0x20000000 * 8 is 2^32, which is 0 in 32 bits and would pass as a read of nothing.
    EXPECT_FALSE(reader.stream(readValues, 0x20000000u));  // 4 GiB: the byte count would wrap
    EXPECT_TRUE(reader.stream(readValues, 2));  // exactly what remains
    EXPECT_EQ(readCount, 7u);
    EXPECT_EQ(readName, name);
    EXPECT_EQ(readValues[1], -2.25);
    // Reading zero values succeeds at the very end of the data, but skipping a single byte
    // doesn't.
    EXPECT_TRUE(reader.stream(readValues, 0));
    EXPECT_FALSE(reader.skip(1));
    reader.closeStream();

    // A new stream starts at offset 0 again; from the old position, 28, skipping 20 bytes would
    // fail.
    reader.openStream();
    EXPECT_TRUE(reader.skip(20));
    // 20 + UINT_MAX wraps to 19 in 32 bits, a position that would look valid within 28 bytes.
    EXPECT_FALSE(reader.skip(UINT_MAX));
    // The next chunk is only 1 byte long: the position lies past it.
    ASSERT_TRUE(reader.next());
    char byte = 0;
    EXPECT_FALSE(reader.streamPointer(&byte, 1));
    // Even a skip of nothing fails, because position 20 is already beyond the one-byte chunk that
    // is now current.
    EXPECT_FALSE(reader.skip(0));
    reader.closeStream();
    EXPECT_TRUE(reader.isID("DATA"));  // restored although we moved
}

TEST_F(RiffReaderTest, MisuseThrows)
{
    using RiffLocation::FIRST;
    load(sample());
    struct Row {
        char const* what;
        std::function<void(CRiffFile&)> call;
        char const* message;
        // Several calls share a message, so the location tells them apart: dropBack and exit
        // report the same words from different places. select back, swapBlocks and appendBlocks
        // report the location of first().
        unsigned int line;
    } const whileStreaming[] = {
        {"close", [](CRiffFile& r) { r.close(); }, "closing in stream", RiffLocation::CLOSE},
        {"dropBack", [](CRiffFile& r) { r.dropBack(); }, "trying to drop back while streaming", RiffLocation::DROP_BACK},
        {"exit", [](CRiffFile& r) { r.exit(); }, "trying to drop back while streaming", RiffLocation::EXIT},
        {"enter", [](CRiffFile& r) { r.enter(); }, "trying to enter while streaming", RiffLocation::ENTER},
        {"first", [](CRiffFile& r) { r.first(); }, "seeking first while streaming", FIRST},
        {"findFirst", [](CRiffFile& r) { r.findFirst("LAST"); }, "seeking first while streaming", FIRST},
        {"select back", [](CRiffFile& r) { r.select(0); }, "seeking first while streaming", FIRST},
        {"swapBlocks", [](CRiffFile& r) { r.swapBlocks(0, 1); }, "seeking first while streaming", FIRST},
        {"appendBlocks", [](CRiffFile& r) { r.appendBlocks(r); }, "seeking first while streaming", FIRST},
        {"get", [](CRiffFile& r) { char b[8]; r.get(b); }, "get does not work during streaming-operation", RiffLocation::GET},
        {"get max", [](CRiffFile& r) { char b[8]; r.get(b, 1); }, "get does not work during streaming-operation", RiffLocation::GET},
        {"openStream", [](CRiffFile& r) { r.openStream(); }, "already streaming", RiffLocation::OPEN_STREAM},
    };
    for (Row const& row : whileStreaming) {
        // Index 1 is a LIST with a chunk before it, so enter() has a container to refuse and
        // select(0) really has to go back.
        ASSERT_TRUE(reader.select(1));
        reader.openStream();
        EXPECT_TRUE(throwsCException([&] { row.call(reader); }, row.message, row.line)) << row.what;
        // The refused call must leave the stream open, or closeStream() would itself throw here.
        reader.closeStream();
    }
    // The missing stream has to be noticed before anything else: the last row asks for 0x40000000
    // doubles, 2^33 bytes, and still gets this message.
    Row const withoutStream[] = {
        {"closeStream", [](CRiffFile& r) { r.closeStream(); }, "trying to close non-existing stream", RiffLocation::CLOSE_STREAM},
        {"skip", [](CRiffFile& r) { r.skip(1); }, "no stream open", RiffLocation::SKIP},
        {"streamPointer", [](CRiffFile& r) { char b; r.streamPointer(&b, 1); }, "no stream open", RiffLocation::STREAM_POINTER},
        {"stream", [](CRiffFile& r) { double d[2]; r.stream(d, 0x40000000u); }, "no stream open", RiffLocation::STREAM},
    };
    for (Row const& row : withoutStream)
        EXPECT_TRUE(throwsCException([&] { row.call(reader); }, row.message, row.line)) << row.what;

    // While streaming, stepping and queries still work.
    ASSERT_TRUE(reader.select(0));
    // Steps forward are allowed while streaming, and closeStream() returns to the chunk that was
    // current when the stream was opened.
    reader.openStream();
    EXPECT_TRUE(reader.next());
    EXPECT_TRUE(reader.findNext("LAST"));
    EXPECT_EQ(reader.getSize(), 4u);
    EXPECT_TRUE(reader.select(2));
    reader.closeStream();
    EXPECT_TRUE(reader.isID("ODD1"));
}

TEST_F(RiffReaderTest, MarksBeyondTheStackThrow)
{
    load(sample());
    // 255 marks fill the stack. findFirst() needs a mark for itself to be able to return, so it
    // fails with the same message.
    for (int i = 0; i < 255; ++i)
        reader.mark();
    EXPECT_TRUE(throwsCException([&] { reader.mark(); }, "too many marks pending", RiffLocation::MARK));
    EXPECT_TRUE(throwsCException([&] { reader.findFirst("LAST"); }, "too many marks pending"));
}

TEST_F(RiffReaderTest, NestingDeeperThanTheStackIsRefused)
{
    std::string nested = chunk("LEAF", "x");
    // Each pass wraps the previous chunks in another LIST, and the outermost one becomes the root.
    for (int i = 0; i < 300; ++i)
        nested = chunk("LIST", nested);
    load(nested);
    int entered = 0;
    while (reader.isID("LIST") && reader.enter())
        ++entered;
    EXPECT_EQ(entered, 254);  // 255 open containers, the root counted
    // The refused enter() changes neither the position nor the depth: one level up, the same
    // container can be entered again.
    EXPECT_TRUE(reader.isID("LIST"));
    EXPECT_TRUE(reader.dropBack());
    EXPECT_TRUE(reader.enter());
}

// A child is any chunk whose whole header lies inside its container's data:
// data that runs past the container or past the file hides nothing.
TEST_F(RiffReaderTest, ChildrenAreTheWholeHeadersInsideTheirContainer)
{
    // In the first row the data of WRAP starts at 26, and 26 + 0xFFFFFFF6 gives 16 in 32 bits, a
    // place before the chunk itself. The cuts fall at telling places: 26 bytes keep the whole CUT_
    // header and two bytes of data, 20 bytes keep half a header, and 19 bytes lose just the pad
    // byte.
    struct Row {
        char const* what;
        std::string bytes;
        char const* reachable;
    } const rows[] = {
        {"size wraps the step back to the start",
         rawChunk("RIFF", 1000, chunk("GOOD", "ab") + rawChunk("WRAP", 0xFFFFFFF6u, "") + chunk("MORE", "")),
         "GOOD(2) WRAP(4294967286)"},
        {"data passes the root", riff("", rawChunk("LONG", 30, std::string(4, 'x'))) + std::string(40, 'y'),
         "LONG(30)"},
        {"data passes its list, not the root", riff("", chunk("LIST", rawChunk("IN01", 6, "")) + chunk("NEXT", "ab")),
         "LIST[IN01(6)] NEXT(2)"},
        {"last chunk cut off", riff("", chunk("GOOD", "") + chunk("CUT_", "123456")).substr(0, 26),
         "GOOD(0) CUT_(6)"},
        {"last header cut off", riff("", chunk("GOOD", "") + chunk("CUT_", "")).substr(0, 20), "GOOD(0)"},
        {"root larger than the file", rawChunk("RIFF", 0xFFFFFFFFu, chunk("ONE1", "a") + chunk("TWO2", "bc")),
         "ONE1(1) TWO2(2)"},
        {"odd last chunk without pad byte", riff("", chunk("ODD1", "abc")).substr(0, 19), "ODD1(3)"},
        {"shorter than a header", "RIFF\x01", ""},
        {"empty", "", ""},
        {"inner chunk lies", riff("", chunk("LIST", rawChunk("BAD1", 100, "")) + chunk("NEXT", "")),
         "LIST[BAD1(100)] NEXT(0)"},
        {"inner list lies", riff("", rawChunk("LIST", 0xFFFFFFF0u, chunk("IN01", ""))), "LIST[IN01(0)]"},
    };
    for (Row const& row : rows) {
        load(row.bytes);
        EXPECT_EQ(describe(reader), row.reachable) << row.what;
        // A failed step stays put: no step goes back or loops.
        for (int i = 0; i < 10 && reader.next(); ++i)
            ;
        // The loop stops after ten steps, more than any row has siblings, so a step leading back
        // shows up here as a further success instead of an endless loop.
        EXPECT_FALSE(reader.next()) << row.what;
    }
}

// Every chunk of the current container and, in each container entered, every
// chunk below it: the count of chunks visited.
std::uint64_t visitAll(CRiffFile& file)
{
    // enter() is tried on each chunk whatever its ID, and a leaf refuses. dropBack() follows each
    // success, since otherwise next() would go on inside the child.
    std::uint64_t visited = 0;
    for (bool more = file.first(); more; more = file.next()) {
        ++visited;
        if (file.enter()) {
            visited += visitAll(file);
            file.dropBack();
        }
    }
    return visited;
}

// Containers may overlap, so that a walk entering each of them would visit
// the bytes of a file nested k deep 2^k times; no walk reads more headers than
// the file has room for, and one without overlaps visits each chunk once.
// The room: a header for every 8 bytes of the file and 64 more, all of them
// read by a walk over 24 overlapping levels.
TEST_F(RiffReaderTest, AWalkReadsNoMoreHeadersThanTheFileHasRoomFor)
{
    // At 24 levels the file has 8 + 24 * 48 = 1160 bytes, and the room is 1160 / 8 + 64 = 209
    // headers.
    struct Row {
        unsigned int depth;
        bool overlapping;
        std::uint64_t fileSize;  // 8 + 48 a level
        std::uint64_t room;      // fileSize / 8 + 64
        bool exhausts;
    } const rows[] = {{1, false, 56, 71, false},
                      {1, true, 56, 71, false},
                      {24, false, 1160, 209, false},
                      {24, true, 1160, 209, true},
                      {30, false, 1448, 245, false}};
    for (Row const& row : rows) {
        // Taken before load(), so headers read while assigning the bytes count against the room as
        // well.
        std::uint64_t const before = CRiffFile::headersReadOnThisThread();
        load(riff("", RiffTest::overlapChain("NAME", row.depth, row.overlapping)));
        ASSERT_EQ(data.size(), row.fileSize) << row.depth;
        std::uint64_t const visited = visitAll(reader);
        std::uint64_t const read = CRiffFile::headersReadOnThisThread() - before;
        EXPECT_LE(read, row.room) << row.depth;
        if (row.exhausts) {
            EXPECT_EQ(read, row.room) << row.depth;
        }
        // Each level holds four chunks. Without overlaps the walk meets exactly these, 96 at 24
        // levels; with overlaps it may meet some again, but it must not run out of room before it
        // has counted as many.
        std::uint64_t const headers = 4u * row.depth;
        if (row.overlapping) {
            EXPECT_LE(visited, row.room) << row.depth;
            EXPECT_GE(visited, headers) << row.depth;
        } else {
            EXPECT_EQ(visited, headers) << row.depth;
        }
    }
}

// A chunk reaches past the file's end: what the file holds is read, and no
// read of more is reported whole.
TEST_F(RiffReaderTest, ReadsOfDataPastTheFileFail)
{
    // The data of CUT_ starts at offset 26, so cutting at 27 leaves one of its six bytes.
    load(riff("", chunk("GOOD", "ab") + chunk("CUT_", "123456")).substr(0, 27));
    ASSERT_TRUE(reader.findFirst("CUT_"));
    EXPECT_EQ(reader.getSize(), 6u);
    char bytes[8] = {};
    // Zero stands for a read that could not be completed. Asking for the one byte that exists
    // succeeds and returns the claimed size, 6.
    EXPECT_EQ(reader.get(bytes), 0u);
    EXPECT_EQ(reader.get(bytes, 2), 0u);
    EXPECT_EQ(reader.get(bytes, 1), 6u);
    EXPECT_EQ(bytes[0], '1');
    reader.openStream();
    char byte = 0;
    // A failed read does not move the position, so the byte that is there can still be read
    // afterwards.
    EXPECT_FALSE(reader.streamPointer(bytes, 2));
    EXPECT_EQ(reader.tell(), 0u);
    EXPECT_TRUE(reader.stream(byte));
    EXPECT_EQ(byte, '1');
    EXPECT_FALSE(reader.stream(byte));
    EXPECT_EQ(reader.tell(), 1u);
    reader.closeStream();

    // Far into data that runs past the file: the offset does not wrap to
    // the file's start.
    load(riff("", rawChunk("HUGE", 0xFFFFFFFFu, "abcd")));
    ASSERT_TRUE(reader.findFirst("HUGE"));
    reader.openStream();
    // skip() accepts any position within the claimed size. The data starts at 16, and 16 +
    // 0xFFFFFFF0 is 2^32, which 32 bits would turn into offset 0; the read there must fail.
    EXPECT_TRUE(reader.skip(0xFFFFFFF0u));
    EXPECT_FALSE(reader.stream(byte));
    reader.closeStream();
}

class RiffFileTest : public RiffReaderTest {
protected:
    // Has to be declared before path, whose initialiser uses it: members are initialised in order
    // of declaration.
    RiffTest::ScratchFolder scratch;
    std::string path = scratch.path("chunks.riff");
};

TEST_F(RiffFileTest, OpensFromDiskAndReportsAShortReadOfAShrunkFile)
{
    std::string const big(20000, 'b');
    RiffTest::writeFile(path, riff("", chunk("ODD1", "abc") + chunk("BIG_", big)));
    CRiffFile file(path.c_str());
    ASSERT_TRUE(file.isActive());
    EXPECT_STREQ(file.getFileName(), path.c_str());
    EXPECT_EQ(describe(file), "ODD1(3) BIG_(20000)");
    ASSERT_TRUE(file.findFirst("BIG_"));
    // Shrinks the file behind the open reader. The data of BIG_ starts at 28, so 9972 of its 20000
    // bytes are left: the full read and the one of 15000 fail, while two bytes can still be had.
    std::filesystem::resize_file(path, 10000);
    std::string bytes(big.size(), '\0');
    EXPECT_EQ(file.get(bytes.data()), 0u);
    file.openStream();
    EXPECT_FALSE(file.streamPointer(bytes.data(), 15000));
    EXPECT_EQ(file.tell(), 0u);
    EXPECT_TRUE(file.streamPointer(bytes.data(), 2));
    file.closeStream();
    // The header of BIG_ survives the cut, so a fresh look at the file finds the same structure
    // and the same claimed size, though the data is short.
    EXPECT_TRUE(file.reopen());
    EXPECT_EQ(describe(file), "ODD1(3) BIG_(20000)");
    ASSERT_TRUE(file.findFirst("BIG_"));
    EXPECT_EQ(file.get(bytes.data()), 0u);
    // A failed open() doesn't fall back to the file that was open before: the reader ends up
    // inactive.
    EXPECT_FALSE(file.open(scratch.path("missing").c_str()));
    EXPECT_FALSE(file.isActive());
}

TEST_F(RiffFileTest, EditorsKeepEveryEnclosingHeaderTrue)
{
    CRiffFile file;
    ASSERT_TRUE(file.create(path.c_str()));
    // Comparing the whole file with one built from scratch checks the sizes in all enclosing
    // headers and the pad bytes, not just the edited chunk.
    auto expectFile = [&](std::string const& children, char const* step) {
        file.update();  // flushes the stream
        EXPECT_EQ(RiffTest::readFile(path), riff("", children)) << step;
    };
    std::string const list = chunk("LIST", chunk("IN01", "x") + chunk("IN02", "yz"));

    ASSERT_TRUE(file.appendBlock("AAAA", "abc", 3));
    // After an append the index is ALL_BITS rather than a count, yet the new chunk is current: the
    // enter() below goes into the LIST just added.
    EXPECT_EQ(file.getIndex(), RiffFormat::ALL_BITS);
    ASSERT_TRUE(file.appendBlock("LIST", nullptr, 0));
    ASSERT_TRUE(file.enter());
    ASSERT_TRUE(file.appendBlock("IN01", "x", 1));
    ASSERT_TRUE(file.appendBlock("IN02", "yz", 2));
    ASSERT_TRUE(file.dropBack());
    ASSERT_TRUE(file.appendBlock("ZZZZ", "1234", 4));
    expectFile(chunk("AAAA", "abc") + list + chunk("ZZZZ", "1234"), "append");

    ASSERT_TRUE(file.select(0));
    // The new chunk goes in front of the current one and takes over its place as current.
    // dropBlock() later removes it, and its successor moves up.
    ASSERT_TRUE(file.insertBlock("FRST", "q", 1));
    EXPECT_EQ(file.getIndex(), 0u);
    expectFile(chunk("FRST", "q") + chunk("AAAA", "abc") + list + chunk("ZZZZ", "1234"), "insert");

    ASSERT_TRUE(file.dropBlock());
    EXPECT_TRUE(file.isID("AAAA"));
    // Growing from 3 to 6 bytes fills with zeros, including the place where the pad byte was.
    ASSERT_TRUE(file.resizeBlock(6));
    EXPECT_EQ(file.getSize(), 6u);
    expectFile(chunk("AAAA", std::string("abc\0\0\0", 6)) + list + chunk("ZZZZ", "1234"), "grow");
    ASSERT_TRUE(file.resizeBlock(1));
    expectFile(chunk("AAAA", "a") + list + chunk("ZZZZ", "1234"), "shrink");

    ASSERT_TRUE(file.findFirst("LIST"));
    ASSERT_TRUE(file.enter());
    ASSERT_TRUE(file.next());
    // IN02 grows by 3 bytes of data and a pad byte, so the LIST goes from 20 to 24 and the root
    // grows by 4 as well.
    ASSERT_TRUE(file.resizeBlock(5));
    ASSERT_TRUE(file.overwrite("abcde", 5));
    // overwrite() takes exactly the chunk's size; a shorter text is refused and leaves the old
    // data alone.
    EXPECT_FALSE(file.overwrite("abc", 3));
    ASSERT_TRUE(file.dropBack());
    std::string const grownList = chunk("LIST", chunk("IN01", "x") + chunk("IN02", "abcde"));
    expectFile(chunk("AAAA", "a") + grownList + chunk("ZZZZ", "1234"), "nested resize");

    // The two chunks differ in size, so the LIST between them moves too. The larger index may come
    // first.
    ASSERT_TRUE(file.swapBlocks(2, 0));
    EXPECT_TRUE(file.isID("LIST"));  // the current chunk is found again
    expectFile(chunk("ZZZZ", "1234") + grownList + chunk("AAAA", "a"), "swap");
    EXPECT_FALSE(file.swapBlocks(0, 3));

    RiffTest::writeFile(scratch.path("other.riff"), sample());
    CRiffFile other(scratch.path("other.riff").c_str());
    // The position in the source doesn't limit the copy: appendBlocks() takes all children of its
    // container, without the form type, and leaves both files on their current chunks.
    ASSERT_TRUE(other.select(2));
    ASSERT_TRUE(file.appendBlocks(other));
    EXPECT_TRUE(other.isID("LAST"));
    EXPECT_TRUE(file.isID("LIST"));
    std::string const sampleChildren =
        chunk("ODD1", "abc") + chunk("LIST", chunk("IN01", "x") + chunk("IN02", "yz")) + chunk("LAST", "1234");
    expectFile(chunk("ZZZZ", "1234") + grownList + chunk("AAAA", "a") + sampleChildren, "append blocks");

    file.close();
    ASSERT_TRUE(file.open(path.c_str()));
    EXPECT_EQ(describe(file),
              "ZZZZ(4) LIST[IN01(1) IN02(5)] AAAA(1) ODD1(3) LIST[IN01(1) IN02(2)] LAST(4)");
}

// An editor that copies a chunk whose data runs past the file's end fails
// before it asks for the memory that chunk claims, and changes no file.
TEST_F(RiffFileTest, EditorsRefuseToCopyDataPastTheFileEnd)
{
    std::string const targetPath = scratch.path("target.riff");
    std::string const target = riff("", chunk("ONE1", "a"));
    struct Row {
        char const* what;
        std::string bytes;  // 24 bytes whose second chunk claims 0xFFFFFFF0 bytes
        std::function<bool(CRiffFile& file, CRiffFile& target)> edit;
    } const rows[] = {
        {"appendBlocks", riff("", rawChunk("HUGE", 0xFFFFFFF0u, "12345678")),
         [](CRiffFile& file, CRiffFile& target) { return target.appendBlocks(file); }},
        {"swapBlocks", riff("", chunk("ONE1", "") + rawChunk("HUGE", 0xFFFFFFF0u, "")),
         [](CRiffFile& file, CRiffFile&) { return file.swapBlocks(0, 1); }},
    };
    for (Row const& row : rows) {
        RiffTest::writeFile(path, row.bytes);
        RiffTest::writeFile(targetPath, target);
        CRiffFile file(path.c_str()), into(targetPath.c_str());
        // Write access comes first, so the edit fails because of the oversized chunk and not
        // because the files are read-only.
        ASSERT_TRUE(file.beginWrite() && into.beginWrite()) << row.what;
        EXPECT_FALSE(row.edit(file, into)) << row.what;
        // Both files are closed before they are read back, so anything an edit had written would
        // show in the comparison.
        file.close();
        into.close();
        EXPECT_EQ(RiffTest::readFile(path), row.bytes) << row.what;
        EXPECT_EQ(RiffTest::readFile(targetPath), target) << row.what;
    }
}

TEST_F(RiffFileTest, EditorsKeepAFormTypeAndNeedWriteAccess)
{
    RiffTest::writeFile(path, riff("TEST", chunk("ONE1", "a")));
    CRiffFile file(path.c_str());
    // The constructor opens for reading, and an editor then returns false. After beginWrite() the
    // same call succeeds on the same object.
    EXPECT_FALSE(file.appendBlock("TWO2", "bc", 2));  // opened for reading only
    ASSERT_TRUE(file.beginWrite());
    ASSERT_TRUE(file.appendBlock("TWO2", "bc", 2));
    file.update();
    EXPECT_EQ(RiffTest::readFile(path), riff("TEST", chunk("ONE1", "a") + chunk("TWO2", "bc")));
    // Just the two chunks present at the start are copied. Following the container's growing end
    // would meet each new copy and never finish.
    ASSERT_TRUE(file.appendBlocks(file));  // a container appended to itself ends
    file.update();
    EXPECT_EQ(RiffTest::readFile(path),
              riff("TEST", chunk("ONE1", "a") + chunk("TWO2", "bc") + chunk("ONE1", "a") + chunk("TWO2", "bc")));

    std::string const sampleBytes = sample();
    std::vector<unsigned char> bytes(sampleBytes.begin(), sampleBytes.end());
    CRiffFile memory;
    ASSERT_TRUE(memory.assign(bytes.data(), bytes.size()));
    // A reader over memory can walk the chunks, but the editors refuse it.
    EXPECT_FALSE(memory.appendBlock("XXXX", "x", 1));
    EXPECT_FALSE(memory.dropBlock());
}

}  // namespace
