/*
 * Covers a tree addressed by dotted paths such as "a.b", where a level is a CPolyTree of CTreeNode
 * entries, and an entry is a group with a subtree or a leaf such as a CKeyNode with a value. add
 * builds the groups along a path, and find, resolve, resolveInstance and countInstances look
 * entries up again. A ^ before a component makes resolve step on from that level's cursor instead
 * of taking the first match. The cursor is kept between calls, so in many tests the order of the
 * calls is what is being checked.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "include/list/keylist.h"
#include "include/list/polytree.h"

namespace {

using Lists::CKeyNode;
using Lists::CPolyTree;
using Lists::CTreeNode;

std::string valueOf(CTreeNode const* node)
{
    auto const* key = dynamic_cast<CKeyNode const*>(node);
    return key ? key->value.c_str() : "<none>";
}

// Appending concerns the last component: the second call reuses a and adds another b inside it.
// add returns the tree of that last group.
TEST(PolyTree, AppendModeAddsANewInstanceAtTheLastLevel)
{
    CPolyTree tree(Lists::TREE_APPEND);
    CPolyTree* first = tree.add("a.b");
    CPolyTree* second = tree.add("a.b");
    EXPECT_NE(first, second);
    ASSERT_EQ(tree.count(), 1u);
    EXPECT_EQ(tree.countInstances("a.b", false), 2);
    EXPECT_EQ(tree.countInstances("a", true), 1);
}

TEST(PolyTree, EnrichModeReusesTheWholePath)
{
    CPolyTree tree(Lists::TREE_ENRICH);
    CPolyTree* first = tree.add("a.b");
    EXPECT_EQ(tree.add("a.b"), first);

    // append and enrich change the mode of the level they are called on;
    // levels made during the call keep the temporary mode.
    CPolyTree appending(Lists::TREE_APPEND);
    CPolyTree* made = appending.add("a");
    EXPECT_EQ(appending.enrich("a"), made);
    EXPECT_EQ(appending.mode, Lists::TREE_APPEND) << "the mode is changed for the call only";
    EXPECT_NE(appending.append("a"), made);
    EXPECT_EQ(appending.countInstances("a", true), 2);

    CPolyTree* inner = appending.add("a.b");
    EXPECT_NE(appending.enrich("a.b"), inner) << "the existing level a keeps appending";
    // n is created by this call and keeps enrich mode. The later add reuses n as an inner level
    // and then m inside it, although the root itself appends.
    CPolyTree* enriched = appending.enrich("n.m");
    EXPECT_EQ(appending.add("n.m"), enriched) << "the level n was made in enrich mode";
}

TEST(PolyTree, PathComponentsAreTrimmedAndEmptyOnesVanish)
{
    CPolyTree tree(Lists::TREE_ENRICH);
    CPolyTree* plain = tree.add("a.b");
    EXPECT_EQ(tree.add(" a . b "), plain);
    EXPECT_EQ(tree.add("a..b"), plain);
    EXPECT_EQ(tree.count(), 1u);
    CPolyTree* unnamed = tree.add("");
    EXPECT_STREQ(unnamed->name().c_str(), "");
}

// Two groups "s", each holding a key "k".
class TwoSections : public ::testing::Test {
protected:
    TwoSections()
    {
        tree.add("s")->add(new CKeyNode("k", "first"));
        tree.add("s")->add(new CKeyNode("k", "second"));
    }

    CPolyTree tree{Lists::TREE_APPEND};
};

// Each ^ step leaves the cursor behind the section it found, so the third call runs off the end,
// starts again at the front and sets the mark that loopedRec reports. Without ^ the first section
// answers every time.
TEST_F(TwoSections, SteppingWalksTheInstancesAndWraps)
{
    EXPECT_EQ(valueOf(tree.resolve("^s.k", false)), "first");
    EXPECT_EQ(valueOf(tree.resolve("^s.k", false)), "second");
    EXPECT_FALSE(tree.loopedRec());
    EXPECT_EQ(valueOf(tree.resolve("^s.k", false)), "first");
    EXPECT_TRUE(tree.loopedRec());
    tree.resetCursorRec();
    EXPECT_FALSE(tree.loopedRec());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(valueOf(tree.resolve("s.k", false)), "first");
}

TEST_F(TwoSections, EachLevelHasItsOwnStep)
{
    CPolyTree* second = tree.resolveInstance("s", 1, true)->subtree;
    second->add(new CKeyNode("k", "third"));
    EXPECT_EQ(valueOf(tree.resolve("s.^k", false)), "first");
    EXPECT_EQ(valueOf(tree.resolve("s.^k", false)), "first") << "the only k of the first section, again";
    // The root's cursor alternates between the sections while each section keeps its own cursor
    // for k. The fourth call returns to the second section, whose cursor already stands behind
    // "second", and so reaches "third".
    EXPECT_EQ(valueOf(tree.resolve("^s.^k", false)), "first");
    EXPECT_EQ(valueOf(tree.resolve("^s.^k", false)), "second");
    EXPECT_EQ(valueOf(tree.resolve("^s.^k", false)), "first");
    EXPECT_EQ(valueOf(tree.resolve("^s.^k", false)), "third");
}

TEST_F(TwoSections, GroupsFlagAppliesToOneComponentPathsOnly)
{
    CPolyTree root(Lists::TREE_APPEND);
    root.add(new CKeyNode("s", "key"));
    root.add("s")->add(new CKeyNode("k", "inner"));
    CTreeNode* group = root.resolve("s", true);
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->isGroup());
    EXPECT_EQ(valueOf(root.resolve("s", false)), "key");
    // The search passes over the key s, which has no subtree to enter, and the flag asking for
    // groups does not stop it from returning a key.
    EXPECT_EQ(valueOf(root.resolve("s.k", true)), "inner");
    EXPECT_EQ(root.resolve("s.x", false), nullptr);
    EXPECT_EQ(root.resolve("k", false), nullptr);
}

// The first t is empty, so the search has to go on to the next group of that name.
TEST_F(TwoSections, AGroupWithoutTheRestDoesNotStopTheSearch)
{
    tree.add("t");
    tree.add("t")->add(new CKeyNode("only", "late"));
    EXPECT_EQ(valueOf(tree.resolve("t.only", false)), "late");
}

// find with true leaves the cursor behind its hit. A failed find or resolve sends it back to the
// front, while countInstances and resolveInstance leave it where it was, even for a path with ^.
TEST_F(TwoSections, MissesResetTheCursorOnlyForFindAndResolve)
{
    EXPECT_NE(tree.find(true, "s"), nullptr);
    EXPECT_EQ(tree.find(true, "missing"), nullptr);
    EXPECT_EQ(tree.find(true, "s"), tree.get(0)) << "the miss sent the cursor back to the front";

    tree.resetCursor();
    tree.find(true, "s");
    EXPECT_EQ(tree.countInstances("^missing.k", false), 0);
    EXPECT_EQ(tree.resolveInstance("^missing.k", 0, false), nullptr);
    EXPECT_EQ(tree.find(true, "s"), tree.get(1)) << "the cursor stayed behind the first hit";

    tree.resetCursor();
    tree.find(true, "s");
    EXPECT_EQ(tree.resolve("^s.missing", false), nullptr);
    EXPECT_EQ(tree.find(true, "s"), tree.get(0));
}

TEST_F(TwoSections, ResolveInstanceCountsTheLastComponent)
{
    tree.resolveInstance("s", 1, true)->subtree->add(new CKeyNode("k", "third"));
    // Instances are counted within one section, not across them. The first section has just one k,
    // so position 1 is found in the second, which holds "second" and "third"; counting across
    // would have given "second".
    EXPECT_EQ(valueOf(tree.resolveInstance("s.k", 1, false)), "third");
    EXPECT_EQ(valueOf(tree.resolveInstance("s.k", 0, false)), "first");
    EXPECT_EQ(tree.resolveInstance("s.k", 1, true), nullptr) << "the second k is no group";
    EXPECT_EQ(tree.resolveInstance("s.k", 2, false), nullptr);
    EXPECT_NE(tree.resolveInstance("s", 1, true), nullptr);
    EXPECT_EQ(tree.resolveInstance("s", 2, true), nullptr);
    EXPECT_EQ(tree.countInstances("s", false), 2);
    EXPECT_EQ(tree.countInstances("s.k", false), 1) << "the first section that holds one answers";
}

TEST_F(TwoSections, FindTreeAcceptsGroupsOnly)
{
    tree.add(new CKeyNode("g", "key"));
    EXPECT_EQ(tree.findTree(false, "g"), nullptr);
    EXPECT_NE(tree.find(false, "g"), nullptr);
    EXPECT_EQ(tree.findLastTree("s"), tree.get(1));
    EXPECT_EQ(tree.findLastTree("g"), nullptr);
}

// Two stepping searches leave the cursor at 2, beyond the single node that reduceTo keeps. The
// next search must treat that as the end and wrap to the front.
TEST_F(TwoSections, CursorBeyondTheNodesAfterReduce)
{
    tree.find(true, "s");
    tree.find(true, "s");
    tree.reduceTo(1);
    EXPECT_EQ(tree.count(), 1u);
    EXPECT_EQ(tree.find(true, "s"), tree.get(0));
    tree.clear();
    EXPECT_EQ(tree.find(true, "s"), nullptr);
    EXPECT_EQ(tree.resolve("^s.k", false), nullptr);
}

TEST(PolyTree, CursorSaveStackHoldsSixteenEntries)
{
    CPolyTree tree(Lists::TREE_APPEND);
    for (int i = 0; i < 20; ++i)
        tree.add("n");
    // find with false looks from the cursor without moving it. All the nodes share one name, so
    // the place of the node found equals the cursor; 999 stands for not found.
    auto cursorAt = [&] {
        // The next stepping search starts at the cursor.
        CTreeNode* next = tree.find(false, "n");
        for (unsigned int i = 0; i < tree.count(); ++i)
            if (tree.get(i) == next)
                return i;
        return 999u;
    };
    for (int save = 1; save <= 17; ++save) {
        tree.find(true, "n");  // cursor = save
        tree.backupCursor();
    }
    // The cursor is now 18. The first restore yields 16, the next fifteen count down to 1, and the
    // one after that stays at 1.
    tree.find(true, "n");
    tree.restoreCursor();
    EXPECT_EQ(cursorAt(), 16u) << "the seventeenth save was ignored";
    for (int i = 0; i < 16; ++i)
        tree.restoreCursor();
    EXPECT_EQ(cursorAt(), 1u) << "the first save stays in place";
}

TEST(PolyTree, PathsAndAncestors)
{
    CPolyTree root(Lists::TREE_APPEND);
    EXPECT_STREQ(root.getPath().c_str(), "Unnamed");
    EXPECT_STREQ(root.name().c_str(), "Unnamed");
    CPolyTree* b = root.add("a.b");
    EXPECT_STREQ(b->getPath().c_str(), "b") << "groups made by add record no parent";
    EXPECT_EQ(b->findAncestor("a"), nullptr);
    EXPECT_STREQ(b->findAncestor("b")->name.c_str(), "b");

    // A tree put in through its own node learns its parent, so the path can climb from c to b. It
    // stops there because b has none recorded.
    CPolyTree* c = new CPolyTree(Lists::TREE_APPEND);
    b->add(new CTreeNode("c", c));
    EXPECT_STREQ(c->getPath().c_str(), "b.c");
    EXPECT_STREQ(c->name().c_str(), "c");
    EXPECT_STREQ(c->findAncestor("b")->name.c_str(), "b");
    EXPECT_EQ(c->findAncestor("zzz"), nullptr);
}

// Paths far deeper than a call stack could follow level by level.
TEST(PolyTree, PathsOfAnyDepth)
{
    constexpr unsigned int depth = 200000;
    std::string path = "d";
    for (unsigned int i = 1; i < depth; ++i)
        path += ".d";
    std::string const key = path + ".k";

    auto root = std::make_unique<CPolyTree>(Lists::TREE_APPEND);
    CPolyTree* bottom = root->add(path.c_str());
    ASSERT_NE(bottom, nullptr);
    bottom->add(new CKeyNode("k", "deep"));
    EXPECT_EQ(root->count(), 1u);
    EXPECT_EQ(valueOf(root->resolve(key.c_str(), false)), "deep");
    EXPECT_EQ(valueOf(root->resolveInstance(key.c_str(), 0, false)), "deep");
    EXPECT_EQ(root->countInstances(key.c_str(), false), 1);
    EXPECT_EQ(root->resolve((path + ".x").c_str(), false), nullptr);
    EXPECT_EQ(root->countInstances((path + ".x").c_str(), false), 0);

    // A stepping search at the bottom wraps there; the root sees it through every level.
    std::string const stepping = path + ".^k";
    EXPECT_EQ(valueOf(root->resolve(stepping.c_str(), false)), "deep");
    EXPECT_EQ(valueOf(root->resolve(stepping.c_str(), false)), "deep");
    EXPECT_TRUE(root->loopedRec());
    root->resetCursorRec();
    EXPECT_FALSE(root->loopedRec());

    // Adding the path again reuses every inner level and appends a new last group.
    EXPECT_NE(root->add(path.c_str()), bottom);
    EXPECT_EQ(root->count(), 1u);
    EXPECT_EQ(root->countInstances(path.c_str(), true), 2);

    // Trees inserted as nodes record their parents: the path names every level
    // up to the group "chain", which add made without a parent.
    CPolyTree* level = root->add("chain");
    for (unsigned int i = 0; i < depth; ++i) {
        auto* below = new CPolyTree(Lists::TREE_APPEND);
        level->add(new CTreeNode("c", below));
        level = below;
    }
    CString const chain = level->getPath();
    // Five characters for the first name and two for each ".c" make 5 + 2 * 200000 = 400005.
    ASSERT_EQ(chain.Length(), std::string("chain").size() + 2 * depth);
    EXPECT_EQ(std::string(chain.c_str(), 10), "chain.c.c.");

    root.reset();  // destroys both paths
}

// A group prints its entries two spaces further in and closes with their count; a plain node
// without a subtree prints NA.
TEST(PolyTree, ListingIndentsEachLevel)
{
    CPolyTree root(Lists::TREE_APPEND);
    root.add("a")->add(new CKeyNode("x", "1"));
    root.add(new CKeyNode("y", "2"));
    EXPECT_STREQ(root.list("").c_str(), "a \"a\":\n  x x(1)\n  Count: 1\ny y(2)\nCount: 2");
    root.add(new CTreeNode("leaf"));
    EXPECT_STREQ(root.get(2)->list(" ").c_str(), "\"leaf\":NA");
}

TEST(PolyTree, NodesAndKeyNodes)
{
    CKeyNode const key("w", "=", "3");
    EXPECT_STREQ(key.type.c_str(), "Key");
    EXPECT_STREQ(key.op.c_str(), "=");
    EXPECT_STREQ(key.list("    ").c_str(), "w(3)");
    EXPECT_FALSE(key.isGroup());
    CTreeNode const plain("p");
    EXPECT_STREQ(plain.type.c_str(), "Default");
    EXPECT_FALSE(plain.isGroup());
}

}  // namespace

// What a level's searches cost, in comparisons of names and of positions,
// for names chosen against a hash: pairs "Aa" and "BB" have one polynomial
// hash with base 31, and so have all names made of them. Adding each name as
// a section header does, then finding, stepping through and counting it,
// costs in proportion to n log n whatever the names.
TEST(PolyTree, SearchesCostTheLogarithmOfTheLevelWhateverTheNames)
{
    struct Shape {
        char const* name;
        std::string (*make)(unsigned int i);
    };
    Shape const shapes[] = {
        {"plain", [](unsigned int i) { return std::string("s").append(std::to_string(i)); }},
        {"one polynomial hash",
         [](unsigned int i) {
             // Each of the 15 low bits of i picks one pair, which allows 32768 different names,
             // more than the 16384 needed. The pairs collide because 65 * 31 + 97 and 66 * 31 + 66
             // are both 2112.
             std::string name;
             for (unsigned int bit = 0; bit < 15; ++bit)
                 name += (i >> bit) & 1 ? "BB" : "Aa";
             return name;
         }},
        {"one long prefix", [](unsigned int i) { return std::string(64, 'p') + std::to_string(i); }},
        {"one name", [](unsigned int) { return std::string("s"); }},
    };
    for (Shape const& shape : shapes) {
        for (unsigned int const n : {2048u, 16384u}) {
            CPolyTree tree(Lists::TREE_APPEND);
            std::vector<std::string> names;
            for (unsigned int i = 0; i < n; ++i)
                names.push_back(shape.make(i));
            // The counter belongs to the class and keeps running from tree to tree, so the cost is
            // taken as a difference.
            unsigned long long const before = CPolyTree::probes();
            for (std::string const& name : names)
                tree.add(name.c_str());
            bool inOrder = true;
            for (unsigned int i = 0; i < n; ++i) {
                // Stepping must return the nodes in the order they were added, even when all of
                // them share one name.
                inOrder = inOrder && tree.find(true, names[i].c_str()) == tree.get(i);
                inOrder = inOrder && tree.findTree(false, names[i].c_str()) != nullptr;
                inOrder = inOrder && tree.countInstances(names[i].c_str(), true) > 0;
            }
            unsigned long long const probes = CPolyTree::probes() - before;
            EXPECT_TRUE(inOrder) << shape.name << " " << n;
            double const log2n = std::log2(double(n));
            // For n = 16384 the limit is 12 * 16384 * 14 = 2752512, or 168 comparisons per name
            // for its add and three searches together. Comparing each name with all those before
            // it would take over 134 million.
            EXPECT_LE(double(probes), 12 * n * log2n) << shape.name << " " << n;
        }
    }
}
