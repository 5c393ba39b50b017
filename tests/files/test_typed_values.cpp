// Typed values and value groups: the list grammar, definitions, accessors,
// active entries, mapping a value back onto its choice, raw records.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "include/io/config.h"
#include "include/io/typed_values.h"
#include "platform/message_box.h"
#include "tests/support/expect_exception.h"

namespace {

// Turns the collected errors into texts, so that a row checks their number, order and wording at
// once.
std::vector<std::string> messages(Lists::CStringList const& errors)
{
    std::vector<std::string> texts;
    for (unsigned i = 0; i < errors.count(); ++i)
        texts.emplace_back(errors.get(i).c_str());
    return texts;
}

// Reads each entry through getString whatever the group's type, so one table of texts serves ints,
// floats, bools and strings. Bools appear as "true" and "false".
std::vector<std::string> entries(CGroupNode const& group)
{
    std::vector<std::string> texts;
    for (unsigned i = 0; i < group.count(); ++i)
        texts.emplace_back(group.getString(i).c_str());
    return texts;
}

using Texts = std::vector<std::string>;

}  // namespace

TEST(TypedValues, ListGrammar)
{
    struct Row {
        char const* content;
        eDataType type;
        Texts values;
        int code;
        Texts errors;
        bool open;
    };
    // The first entry fixes the type and later ones must fit it. An int is accepted into a float
    // or bool list, so "true, 0, 7" ends in "true", but a float does not fit an int list. Empty
    // entries are skipped, and commas inside quotes do not split. "x, 1" leaves the type
    // undefined, so its second entry fails too: two messages, and the code is the second one's -4.
    Row const rows[] = {
        {"1, 2, 3", TYPE_INT, {"1", "2", "3"}, 0, {}, false},
        {"1, 2.5", TYPE_INT, {"1"}, -4, {"syntax-error in section '1, 2.5': entry 2: int expected but float found"}, false},
        {"2.5, 1", TYPE_FLOAT, {"2.5", "1"}, 0, {}, false},
        {"true, 0, 7", TYPE_BOOL, {"true", "false", "true"}, 0, {}, false},
        {"\"a\", 1", TYPE_STRING, {"a"}, -4,
         {"syntax-error in section '\"a\", 1': entry 2: string expected but int found"}, false},
        {"1, \"a\"", TYPE_INT, {"1"}, -4,
         {"syntax-error in section '1, \"a\"': entry 2: int expected but string found"}, false},
        {"1, yes", TYPE_INT, {"1"}, -4,
         {"syntax-error in section '1, yes': entry 2: int expected but bool found"}, false},
        {"1, x", TYPE_INT, {"1"}, -5, {"syntax-error in section '1, x': unable to determine type of 'x'"}, false},
        {"'x'", TYPE_UNDEF, {}, -5, {"syntax-error in section ''x'': unable to determine type of ''x''"}, false},
        {"x, 1", TYPE_UNDEF, {}, -4,
         {"syntax-error in section 'x, 1': unable to determine type of 'x'",
          "syntax-error in section 'x, 1': entry 2: undef expected but int found"}, false},
        {"open int, 5", TYPE_INT, {"5"}, 0, {}, true},
        {"5, open float", TYPE_INT, {"5"}, -4, {"syntax-error in section '5, open float': entry 2: 'open int' expected"},
         false},
        {"open integer", TYPE_UNDEF, {}, -5,
         {"syntax-error in section 'open integer': unknown type (\"integer\") for open data"}, false},
        {"1,,2", TYPE_INT, {"1", "2"}, 0, {}, false},
        {"   ", TYPE_UNDEF, {}, 0, {}, false},
        {"\"a, b\", \"c\\\"d\"", TYPE_STRING, {"a, b", "c\"d"}, 0, {}, false},
        {"toggle", TYPE_UNDEF, {}, -5, {"syntax-error in section 'toggle': unable to determine type of 'toggle'"},
         false},
        {"(colours)", TYPE_UNDEF, {}, -5, {"syntax-error in section '(colours)': unable to determine type of '(colours)'"},
         false},
    };
    for (Row const& row : rows) {
        // Code and error list start fresh for each row, because the constructor reports through
        // them and does not throw for bad content.
        int out = 0;
        Lists::CStringList errors;
        // Without a tree there are no definitions to search, which is why "(colours)" fails as an
        // entry of unknown type and not as a missing definition.
        CGroupNode const group("g", "=", row.content, out, errors, nullptr);
        EXPECT_EQ(group.type, "Group") << row.content;
        EXPECT_EQ(group.dataType, row.type) << row.content;
        EXPECT_EQ(entries(group), row.values) << row.content;
        EXPECT_EQ(out, row.code) << row.content;
        EXPECT_EQ(messages(errors), row.errors) << row.content;
        EXPECT_EQ(group.open, row.open) << row.content;
        EXPECT_EQ(group.operatorText, "=") << row.content;
    }
}

// The messages about a list's entries quote a list of up to 64 bytes whole
// and a longer one by its first 64 bytes, cut between characters, and "...".
TEST(TypedValues, LongListsAreQuotedByTheirBeginning)
{
    std::string const fits(64, 'x');
    std::string const longer(65, 'x');
    // 63 + 2 = 65 bytes, one too many. A cut at byte 64 would leave half a character, so it moves
    // back to 63.
    std::string const accented = std::string(63, 'x') + "\xC3\xA9";  // the é straddles byte 64
    struct Row { std::string content; std::string quoted; };
    Row const rows[] = {
        {fits, fits},
        {longer, fits + "..."},
        {accented, std::string(63, 'x') + "..."},
    };
    for (Row const& row : rows) {
        int out = 0;
        Lists::CStringList errors;
        CGroupNode const group("g", row.content.c_str(), out, errors, nullptr);
        EXPECT_EQ(out, -5) << row.content;
        // Only the list is shortened. The entry named at the end of the same message is quoted
        // whole, although here it is the same text.
        EXPECT_EQ(messages(errors), Texts{"syntax-error in section '" + row.quoted + "': unable to determine type of '" +
                                          row.content + "'"})
            << row.content;
    }
}

TEST(TypedValues, DefinitionReferences)
{
    Lists::CPolyTree tree(Lists::TREE_APPEND);
    // References are looked up below this node, so the groups are added to it and not to the root.
    Lists::CPolyTree* const definitions = tree.enrich("definitions");
    Lists::CStringList errors;
    int out = 0;
    definitions->add(new CGroupNode("colours", "\"red\", \"green\"", out, errors, &tree));
    definitions->add(new CGroupNode("numbers", "1, 2", out, errors, &tree));
    definitions->add(new CGroupNode("twice", "\"first\"", out, errors, &tree));
    definitions->add(new CGroupNode("twice", "\"second\"", out, errors, &tree));
    // An empty definition is itself no error and keeps an undefined type; the trouble starts when
    // a list refers to it.
    definitions->add(new CGroupNode("nothing", "", out, errors, &tree));
    ASSERT_EQ(out, 0);

    struct Row { char const* content; Texts values; int code; Texts errors; };
    // A reference puts the definition's entries in its place, and they set or must match the
    // list's type like written ones: "(colours)" makes a string list that "blue" can join. An
    // unknown name gives -7. "(nothing)" brings no type, and two undefined types do not count as a
    // match, hence the odd "undef expected but undef found".
    Row const rows[] = {
        {"(colours), \"blue\"", {"red", "green", "blue"}, 0, {}},
        {"(shades)", {}, -7, {"syntax-error in section '(shades)': unable to find definition \"shades\""}},
        {"\"a\", (numbers)", {"a"}, -4,
         {"syntax-error in section '\"a\", (numbers)': entry 2 (definition \"numbers\"): string expected but int found"}},
        {"(nothing)", {}, -4,
         {"syntax-error in section '(nothing)': entry 1 (definition \"nothing\"): undef expected but undef found"}},
        {"(numbers), 3", {"1", "2", "3"}, 0, {}},
    };
    for (Row const& row : rows) {
        int code = 0;
        Lists::CStringList listErrors;
        CGroupNode const group("g", row.content, code, listErrors, &tree);
        EXPECT_EQ(entries(group), row.values) << row.content;
        EXPECT_EQ(code, row.code) << row.content;
        EXPECT_EQ(messages(listErrors), row.errors) << row.content;
    }

    // Successive references take same-named definitions in turn.
    for (char const* expected : {"first", "second", "first"}) {
        int code = 0;
        CGroupNode const group("g", "(twice)", code, errors, &tree);
        EXPECT_EQ(entries(group), Texts{expected});
    }
}

TEST(TypedValues, Accessors)
{
    int out = 0;
    Lists::CStringList errors;
    CGroupNode floats("f", "2.7, -2.7, 0.0, 99999999999.5", out, errors, nullptr);
    // Floats lose their fraction towards zero: 2.7 gives 2 and -2.7 gives -2, not -3.
    EXPECT_EQ(floats.getInt(0, 9), 2);
    EXPECT_EQ(floats.getInt(1, 9), -2);
    // The default is true, so false proves that the entry was read.
    EXPECT_FALSE(floats.getBool(2, true));
    EXPECT_EQ(floats.getInt(3, 9), 2147483647);  // saturates instead of overflowing
    // There are four entries, so index 4 is past the end and returns the caller's default.
    EXPECT_EQ(floats.getInt(4, 9), 9);
    EXPECT_FLOAT_EQ(floats.getFloat(0, 0), 2.7f);
    EXPECT_EQ(floats.getString(4), "");

    CGroupNode strings("s", "\"__Red\", \"Green\", \"__Blue\"", out, errors, nullptr);
    // A string does not turn into a number; the default comes back even though the index exists.
    EXPECT_EQ(strings.getInt(0, 5), 5);
    // A leading "__" marks an entry as active, here the first and the third.
    EXPECT_EQ(strings.activeCount(), 2u);
    EXPECT_TRUE(strings.isActive(0));
    EXPECT_FALSE(strings.isActive(1));
    EXPECT_FALSE(strings.isActive(7));
    // Removes the entry and returns it without its "__" mark, so the count falls from 3 to 2.
    EXPECT_EQ(strings.popActive(), "Blue");
    EXPECT_EQ(strings.count(), 2u);
    // Only the last entry is considered. That is now "Green", which is not active, so nothing is
    // removed although "__Red" still is.
    EXPECT_EQ(strings.popActive(), "");
    EXPECT_EQ(strings.count(), 2u);

    // Two entries exist from the start, both false; entry 0 still shows that value after the
    // refused "maybe".
    CGroupNode bools("b", 2, TYPE_BOOL);
    EXPECT_TRUE(bools.setAsString("on", 1));
    EXPECT_FALSE(bools.setAsString("maybe", 0));
    EXPECT_FALSE(bools.setAsString("on", 5));
    EXPECT_EQ(entries(bools), (Texts{"false", "true"}));
    EXPECT_TRUE(bools.addAsString("yes"));
    // Text for a bool has to be a word for it: "2" is refused here, while a list accepts the int 7
    // as true.
    EXPECT_FALSE(bools.addAsString("2"));
    EXPECT_EQ(bools.count(), 3u);
    EXPECT_EQ(bools.getInt(1, 0), 1);
    EXPECT_TRUE(out == 0);

    // The typed adders throw when the group has another type. The text versions above report
    // unusable text by returning false instead.
    EXPECT_TRUE(throwsCException([&] { bools.addInt(1); }, "trying to append int to bool-group", 100));
    EXPECT_TRUE(throwsCException([&] { bools.addString("x"); }, "trying to append string to bool-group", 93));
    EXPECT_TRUE(throwsCException([&] { strings.addBool(true); }, "trying to append bool to string-group", 107));
    EXPECT_TRUE(throwsCException([&] { strings.addFloat(1); }, "trying to append float to string-group", 114));
}

TEST(TypedValues, IndexSeekLast)
{
    int out = 0;
    Lists::CStringList errors;
    CGroupNode choices("c", "\"red//1\", \"green//2\"", out, errors, nullptr);
    // The appended value is compared with the choices before it, by its whole text or by the part
    // on either side of "//". "2" and "green" both find "green//2", and "red//9" finds "red//1" by
    // its first part. The count of 2 shows that the appended entry is taken off again.
    for (char const* appended : {"2", "green", "green//2", "red//9"}) {
        choices.addString(appended);
        EXPECT_EQ(choices.indexSeekLast(), std::string(appended) == "red//9" ? 0 : 1) << appended;
        EXPECT_EQ(choices.count(), 2u) << appended;
    }
    choices.addString("x//y");
    // A string without a match throws, and the appended entry stays in the group: the count is 3
    // afterwards.
    EXPECT_TRUE(throwsCException([&] { choices.indexSeekLast(); }, "unable to find string \"x\"", 290));
    EXPECT_EQ(choices.count(), 3u);

    // Collects message boxes for the rest of the test so that the warning can be checked as text.
    Platform::ScopedMessageRecorder boxes;
    CGroupNode numbers("n", "3, 5", out, errors, nullptr);
    numbers.addInt(5);
    EXPECT_EQ(numbers.indexSeekLast(), 1);
    numbers.addInt(9);
    // Unlike strings, a number without a match does not throw: it warns, falls back to index 0 and
    // is still removed. Index 0 alone therefore does not prove a match.
    EXPECT_EQ(numbers.indexSeekLast(), 0);
    EXPECT_EQ(numbers.count(), 2u);
    ASSERT_EQ(boxes.messages().size(), 1u);
    EXPECT_EQ(boxes.messages()[0].text, "warning: unable to find object of type int");
    EXPECT_EQ(boxes.messages()[0].caption, "error");
}

TEST(TypedValues, ListingAndNames)
{
    int out = 0;
    Lists::CStringList errors;
    CGroupNode group("Modes", "open int, 640, 800", out, errors, nullptr);
    // The heading carries the number of entries and the type. The closing "(...)" marks an open
    // group and is not counted.
    EXPECT_EQ(group.list(" "), "Modes(2) [int]\n  640\n  800\n  (...)");
    EXPECT_EQ(type2str(TYPE_UNDEF), "undef");
    // A value outside the named types gets a text of its own rather than an index past a table.
    EXPECT_EQ(type2str(eDataType(7)), "bad type");
    EXPECT_EQ(type2str(TYPE_FLOAT), "float");
    EXPECT_EQ(str2type("string"), TYPE_STRING);
    EXPECT_EQ(str2type("String"), TYPE_UNDEF);
    // The caller owns the element that is returned. An undefined type still gives a usable object,
    // of size 0 and with empty text.
    std::unique_ptr<CDataElement> const plain(type2element(TYPE_UNDEF));
    EXPECT_EQ(plain->size, 0u);
    EXPECT_EQ(plain->getAsString(), "");
}

TEST(TypedValues, RawRecordsRoundTrip)
{
    std::FILE* const file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    int out = 0;
    Lists::CStringList errors;
    CGroupNode ints("i", "-7, 65536", out, errors, nullptr);
    CGroupNode texts("s", "\"abc\", \"\"", out, errors, nullptr);
    CGroupNode bools("b", "true", out, errors, nullptr);
    // Saves alternate between the two groups, giving int, string, int, string. The loads below
    // must follow the same order, each through a group of the right type.
    for (unsigned i = 0; i < 2; ++i) {
        ints.save(i, file);
        texts.save(i, file);
    }
    bools.save(0, file);
    std::fputc(2, file);  // any non-zero byte reads as true
    // Back to the start before reading; C also requires a reposition or flush between writing and
    // reading one stream.
    std::rewind(file);

    CGroupNode intsBack("i", 0, TYPE_INT);
    CGroupNode textsBack("s", 0, TYPE_STRING);
    // Starts with one entry because loadUpdate overwrites an existing one, while load appends. The
    // other two groups start empty and only append.
    CGroupNode boolsBack("b", 1, TYPE_BOOL);
    for (unsigned i = 0; i < 2; ++i) {
        intsBack.load(file);
        textsBack.load(file);
    }
    // The saved bool goes into entry 0. The byte 2 written by hand follows directly and becomes
    // the second entry, also true.
    boolsBack.loadUpdate(0, file);
    boolsBack.load(file);
    std::fclose(file);
    EXPECT_EQ(entries(intsBack), (Texts{"-7", "65536"}));
    EXPECT_EQ(entries(textsBack), (Texts{"abc", ""}));
    EXPECT_EQ(entries(boolsBack), (Texts{"true", "true"}));

    // A duplicate keeps its value after its source is gone.
    std::unique_ptr<CDataElement> copy;
    {
        CIntDataElement source(42);
        // The duplicate belongs to the caller. The source ends with this block, so a copy that
        // still pointed into it would fail the check below.
        copy.reset(source.duplicate());
    }
    EXPECT_EQ(copy->getAsString(), "42");
}
