/*
 * Exercises a self-balancing binary search tree through insertion, erasure, look-up and clearing,
 * and after changes walks the nodes to prove that the links, depths, counts and key order still
 * agree. The walk collects the keys in order, so tests can also compare the contents with a
 * std::set. A shared counter of living elements is zeroed before each test and must be back at
 * zero afterwards, which exposes leaks and double deletion. Further tests cover a tree that does
 * not own its elements and the order in which comparisons are asked.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "include/list/binarytree.h"
#include "tests/core/container_standins.h"
#include "tests/support/expect_exception.h"

using namespace Standins;

namespace {

typedef CBinaryTree<TNamed, NameSort> TTree;
typedef TTree::Node TNode;

// Checks order, parent and tree links, recorded depth and count, and the
// height balance of the subtree; appends its keys in order.
template <class Node, class Key>
::testing::AssertionResult checkSubtree(const Node* n, const Node* parent, const void* tree, Key key,
                                        std::vector<long long>& keys, int& height)
{
    // An empty subtree has height 0, so a leaf comes out as 1 + 0 = 1, the depth the nodes are
    // expected to record.
    if (!n) {
        height = 0;
        return ::testing::AssertionSuccess();
    }
    // The links are checked before descending, so a misplaced node is reported at its own key and
    // not as a later order error.
    if (n->parent != parent)
        return ::testing::AssertionFailure() << "wrong parent link at " << key(n);
    if (n->tree != tree)
        return ::testing::AssertionFailure() << "wrong tree link at " << key(n);
    int left = 0, right = 0;
    if (auto r = checkSubtree(n->child[0], n, tree, key, keys, left); !r)
        return r;
    // The left subtree has already been appended, so the last key collected is the in-order
    // predecessor. Comparing with >= makes a duplicate key an error too.
    if (!keys.empty() && keys.back() >= key(n))
        return ::testing::AssertionFailure() << "order broken at " << key(n);
    keys.push_back(key(n));
    if (auto r = checkSubtree(n->child[1], n, tree, key, keys, right); !r)
        return r;
    height = 1 + (left > right ? left : right);
    if (n->depth != height)
        return ::testing::AssertionFailure() << "depth " << n->depth << " at " << key(n) << ", real height " << height;
    // The children's stored counts can be trusted here because the recursive calls above have
    // already verified them.
    const unsigned int count = 1 + (n->child[0] ? n->child[0]->count : 0) + (n->child[1] ? n->child[1]->count : 0);
    if (n->count != count)
        return ::testing::AssertionFailure() << "count " << n->count << " at " << key(n) << ", real " << count;
    // Uses the heights measured by the recursion, not the stored depths: the two sides may differ
    // by one level at most.
    if (left - right > 1 || right - left > 1)
        return ::testing::AssertionFailure() << "unbalanced at " << key(n) << ": " << left << " / " << right;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult isValidTree(const TTree& t, std::vector<long long>& keys)
{
    keys.clear();
    int height = 0;
    // The cast is required: a bare nullptr has no pointer type from which the template could
    // deduce Node.
    auto r = checkSubtree(t.root, static_cast<const TNode*>(nullptr), &t,
                          [](const TNode* n) { return n->element->name; }, keys, height);
    // The totals are compared only after a successful walk, because a failed one stops early and
    // leaves keys incomplete.
    if (r && keys.size() != t.count)
        return ::testing::AssertionFailure() << "tree count " << t.count << ", nodes " << keys.size();
    return r;
}

class CBinaryTreeTest : public ::testing::Test {
protected:
    // The counter is static and outlives a test, so a leak in one test would otherwise be charged
    // to the next.
    void SetUp() override { TCounted::alive = 0; }
    // Runs after the test body has returned, when its local trees and vectors are already
    // destroyed.
    void TearDown() override { EXPECT_EQ(TCounted::alive, 0) << "elements leaked or deleted twice"; }

    static TTree& fill(TTree& t, std::initializer_list<long long> keys)
    {
        for (long long k : keys)
            t.add(k);
        return t;
    }

    // Overwritten by each isValidTree call, so it holds the in-order keys of the tree checked
    // last.
    std::vector<long long> keys;
};

TEST_F(CBinaryTreeTest, AddMakesRootAndRefusesDuplicates)
{
    TTree t;
    TNamed* first = t.add(5LL);
    ASSERT_NE(t.root, nullptr);
    EXPECT_EQ(t.count, 1u);
    EXPECT_EQ(first->name, 5);
    // A second add of the same key returns the element already held. The living count of 1 below
    // shows that nothing made for the refused key remains.
    EXPECT_EQ(t.add(5LL), first);
    EXPECT_EQ(t.count, 1u);
    EXPECT_EQ(TCounted::alive, 1);
    EXPECT_EQ(t.lookup(5LL), first);
    EXPECT_EQ(t.lookup(4LL), nullptr);
}

TEST_F(CBinaryTreeTest, SingleAndDoubleRotationsLiftTheMiddle)
{
    // 1 2 3 and 3 2 1 lean to one side and need a single rotation. 3 1 2 and 1 3 2 bend in the
    // middle and need a double one. In each case 2 must end up as the root with two leaves.
    for (auto order : {std::initializer_list<long long>{1, 2, 3}, {3, 1, 2}, {3, 2, 1}, {1, 3, 2}}) {
        TTree t;
        fill(t, order);
        ASSERT_TRUE(isValidTree(t, keys));
        EXPECT_EQ(t.root->element->name, 2);
        EXPECT_EQ(t.root->depth, 2);
        EXPECT_EQ(t.root->child[0]->depth, 1);
        EXPECT_EQ(t.root->child[1]->depth, 1);
    }
}

TEST_F(CBinaryTreeTest, EraseLeafUnaryAndBinaryNodes)
{
    // Tree of 1..7 inserted in order is perfect: 4 / 2 6 / 1 3 5 7.
    struct TCase {
        // Erased in this order. All but the last key go through the tree, and the last one is
        // removed through its node so that the replacement can be seen.
        std::vector<long long> erase;
        long long replacedBy;  // the node that took the place of the last erased key, 0 when none
    };
    const TCase cases[] = {
        {{7}, 0},     // leaf
        {{7, 6}, 5},  // one child
        {{4}, 5},     // two children, successor deeper: rebalanceUpper path
        {{5, 4}, 6},  // two children, successor is the right child itself
        {{1, 2, 3, 4, 5, 6, 7}, 0},
    };
    for (const TCase& c : cases) {
        TTree t;
        fill(t, {1, 2, 3, 4, 5, 6, 7});
        std::set<long long> expected{1, 2, 3, 4, 5, 6, 7};
        for (long long k : c.erase) {
            TNode* node = t.lookupNode(k);
            ASSERT_NE(node, nullptr);
            if (k == c.erase.back()) {
                // For key 4 the replacement is its in-order successor 5, the leftmost node below
                // 6. After 7 is gone, node 6 has only its left child 5, which moves up.
                TNode* replacement = node->terminate();
                // Removing through the node leaves the tree's own count as it was, so it is
                // lowered by hand. Without this, isValidTree would report a count that differs
                // from the nodes.
                --t.count;
                // Zero can stand for no replacement because the keys run from 1 to 7.
                EXPECT_EQ(replacement ? replacement->element->name : 0, c.replacedBy) << "erasing " << k;
            } else {
                t.eraseByIdent(k);
            }
            expected.erase(k);
            ASSERT_TRUE(isValidTree(t, keys)) << "after erasing " << k;
        }
        EXPECT_EQ(keys, std::vector<long long>(expected.begin(), expected.end()));
        for (long long k : expected)
            EXPECT_NE(t.lookup(k), nullptr);
        EXPECT_EQ(TCounted::alive, static_cast<int>(expected.size()));
    }
}

TEST_F(CBinaryTreeTest, EraseOfAbsentKeyDoesNothing)
{
    TTree t;
    // The first attempt meets a tree without a root, the second one a tree that merely lacks the
    // key.
    t.eraseByIdent(1LL);
    fill(t, {1, 2});
    t.eraseByIdent(3LL);
    EXPECT_EQ(t.count, 2u);
}

TEST_F(CBinaryTreeTest, RandomRunMatchesStdSet)
{
    // A fixed seed repeats the same run, so a failing step number can be reproduced.
    std::mt19937 random(20240601);
    // Only 301 different keys over 3000 steps, so adding present keys and erasing both present and
    // absent ones happen often.
    std::uniform_int_distribution<long long> key(-150, 150);
    TTree t;
    std::set<long long> expected;
    for (int step = 0; step < 3000; ++step) {
        const long long k = key(random);
        if (random() % 3 == 0) {
            t.eraseByIdent(k);
            expected.erase(k);
        } else {
            EXPECT_EQ(t.add(k)->name, k);
            expected.insert(k);
        }
        // Checked after each step, so a failure names the operation that broke the tree and not a
        // later one.
        ASSERT_TRUE(isValidTree(t, keys)) << "step " << step;
        ASSERT_EQ(keys, std::vector<long long>(expected.begin(), expected.end())) << "step " << step;
    }
    t.clear();
    EXPECT_EQ(t.root, nullptr);
    EXPECT_EQ(t.count, 0u);
}

TEST_F(CBinaryTreeTest, ReferenceTreeDeletesNoElement)
{
    std::vector<std::unique_ptr<TNamed>> owned;
    // 7 and 20 share no factor, so k * 7 % 20 yields each of 0..19 once, in mixed order: 0, 7, 14,
    // 1, 8 and so on.
    for (long long k = 0; k < 20; ++k)
        owned.push_back(std::make_unique<TNamed>(k * 7 % 20));
    {
        CReferenceTree<TNamed, NameSort> t;
        // The tree is assembled from nodes so that it refers to the very objects in owned. The
        // first node has no parent and must be given the tree it belongs to.
        t.root = new CBinaryNode<TNamed, NameSort>(&t, nullptr, owned[0].get());
        t.count = 1;
        for (std::size_t i = 1; i < owned.size(); ++i) {
            // Starts from t.root anew each time, because a rotation may have put another node at
            // the top.
            auto* node = t.root->insertRec(owned[i].get());
            ASSERT_EQ(node->element, owned[i].get());
            ++t.count;
        }
        // This element has key 3 * 7 % 20 = 1 and is already in the tree. The root's count of 20
        // below shows that the repeated insertion added nothing.
        EXPECT_EQ(t.root->insertRec(owned[3].get())->element, owned[3].get()) << "present element";
        EXPECT_EQ(t.root->count, 20u);
        t.eraseByIdent(5LL);
        EXPECT_EQ(t.lookup(5LL), nullptr);
        EXPECT_EQ(TCounted::alive, 20);
    }
    // The tree has been destroyed by now and the elements must still live, as the vector owns
    // them. The second tree repeats the check for an explicit clear.
    EXPECT_EQ(TCounted::alive, 20);
    CReferenceTree<TNamed, NameSort> cleared;
    cleared.root = new CBinaryNode<TNamed, NameSort>(&cleared, nullptr, owned[0].get());
    cleared.clear();
    EXPECT_EQ(TCounted::alive, 20);
}

TEST_F(CBinaryTreeTest, BoundaryBreachedWhenStopIsNoAncestor)
{
    TTree t;
    fill(t, {1, 2, 3});
    TNode* leaf = t.lookupNode(1LL);
    TNode* sibling = t.lookupNode(3LL);
    // The way up from 1 leads through 2 and ends at the root without meeting 3, so the stop node
    // is never found. The tree must still be valid after the exception.
    EXPECT_TRUE(throwsCException([&] { leaf->rebalanceUpper(sibling); }, "boundary breached", 1084));
    EXPECT_TRUE(isValidTree(t, keys));
    // With null as the stop node, the walk may run past the root without complaint.
    leaf->rebalanceUpper(nullptr);
    EXPECT_TRUE(isValidTree(t, keys));
}

TEST_F(CBinaryTreeTest, ChannelAndIdentTrees)
{
    CBinaryTree<TChannel, NameSort> channels;
    for (unsigned short c : {71, 3, 65535, 12})
        channels.add(c);
    EXPECT_EQ(channels.count, 4u);
    // The casts keep the identifier an unsigned short, the type the channels were added with; a
    // bare literal would be an int.
    EXPECT_NE(channels.lookup(static_cast<unsigned short>(65535)), nullptr);
    channels.eraseByIdent(static_cast<unsigned short>(71));
    EXPECT_EQ(channels.lookup(static_cast<unsigned short>(71)), nullptr);

    // The render-object stand-in only works when > is asked before <.
    std::vector<TRenderObject> objects(16);
    CBinaryTree<TVisual, IdentSort> visuals;
    for (int i = 0; i < 16; ++i) {
        // 5 and 16 share no factor, so the keys are 0..15, each once and out of order. This leaves
        // 16 free for the absent look-up below.
        objects[i].key = i * 5 % 16;
        auto* visual = new TVisual(objects[i]);
        if (!visuals.root)
            visuals.root = new CBinaryNode<TVisual, IdentSort>(&visuals, nullptr, visual);
        else
            ASSERT_EQ(visuals.root->insertRec(visual)->element, visual);
    }
    for (const TRenderObject& r : objects)
        EXPECT_EQ(&visuals.lookup(r)->ident, &r);
    TRenderObject absent;
    absent.key = 16;
    EXPECT_EQ(visuals.lookup(absent), nullptr);
}

TEST_F(CBinaryTreeTest, AsksGreaterFirst)
{
    CBinaryTree<TValue, TLoggingSort> t;
    // The log is static, so entries from earlier use must go before the comparisons of this test
    // are recorded.
    TLoggingSort::calls.clear();
    t.root = new CBinaryNode<TValue, TLoggingSort>(&t, nullptr, new TValue(50));
    for (int v : {20, 70, 10, 30, 60, 80, 25})
        t.root->insertRec(new TValue(v));
    // Lives on the stack and equals the 30 already inserted. insertRec must return the existing
    // node, since a tree that took this object would later delete it.
    TValue twin(30);
    EXPECT_NE(t.root->insertRec(&twin)->element, &twin);
    // One look-up that finds its key and one that runs off the tree, so both outcomes are in the
    // log.
    t.lookup(25);
    t.lookup(99);
    EXPECT_TRUE(askedGreaterFirst(TLoggingSort::calls));
}

}  // namespace
