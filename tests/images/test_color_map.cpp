/*
 * Checks a binary search tree of colours by building trees of known shape and comparing their
 * links, depths, ids and copied bytes. map finds or inserts a colour and raises the depths along
 * its path, identify numbers the nodes in colour order, and resolve copies the colours out in that
 * same order. Nodes point into the caller's colour array, so that array has to outlive the tree.
 * The fixture supplies a four-node tree, while the chain tests go a million levels deep, where one
 * call frame per level would exhaust the stack.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "include/image/color_map.h"
#include "tests/support/text.h"

namespace {

using TestSupport::text;

// Three-channel colours; the tree holds 5 at the root, 3 and 8 below it and 4
// below 3, so that in colour order the ids are 3:0, 4:1, 5:2, 8:3.
class ColorMapTest : public ::testing::Test {
protected:
    // Declared ahead of root because members are initialised in this order and the nodes keep
    // pointers into the array.
    unsigned char colours[4][3] = {{5, 0, 0}, {3, 9, 9}, {8, 0, 0}, {4, 1, 1}};
    CColorMap root{colours[0], 3};
    CColorMap* three = root.map(colours[1]);
    CColorMap* eight = root.map(colours[2]);
    CColorMap* four = root.map(colours[3]);
};

TEST(ColorMapCompareTest, FirstDifferingUnsignedByteDecides)
{
    unsigned char colour[3] = {10, 20, 30};
    CColorMap const node(colour, 3);
    struct Case {
        unsigned char other[3];
        unsigned char result;
    };
    // The result places the argument relative to the node, so 9 against 10 gives Smaller although
    // its later bytes are larger. The 200 row needs unsigned bytes: as a signed char it would be
    // -56 and sort below 10.
    for (Case const c : {Case{{10, 20, 30}, CColorMap::Equal},
                         {{9, 255, 255}, CColorMap::Smaller},
                         {{11, 0, 0}, CColorMap::Greater},
                         {{10, 20, 29}, CColorMap::Smaller},
                         {{10, 20, 31}, CColorMap::Greater},
                         {{200, 0, 0}, CColorMap::Greater}})
        EXPECT_EQ(node.compareTo(c.other), c.result) << int{c.other[0]} << ',' << int{c.other[1]} << ','
                                                     << int{c.other[2]};
    // Smaller and Greater double as indexes into child, which fixes them at 0 and 1; Equal has to
    // stay outside that range.
    EXPECT_EQ(CColorMap::Smaller, 0);
    EXPECT_EQ(CColorMap::Greater, 1);
    EXPECT_EQ(CColorMap::Equal, 255);

    // Only the node's channels count.
    CColorMap const twoChannels(colour, 2);
    unsigned char const differsInTheThird[3] = {10, 20, 99};
    EXPECT_EQ(twoChannels.compareTo(differsInTheThird), CColorMap::Equal);
}

TEST_F(ColorMapTest, MapFindsEqualColoursAndHangsNewLeavesBelowTheirParents)
{
    EXPECT_EQ(root.child[0], three);
    EXPECT_EQ(root.child[1], eight);
    EXPECT_EQ(three->child[0], nullptr);
    EXPECT_EQ(three->child[1], four);
    EXPECT_EQ(three->parent, &root);
    EXPECT_EQ(eight->parent, &root);
    EXPECT_EQ(four->parent, three);
    EXPECT_EQ(root.parent, nullptr);
    EXPECT_EQ(four->color, colours[3]);
    EXPECT_EQ(four->channels, 3);

    // Equal colours elsewhere in memory share the node.
    unsigned char sameAsFour[3] = {4, 1, 1};
    unsigned char sameAsRoot[3] = {5, 0, 0};
    // 4 is below 5 and above 3, so the search takes child 0, then child 1, and ends at four
    // without making a node.
    EXPECT_EQ(root.map(sameAsFour), four);
    EXPECT_EQ(root.map(sameAsRoot), &root);
    // The node still points at its first colour, not at the equal local array, which dies before
    // the fixture's tree does.
    EXPECT_EQ(four->color, colours[3]);
    EXPECT_EQ(four->child[0], nullptr);
    EXPECT_EQ(four->child[1], nullptr);
}

TEST_F(ColorMapTest, DepthsGrowOnTheWayBack)
{
    EXPECT_EQ(root.depth, 2u);
    EXPECT_EQ(three->depth, 1u);
    EXPECT_EQ(eight->depth, 0u);
    EXPECT_EQ(four->depth, 0u);

    // Each node on the way keeps the larger of its depth and its child's + 1.
    three->depth = 6;
    unsigned char sameAsFour[3] = {4, 1, 1};
    root.map(sameAsFour);
    // A lookup that inserts nothing updates depths too: three keeps max(6, 0 + 1) = 6 and root
    // becomes max(2, 6 + 1) = 7.
    EXPECT_EQ(three->depth, 6u);
    EXPECT_EQ(root.depth, 7u);
}

TEST_F(ColorMapTest, IdentifyNumbersInColourOrder)
{
    // The return value is the next free id: 10 plus four nodes is 14.
    EXPECT_EQ(root.identify(10), 14u);
    EXPECT_EQ(three->id, 10u);
    EXPECT_EQ(four->id, 11u);
    EXPECT_EQ(root.id, 12u);
    EXPECT_EQ(eight->id, 13u);

    // Numbering a subtree leaves the nodes above it alone, so root keeps its 12 from the previous
    // call.
    EXPECT_EQ(three->identify(0), 2u);
    EXPECT_EQ(three->id, 0u);
    EXPECT_EQ(four->id, 1u);
    EXPECT_EQ(root.id, 12u);
}

TEST_F(ColorMapTest, ResolveCopiesWhileTheColourEndsBelowTheCapacity)
{
    std::vector<unsigned char> const inOrder = {3, 9, 9, 4, 1, 1, 5, 0, 0, 8, 0, 0};
    struct Case {
        unsigned int capacity;
        unsigned int copied;
    };
    // A colour is copied only if its end offset is strictly below the capacity. The ends are 3, 6,
    // 9 and 12, so 13 admits all four while 12 admits three; a caller with an exactly sized buffer
    // passes its size plus one.
    for (Case const c : {Case{13, 4}, {12, 3}, {10, 3}, {9, 2}, {4, 1}, {3, 0}, {0, 0}}) {
        // The 0xEE filler shows that nothing is written after the last colour that fits.
        std::vector<unsigned char> out(16, 0xEE);
        EXPECT_EQ(root.resolve(out.data(), c.capacity), c.copied) << c.capacity;
        std::vector<unsigned char> expected(inOrder.begin(), inOrder.begin() + c.copied * 3);
        expected.resize(16, 0xEE);
        EXPECT_EQ(out, expected) << c.capacity;
    }

    // A subtree copies its own colours only.
    std::vector<unsigned char> out(6);
    EXPECT_EQ(three->resolve(out.data(), 7), 2u);
    EXPECT_EQ(out, (std::vector<unsigned char>{3, 9, 9, 4, 1, 1}));
}

TEST_F(ColorMapTest, SetChildReplacesTheMatchingPointerAndUpdateDepthRecounts)
{
    // setChild only swaps the pointer and frees nothing, so the test takes over eight; once
    // unlinked, root no longer deletes it.
    std::unique_ptr<CColorMap> const detached(eight);
    root.setChild(eight, nullptr);
    EXPECT_EQ(root.child[0], three);
    EXPECT_EQ(root.child[1], nullptr);

    unsigned char unrelated[3] = {0, 0, 0};
    CColorMap stranger(unrelated, 3);
    // stranger is no child of root, so neither slot may change, not even the empty one.
    root.setChild(&stranger, four);
    EXPECT_EQ(root.child[0], three);
    EXPECT_EQ(root.child[1], nullptr);

    three->depth = 4;
    root.updateDepth();
    // updateDepth recomputes from the children's stored depths, 4 + 1 = 5. Unlike map it can also
    // lower a value, as three shows below by going from 4 back to 1.
    EXPECT_EQ(root.depth, 5u);
    four->updateDepth();
    EXPECT_EQ(four->depth, 0u);
    three->updateDepth();
    EXPECT_EQ(three->depth, 1u);
}

TEST_F(ColorMapTest, ToStringDrawsTheLevelsPadded)
{
    // The drawing prints ids, so the nodes must be numbered first.
    root.identify(0);
    struct Case {
        unsigned int level;
        unsigned int width;
        char const* drawing;
    };
    // An empty subtree is drawn as a single x however far below it the level lies. Level 3
    // therefore has five marks, not eight: one for the gap under three, two under four and two
    // under eight. Width 0 leaves just the node's own id.
    for (Case const c : {Case{0, 10, "2"},
                         {3, 0, "2"},
                         {1, 10, "0   3 "},
                         {2, 10, "x 1 x x "},
                         {3, 10, "x x x x x "},
                         {1, 1, "03"},
                         {2, 2, "x1xx"}})
        EXPECT_EQ(text(root.toString(c.level, c.width)), c.drawing) << c.level << ' ' << c.width;
    // One line is drawn for each level from 0 to the node's depth, so root gives three lines and
    // the leaf four gives one.
    EXPECT_EQ(text(root.toString()), "tree\n2\n0   3 \nx 1 x x \n");
    EXPECT_EQ(text(four->toString()), "tree\n1\n");
}

TEST(ColorMapSortedTest, SortedInsertsMakeAChainAsDeepAsTheColours)
{
    constexpr unsigned int Count = 2000;
    std::vector<unsigned char> colours(Count * 2);
    for (unsigned int i = 0; i < Count; ++i) {
        // The high byte goes first so that bytewise order equals numeric order; 1999 becomes {7,
        // 207}.
        colours[i * 2] = static_cast<unsigned char>(i >> 8);
        colours[i * 2 + 1] = static_cast<unsigned char>(i);
    }
    CColorMap root(colours.data(), 2);
    for (unsigned int i = 1; i < Count; ++i)
        root.map(colours.data() + i * 2);
    EXPECT_EQ(root.depth, Count - 1);
    EXPECT_EQ(root.identify(0), Count);
    std::vector<unsigned char> out(colours.size());
    EXPECT_EQ(root.resolve(out.data(), static_cast<unsigned int>(out.size() + 1)), Count);
    EXPECT_EQ(out, colours);
}

// A chain of a million nodes, far deeper than a call stack could follow, hung
// along child 1 (ascending colours) or child 0 (descending).
class ColorMapChainTest : public ::testing::TestWithParam<unsigned char> {};

TEST_P(ColorMapChainTest, NumbersResolvesExtendsAndDestroysAMillionDeepChain)
{
    constexpr unsigned int Count = 1000000;
    unsigned char const side = GetParam();
    // Colour k is k as three bytes, most significant first; the chain holds 1
    // to Count, and 0 and Count + 1 stay outside it.
    std::vector<unsigned char> colours((Count + 2) * 3);
    for (unsigned int k = 0; k < Count + 2; ++k) {
        colours[k * 3] = static_cast<unsigned char>(k >> 16);
        colours[k * 3 + 1] = static_cast<unsigned char>(k >> 8);
        colours[k * 3 + 2] = static_cast<unsigned char>(k);
    }
    auto colourOf = [&](unsigned int k) { return colours.data() + k * 3; };
    unsigned int const first = side == CColorMap::Greater ? 1 : Count;
    auto root = std::make_unique<CColorMap>(colourOf(first), 3);
    CColorMap* tail = root.get();
    for (unsigned int step = 1; step < Count; ++step) {
        unsigned int const k = side == CColorMap::Greater ? first + step : first - step;
        // Nodes are linked by hand because map would walk down from the root each time, some 5 *
        // 10^11 steps in all. The tree owns what is hung on it.
        tail->child[side] = new CColorMap(tail, colourOf(k), 3);
        tail = tail->child[side];
    }

    EXPECT_EQ(root->identify(0), Count);
    // Ascending, the root is the smallest colour and gets id 0; descending, it is the largest and
    // gets the last id.
    EXPECT_EQ(root->id, side == CColorMap::Greater ? 0u : Count - 1);
    EXPECT_EQ(tail->id, side == CColorMap::Greater ? Count - 1 : 0u);

    std::vector<unsigned char> out(Count * 3);
    EXPECT_EQ(root->resolve(out.data(), Count * 3 + 1), Count);
    // Skips colour 0, which is not in the chain.
    EXPECT_TRUE(std::equal(out.begin(), out.end(), colours.begin() + 3));

    // One more colour beyond the tail: the depths of the whole chain follow.
    CColorMap* const leaf = root->map(colourOf(side == CColorMap::Greater ? Count + 1 : 0));
    // The new colour lies beyond the end on the chain's own side, so the search passes every node
    // before it hangs the leaf on the tail.
    EXPECT_EQ(leaf->parent, tail);
    EXPECT_EQ(tail->depth, 1u);
    EXPECT_EQ(root->depth, Count);

    // Destroys the chain inside the test body; a destructor that called itself for each child
    // would overflow the stack here.
    root.reset();
}

INSTANTIATE_TEST_SUITE_P(BothSides, ColorMapChainTest, ::testing::Values(CColorMap::Smaller, CColorMap::Greater),
                         [](auto const& info) { return info.param == CColorMap::Greater ? "Ascending" : "Descending"; });

}  // namespace
