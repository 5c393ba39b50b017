// The position tree against a plain vector: after every insertion and
// erasure at a random position the tree holds the vector's elements at the
// vector's positions, and every node's size is that of its subtree.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "include/list/position_tree.h"

namespace {

using Lists::CPositionTree;

// Counts the elements alive, so that an erasure is seen to delete one.
struct SElement {
    SElement(int id, int& alive) : id(id), alive(alive) { ++alive; }
    ~SElement() { --alive; }
    SElement(SElement const&) = delete;
    SElement& operator=(SElement const&) = delete;

    int const id;
    int& alive;
};

void expectSame(CPositionTree<SElement> const& tree, std::vector<int> const& model, int alive, int step)
{
    ASSERT_TRUE(tree.sizesAgree()) << "step " << step;
    ASSERT_EQ(tree.count(), model.size()) << "step " << step;
    ASSERT_EQ(alive, static_cast<int>(model.size())) << "step " << step;
    for (unsigned int i = 0; i < model.size(); ++i) {
        SElement const* const element = tree.get(i);
        ASSERT_NE(element, nullptr) << "step " << step << ", position " << i;
        ASSERT_EQ(element->id, model[i]) << "step " << step << ", position " << i;
    }
    ASSERT_EQ(tree.get(static_cast<unsigned int>(model.size())), nullptr) << "step " << step;
}

// Rounds of growing to a few hundred elements and shrinking to a few dozen
// pass through the rebuilds of a leaning subtree and of the whole tree, and
// most erasures take a node with two children. Some positions lie beyond the
// last: an insertion there appends, an erasure does nothing.
TEST(PositionTree, FollowsAVectorThroughRandomInsertionsAndErasures)
{
    std::mt19937 random(71);
    auto positionUpTo = [&](std::size_t last) {
        return std::uniform_int_distribution<unsigned int>(0, static_cast<unsigned int>(last))(random);
    };
    int alive = 0;
    int nextId = 0;
    int step = 0;
    {
        CPositionTree<SElement> tree;
        std::vector<int> model;
        for (int round = 0; round < 4; ++round) {
            while (model.size() < 300) {
                unsigned int const position = positionUpTo(model.size() + 2);
                tree.insert(position, new SElement(nextId, alive));
                model.insert(model.begin() + std::min<std::size_t>(position, model.size()), nextId);
                ++nextId;
                ASSERT_NO_FATAL_FAILURE(expectSame(tree, model, alive, ++step));
            }
            while (model.size() > 40) {
                unsigned int const position = positionUpTo(model.size() + 2);
                tree.erase(position);
                if (position < model.size())
                    model.erase(model.begin() + position);
                ASSERT_NO_FATAL_FAILURE(expectSame(tree, model, alive, ++step));
            }
        }
        tree.clear();
        model.clear();
        ASSERT_NO_FATAL_FAILURE(expectSame(tree, model, alive, ++step));
        tree.insert(0, new SElement(nextId, alive));
    }
    EXPECT_EQ(alive, 0) << "the tree deletes what it holds";
}

}  // namespace
