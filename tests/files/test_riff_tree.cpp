/*
 * Exercises CRiffChunk, an in-memory tree of chunks, by building trees, saving them, loading them
 * back and comparing the results. Helpers turn a tree into bytes (saved) or a short text
 * (describe), so a table row can state a whole expected outcome in one value. The same bytes
 * travel through memory, regular files, FIFOs and the separate CRiffFile reader, and the routes
 * have to agree. A node carries its own child cursor, which the walking helpers move, so a test
 * that needs a current child must select one again after calling them. Malformed input is covered
 * by tables giving the bytes consumed and the structure that remains.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include "include/io/riff_handler.h"
#include "platform/meter/allocation_meter.h"
#include "tests/files/riff_test_support.h"

using RiffTest::chunk;
using RiffTest::le32;
using RiffTest::rawChunk;

namespace {

std::string bytesOf(CRiffChunk const& node)
{
    // The buffer takes the claimed size first, because get() copies up to that many bytes; its
    // return value then cuts the string to what was really copied.
    std::string bytes(node.size(), '\0');
    bytes.resize(node.get(bytes.data()));  // a container holds no data
    return bytes;
}

// Recurses into lists only and joins siblings with single spaces, so a list holding one 2-byte
// leaf reads "LIST[A___(2)]" and an empty tree gives "". It walks with the node's own cursor and
// leaves it past the last child, which is why the parameter is not const.
std::string describe(CRiffChunk& node)
{
    std::string text;
    for (CRiffChunk* child = node.first(); child; child = node.next()) {
        if (!text.empty())
            text += ' ';
        // Four characters and the terminator that the std::string conversions below depend on.
        char id[5];
        RiffFormat::idText(child->getID(), id);
        if (child->isID("LIST"))
            text += std::string(id) + "[" + describe(*child) + "]";
        else
            text += std::string(id) + "(" + std::to_string(child->size()) + ")";
    }
    return text;
}

// Saves into a buffer of exactly the size resolveSize(true) reports, the root's 8-byte header
// included, and checks that saveToData() fills it. Container sizes are up to date in the tree
// afterwards, so size() may be compared after this call.
std::string saved(CRiffChunk& tree)
{
    std::string bytes(tree.resolveSize(true), '\0');
    EXPECT_EQ(tree.saveToData(bytes.data()), bytes.size());
    return bytes;
}

// Byte i is the low eight bits of seed * 31 + i * 7: seed 1 gives 31, 38, 45 and so on. The
// content is repeatable, and neighbouring seeds start on different bytes, so swapped or shifted
// leaves show up in a comparison.
std::string payload(unsigned int length, unsigned int seed)
{
    std::string bytes(length, '\0');
    for (unsigned int i = 0; i < length; ++i)
        bytes[i] = static_cast<char>(seed * 31 + i * 7);
    return bytes;
}

void leaf(CRiffChunk& parent, char const* id, unsigned int length, unsigned int seed)
{
    // This string dies when the function returns, so the tests depend on appendBlock() keeping
    // bytes of its own.
    std::string const data = payload(length, seed);
    parent.appendBlock(id, data.data(), length);
}

// The trees of the round trip, which also make the fuzzers' seed files.
struct SampleTree {
    // Serves as file name, seed name and failure label, so it has to be unique in the table and
    // valid in a path.
    char const* name;
    // Expects an empty tree and adds the children to it.
    std::function<void(CRiffChunk&)> build;
};

std::vector<SampleTree> const& sampleTrees()
{
    // Built on the first call and kept for the run, so the returned reference stays valid.
    static std::vector<SampleTree> const trees = {
        {"empty", [](CRiffChunk&) {}},
        {"odd_leaves",
         [](CRiffChunk& root) {
             // Lengths 3, 4, 0 and 1 cover padded, unpadded and empty data: with headers and pads
             // they take 12, 12, 8 and 10 bytes, a root size of 42.
             leaf(root, "ODD3", 3, 1);
             leaf(root, "EVN4", 4, 2);
             leaf(root, "NUL0", 0, 3);
             leaf(root, "ONE1", 1, 4);
         }},
        {"nested_lists",
         [](CRiffChunk& root) {
             leaf(root, "HEAD", 5, 1);
             // No data and no length give an empty list; the returned pointer is the new child, to
             // which further children are appended.
             CRiffChunk* outer = root.appendBlock("LIST", nullptr, 0);
             leaf(*outer, "X___", 1, 2);
             CRiffChunk* inner = outer->appendBlock("LIST", nullptr, 0);
             leaf(*inner, "Y___", 7, 3);
             // A list that stays empty, so a walk has to enter and leave a container without
             // finding a child.
             inner->appendBlock("LIST", nullptr, 0);
             // Comes after the nested list, so readers must return to the right level and
             // position; TAIL does the same one level up.
             leaf(*outer, "Z___", 2, 4);
             leaf(root, "TAIL", 9, 5);
         }},
        {"siblings",
         [](CRiffChunk& root) {
             // The index is both length and seed, giving lengths 0 to 23; the id tells whether the
             // length is odd and the leaf therefore needs a pad byte.
             for (unsigned int i = 0; i < 24; ++i)
                 leaf(root, i % 2 ? "ODDS" : "EVEN", i, i);
         }},
    };
    return trees;
}

// Walks the reader over the tree's children, comparing ids, sizes and bytes.
void expectSameChildren(CRiffFile& reader, CRiffChunk& node, std::string const& where)
{
    // True until a child has been visited; it picks first() over next(), both for the step to each
    // child and for the final check that the reader has run out.
    bool none = true;
    for (CRiffChunk* child = node.first(); child; child = node.next()) {
        std::string const at = where + "/" + std::to_string(node.currentIndex());
        ASSERT_TRUE(none ? reader.first() : reader.next()) << at;
        none = false;
        EXPECT_EQ(reader.getChunk().id, child->getID()) << at;
        // Must hold before going on, since the buffer below is sized by the reader and compared
        // with this child. A failed ASSERT leaves only the current call, not the callers up the
        // recursion.
        ASSERT_EQ(reader.getSize(), child->size()) << at;
        if (child->isID("LIST")) {
            ASSERT_TRUE(reader.enter()) << at;
            expectSameChildren(reader, *child, at);
            // Pairs with enter(): without it the next step would go on inside the list instead of
            // to its sibling.
            ASSERT_TRUE(reader.dropBack()) << at;
        } else {
            std::string bytes(reader.getSize(), '\0');
            EXPECT_EQ(reader.get(bytes.data()), child->size()) << at;
            EXPECT_EQ(bytes, bytesOf(*child)) << at;
        }
    }
    // Fails when the reader still finds a chunk after the tree's last child, or finds one where
    // the tree has none.
    EXPECT_FALSE(none ? reader.first() : reader.next()) << where;
}

// Steps both cursors together and compares id, size and data before descending. The two arguments
// must be different trees, since a shared node would have one cursor moved twice per step.
void expectSameTree(CRiffChunk& a, CRiffChunk& b, std::string const& where)
{
    CRiffChunk* x = a.first();
    CRiffChunk* y = b.first();
    for (; x && y; x = a.next(), y = b.next()) {
        EXPECT_EQ(x->getID(), y->getID()) << where;
        EXPECT_EQ(x->size(), y->size()) << where;
        EXPECT_EQ(bytesOf(*x), bytesOf(*y)) << where;
        expectSameTree(*x, *y, where + "/" + std::to_string(a.currentIndex()));
    }
    // The loop stops as soon as either side ends, so both pointers are null only when the child
    // counts match.
    EXPECT_EQ(x, nullptr) << where;
    EXPECT_EQ(y, nullptr) << where;
}

TEST(RiffTree, SavingComputesContainerSizesAndPads)
{
    CRiffChunk root;
    root.appendBlock("AAAA", "abc", 3);
    root.appendBlock("BBBB", "defg", 4);
    std::string const bytes = saved(root);
    // 24 is 8 + 3 + 1 pad for AAAA plus 8 + 4 for BBBB. The root's own header is outside that
    // count, hence 32 bytes in all.
    EXPECT_EQ(bytes, "RIFF" + le32(24) + chunk("AAAA", "abc") + chunk("BBBB", "defg"));
    EXPECT_EQ(bytes.size(), 32u);
    EXPECT_EQ(root.size(), 24u);
}

// Takes each sample through saving to file and memory, the reader, and loading from file and
// memory. Saving comes first because it settles the container sizes that the later comparisons
// read.
TEST(RiffTree, RoundTripThroughFileReaderAndLoader)
{
    RiffTest::ScratchFolder scratch;
    // GD_RIFF_SEED_DIR=<fuzz/corpus> writes the saved files as the fuzzers' seeds.
    char const* seedDir = std::getenv("GD_RIFF_SEED_DIR");
    for (SampleTree const& sample : sampleTrees()) {
        CRiffChunk tree;
        sample.build(tree);
        std::string const path = scratch.path(std::string(sample.name) + ".riff");
        ASSERT_TRUE(tree.saveToFile(path.c_str())) << sample.name;
        std::string const file = RiffTest::readFile(path);
        EXPECT_EQ(file, saved(tree)) << sample.name;
        EXPECT_EQ(file.size(), tree.resolveSize(true)) << sample.name;

        CRiffFile reader(path.c_str());
        ASSERT_TRUE(reader.isActive()) << sample.name;
        EXPECT_EQ(reader.mainSize(), tree.size()) << sample.name;
        expectSameChildren(reader, tree, sample.name);

        CRiffChunk loaded;
        ASSERT_TRUE(loaded.loadFromFile(path.c_str())) << sample.name;
        expectSameTree(tree, loaded, sample.name);
        // Saving the loaded tree must give back the identical file, which also covers pads and
        // headers that a comparison of nodes cannot see.
        EXPECT_EQ(saved(loaded), file) << sample.name;
        CRiffChunk fromMemory;
        EXPECT_EQ(fromMemory.loadFromData(file.data(), static_cast<unsigned int>(file.size())), file.size());
        expectSameTree(tree, fromMemory, sample.name);

        // Runs only when the variable is set; both fuzzers get the same bytes, each in a folder of
        // its own.
        if (seedDir) {
            for (char const* fuzzer : {"riff_reader", "riff_tree"}) {
                std::filesystem::path const folder = std::filesystem::path(seedDir) / fuzzer;
                std::filesystem::create_directories(folder);
                RiffTest::writeFile((folder / (std::string(sample.name) + ".riff")).string(), file);
            }
        }
    }
}

// `lists` nested "LIST" chunks around the given bytes, and how describe()
// shows them around the given text.
std::string nestedLists(int lists, std::string bytes)
{
    // Each pass wraps what is there, adding 8 bytes around it; a count of 0 returns the bytes
    // unchanged.
    for (int i = 0; i < lists; ++i)
        bytes = chunk("LIST", bytes);
    return bytes;
}

std::string nestedText(int lists, std::string const& inner)
{
    std::string text = inner;
    for (int i = 0; i < lists; ++i)
        text = "LIST[" + text + "]";
    return text;
}

TEST(RiffTree, LoadingOutsideInput)
{
    // 255 containers, the root counted, are loaded whole; a deeper container
    // is kept without its children.
    std::string const deep = chunk("RIFF", nestedLists(254, chunk("LEAF", "x")));
    // 255 lists and the root make 256 containers, so the innermost list is kept but its LEAF is
    // not.
    std::string const deeper = chunk("RIFF", nestedLists(255, chunk("LEAF", "x")));
    // One list deeper still, with NEXT as a sibling of the outermost list, to show that loading
    // resumes after the skipped part.
    std::string const deepest = chunk("RIFF", nestedLists(256, chunk("LEAF", "x")) + chunk("NEXT", "z"));
    // A list that holds the header of another whose data run on past it: that
    // one keeps its header alone, and its data are the first one's next
    // siblings, so each byte is read once however deep such lists nest.
    std::string overlapping = chunk("LEAF", "x");
    std::string overlappingText = "LEAF(1)";
    for (int i = 0; i < 40; ++i) {
        // The outer list claims 8 bytes, just the inner header, while the inner claims everything
        // after it. The first pass puts 16 bytes before the 10-byte LEAF; after 40 passes there
        // are 650 bytes.
        overlapping = rawChunk("LIST", 8, rawChunk("LIST", static_cast<std::uint32_t>(overlapping.size()), overlapping));
        overlappingText = "LIST[LIST[]] " + overlappingText;
    }
    overlapping = chunk("RIFF", overlapping);

    struct Row {
        char const* what;
        std::string bytes;
        // What loadFromData() returns: the root's header and claimed size, not the input's length.
        // With "junk" after the root it is 18 of 22 bytes; a root claiming more than there is
        // counts 8, and input too short for a header counts 0.
        unsigned int consumed;
        std::string structure;
    } const rows[] = {
        {"stray bytes in a list", chunk("RIFF", chunk("LIST", chunk("A___", "ab") + "12345")), 32, "LIST[A___(2)]"},
        {"odd last child fills its parent", rawChunk("RIFF", 11, "ODD1" + le32(3) + "abc"), 19, "ODD1(3)"},
        {"odd child then more", rawChunk("RIFF", 12, "ODD1" + le32(3) + "abc") + "Z", 20, "ODD1(3)"},
        {"trailing bytes after the root", chunk("RIFF", chunk("ONE1", "a")) + "junk", 18, "ONE1(1)"},
        {"form type dropped", rawChunk("RIFF", 14, "TEST" + chunk("ONE1", "a")), 22, "ONE1(1)"},
        {"nested RIFF is a leaf", chunk("RIFF", chunk("RIFF", "abcd")), 20, "RIFF(4)"},
        {"255 containers", deep, static_cast<unsigned int>(deep.size()), nestedText(254, "LEAF(1)")},
        {"256 containers", deeper, static_cast<unsigned int>(deeper.size()), nestedText(255, "")},
        {"loading goes on after the deepest container", deepest, static_cast<unsigned int>(deepest.size()),
         nestedText(255, "") + " NEXT(1)"},
        // A chunk claiming more than is left takes its header alone, and
        // what follows the header is read as the next chunks.
        {"child lies", chunk("RIFF", rawChunk("BAD1", 100, "")), 16, "BAD1(0)"},
        {"loading goes on after a lying child",
         chunk("RIFF", chunk("ONE1", "a") + rawChunk("BAD1", 100, "") + chunk("TWO2", "bc")), 36,
         "ONE1(1) BAD1(0) TWO2(2)"},
        {"a lying child's data are chunks", chunk("RIFF", rawChunk("BAD1", 11, chunk("IN__", "xy"))), 26,
         "BAD1(0) IN__(2)"},
        {"a lying list", chunk("RIFF", rawChunk("LIST", 11, "") + chunk("NEXT", "z")), 26, "LIST[] NEXT(1)"},
        {"a lie inside a list", chunk("RIFF", chunk("LIST", rawChunk("BAD1", 50, "")) + chunk("NEXT", "z")), 34,
         "LIST[BAD1(0)] NEXT(1)"},
        {"child size wraps", chunk("RIFF", chunk("GOOD", "") + rawChunk("WRAP", 0xFFFFFFFCu, "")), 24,
         "GOOD(0) WRAP(0)"},
        {"lists that overlap, 40 deep", overlapping, static_cast<unsigned int>(overlapping.size()), overlappingText},
        {"root lies", rawChunk("RIFF", 100, chunk("ONE1", "a")), 8, ""},
        {"shorter than a header", "RIFF", 0, ""},
    };
    for (Row const& row : rows) {
        CRiffChunk tree;
        // Loading must replace earlier content: this leaf has to be gone even in the row where
        // nothing is consumed.
        tree.appendBlock("OLD_", "x", 1);
        EXPECT_EQ(tree.loadFromData(row.bytes.data(), static_cast<unsigned int>(row.bytes.size())), row.consumed)
            << row.what;
        EXPECT_EQ(describe(tree), row.structure) << row.what;
    }
}

// A file that holds less than the count it is loaded with: a header it does
// not hold is not consumed, a chunk whose data it does not hold takes its
// header alone, and loading ends there with what was read.
TEST(RiffTree, InputThatEndsEarlyEndsTheLoad)
{
    RiffTest::ScratchFolder scratch;
    std::string const path = scratch.path("short.riff");
    // 8 bytes of root header and two chunks of 10. Cut at 22, it ends inside TWO2's header; cut at
    // 27, it holds one of TWO2's two data bytes.
    std::string const two = chunk("RIFF", chunk("ONE1", "ab") + chunk("TWO2", "cd"));
    struct Row {
        char const* what;
        std::string bytes;
        // The count given to fromFile(), larger than what the file holds.
        unsigned int available;
        // Once the root's header is read, its whole claimed extent counts, even where the bytes
        // run out: 8 + 12 = 20 for a file of 16 bytes.
        unsigned int consumed;
        char const* structure;
    } const rows[] = {
        {"no header", "RIFF", 8, 0, ""},
        {"a leaf's data missing", rawChunk("RIFF", 12, "ONE1" + le32(4)), 100, 20, "ONE1(0)"},
        {"a sibling's header missing", two.substr(0, 22), static_cast<unsigned int>(two.size()), 28, "ONE1(2)"},
        {"a sibling's data missing", two.substr(0, 27), static_cast<unsigned int>(two.size()), 28,
         "ONE1(2) TWO2(0)"},
        {"a list's child missing", chunk("RIFF", chunk("LIST", chunk("IN01", "ab")) + chunk("NEXT", "")).substr(0, 20),
         34, 34, "LIST[]"},
    };
    for (Row const& row : rows) {
        RiffTest::writeFile(path, row.bytes);
        std::FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_TRUE(file) << row.what;
        CRiffChunk tree;
        EXPECT_EQ(tree.fromFile(file, row.available, true), row.consumed) << row.what;
        // The stream stays the caller's to close after fromFile().
        std::fclose(file);
        EXPECT_EQ(describe(tree), row.structure) << row.what;
    }
}

// The result tells only whether the file could be opened. The cut root claims 12 bytes with 8
// left, so it yields an empty tree and still true, as does an empty file.
TEST(RiffTree, LoadFromFileIsTrueForEveryFileItOpens)
{
    RiffTest::ScratchFolder scratch;
    std::string const path = scratch.path("broken.riff");
    struct Row {
        char const* what;
        std::string bytes;
        std::string structure;
    } const rows[] = {
        {"cut root", chunk("RIFF", chunk("ONE1", "abc")).substr(0, 16), ""},
        {"lying child", chunk("RIFF", chunk("ONE1", "a") + rawChunk("BAD1", 100, "") + chunk("TWO2", "bc")),
         "ONE1(1) BAD1(0) TWO2(2)"},
        {"nested past the depth limit", chunk("RIFF", nestedLists(255, chunk("LEAF", "x")) + chunk("NEXT", "z")),
         nestedText(255, "") + " NEXT(1)"},
        {"empty", "", ""},
    };
    for (Row const& row : rows) {
        RiffTest::writeFile(path, row.bytes);
        CRiffChunk tree;
        tree.appendBlock("OLD_", "x", 1);
        EXPECT_TRUE(tree.loadFromFile(path.c_str())) << row.what;
        EXPECT_EQ(describe(tree), row.structure) << row.what;
    }
    CRiffChunk tree;
    EXPECT_FALSE(tree.loadFromFile(scratch.path("missing").c_str()));
}

// Writes `bytes` into the FIFO at `path` from a thread of its own, as another
// program would; both must outlive the thread. SIGPIPE is blocked there, so a
// reader that stops early makes the write fail instead of ending the tests.
std::thread fifoWriter(std::string const& path, std::string const& bytes)
{
    // Opening a FIFO for writing waits for a reader, so doing it on the test's own thread would
    // block before the load began.
    return std::thread([&path, &bytes] {
        sigset_t broken;
        sigemptyset(&broken);
        sigaddset(&broken, SIGPIPE);
        // Changes the mask of this thread alone; the rest of the program keeps its handling of the
        // signal.
        pthread_sigmask(SIG_BLOCK, &broken, nullptr);
        RiffTest::writeFile(path, bytes);
    });
}

// An input whose length cannot be told, a FIFO, loads the tree that the same
// bytes give from a regular file, by its path or as a stream loaded with the
// count of its bytes.
TEST(RiffTree, AFifoLoadsTheTreeItsBytesGiveAsAFile)
{
    RiffTest::ScratchFolder scratch;
    std::string const filePath = scratch.path("file.riff");
    std::string const fifoPath = scratch.path("fifo.riff");
    ASSERT_EQ(mkfifo(fifoPath.c_str(), 0600), 0);
    // 300000 bytes are more than a pipe usually buffers, so the writer and the loader have to run
    // side by side.
    std::string const withBig = chunk("RIFF", chunk("ONE1", "a") + chunk("BIG_", payload(300000, 5)));
    // What a tree without children saves as, and so the expected result wherever the root's claim
    // exceeds the input.
    std::string const empty = "RIFF" + le32(0);
    struct Row {
        char const* what;
        std::string bytes;
        // The loaded tree saved again, which need not equal the input: with the form type dropped,
        // 22 bytes come back as 18.
        std::string kept;
    } const rows[] = {
        {"a form type", rawChunk("RIFF", 14, "TEST" + chunk("ONE1", "a")), chunk("RIFF", chunk("ONE1", "a"))},
        {"a list's pad byte",
         chunk("RIFF", rawChunk("LIST", 11, "ODD1" + le32(3) + "abc") + std::string(1, '\0') + chunk("NEXT", "z")),
         chunk("RIFF", chunk("LIST", chunk("ODD1", "abc")) + chunk("NEXT", "z"))},
        {"stray bytes in a list", chunk("RIFF", chunk("LIST", chunk("A___", "ab") + "12345") + chunk("NEXT", "z")),
         chunk("RIFF", chunk("LIST", chunk("A___", "ab")) + chunk("NEXT", "z"))},
        {"a container past the depth limit", chunk("RIFF", nestedLists(255, chunk("LEAF", "x")) + chunk("NEXT", "z")),
         chunk("RIFF", nestedLists(255, "") + chunk("NEXT", "z"))},
        {"a root that claims more than the input", rawChunk("RIFF", 100, chunk("ONE1", "a")), empty},
        {"a root and a leaf that claim 4 GiB", rawChunk("RIFF", 0xFFFFFF08u, rawChunk("BIG_", 0xFFFFFF00u, "")),
         empty},
        {"a file cut inside a leaf", withBig.substr(0, 200000), empty},
        {"a whole file", withBig, withBig},
        {"an odd last leaf without its pad byte", rawChunk("RIFF", 11, "ODD1" + le32(3) + "abc"),
         chunk("RIFF", chunk("ODD1", "abc"))},
        {"bytes after the root", chunk("RIFF", chunk("ONE1", "a")) + "junk", chunk("RIFF", chunk("ONE1", "a"))},
        {"empty", "", empty},
    };
    for (Row const& row : rows) {
        RiffTest::writeFile(filePath, row.bytes);
        CRiffChunk fromFile;
        EXPECT_TRUE(fromFile.loadFromFile(filePath.c_str())) << row.what;
        EXPECT_EQ(saved(fromFile), row.kept) << row.what << ", from a file";

        std::thread writer = fifoWriter(fifoPath, row.bytes);
        CRiffChunk fromFifo;
        EXPECT_TRUE(fromFifo.loadFromFile(fifoPath.c_str())) << row.what;
        // The thread refers to row.bytes and must have closed its end before the FIFO is used
        // again. Assigning to or destroying a thread that is still joinable would end the program.
        writer.join();
        EXPECT_EQ(saved(fromFifo), row.kept) << row.what << ", from a FIFO";

        writer = fifoWriter(fifoPath, row.bytes);
        std::FILE* stream = std::fopen(fifoPath.c_str(), "rb");
        CRiffChunk fromStream;
        fromStream.fromFile(stream, static_cast<unsigned int>(row.bytes.size()), true);
        // Closed before the join: if loading stopped early, the writer may be waiting on a full
        // pipe, and closing the last reading end makes its write fail so that it can finish.
        if (stream)
            std::fclose(stream);
        writer.join();
        EXPECT_EQ(saved(fromStream), row.kept) << row.what << ", from a FIFO's stream";
    }
}

// An odd last leaf whose pad byte the input lacks asks for one buffer of its
// size and pad, not for a second one when the pad is added; a FIFO's bytes,
// held whole first, take one buffer of their count.
TEST(RiffTree, AnOddLastLeafWithoutItsPadAsksForItsSizeOnce)
{
    // 1048577, odd so that the leaf needs a pad, and large enough to stand out from small
    // allocations.
    unsigned int const length = (1u << 20) + 1;
    std::string const data = payload(length, 7);
    // The root claims just the leaf's header and data, so the input ends without the pad byte.
    std::string const bytes = rawChunk("RIFF", 8 + length, rawChunk("ODD1", length, data));
    RiffTest::ScratchFolder scratch;
    std::string const filePath = scratch.path("odd.riff");
    std::string const fifoPath = scratch.path("odd.fifo");
    RiffTest::writeFile(filePath, bytes);
    ASSERT_EQ(mkfifo(fifoPath.c_str(), 0600), 0);
    struct Row {
        char const* what;
        bool throughFifo;
        std::function<void(CRiffChunk&)> load;
    } const rows[] = {
        {"from memory", false,
         [&](CRiffChunk& tree) { tree.loadFromData(bytes.data(), static_cast<unsigned int>(bytes.size())); }},
        {"from a file", false, [&](CRiffChunk& tree) { tree.loadFromFile(filePath.c_str()); }},
        {"from a FIFO", true, [&](CRiffChunk& tree) { tree.loadFromFile(fifoPath.c_str()); }},
    };
    for (Row const& row : rows) {
        CRiffChunk tree;
        // Rows without a FIFO get an empty thread, which is not joinable.
        std::thread writer = row.throughFifo ? fifoWriter(fifoPath, bytes) : std::thread();
        std::optional<AllocationMeter::Usage> const usage = AllocationMeter::measure([&] { row.load(tree); });
        // Has to come before the skip below, which returns from the test and would destroy a
        // running thread.
        if (writer.joinable())
            writer.join();
        if (!usage)
            GTEST_SKIP() << "this build cannot watch its allocations";
        // The 64 spare bytes cover the pad, and for the FIFO the 16 bytes of headers held along
        // with the data.
        EXPECT_LE(usage->largest, std::size_t{length} + 64) << row.what;
        EXPECT_EQ(saved(tree), chunk("RIFF", chunk("ODD1", data))) << row.what;
    }
}

// Loading or freeing that recursed once per sibling would need 200000 stack frames here. The tree
// is on the heap so that reset() frees it within the test.
TEST(RiffTree, LongSiblingChainsLoadAndFree)
{
    std::string children;
    for (int i = 0; i < 200000; ++i)
        children += chunk("ZERO", "");
    std::string const bytes = chunk("RIFF", children);
    auto tree = std::make_unique<CRiffChunk>();
    EXPECT_EQ(tree->loadFromData(bytes.data(), static_cast<unsigned int>(bytes.size())), bytes.size());
    // Indices start at 0, so this is the last child.
    EXPECT_NE(tree->select(199999), nullptr);
    tree.reset();
}

TEST(RiffTree, CursorAndChildEditing)
{
    CRiffChunk root;
    root.appendBlock("AAAA", "a", 1);
    root.appendBlock("BBBB", "bb", 2);
    root.appendBlock("CCCC", "ccc", 3);

    // A failed search leaves the cursor past the end, where the index equals the child count;
    // next() then stays there.
    EXPECT_EQ(root.findFirst("NONE"), nullptr);
    EXPECT_EQ(root.currentIndex(), 3u);
    EXPECT_EQ(root.next(), nullptr);
    EXPECT_EQ(root.currentIndex(), 3u);
    root.appendBlock("DDDD", "", 0);
    EXPECT_EQ(describe(root), "AAAA(1) BBBB(2) CCCC(3) DDDD(0)");

    // describe() has left the cursor past the end, so a child must be made current before erasing.
    ASSERT_NE(root.first(), nullptr);
    EXPECT_TRUE(root.eraseCurrent());
    // The following child takes the erased one's place, so the index stays 0.
    EXPECT_TRUE(root.current()->isID("BBBB"));
    EXPECT_EQ(root.currentIndex(), 0u);

    ASSERT_NE(root.select(1), nullptr);
    // Goes in before the current child, CCCC at index 1, and becomes current itself.
    CRiffChunk* inserted = root.insertBlock("NEW_", "nn", 2);
    EXPECT_EQ(root.current(), inserted);
    EXPECT_EQ(root.currentIndex(), 1u);
    EXPECT_EQ(describe(root), "BBBB(2) NEW_(2) CCCC(3) DDDD(0)");

    // Whichever operand is evaluated first, both leave the cursor on child 2, where findNext()
    // goes on from.
    EXPECT_EQ(root.findFirst("CCCC"), root.select(2));
    EXPECT_EQ(root.findNext("CCCC"), nullptr);
    EXPECT_EQ(root.select(9), nullptr);
    // The failed select() left no current child, so erasing and resizing both refuse.
    EXPECT_FALSE(root.eraseCurrent());
    EXPECT_FALSE(root.resizeCurrent(1));
    EXPECT_TRUE(root.select(0)->isID("BBBB"));

    ASSERT_NE(root.select(2), nullptr);
    EXPECT_TRUE(root.resizeCurrent(5));
    // Growth fills with zeros; the explicit length keeps the literal's null characters in the
    // expected string.
    EXPECT_EQ(bytesOf(*root.current()), std::string("ccc\0\0", 5));
    EXPECT_TRUE(root.resizeCurrent(1));
    EXPECT_EQ(bytesOf(*root.current()), "c");
    // 38 is 10 for each of BBBB, NEW_ and CCCC, the last with a pad after its single byte, plus 8
    // for the empty DDDD.
    EXPECT_EQ(saved(root), "RIFF" + le32(38) + chunk("BBBB", "bb") + chunk("NEW_", "nn") + chunk("CCCC", "c") +
                               chunk("DDDD", ""));
}

TEST(RiffTree, NodeDataAccess)
{
    CRiffChunk node(nullptr, RiffFormat::idOf("DATA"), "abcdef", 6);
    EXPECT_TRUE(node.isID("DATAXX"));  // four characters count
    node.setID("XY");
    EXPECT_EQ(node.getID(), RiffFormat::idOf("XY"));
    EXPECT_TRUE(node.multipleOf(3));
    EXPECT_FALSE(node.multipleOf(4));
    // Zero gives false rather than a division by zero.
    EXPECT_FALSE(node.multipleOf(0));

    char bytes[8] = {};
    EXPECT_EQ(node.get(bytes, 2), 2u);  // the count copied
    // The length has to match the node's 6 bytes exactly; overwriting never resizes.
    EXPECT_FALSE(node.overwrite("xyz", 3));
    EXPECT_TRUE(node.overwrite("ABCDEF", 6));

    node.openStream();
    EXPECT_TRUE(node.isStreaming());
    EXPECT_TRUE(node.streamPointer(bytes, 4));
    EXPECT_EQ(std::string(bytes, 4), "ABCD");
    // Two of the six bytes remain, so 3 is refused.
    EXPECT_FALSE(node.streamPointer(bytes, 3));
    // Position 4 plus UINT_MAX would wrap to 3 in 32-bit arithmetic and seem to fit; it has to be
    // refused too.
    EXPECT_FALSE(node.streamPointer(bytes, UINT_MAX));
    // Succeeds only if the refused reads left the position at 4.
    EXPECT_TRUE(node.streamPointer(bytes, 2));
    node.closeStream();
    EXPECT_FALSE(node.isStreaming());

    // A loaded list holds children, not data: nothing is read from it.
    CRiffChunk tree;
    std::string const bytesIn = chunk("RIFF", chunk("LIST", chunk("IN01", "abcd")));
    ASSERT_NE(tree.loadFromData(bytesIn.data(), static_cast<unsigned int>(bytesIn.size())), 0u);
    CRiffChunk* list = tree.first();
    ASSERT_NE(list, nullptr);
    // The child's 8-byte header and 4 data bytes: a list reports a size although it has no data to
    // copy. The buffer below has room for 8, so get() must return 0 without writing.
    EXPECT_EQ(list->size(), 12u);
    EXPECT_EQ(list->get(bytes), 0u);
    list->setID("DATA");  // now a leaf that claims 12 bytes it never held
    EXPECT_EQ(list->get(bytes), 0u);
    // As a leaf the node is written with its claimed size, zeros standing for the data it lacks,
    // and its child is not written.
    std::string const out = saved(tree);
    EXPECT_EQ(out, chunk("RIFF", chunk("DATA", std::string(12, '\0'))));
}

}  // namespace
