/*
 * Drives CDataCell through edits, listings and binary records, then the format-string and
 * offset-table helpers. A Template parses a key description into a node, and a cell built on it
 * keeps its own rows or selection but takes its keys or choices from the node's group. Adding
 * keys, loading an open multikey and appending choices therefore change the template that other
 * cells on the node see. Records are written to and read from a Scratch file, and tests of failed
 * loads compare the listing, group count and file position with those from before the call.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "include/io/data_cell.h"
#include "platform/message_box.h"
#include "tests/files/riff_test_support.h"
#include "tests/support/expect_exception.h"

using RiffTest::le32;

namespace {

// A key template solved from its text.
struct Template {
    explicit Template(char const* text) : node("T", text, out, errors, nullptr) {}

    // Members are built in declaration order, so out and errors must stay above node, whose
    // constructor receives both.
    int out = 0;
    Lists::CStringList errors;
    CDataNode node;
};

// An anonymous scratch file, closed at the end of the test.
struct Scratch {
    Scratch() : f(std::tmpfile()) {}
    ~Scratch() { std::fclose(f); }
    // The destructor closes f, so a copy would close the same stream twice.
    Scratch(Scratch const&) = delete;
    Scratch& operator=(Scratch const&) = delete;

    // Replaces the contents and rewinds.
    void fill(std::string const& bytes)
    {
        // This overwrites from the start and does not truncate: after a shorter fill, the tail of
        // the earlier bytes is still in the file.
        std::rewind(f);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        // A stream open for both reading and writing needs a repositioning between a write and the
        // read that follows it.
        std::rewind(f);
    }
    long size()
    {
        long const at = std::ftell(f);
        std::fseek(f, 0, SEEK_END);
        long const end = std::ftell(f);
        std::fseek(f, at, SEEK_SET);
        return end;
    }

    std::FILE* f;
};

// A text record is a four-byte length followed by the characters without a terminator, so
// record("v") takes five bytes.
std::string record(std::string const& text) { return le32(unsigned(text.size())) + text; }

// Keep zero out of values meant for format strings: the tests pass and compare those through
// c_str(), which would end at the zero.
std::string bytes(std::vector<int> const& values)
{
    std::string text;
    for (int v : values)
        text += char(v);
    return text;
}

// The word "open" adds one row past the two keys, where a new key can be typed; the closed form
// below has just the two key rows.
constexpr char const* OPEN_KEYS = "multikey {open string, \"alpha\", \"beta\"} of int";
constexpr char const* CLOSED_KEYS = "multikey {\"alpha\", \"beta\"} of int";
constexpr char const* TEXT_CHOICES = "selection from {\"x\", \"y\", \"z\"}";

TEST(DataCellTest, SetUpByTemplateKind)
{
    struct Row {
        char const* text;
        // Counts the append row too: the open multikey has two keys and so 3 rows, and a
        // multiselection starts with one selection and so has 2.
        unsigned rows;
        bool open;
        char const* list;
        // Three bytes in order: 2 for open or 1 for not, the kind, the value type. A skip template
        // stops after the second byte.
        std::string format;
        bool stringInput;
    } const rows[] = {
        {"int", 1, false, "0", bytes({1, 2, 1}), true},
        {OPEN_KEYS, 3, true, "multi", bytes({2, 3, 1}), true},
        {"multikey {\"alpha\", \"beta\"} of float", 2, false, "multi", bytes({1, 3, 2}), true},
        {TEXT_CHOICES, 1, false, "x", bytes({1, 4, 3}), false},
        {"multiselection from {1, 2}", 2, true, "multi", bytes({2, 5, 1}), false},
        {"skip", 1, false, "", bytes({1, 1}), false},
    };
    for (Row const& row : rows) {
        Template t(row.text);
        CDataCell cell(&t.node);
        EXPECT_EQ(cell.rowCount(), row.rows) << row.text;
        EXPECT_EQ(cell.open, row.open) << row.text;
        EXPECT_STREQ(cell.list().c_str(), row.list) << row.text;
        EXPECT_EQ(std::string(cell.format().c_str()), row.format) << row.text;
        EXPECT_EQ(cell.stringInput(), row.stringInput) << row.text;
    }
    // A cell without a node must still answer: it lists as "error" and refuses a hit.
    CDataCell orphan(nullptr);
    EXPECT_STREQ(orphan.listFull().c_str(), "error");
    EXPECT_FALSE(orphan.hit(0));
}

TEST(DataCellTest, MultiselectionAppendsAndDropsRows)
{
    Template t("multiselection from {\"a\", \"b\"}");
    CDataCell cell(&t.node);
    EXPECT_STREQ(cell.listRow(0).c_str(), "a");
    EXPECT_STREQ(cell.listRow(1).c_str(), "<append new>");
    // Hitting the append row adds a selection that starts at the first choice, so the count goes
    // from 2 to 3: two selections and the append row.
    EXPECT_TRUE(cell.hit(1));
    EXPECT_EQ(cell.rowCount(), 3u);
    // The arguments are step and row. Row 1 moves from "a" to "b", while the append row, now row
    // 2, has nothing to step.
    EXPECT_TRUE(cell.strafe(1, 1));
    EXPECT_STREQ(cell.listFull().c_str(), "a\nb");
    EXPECT_FALSE(cell.strafe(1, 2));
    EXPECT_TRUE(cell.drop());
    EXPECT_EQ(cell.rowCount(), 2u);
}

TEST(DataCellTest, SelectionStepsWrapAtBothEnds)
{
    // With three choices the valid indexes are 0 to 2. A step of 5 from 1 passes the end and lands
    // on 0; a step of -5 from 1 passes the start and lands on 2.
    struct Row {
        unsigned from;
        char step;
        unsigned to;
    } const rows[] = {{0, 1, 1}, {1, 1, 2}, {2, 1, 0}, {0, -1, 2}, {1, -5, 2}, {1, 5, 0}};
    Template t(TEXT_CHOICES);
    for (Row const& row : rows) {
        CDataCell cell(&t.node);
        cell.selected = row.from;
        EXPECT_TRUE(cell.strafe(row.step, 0));
        EXPECT_EQ(cell.selected, row.to) << row.from << " " << int(row.step);
    }
    // With no choices there is no index to wrap to, so the step is refused and selected stays 0.
    Template empty("selection from {  }");
    CDataCell cell(&empty.node);
    EXPECT_FALSE(cell.strafe(-1, 0));
    EXPECT_EQ(cell.selected, 0u);
}

TEST(DataCellTest, SimpleCellsToggleOrTakeText)
{
    Template flag("bool");
    CDataCell toggled(&flag.node);
    EXPECT_TRUE(toggled.hit(0));
    EXPECT_STREQ(toggled.list().c_str(), "true");
    EXPECT_TRUE(toggled.strafe(1, 0));
    EXPECT_STREQ(toggled.list().c_str(), "false");

    Template number("int");
    CDataCell typed(&number.node);
    EXPECT_FALSE(typed.hit(0));
    EXPECT_FALSE(typed.strafe(1, 0));
    // The number is stored although the call returns false, as the listing shows, so for a simple
    // cell the result does not mean that the text was refused.
    EXPECT_FALSE(typed.fetchInput("42", 0));
    EXPECT_STREQ(typed.listFull().c_str(), "42");
    EXPECT_FALSE(typed.drop());
}

TEST(DataCellTest, OpenMultikeyTakesNewKeys)
{
    Template t(OPEN_KEYS);
    CDataCell cell(&t.node);
    // Row 2 is the append row, so the text becomes a new key with value 0. The key enters the
    // node's group and its value enters the cell's rows, and the two counts must stay equal.
    EXPECT_TRUE(cell.fetchInput("gamma", 2));
    EXPECT_EQ(t.node.group->count(), 3u);
    EXPECT_EQ(cell.rows->count(), 3u);
    // On an existing row the text is the value. "seven" does not parse as an int, so it is refused
    // and the 7 stays.
    EXPECT_TRUE(cell.fetchInput("7", 1));
    EXPECT_FALSE(cell.fetchInput("seven", 1));
    EXPECT_STREQ(cell.listFull().c_str(), "alpha -> 0\nbeta -> 7\ngamma -> 0");
    EXPECT_STREQ(cell.listRow(3).c_str(), "<append new>");
    // Dropping removes the last key from the group and its value from the rows together.
    EXPECT_TRUE(cell.drop());
    EXPECT_EQ(t.node.group->count(), 2u);
    EXPECT_EQ(cell.rows->count(), 2u);

    Template closed(CLOSED_KEYS);
    CDataCell fixed(&closed.node);
    // Row 5 is past the two fixed keys: input is refused, and listing it gives an empty key and
    // value instead of failing.
    EXPECT_FALSE(fixed.fetchInput("1", 5));
    EXPECT_STREQ(fixed.listRow(5).c_str(), " -> ");
    EXPECT_FALSE(fixed.drop());
}

TEST(DataCellTest, ActiveChoicesArePopped)
{
    Template t("selection from {\"__a\", \"b\", \"__c\"}");
    CDataCell cell(&t.node);
    // Choices that begin with two underscores count as active, here the first and the third.
    EXPECT_EQ(cell.activeCount(), 2u);
    CString text;
    // The last active choice is handed out, with its underscores removed.
    EXPECT_TRUE(cell.popActive(&text));
    EXPECT_STREQ(text.c_str(), "c");
    EXPECT_FALSE(cell.popActive(nullptr));
    Template number("int");
    EXPECT_FALSE(CDataCell(&number.node).popActive(&text));
}

TEST(DataCellTest, RecordsRoundTrip)
{
    struct Row {
        char const* text;
        // Runs on the cell before it is saved. For the multiselection, hit(1) appends a second "a"
        // and strafe(2, 1) moves it on to "c".
        void (*edit)(CDataCell&);
        char const* full;
    } const rows[] = {
        {"float", [](CDataCell& c) { c.fetchInput("2.5", 0); }, "2.5"},
        {"string", [](CDataCell& c) { c.fetchInput("hello", 0); }, "hello"},
        {CLOSED_KEYS, [](CDataCell& c) { c.fetchInput("9", 1); }, "alpha -> 0\nbeta -> 9"},
        {OPEN_KEYS, [](CDataCell& c) { c.fetchInput("gamma", 2); }, "alpha -> 0\nbeta -> 0\ngamma -> 0"},
        {TEXT_CHOICES, [](CDataCell& c) { c.selected = 2; }, "z"},
        {"selection from {3, 5, 8}", [](CDataCell& c) { c.selected = 1; }, "5"},
        {"multiselection from {\"a\", \"b\", \"c\"}", [](CDataCell& c) { c.hit(1), c.strafe(2, 1); }, "a\nc"},
        {"skip", [](CDataCell&) {}, "error"},
    };
    for (Row const& row : rows) {
        Template t(row.text);
        Scratch file;
        // One byte ahead of the record makes its start 1, so filePos cannot pass merely by being
        // zero.
        std::fputc('#', file.f);
        {
            CDataCell cell(&t.node);
            row.edit(cell);
            cell.save(file.f);
            EXPECT_EQ(cell.filePos, 1u) << row.text;
        }
        long const end = std::ftell(file.f);
        // Counted after the edit, because typing "gamma" has already grown the shared group to
        // three; loading must replace those keys, not add to them.
        unsigned const choices = t.node.group ? t.node.group->count() : 0;
        CDataCell loaded(&t.node);
        std::fseek(file.f, 1, SEEK_SET);
        EXPECT_TRUE(loaded.load(file.f)) << row.text;
        EXPECT_EQ(std::ftell(file.f), end) << row.text;
        EXPECT_STREQ(loaded.listFull().c_str(), row.full) << row.text;
        EXPECT_EQ(t.node.group ? t.node.group->count() : 0, choices) << row.text;
    }
}

TEST(DataCellTest, OpenMultikeyLoadReplacesTheKeys)
{
    Template t(OPEN_KEYS);
    Scratch file;
    // One entry: the count, the key's text record, then its int value. Loading it discards "alpha"
    // and "beta" from the template as well.
    file.fill(le32(1) + record("delta") + le32(4));
    CDataCell cell(&t.node);
    EXPECT_TRUE(cell.load(file.f));
    EXPECT_STREQ(cell.listFull().c_str(), "delta -> 4");
    EXPECT_EQ(t.node.group->count(), 1u);

    // Zero bytes inside a text read from a record do not stop the listing.
    file.fill(le32(1) + record(std::string("a\0b", 3)) + le32(4));
    EXPECT_TRUE(cell.load(file.f));
    EXPECT_NO_THROW(cell.listFull());
    EXPECT_NO_THROW(cell.listRow(0));
}

// Values beyond the rows are not read: the position stops short of the
// record's end. Rows beyond the record's count keep their values.
TEST(DataCellTest, ClosedMultikeyReadsNoValuesBeyondItsRows)
{
    Template t(CLOSED_KEYS);
    // A closed record holds a count and values but no keys. With a count of 4 and two rows, 1 and
    // 2 are read and the next four bytes are the unread 3. A count of 3 with only two values also
    // loads, since no third is sought.
    struct Row {
        std::string record;
        char const* full;
        std::string next;
    } const rows[] = {
        {le32(4) + le32(1) + le32(2) + le32(3) + le32(4), "alpha -> 1\nbeta -> 2", le32(3)},
        {le32(3) + le32(1) + le32(2), "alpha -> 1\nbeta -> 2", "NEXT"},
        {le32(1) + le32(5), "alpha -> 5\nbeta -> 9", "NEXT"},
    };
    for (Row const& row : rows) {
        CDataCell cell(&t.node);
        // Gives beta a value other than 0, so the record with a count of 1 can show that the row
        // it does not reach keeps its 9.
        cell.fetchInput("9", 1);
        Scratch file;
        file.fill(row.record + "NEXT");
        EXPECT_TRUE(cell.load(file.f));
        EXPECT_STREQ(cell.listFull().c_str(), row.full);
        std::string next(4, '\0');
        EXPECT_EQ(std::fread(next.data(), 1, 4, file.f), 4u);
        EXPECT_EQ(next, row.next);
    }
}

// A chosen text the list lacks throws; a chosen number it lacks selects
// choice 0 after a warning box.
TEST(DataCellTest, ChoicesTheListLacks)
{
    struct Thrown {
        char const* text;
        std::string record;
        // The message names the text without its label: "q//x" is reported as "q".
        char const* message;
    } const thrown[] = {
        {TEXT_CHOICES, record("w"), "unable to find string \"w\""},
        {"multiselection from {\"a\", \"b\"}", le32(2) + record("a") + record("q//x"), "unable to find string \"q\""},
    };
    for (Thrown const& row : thrown) {
        Template t(row.text);
        CDataCell cell(&t.node);
        // Moves off choice 0, so that a selection reset by the failed load would show in the
        // listing.
        cell.strafe(1, 0);
        CString const before = cell.listFull();
        unsigned const choices = t.node.group->count();
        Scratch file;
        file.fill("P" + row.record);
        std::fseek(file.f, 1, SEEK_SET);
        EXPECT_TRUE(throwsCException([&] { cell.load(file.f); }, row.message)) << row.text;
        // The position goes back to the record's start and the rows stay as they were, even when
        // "a" had been found before the second text failed.
        EXPECT_EQ(std::ftell(file.f), 1) << row.text;
        EXPECT_STREQ(cell.listFull().c_str(), before.c_str()) << row.text;
        EXPECT_EQ(t.node.group->count(), choices) << row.text;
    }

    struct Warned {
        char const* text;
        std::string record;
        char const* full;
        // One box for each number not found. From 3, 9 and 7 the list has only 3, so two boxes
        // appear and both misses fall back to choice 0, listed as 1.
        unsigned boxes;
        char const* warning;
    } const warned[] = {
        {"selection from {3, 5, 8}", le32(4), "3", 1, "warning: unable to find object of type int"},
        {"multiselection from {1, 2, 3}", le32(3) + le32(3) + le32(9) + le32(7), "3\n1\n1", 2,
         "warning: unable to find object of type int"},
        {"selection from {1.5, 2.5}", "\x01\x02\x03\x04", "1.5", 1, "warning: unable to find object of type float"},
    };
    for (Warned const& row : warned) {
        Platform::ScopedMessageRecorder boxes;
        Template t(row.text);
        CDataCell cell(&t.node);
        // Starting away from choice 0 proves that the fallback comes from the load.
        cell.strafe(1, 0);
        unsigned const choices = t.node.group->count();
        Scratch file;
        file.fill(row.record);
        EXPECT_TRUE(cell.load(file.f)) << row.text;
        EXPECT_EQ(std::ftell(file.f), long(row.record.size())) << row.text;
        EXPECT_STREQ(cell.listFull().c_str(), row.full) << row.text;
        EXPECT_EQ(t.node.group->count(), choices) << row.text;
        ASSERT_EQ(boxes.messages().size(), row.boxes) << row.text;
        for (auto const& box : boxes.messages()) {
            EXPECT_EQ(box.caption, "error") << row.text;
            EXPECT_EQ(box.text, row.warning) << row.text;
        }
    }
}

TEST(DataCellTest, RefusedRecordsLeaveCellAndPositionAlone)
{
    struct Row {
        char const* text;
        // Each record ends before the data its template or count calls for, except the last, which
        // is complete but has no choice to select. Counts such as 0xFFFFFFFF must be refused
        // without altering the cell.
        std::string record;
    } const rows[] = {
        {"int", "ab"},
        {"string", le32(10) + "short"},
        {"string", le32(70000) + std::string(100, 'x')},
        {CLOSED_KEYS, le32(2) + le32(1)},
        {OPEN_KEYS, le32(0xFFFFFFFF) + record("k")},
        {OPEN_KEYS, le32(1) + record("k")},
        {"multiselection from {1}", le32(0xFFFFFFFF) + le32(1)},
        {"selection from {  }", le32(0)},
    };
    for (Row const& row : rows) {
        Platform::ScopedMessageRecorder boxes;
        Template t(row.text);
        CDataCell cell(&t.node);
        CString const before = cell.listFull();
        unsigned const choices = t.node.group ? t.node.group->count() : 0;
        Scratch file;
        file.fill("P" + row.record);
        std::fseek(file.f, 1, SEEK_SET);
        EXPECT_FALSE(cell.load(file.f)) << row.text;
        EXPECT_EQ(std::ftell(file.f), 1) << row.text;
        EXPECT_STREQ(cell.listFull().c_str(), before.c_str()) << row.text;
        EXPECT_EQ(t.node.group ? t.node.group->count() : 0, choices) << row.text;
        // Refusals of the other kinds must raise no message box; for string templates this test
        // leaves boxes unchecked.
        if (!std::string(row.text).starts_with("string")) {
            EXPECT_TRUE(boxes.messages().empty()) << row.text;
        }
    }
}

TEST(DataCellTest, AppendedChoicesTakeALabel)
{
    Template t(TEXT_CHOICES);
    CDataCell cell(&t.node);
    Scratch file;
    // Two whole text records, then a single byte too short to hold a length, which makes the third
    // append fail and add nothing.
    file.fill(record("\"w\"") + record("v") + "x");
    EXPECT_TRUE(cell.append(file.f, "label"));
    EXPECT_TRUE(cell.append(file.f));
    EXPECT_FALSE(cell.append(file.f));
    ASSERT_EQ(t.node.group->count(), 5u);
    // The surrounding quotes are removed and the label is joined on with "//". Without a label the
    // text is stored bare.
    EXPECT_STREQ(t.node.group->getString(3).c_str(), "w//label");
    EXPECT_STREQ(t.node.group->getString(4).c_str(), "v");

    Template numbers("selection from {1, 2}");
    CDataCell numeric(&numbers.node);
    file.fill(le32(7));
    // Numeric choices take no label: the new one is listed as "7".
    EXPECT_TRUE(numeric.append(file.f, "label"));
    EXPECT_STREQ(numbers.node.group->getString(2).c_str(), "7");
}

TEST(DataCellTest, FormatsMatchAndDescribe)
{
    std::string const simpleInt = bytes({1, 2, 1});
    std::string const openFloats = bytes({2, 3, 2});
    std::string const textChoice = bytes({1, 4, 3});
    std::string const skip = bytes({1, 1, 2});
    // Entries are read three bytes at a time and joined by commas. An unknown kind or type prints
    // as "?", and a missing type byte leaves the brackets empty.
    struct Description {
        std::string format;
        char const* text;
    } const descriptions[] = {
        {simpleInt, "(int)"},
        {openFloats, "open mulkey(fl)"},
        {textChoice, "field(str)"},
        {bytes({1, 1}), "skp()"},
        {simpleInt + openFloats, "(int),open mulkey(fl)"},
        {bytes({1, 9, 9}), "?(?)"},
        {bytes({1, 2}), "()"},
    };
    for (Description const& row : descriptions)
        EXPECT_STREQ(getFormatDescription(row.format.c_str()).c_str(), row.text) << row.text;

    // A skip entry in the first format matches whatever entry stands opposite it, but the
    // remaining entries must still agree, and so must the number of entries.
    struct Match {
        std::string a, b;
        bool match;
    } const matches[] = {
        {simpleInt, simpleInt, true},
        {simpleInt, textChoice, false},
        {simpleInt, simpleInt + simpleInt, false},
        {skip + simpleInt, textChoice + simpleInt, true},
        {textChoice + skip, textChoice + openFloats, true},
        {textChoice + skip, simpleInt + openFloats, false},
    };
    for (Match const& row : matches)
        EXPECT_EQ(formatMatch(row.a.c_str(), row.b.c_str()), row.match);
}

TEST(DataCellTest, SeekPosFollowsTheOffsetTable)
{
    Scratch file;
    // The table is read back from the end of the file: entry 0 is the last four bytes, 16, and
    // entry 1 the four before, 4, to which the third argument adds 3 to give 7. The file must
    // therefore end exactly with the table.
    file.fill(std::string(20, 'd') + le32(4) + le32(16));
    EXPECT_TRUE(seekPos(0, file.f));
    EXPECT_EQ(std::ftell(file.f), 16);
    EXPECT_TRUE(seekPos(1, file.f, 3));
    EXPECT_EQ(std::ftell(file.f), 7);
    // Entry 10 would start 44 bytes before the end of a 28-byte file, so the seek is refused.
    EXPECT_FALSE(seekPos(10, file.f));
}

}  // namespace
