/*
 * Tests a list of named keys that can stay sorted as keys are added, and the key types it holds.
 * Two states interact: whether the keys are currently in order, and whether new keys are put in
 * their place automatically. Look-ups use binary search in a sorted list and scan an unsorted one,
 * and both must give the same answers. Positions passed in count from 0, while findIndex counts
 * from 1 so that 0 can mean absent. A visit counter bounds the work of many additions and
 * removals, and the last tests cover the texts of keys.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "include/list/keylist.h"
#include "tests/support/test_names.h"

namespace {

using Lists::CKeyList;
using Lists::CStringKey;
using Strings = std::vector<std::string>;

Strings names(CKeyList const& list)
{
    Strings out;
    for (unsigned int i = 0; i < list.count(); ++i)
        out.emplace_back(list.get(i)->name.c_str());
    return out;
}

CStringKey* key(char const* name)
{
    // The list the key is added to takes ownership and deletes it.
    return new CStringKey(name, "");
}

TEST(KeyList, UnsortedAdditionsThenRadixSortKeepsOrder)
{
    // Without automatic sorting, keys are appended. An empty list and a list of one key count as
    // sorted, and the flag drops when "a" follows "b".
    CKeyList list(false);
    EXPECT_TRUE(list.sortState());
    list.add(key("b"));
    EXPECT_TRUE(list.sortState());
    list.add(key("a"));
    EXPECT_FALSE(list.sortState());
    EXPECT_EQ(list.findIndex("a"), 2u);
    EXPECT_EQ(list.findIndex("zz"), 0u);

    // The argument becomes the new automatic sorting setting, so "ab" below is inserted between
    // the others and not appended.
    list.radixSort(true);
    EXPECT_EQ(names(list), (Strings{"a", "b"}));
    EXPECT_TRUE(list.sortState());
    EXPECT_TRUE(list.autoSort());
    list.add(key("ab"));
    EXPECT_EQ(names(list), (Strings{"a", "ab", "b"}));
    EXPECT_EQ(list.findIndex("ab"), 2u);
    EXPECT_EQ(list.findIndex("b"), 3u);
    EXPECT_EQ(list.findIndex("a"), 1u);
    EXPECT_EQ(list.findIndex("aa"), 0u);
}

TEST(KeyList, AppendingInOrderStaysSorted)
{
    CKeyList list(false);
    // Equal neighbours do not break the order, so the second "b" leaves the list sorted.
    for (char const* name : {"a", "b", "b", "c"})
        list.add(key(name));
    EXPECT_TRUE(list.sortState());
    list.add(key("a"));
    EXPECT_FALSE(list.sortState());
    list.add(key("z"));
    EXPECT_FALSE(list.sortState()) << "once unsorted, appending never makes it sorted again";
}

TEST(KeyList, EverySortOrdersNamesByBytes)
{
    using Sort = void (CKeyList::*)(bool);
    for (Sort sort : {&CKeyList::radixSort, &CKeyList::mergeSort, &CKeyList::heapSort, &CKeyList::quickSort,
                      &CKeyList::bubbleSort}) {
        CKeyList list(false);
        for (char const* name : {"ab", "aa", "b", "a", "B"})
            list.add(key(name));
        (list.*sort)(false);
        // Capital B has a smaller byte value than the small letters, and a name that is the
        // beginning of another comes first.
        EXPECT_EQ(names(list), (Strings{"B", "a", "aa", "ab", "b"}));
        EXPECT_TRUE(list.sortState());
        EXPECT_FALSE(list.autoSort());
        // The names differ from each other, so each one can be found at exactly one position.
        for (unsigned int i = 0; i < list.count(); ++i)
            EXPECT_EQ(list.findIndex(list.get(i)->name), i + 1);

        // Sorting nothing must work too, and must still set the automatic sorting flag.
        CKeyList empty(true);
        (empty.*sort)(true);
        EXPECT_EQ(empty.count(), 0u);
        EXPECT_TRUE(empty.autoSort());
    }
}

TEST(KeyList, AutoSortingKeepsDuplicates)
{
    CKeyList list(true);
    for (char const* name : {"m", "c", "x", "c", "a", "m"})
        list.add(key(name));
    EXPECT_EQ(names(list), (Strings{"a", "c", "c", "m", "m", "x"}));
    unsigned int const found = list.findIndex("c");
    // The two equal names stand at positions 2 and 3, and a binary search may meet either.
    EXPECT_TRUE(found == 2u || found == 3u);
    EXPECT_TRUE(list.isSorted());
}

TEST(KeyList, IsSortedRecordsTheAnswer)
{
    CKeyList list(true);
    list.add(key("a"));
    list.add(key("b"));
    list.get(0)->name = "c";  // the order breaks behind the list's back
    // The stored flag was still true after the renaming. isSorted compares the keys themselves,
    // and on finding them out of order it clears both the sort state and automatic sorting.
    EXPECT_FALSE(list.isSorted());
    EXPECT_FALSE(list.sortState());
    EXPECT_FALSE(list.autoSort());
    EXPECT_EQ(list.findIndex("c"), 1u) << "an unsorted list is scanned";
}

TEST(KeyList, FlagControls)
{
    CKeyList list(true);
    // Returns whether automatic sorting was on, so the second call gives false. The existing order
    // is untouched, and the list still counts as sorted.
    EXPECT_TRUE(list.stopSorting());
    EXPECT_FALSE(list.stopSorting());
    EXPECT_TRUE(list.sortState());
    list.radixSort(true);
    // Clears both flags, in contrast to stopSorting, and returns false when called again with
    // nothing left to clear.
    EXPECT_TRUE(list.markUnsorted());
    EXPECT_FALSE(list.sortState());
    EXPECT_FALSE(list.autoSort());
    EXPECT_FALSE(list.markUnsorted());
}

// A name given in two pieces is found where the whole name is, in either
// state of the list, and a piece alone or a longer name does not match.
TEST(KeyList, NamesInPiecesAreFoundAsWhole)
{
    for (bool const sorted : {false, true}) {
        CKeyList list(false);
        for (char const* name : {"net.port", "net", "net.connect", "a", "net.connect.x"})
            list.add(key(name));
        if (sorted)
            list.radixSort(true);
        for (char const* name : {"net.port", "net", "net.connect", "a", "net.connect.x"}) {
            std::string const whole = name;
            // The cut runs from 0 to the full length, so the first or the second piece is empty at
            // the two ends.
            for (std::size_t cut = 0; cut <= whole.size(); ++cut)
                EXPECT_EQ(list.findIndex(std::string_view(whole).substr(0, cut), std::string_view(whole).substr(cut)),
                          list.findIndex(name))
                    << name << " cut at " << cut << (sorted ? ", sorted" : ", unsorted");
        }
        // The pieces form net.connect.x.y, which continues an existing name, while the next two
        // lines ask for mere beginnings of names.
        EXPECT_EQ(list.findIndex("net.", "connect.x.y"), 0u);
        EXPECT_EQ(list.findIndex("net.", ""), 0u);
        EXPECT_EQ(list.findIndex("", "ne"), 0u);
        EXPECT_EQ(list.findIndex("", ""), 0u);
    }
}

TEST(KeyList, ErasingKeepsTheOrder)
{
    CKeyList list(true);
    for (char const* name : {"c", "a", "b"})
        list.add(key(name));
    // Index 1 counts from 0 and so removes "b", after which "c" is found at position 2 counted
    // from 1.
    list.erase(1);
    EXPECT_EQ(names(list), (Strings{"a", "c"}));
    EXPECT_EQ(list.findIndex("c"), 2u);
}

// A key of an existing name goes in front of the equal key that the binary
// search meets first, and a look-up finds the key that search meets.
TEST(KeyList, DuplicatesGoWhereTheBinarySearchMeetsThem)
{
    CKeyList list(true);
    // Of two candidates the search meets the later one. Key 2 goes before 1, and 3 before 1 again,
    // giving 2, 3, 1. With "a" in front, the middle of four is 3, so 4 goes before it.
    for (char const* value : {"1", "2", "3"})
        list.add(new CStringKey("b", value));
    list.add(new CStringKey("a", "0"));
    list.add(new CStringKey("b", "4"));
    Strings values;
    for (unsigned int i = 0; i < list.count(); ++i)
        values.emplace_back(static_cast<CStringKey*>(list.get(i))->value.c_str());
    EXPECT_EQ(values, (Strings{"0", "2", "4", "3", "1"}));
    // The middle of the five keys is the one with value 4, at position 3 counted from 1.
    EXPECT_EQ(list.findIndex("b"), 3u);
    EXPECT_EQ(list.findIndex("a"), 1u);
}

// Work a list does on n additions or removals, whatever their order.
struct ShapeCase {
    char const* name;
    // The names added, in the order added.
    std::function<Strings(unsigned int n)> added;
    // Then the 0-based index of each removal, given the count left.
    std::function<unsigned int(unsigned int count)> removedAt;
};

class KeyListShapes : public ::testing::TestWithParam<ShapeCase> {};

// Names in byte order: a fixed width keeps it the order of the numbers.
Strings ascending(unsigned int n)
{
    Strings out;
    for (unsigned int i = 0; i < n; ++i) {
        std::string const number = std::to_string(i);
        std::string name = "k";
        // Pads to eight digits, so 5 becomes k00000005. A number with more than eight digits would
        // make the subtraction wrap around.
        name.append(8 - number.size(), '0').append(number);
        out.push_back(name);
    }
    return out;
}

TEST_P(KeyListShapes, CostsAboutNLogN)
{
    ShapeCase const& shape = GetParam();
    // Two sizes are used with one constant, so that growth faster than n log n shows at the larger
    // one even if it passed at the smaller.
    for (unsigned int const n : {1u << 10, 1u << 13}) {
        CKeyList list(false);
        // Sorting the empty list serves only to turn automatic sorting on before the first key
        // arrives.
        list.radixSort(true);
        Strings const added = shape.added(n);
        for (std::string const& name : added)
            list.add(key(name.c_str()));
        Strings expected = added;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names(list), expected) << n;
        // An empty function counts as false, so shapes without a removal order stop after the
        // additions.
        if (shape.removedAt) {
            // Which of the expected names are left, by their place in it.
            std::vector<unsigned int> left(n);
            // left holds indices into expected. It shrinks in step with the list, so left[at] is
            // the name that must now stand at that index.
            for (unsigned int i = 0; i < n; ++i)
                left[i] = i;
            for (; !left.empty();) {
                unsigned int const at = shape.removedAt(static_cast<unsigned int>(left.size()));
                ASSERT_EQ(list.get(at)->name.c_str(), expected[left[at]]);
                // Both erasures use the same index, and skipping either would shift the
                // comparisons of the following rounds.
                left.erase(left.begin() + at);
                list.erase(at);
            }
            EXPECT_EQ(list.count(), 0u);
        }
        // The reading back above looks at each key once, a logarithm each.
        double const nLogN = n * std::log2(static_cast<double>(n));
        // For n = 8192 the logarithm is 13, so the limit is 12 * 8192 * 13 = 1277952 visits. Work
        // growing with n * n, about 67 million, would go far beyond it.
        EXPECT_LE(static_cast<double>(list.visits()), 12 * nLogN) << n;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeyListShapes,
    ::testing::Values(
        ShapeCase{"ascending", ascending, nullptr},
        ShapeCase{"descending",
                  [](unsigned int n) {
                      Strings out = ascending(n);
                      std::reverse(out.begin(), out.end());
                      return out;
                  },
                  nullptr},
        // notes.0 .. notes.9, notes.10 after notes.1, ...: each into the middle.
        ShapeCase{"notes",
                  [](unsigned int n) {
                      Strings out;
                      for (unsigned int i = 0; i < n; ++i)
                          out.push_back("notes." + std::to_string(i));
                      return out;
                  },
                  nullptr},
        // Smallest, largest, second smallest, ...: always the middle.
        ShapeCase{"from both ends inwards",
                  [](unsigned int n) {
                      Strings const names = ascending(n);
                      Strings out;
                      // Even steps take from the front and odd ones from the back: for n = 4 the
                      // order is 0, 3, 1, 2.
                      for (unsigned int i = 0; i < n; ++i)
                          out.push_back(i % 2 == 0 ? names[i / 2] : names[n - 1 - i / 2]);
                      return out;
                  },
                  nullptr},
        ShapeCase{"removed from the first", ascending, [](unsigned int) { return 0u; }},
        ShapeCase{"removed from the last", ascending, [](unsigned int count) { return count - 1; }},
        ShapeCase{"removed from the middle", ascending, [](unsigned int count) { return count / 2; }}),
    TestSupport::caseName);

TEST(KeyList, Listing)
{
    CKeyList list(false);
    list.add(new CStringKey("a", "x"));
    // The header gives the number of keys, and each key follows on a line of its own, indented by
    // one space.
    EXPECT_STREQ(list.list().c_str(), "KeyList (1)\n string-key a value x\n");
    EXPECT_STREQ(CKeyList(false).list().c_str(), "KeyList (0)\n");
}

TEST(Keys, DescribeThemselves)
{
    int target = 0;
    struct Case {
        Lists::CKeyEntry* key;
        char const* text;
    };
    // Values from 2147483648 upwards would come out negative if an unsigned key were formatted as
    // signed.
    Case const cases[] = {
        {new Lists::CKeyEntry("e"), "undefined e"},
        {new Lists::CStringKey("s", "v"), "string-key s value v"},
        {new Lists::CIntKey("i", -7), "int-key i value -7"},
        {new Lists::CUnsignedKey("u", 0x80000000u), "unsigned-key u value 2147483648"},
        {new Lists::CUnsignedKey("max", 0xFFFFFFFFu), "unsigned-key max value 4294967295"},
        {new Lists::CFloatKey("f", 1.5f), "float-key f value 1.5"},
        {new Lists::CPointerKey("p", &target), "pointer-key p"},
        {new Lists::CExtendedStringKey("x", "w", 3), "string-key x value w"},
        {new Lists::CExtendedPointerKey("net.connect url", &target, 1), "extended pointer-key net.connect <url>"},
    };
    CKeyList owner(false);  // owns and deletes the keys
    for (Case const& c : cases) {
        owner.add(c.key);
        EXPECT_STREQ(c.key->toString().c_str(), c.text);
    }
    // Flags and pointers do not appear in the texts above, so they are read from the objects.
    EXPECT_EQ(static_cast<Lists::CExtendedStringKey*>(cases[7].key)->flags, 3);
    EXPECT_EQ(static_cast<Lists::CPointerKey*>(cases[6].key)->pointer, &target);
}

// The command is the part of the text before the first space, and the usage puts the argument
// names in brackets: "set variable value" with arity 2 gives "set <variable> <value>". A missing
// name is written as <argument>, as for "help" with arity 1.
struct UsageCase {
    char const* name;
    char const* text;
    unsigned char arity;
    char const* command;
    char const* usage;
};

class CommandUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(CommandUsage, NamesArityArguments)
{
    UsageCase const& c = GetParam();
    // The pointer is null because only the name, usage and arity are examined.
    Lists::CExtendedPointerKey const key(c.text, nullptr, c.arity);
    EXPECT_STREQ(key.name.c_str(), c.command);
    EXPECT_STREQ(key.usage.c_str(), c.usage);
    EXPECT_EQ(key.arity, c.arity);
}

// A one-letter name is not taken as a name of its own: "go a" shows <argument>, and "move x y"
// keeps "x y" in one pair of brackets. With arity 0, names in the text are dropped, so "exit now"
// becomes "exit".
INSTANTIATE_TEST_SUITE_P(WorkedExamples, CommandUsage, ::testing::Values(
    UsageCase{"OneArgument", "net.connect url", 1, "net.connect", "net.connect <url>"},
    UsageCase{"TwoArguments", "set variable value", 2, "set", "set <variable> <value>"},
    UsageCase{"UnnamedArgument", "help", 1, "help", "help <argument>"},
    UsageCase{"NoArgumentDropsTheNames", "exit now", 0, "exit", "exit"},
    UsageCase{"ShortNamesStayTogether", "move x y", 2, "move", "move <x y> <argument>"},
    UsageCase{"EmptyText", "", 0, "", " <argument>"},
    UsageCase{"OneLetterName", "go a", 1, "go", "go <argument>"},
    UsageCase{"NoArgument", "list", 0, "list", "list"}),
    TestSupport::caseName);

}  // namespace
