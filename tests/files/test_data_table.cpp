/*
 * Tests a table that files byte content under a numeric ident and counts references to it. A key
 * is collected piece by piece, searched with find, and then either claimed with result or filed
 * with insertSelection, so the tests must keep that order. Filed modules sit in two trees, one
 * ordered by content and one by ident, which have to change together. Small helpers run the usual
 * sequences and walk both trees, and the last test compares thousands of random steps with a plain
 * map.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "include/general/crc32.h"
#include "include/io/data_table.h"

namespace {

typedef CModularDataTable<unsigned int> Table;
typedef CDataModule<unsigned int> Module;
// Piece boundaries belong to the key: {"abcd"} and {"ab", "cd"} hold the same bytes in order but
// are different keys.
typedef std::vector<std::string> Key;

unsigned int crcOf(std::string const& bytes)
{
    return crc32::getChecksum(bytes.data(), static_cast<unsigned int>(bytes.size()));
}

// Collects a key whose pieces point at `pieces` (which must outlive the lookup).
bool lookUp(Table& table, Key const& pieces)
{
    // Starts a new key, so that the pieces are not added to those of an earlier search; next
    // extends whatever key is being built.
    table.initSequence();
    for (std::string const& piece : pieces)
        table.next(piece.data(), static_cast<unsigned int>(piece.size()));
    return table.find();
}

Module* file(Table& table, Key const& pieces, unsigned int ident)
{
    // The result can be ignored, because insertSelection itself returns null for content or an
    // ident that is already filed.
    lookUp(table, pieces);
    return table.insertSelection(ident);
}

// Two different 5-byte texts with the same CRC-32: a kernel vector of the
// CRC's linear part, found by elimination over the 40 single-bit inputs.
std::pair<std::string, std::string> crcCollision()
{
    std::string const zero(5, '\0');
    std::vector<std::pair<unsigned int, std::uint64_t>> basis;  // (crc difference, bits used)
    // CRC differences are 32 bits wide, so at most 32 of them can be independent. One of the 40
    // inputs must reduce to zero by the 33rd at the latest, and the loop returns there.
    for (unsigned int bit = 0; bit < 40; ++bit) {
        std::string flipped = zero;
        flipped[bit / 8] = static_cast<char>(1 << (bit % 8));
        unsigned int value = crcOf(flipped) ^ crcOf(zero);
        std::uint64_t used = std::uint64_t{1} << bit;
        // XOR with v lowers the value exactly when the value has v's highest bit set: 6 ^ 4 = 2 is
        // taken, 2 ^ 4 = 6 is not. The basis must be in descending order, so that a later step
        // cannot bring back a higher bit already cleared.
        for (auto const& [v, u] : basis)
            if ((value ^ v) < value) {
                value ^= v;
                used ^= u;
            }
        // The inputs recorded in used cancel out in the checksum. They include the current bit,
        // which no earlier basis entry contains, so the second text is sure to differ from the
        // first.
        if (value == 0) {
            std::string other = zero;
            for (unsigned int i = 0; i < 40; ++i)
                if (used >> i & 1)
                    other[i / 8] = static_cast<char>(other[i / 8] ^ (1 << (i % 8)));
            return {zero, other};
        }
        basis.emplace_back(value, used);
        std::sort(basis.begin(), basis.end(), [](auto const& a, auto const& b) { return a.first > b.first; });
    }
    return {};
}

// Checks order, heights, counts and parent links of a subtree; returns its node count.
template <class Node, class Less>
unsigned int checkSubtree(Node const* node, Node const* parent, Less less)
{
    if (!node)
        return 0;
    EXPECT_EQ(node->parent, parent);
    for (int side = 0; side < 2; ++side) {
        if (Node const* c = node->child[side]) {
            EXPECT_TRUE(side == 0 ? less(*c->element, *node->element) : less(*node->element, *c->element));
        }
    }
    unsigned int const count = 1 + checkSubtree(node->child[0], node, less) + checkSubtree(node->child[1], node, less);
    EXPECT_EQ(node->count, count);
    EXPECT_EQ(node->depth, 1 + node->maxDepth());
    // The heights of the two sides may differ by one at most, which keeps lookups logarithmic.
    EXPECT_LE(std::abs(node->getDepth(0) - node->getDepth(1)), 1);
    return count;
}

void checkIndexes(Table const& table)
{
    EXPECT_EQ(checkSubtree(table.root, static_cast<Table::Node const*>(nullptr),
                           [](Module const& a, Module const& b) { return b > a; }),
              table.count);
    EXPECT_EQ(checkSubtree(table.identIndex.root, static_cast<decltype(table.identIndex.root)>(nullptr),
                           [](Module const& a, Module const& b) { return a.ident < b.ident; }),
              table.identIndex.count);
    EXPECT_EQ(table.count, table.identIndex.count);
}

TEST(DataTable, IdenticalContentSharesOneIdent)
{
    Table table;
    // Held in a named variable because the working key still points at these bytes when
    // insertSelection files them.
    Key const first = {"pixels of face one"};
    EXPECT_FALSE(lookUp(table, first));
    EXPECT_EQ(table.result(), nullptr);
    Module* filed = table.insertSelection(7);
    ASSERT_NE(filed, nullptr);
    EXPECT_EQ(filed->references, 1);
    EXPECT_EQ(filed->ident, 7u);
    EXPECT_EQ(table.count, 1u);

    Key const again = {"pixels of face one"};  // other buffer, same bytes
    ASSERT_TRUE(lookUp(table, again));
    EXPECT_EQ(filed->references, 1);  // find alone takes no reference
    EXPECT_EQ(table.result(), filed);
    EXPECT_EQ(filed->references, 2);

    EXPECT_FALSE(lookUp(table, {"pixels of face two"}));
    checkIndexes(table);
}

TEST(DataTable, FiledKeyKeepsItsOwnCopy)
{
    Table table;
    std::string bytes = "mutable";
    Module* filed = file(table, {bytes}, 1);
    ASSERT_NE(filed, nullptr);
    for (CDModule const* piece = filed->firstPiece.get(); piece; piece = piece->nextPiece.get()) {
        EXPECT_TRUE(piece->owned);
        EXPECT_NE(static_cast<void const*>(piece->data), static_cast<void const*>(bytes.data()));
    }
    bytes = "changed";
    EXPECT_FALSE(lookUp(table, {bytes}));
    EXPECT_TRUE(lookUp(table, {"mutable"}));
    // The key being searched still refers to the caller's bytes; copying is left to the filing.
    EXPECT_EQ(table.sequence.firstPiece->owned, false);
}

TEST(DataTable, ChecksumFollowsChainOrder)
{
    Table table;
    // The newest piece stands first in the chain, so the checksum runs over BB and then AAAA.
    lookUp(table, {"AAAA", "BB"});
    EXPECT_EQ(table.sequence.checksum, crcOf("BBAAAA"));
    lookUp(table, {});
    EXPECT_EQ(table.sequence.checksum, 0u);
    lookUp(table, {"", "xyz"});
    EXPECT_EQ(table.sequence.checksum, crcOf("xyz"));
}

TEST(DataTable, KeyIdentity)
{
    auto const [same1, same2] = crcCollision();
    ASSERT_NE(same1, same2);
    ASSERT_EQ(crcOf(same1), crcOf(same2));
    struct Row { char const* name; Key filed; Key probe; bool equal; };
    // The collision rows have equal checksums on both sides, and a common tail does not separate
    // them, so the bytes themselves must be compared.
    for (Row const& row : {
             Row{"equal pieces", {"ab", "cd"}, {"ab", "cd"}, true},
             Row{"no pieces", {}, {}, true},
             Row{"no pieces against an empty piece", {}, {""}, false},
             Row{"one piece against two", {"abcd"}, {"ab", "cd"}, false},
             Row{"pieces swapped", {"ab", "cd"}, {"cd", "ab"}, false},
             Row{"extra empty piece", {"abc"}, {"", "abc"}, false},
             Row{"checksum collision", {same1}, {same2}, false},
             Row{"collision in a later piece", {same1, "tail"}, {same2, "tail"}, false},
         }) {
        Table table;
        ASSERT_NE(file(table, row.filed, 1), nullptr) << row.name;
        EXPECT_EQ(lookUp(table, row.probe), row.equal) << row.name;
        if (!row.equal) {
            EXPECT_NE(table.insertSelection(2), nullptr) << row.name;
            EXPECT_EQ(table.count, 2u) << row.name;
        }
        checkIndexes(table);
    }
}

TEST(DataTable, EmptyPieceMakesTheKeySortAfter)
{
    Table table;
    Module* plain = file(table, {"abc"}, 1);
    Module* longer = file(table, {"", "abc"}, 2);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(longer, nullptr);
    EXPECT_EQ(plain->checksum, longer->checksum);
    // With equal checksums the order has to come from the pieces, and both operators must agree on
    // it or a tree search would go astray.
    EXPECT_TRUE(*longer > *plain);
    EXPECT_FALSE(*longer < *plain);
    EXPECT_TRUE(*plain < *longer);
}

TEST(DataTable, RefusedFilingChangesNothing)
{
    Table table;
    ASSERT_NE(file(table, {"one"}, 1), nullptr);
    ASSERT_NE(file(table, {"two"}, 2), nullptr);
    struct Row { char const* name; Key key; unsigned int ident; };
    // Each row breaks one condition: new content under a taken ident, then filed content under a
    // free ident.
    for (Row const& row : {Row{"ident filed", {"three"}, 2}, Row{"content filed", {"one"}, 9}}) {
        EXPECT_EQ(file(table, row.key, row.ident), nullptr) << row.name;
        EXPECT_EQ(table.sequence.firstPiece, nullptr) << row.name;
        EXPECT_EQ(table.count, 2u) << row.name;
        checkIndexes(table);
    }
    EXPECT_FALSE(lookUp(table, {"three"}));
    EXPECT_FALSE(table.lookupIdent(9));
    ASSERT_TRUE(table.lookupIdent(2));
    EXPECT_EQ(table.selection->references, 1);
}

TEST(DataTable, ReferenceCounting)
{
    Table table;
    Module* filed = file(table, {"texture"}, 5);
    // Selecting by ident takes no reference: filing gave 1, and increase makes it 2.
    ASSERT_TRUE(table.lookupIdent(5));
    EXPECT_EQ(table.selection, filed);
    table.increase();
    EXPECT_EQ(filed->references, 2);
    EXPECT_FALSE(table.discard(true));
    EXPECT_FALSE(table.discard(false));  // last reference, but kept
    EXPECT_EQ(filed->references, 0);
    ASSERT_TRUE(lookUp(table, {"texture"}));
    EXPECT_EQ(table.result(), filed);
    EXPECT_EQ(filed->references, 1);

    // Removal needs both the flag and a count that reaches exactly zero. Here 1 goes to 0 without
    // the flag, then 0 to -1 with it, so the module stays filed.
    EXPECT_FALSE(table.discard(false));
    EXPECT_FALSE(table.discard(true));  // 0 -> -1 does not remove
    EXPECT_EQ(filed->references, -1);
    EXPECT_EQ(table.count, 1u);
}

TEST(DataTable, LastReleaseRemoves)
{
    Table table;
    file(table, {"a"}, 1);
    file(table, {"b"}, 2);
    file(table, {"c"}, 3);
    ASSERT_TRUE(table.lookupIdent(2));
    EXPECT_TRUE(table.discard(true));
    EXPECT_EQ(table.selection, nullptr);
    EXPECT_EQ(table.count, 2u);
    EXPECT_FALSE(table.lookupIdent(2));
    Key const removed = {"b"};
    EXPECT_FALSE(lookUp(table, removed));
    checkIndexes(table);
    EXPECT_NE(table.insertSelection(2), nullptr);  // content and ident are free again
}

TEST(DataTable, NoSelectionChangesNothing)
{
    Table table;
    Module* filed = file(table, {"x"}, 1);
    // The failed lookup leaves nothing selected, so the calls below have nothing to act on.
    EXPECT_FALSE(table.lookupIdent(4));
    EXPECT_EQ(table.result(), nullptr);
    table.increase();
    EXPECT_FALSE(table.discard(true));
    EXPECT_FALSE(lookUp(table, {"y"}));
    EXPECT_EQ(table.result(), nullptr);
    EXPECT_FALSE(table.discard(true));
    EXPECT_EQ(filed->references, 1);
    EXPECT_EQ(table.count, 1u);
}

TEST(DataTable, KeyChangedAfterFindIsFiledByItsBytes)
{
    Table table;
    Key const first = {"first"};
    lookUp(table, first);
    // The key grows after the search, so the place found for "first" no longer fits. Filing has to
    // go by the complete key of two pieces.
    table.next("second", 6);
    Module* filed = table.insertSelection(1);
    ASSERT_NE(filed, nullptr);
    EXPECT_TRUE(lookUp(table, {"first", "second"}));
}

TEST(DataTable, LongChainsAreDestroyedWithoutRecursion)
{
    Table table;
    char const byte = 'z';
    table.initSequence();
    // The pieces form one long chain of owners. Plain member destruction would nest one call per
    // piece, and 200000 levels could exhaust the stack.
    for (int i = 0; i < 200000; ++i)
        table.next(&byte, 1);
    EXPECT_FALSE(table.find());
    EXPECT_NE(table.insertSelection(1), nullptr);
    table.next(&byte, 1);  // a working key over caller bytes, left for the destructor
}

// Random filings and releases against a model: lookups by content and ident
// must agree with it and both indexes must stay balanced search trees.
TEST(DataTable, RandomisedAgainstModel)
{
    std::mt19937 random(20240611);
    std::vector<Key> contents;
    for (int i = 0; i < 60; ++i) {
        Key key;
        // Gives one to three pieces of zero to two equal letters. Some contents may repeat, which
        // is harmless because the model is keyed by content.
        for (int p = random() % 3; p >= 0; --p)
            key.push_back(std::string(random() % 3, static_cast<char>('a' + random() % 3)));
        contents.push_back(key);
    }
    Table table;
    std::map<Key, std::pair<unsigned int, int>> model;  // content -> (ident, references)
    unsigned int nextIdent = 1000;
    for (int step = 0; step < 4000; ++step) {
        Key const& key = contents[random() % contents.size()];
        auto filed = model.find(key);
        if (random() % 2 == 0) {
            ASSERT_EQ(lookUp(table, key), filed != model.end());
            if (filed != model.end()) {
                EXPECT_EQ(table.result()->ident, filed->second.first);
                ++filed->second.second;
            } else {
                // The factor is odd, so multiplying modulo 2^32 maps different counters to
                // different idents while scattering their order. This also holds when the counter
                // wraps below zero.
                unsigned int ident = nextIdent-- * 2654435761u;
                ASSERT_NE(table.insertSelection(ident), nullptr);
                model[key] = {ident, 1};
            }
        } else if (filed != model.end()) {
            ASSERT_TRUE(table.lookupIdent(filed->second.first));
            EXPECT_EQ(table.selection->references, filed->second.second);
            bool removed = table.discard(true);
            // The model's count drops here, and the table must have removed the module exactly
            // when that count reaches zero.
            EXPECT_EQ(removed, --filed->second.second == 0);
            if (removed)
                model.erase(filed);
        }
        ASSERT_EQ(table.count, model.size());
        if (step % 50 == 0)
            checkIndexes(table);
    }
    checkIndexes(table);
}

}  // namespace
