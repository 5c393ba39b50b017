/*
 * Checks CStringList in two parts: cutting text into tokens under chosen settings, and the list
 * work of access, search, editing and sorting. For the cutting, a Profile goes through apply into
 * the list's config, then split reads the text with a State that holds the unfinished token, open
 * quote and bracket depth, and finalize hands the last token to the list. That order matters: the
 * settings must be in place before split reads text they should govern, and finalize comes after
 * the last piece. Tests that feed text in pieces keep the State themselves, while the table of
 * worked examples goes through tokenize. Results are turned into std::string vectors by entries,
 * so a mismatch covers number, order and content at once.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "include/list/stringlist.h"
#include "tests/support/expect_exception.h"
#include "tests/support/test_names.h"

namespace {

using Lists::CStringList;
using Strings = std::vector<std::string>;

// Copies each entry through its C string, so the result stays valid when the list changes later,
// and an entry without characters still counts as an element.
Strings entries(CStringList const& list)
{
    Strings out;
    for (unsigned int i = 0; i < list.count(); ++i)
        out.emplace_back(list.get(i).c_str());
    return out;
}

// Each text becomes one entry through add, which does not split it, so a test can fix the exact
// entries without depending on the tokenizer.
CStringList listOf(Strings const& texts)
{
    CStringList list;
    for (auto const& text : texts)
        list.add(text.c_str());
    return list;
}

// The settings the users of the tokenizer give it.
enum class Profile { Defaults, ConfigLine, Statements, QuoteTokens, GroupTokens, MixedBrackets, TwoQuotes, LongOperator };

// Sets only the fields the profile names and leaves the others as they were. Applying a second
// profile to the same list therefore mixes the two: MixedBrackets after GroupTokens still has
// groupTokens at 1.
void apply(Profile profile, CStringList& list)
{
    auto& c = list.config;
    switch (profile) {
    case Profile::Defaults:
        break;
    case Profile::ConfigLine:
        // Blanks part the operators from each other. A two-character operator wins over its single
        // characters, so "a:=b" gives a, :=, b, while "==" is not in the list and "a==b" gives two
        // separate "=" tokens.
        c.operators = "= := += -= *= /=";
        // Openers and closers pair by position, so both strings must keep the same order and
        // length: '(' at index 0 is closed by ')' at index 0.
        c.openBrackets = "([{";
        c.closeBrackets = ")]}";
        c.quotes = "\"'";
        c.escapes = "\\";
        c.trimChars = " ";
        c.separators = "";
        break;
    case Profile::Statements:
        c.separators = ";";
        c.quotes = "\"'";
        c.escapes = "\\";
        break;
    case Profile::QuoteTokens:
        c.quotes = "'";
        c.quoteTokens = 1;
        c.separators = " ";
        break;
    case Profile::GroupTokens:
        c.openBrackets = "(";
        c.closeBrackets = ")";
        c.groupTokens = 1;
        c.separators = " ";
        break;
    case Profile::MixedBrackets:
        c.openBrackets = "([";
        c.closeBrackets = ")]";
        c.separators = " ";
        break;
    case Profile::TwoQuotes:
        c.quotes = "\"'";
        c.separators = " ";
        break;
    case Profile::LongOperator:
        // Two operators, of five characters and of one. The first is too long to be recognized, so
        // "a<<<<<b=c" is cut at "=" alone and "<<<<<" stays inside the first token.
        c.operators = "<<<<< =";
        break;
    }
}

// Runs one whole text through a fresh list and state. The state starts with a size equal to the
// text length, and finalize is needed because a token that reaches the end of the text has no
// separator after it and is still pending in the state.
Strings tokenize(Profile profile, char const* text)
{
    CStringList list;
    apply(profile, list);
    CStringList::State state(static_cast<unsigned int>(std::strlen(text)));
    list.split(state, text);
    list.finalize(state);
    return entries(list);
}

// One row of the table: the text is cut under the profile's settings and must give exactly the
// expected tokens, in order. An empty expected list means that no token may come out.
struct TokenCase {
    char const* name;
    Profile profile;
    char const* text;
    Strings expected;
};

class Tokenizer : public ::testing::TestWithParam<TokenCase> {};

TEST_P(Tokenizer, CutsAsTheSettingsSay)
{
    TokenCase const& c = GetParam();
    EXPECT_EQ(tokenize(c.profile, c.text), c.expected) << "text: " << c.text;
}

INSTANTIATE_TEST_SUITE_P(WorkedExamples, Tokenizer, ::testing::Values(
    TokenCase{"BlanksAndTabsSeparate", Profile::Defaults, "  a  b\tc ", {"a", "b", "c"}},
    TokenCase{"OnlyBlanks", Profile::Defaults, "    ", {}},
    TokenCase{"QuotedValueStaysWhole", Profile::ConfigLine, "name := 'a b'", {"name", ":=", "'a b'"}},
    TokenCase{"BracketsStayWhole", Profile::ConfigLine, "x = (1, 2)", {"x", "=", "(1, 2)"}},
    TokenCase{"OperatorWithoutBlanks", Profile::ConfigLine, "a:=b", {"a", ":=", "b"}},
    TokenCase{"UnknownDoubleOperatorIsTwo", Profile::ConfigLine, "a==b", {"a", "=", "=", "b"}},
    TokenCase{"OperatorInsideQuotes", Profile::ConfigLine, "s = 'x=y'", {"s", "=", "'x=y'"}},
    TokenCase{"EscapedQuoteInsideQuotes", Profile::ConfigLine, "s = 'a\\'=b'", {"s", "=", "'a\\'=b'"}},
    TokenCase{"NestedBrackets", Profile::ConfigLine, "v = [a=(b=c)]", {"v", "=", "[a=(b=c)]"}},
    TokenCase{"StatementsEndOutsideQuotes", Profile::Statements, "say 'a;b'; exit", {"say 'a;b'", "exit"}},
    TokenCase{"BackslashDoesNotHoldTheEnd", Profile::Statements, "a\\;b", {"a\\", "b"}},
    TokenCase{"QuotesMakeTheirOwnToken", Profile::QuoteTokens, "say'hi there'now", {"say", "'hi there'", "now"}},
    TokenCase{"GroupsMakeTheirOwnToken", Profile::GroupTokens, "f(a b)g", {"f", "(a b)", "g"}},
    TokenCase{"OtherClosingBracketDoesNotClose", Profile::MixedBrackets, "x (a]b) y", {"x", "(a]b)", "y"}},
    TokenCase{"EitherQuoteEndsAQuote", Profile::TwoQuotes, "\"a'b c\"", {"\"a'b", "c\""}},
    TokenCase{"OperatorOfFiveIsIgnored", Profile::LongOperator, "a<<<<<b=c", {"a<<<<<b", "=", "c"}}),
    TestSupport::caseName);

// One state is fed three texts. After the first, 'hi is pending with the quote open, so the blank
// that starts the second text belongs to the token and 'hi there' comes out whole.
TEST(TokenizerState, QuoteLeftOpenCarriesOverToTheNextCall)
{
    CStringList list;
    apply(Profile::TwoQuotes, list);
    CStringList::State state;
    list.split(state, "say 'hi");
    EXPECT_EQ(state.inQuote, 1);
    list.split(state, " there' now");
    EXPECT_EQ(state.inQuote, 0);
    // The leading blank ends "now", which was still pending from the call before; without it the
    // two pieces would run together.
    list.split(state, " 'open");
    list.finalize(state);
    EXPECT_EQ(entries(list), (Strings{"say", "'hi there'", "now", "'open"}));
    // Because finalize empties the buffer but keeps inQuote, a state that ended in an open quote
    // would start the next text inside that quote.
    EXPECT_EQ(state.inQuote, 1) << "finalize leaves the quote state alone";
    EXPECT_EQ(state.length, 0u);
}

TEST(TokenizerState, BracketGroupSpansCalls)
{
    CStringList list;
    apply(Profile::ConfigLine, list);
    // The start size of 4 is below the 6 characters of the finished token "(1, 2)", which still
    // comes out in one piece. The blank and the comma stay in it because depth is 1 across both
    // calls.
    CStringList::State state(4);
    list.split(state, "k = (1,");
    EXPECT_EQ(state.depth, 1);
    list.split(state, " 2)");
    list.finalize(state);
    EXPECT_EQ(entries(list), (Strings{"k", "=", "(1, 2)"}));
}

TEST(TokenizerState, NestingDeeperThanTheStackStaysInsideIt)
{
    // 601 characters in all. The group takes 300 openers, the x and 255 closers, 556 characters;
    // the remaining 45 closers meet depth 0 and form a token of plain text.
    std::string const text = std::string(300, '(') + "x" + std::string(300, ')');
    CStringList list;
    apply(Profile::GroupTokens, list);
    CStringList::State state(static_cast<unsigned int>(text.size()));
    list.split(state, text.c_str());
    list.finalize(state);
    EXPECT_EQ(state.depth, 0);
    // The stack holds 255 levels; the deeper openers are ordinary characters,
    // so the group closes after 255 closers and the rest is plain text.
    std::string const group = std::string(300, '(') + "x" + std::string(255, ')');
    EXPECT_EQ(entries(list), (Strings{group, std::string(45, ')')}));

    CStringList::State open;
    list.split(open, std::string(1000, '[').c_str());
    EXPECT_EQ(open.depth, 0) << "'[' is no bracket here";
    // The new settings apply from the next split on, even with the same state. Now '[' is an
    // opener, and 1000 of them raise depth only to maxDepth, which keeps the writes within the
    // stack.
    apply(Profile::MixedBrackets, list);
    list.split(open, std::string(1000, '[').c_str());
    EXPECT_EQ(open.depth, CStringList::maxDepth);
}

TEST(TokenizerState, FullBufferLosesNoClosingCharacter)
{
    // One state fed two texts: the second call does not make room for the
    // pending characters of the first, so the closing bracket meets a full buffer.
    for (unsigned char groupTokens : {0, 1}) {
        CStringList list;
        apply(Profile::GroupTokens, list);
        list.config.groupTokens = groupTokens;
        // A start size of 0 leaves the sizing to split. The two texts together hold 30 characters:
        // '(' with 19 a's, then 9 b's with ')'.
        CStringList::State state(0);
        std::string first(20, 'a');
        first.front() = '(';
        std::string second(10, 'b');
        second.back() = ')';
        list.split(state, first.c_str());
        list.split(state, second.c_str());
        list.finalize(state);
        // Where the token is cut is left open. The test asks only that the entries joined give
        // back all 30 characters and that there are at least two of them, which shows that the
        // buffer did fill up.
        std::string joined;
        for (auto const& entry : entries(list))
            joined += entry;
        EXPECT_EQ(joined, first + second) << "groupTokens " << int(groupTokens);
        EXPECT_GE(list.count(), 2u);
    }
}

TEST(TokenizerState, CopyAndAssignmentKeepThePendingToken)
{
    CStringList list;
    apply(Profile::GroupTokens, list);
    CStringList::State state;
    list.split(state, "a (b c");
    CStringList::State copy(state);
    // Starts with a size of 1, so the assignment has to bring along a buffer large enough for the
    // four pending characters "(b c".
    CStringList::State assigned(1);
    assigned = state;
    for (CStringList::State* s : {&copy, &assigned}) {
        EXPECT_EQ(s->depth, 1);
        // The text is built from length, since the pending characters need not end in a null. The
        // next check wants length below size, so at least one more character fits.
        EXPECT_EQ(std::string(s->buffer, s->length), "(b c");
        EXPECT_LT(s->length, s->size);
    }
    // Only the assigned state is carried on. It closes the group as "(b c)" in the list that
    // already holds "a", and the pending text of the other two states is never delivered.
    list.split(assigned, ")");
    list.finalize(assigned);
    EXPECT_EQ(entries(list), (Strings{"a", "(b c)"}));
}

TEST(StringList, ConstructorFromTextSplitsAtBlanksAndTabs)
{
    EXPECT_EQ(entries(CStringList("  a  b\tc ")), (Strings{"a", "b", "c"}));
    EXPECT_EQ(entries(CStringList(CString(""))), Strings{});
}

// addTrimmed strips blanks and tabs at both ends but not inside, so "\t x y " is stored as "x y",
// and a text of nothing else adds no entry.
TEST(StringList, AddTrimmedDropsWhatTrimsToNothing)
{
    CStringList list;
    list.addTrimmed(" \t ");
    list.addTrimmed("\t x y ");
    list.add("");
    EXPECT_EQ(entries(list), (Strings{"x y", ""}));
}

// unquoted is 1 where the text does not count as quoted; such a text must come back unchanged.
struct DequoteCase {
    char const* name;
    char const* text;
    char const* expected;
    unsigned char unquoted;
};

class Dequote : public ::testing::TestWithParam<DequoteCase> {};

TEST_P(Dequote, RemovesQuotesAndEscapes)
{
    DequoteCase const& c = GetParam();
    CStringList list;
    list.config.quotes = "'";
    list.config.escapes = "\\";
    CString const result = list.dequote(CString(c.text));
    EXPECT_STREQ(result.c_str(), c.expected) << "text: " << c.text;
    EXPECT_EQ(list.unquoted, c.unquoted);
    // checkQuotation returns 0 for an unquoted text, otherwise the length of the dequoted text
    // plus one. 'a\'b' gives a'b, three characters, so 4; the extra one keeps a quoted text with
    // nothing in it, which gives 1, apart from an unquoted one.
    EXPECT_EQ(list.checkQuotation(c.text), c.unquoted ? 0u : std::strlen(c.expected) + 1);
}

// An escape is dropped only before a quote or another escape, so \n stays as two characters. In
// 'abc\' the last quote still closes the text and the escape before it disappears. A single quote
// cannot both open and close, and an unescaped quote in the middle makes the whole text unquoted.
INSTANTIATE_TEST_SUITE_P(WorkedExamples, Dequote, ::testing::Values(
    DequoteCase{"EscapedQuote", "'a\\'b'", "a'b", 0},
    DequoteCase{"OtherEscapeIsKept", "'a\\nb'", "a\\nb", 0},
    DequoteCase{"EscapedEscape", "'a\\\\b'", "a\\b", 0},
    DequoteCase{"EscapeBeforeTheLastQuote", "'abc\\'", "abc", 0},
    DequoteCase{"EmptyQuotes", "''", "", 0},
    DequoteCase{"NoQuotes", "abc", "abc", 1},
    DequoteCase{"LoneQuote", "'", "'", 1},
    DequoteCase{"QuoteInTheMiddle", "'a'b'", "'a'b'", 1}),
    TestSupport::caseName);

TEST(StringList, DequoteByIndexOfAMissingEntryGivesTheEmptyText)
{
    CStringList list;
    list.config.quotes = "\"";
    list.add("\"x\"");
    EXPECT_STREQ(list.dequote(0u).c_str(), "x");
    EXPECT_STREQ(list.dequote(4u).c_str(), "");
    // The miss sets unquoted to 1, although the call before it found a quoted text; the flag tells
    // only about the latest call.
    EXPECT_EQ(list.unquoted, 1);
}

// The arguments are start index, number of entries, separator and separator length. A number past
// the end is cut to what is there, so 9 entries from index 0 give all three. A null separator of
// length 0 is accepted when one entry is joined.
TEST(StringList, FuseClampsItsRange)
{
    CStringList const list = listOf({"a", "b", "c"});
    EXPECT_STREQ(list.fuse(1, 2, ", ", 2).c_str(), "b, c");
    EXPECT_STREQ(list.fuse(0, 9, ' ').c_str(), "a b c");
    EXPECT_STREQ(list.fuse(5, 1, ' ').c_str(), "");
    EXPECT_STREQ(list.fuse(0, 0, ' ').c_str(), "");
    EXPECT_STREQ(list.fuse(2, 1, nullptr, 0).c_str(), "c");
}

TEST(StringList, SettingsResetAndCopy)
{
    CStringList list;
    apply(Profile::ConfigLine, list);
    list.config.groupTokens = 1;
    // setConfig puts separators, trimChars and groupTokens back but leaves the operators;
    // resetConfig further down clears those, the quotes and the brackets too.
    list.setConfig();
    EXPECT_STREQ(list.config.separators.c_str(), " \t");
    EXPECT_STREQ(list.config.trimChars.c_str(), " \t");
    EXPECT_EQ(list.config.groupTokens, 0);
    EXPECT_STREQ(list.config.operators.c_str(), "= := += -= *= /=");
    list.resetConfig();
    EXPECT_STREQ(list.config.operators.c_str(), "");
    EXPECT_STREQ(list.config.quotes.c_str(), "");
    EXPECT_STREQ(list.config.openBrackets.c_str(), "");

    CStringList source;
    apply(Profile::ConfigLine, source);
    CStringList assigned;
    assigned = source;
    CStringList const copied(source);
    for (CStringList const* target : {static_cast<CStringList const*>(&assigned), &copied}) {
        // Splitting adds entries, and the targets are const, so a copy is split instead. The token
        // := shows that the operators came along through both assignment and copying.
        CStringList probe(*target);
        CStringList::State state;
        probe.split(state, "a:=b");
        probe.finalize(state);
        EXPECT_EQ(entries(probe), (Strings{"a", ":=", "b"}));
    }
}

// --- access, search, editing, sorting ---------------------------------------

TEST(StringList, MissingEntriesGiveTheSharedEmptyText)
{
    CStringList list = listOf({"a", "b", "c"});
    EXPECT_STREQ(list.get(3).c_str(), "");
    EXPECT_STREQ(list[3].c_str(), "");
    EXPECT_STREQ(list.getReverse(3).c_str(), "");
    EXPECT_STREQ(list.getReverse(0).c_str(), "c");
    EXPECT_STREQ(list.first().c_str(), "a");
    EXPECT_STREQ(list.last().c_str(), "c");
    EXPECT_EQ(list.getPointer(3), nullptr);
    EXPECT_EQ(list.getConstChar(3), nullptr);
    EXPECT_STREQ(list.getConstChar(1), "b");
    EXPECT_EQ(static_cast<unsigned int>(list), 3u);

    // get returns a writable reference even for a miss, so the shared text can be overwritten. The
    // next miss has to clear it again, which also means that a reference from an earlier miss must
    // not be kept.
    list.get(7) = "scribbled";
    EXPECT_STREQ(list.get(8).c_str(), "") << "every miss hands out the empty text again";
    EXPECT_STREQ(CStringList().last().c_str(), "");
}

// operator>> moves a read position inside the list. At the end it returns false and leaves the
// target untouched, and it keeps doing so until reset.
TEST(StringList, SequentialReadStopsAtTheEnd)
{
    CStringList list = listOf({"a", "b", "c"});
    list.reset();
    Strings read;
    CString out;
    while (list >> out)
        read.emplace_back(out.c_str());
    EXPECT_EQ(read, (Strings{"a", "b", "c"}));
    out = "kept";
    EXPECT_FALSE(list >> out);
    EXPECT_STREQ(out.c_str(), "kept");
    list.reset();
    EXPECT_TRUE(list >> out);
    EXPECT_STREQ(out.c_str(), "a");
}

// Positions count from 1, so that 0 can mean not found. find tries the exact text first, hence 2
// for "abc" although "Abc" at 1 matches when case is ignored; "ABC" has no exact match and falls
// back to 1.
TEST(StringList, SearchPrefersTheExactMatch)
{
    CStringList const list = listOf({"Abc", "abc"});
    EXPECT_EQ(list.find("abc"), 2u);
    EXPECT_EQ(list.find("ABC"), 1u);
    EXPECT_EQ(list.findCaseSensitive("ABC"), 0u);
    EXPECT_EQ(list.findCaseIgnore("aBC"), 1u);
    EXPECT_EQ(list.find("x"), 0u);
}

TEST(StringList, CaseIgnoringSearchIsAsciiOnly)
{
    // 0xC4 and 0xE4 differ by 0x20, just as 'A' and 'a' do, yet must not match, since only ASCII
    // letters are folded.
    CStringList const list = listOf({"\xC4", "_"});
    EXPECT_EQ(list.findCaseIgnore("\xE4"), 0u);
    EXPECT_EQ(list.findCaseIgnore("_"), 2u);
}

TEST(StringList, BinaryLookupOnASortedList)
{
    CStringList const list = listOf({"alpha", "beta", "delta", "Gamma"});
    CStringList sorted(list);
    // The lookups need a sorted list. In byte order "Gamma" comes first, because 'G' is 0x47 and
    // 'a' is 0x61, so "alpha" is at 2 and "beta" at 3.
    sorted.radixSort();
    ASSERT_TRUE(sorted.isSorted());
    for (unsigned int i = 0; i < sorted.count(); ++i)
        EXPECT_EQ(sorted.lookupCaseSensitive(sorted.get(i)), i + 1);
    EXPECT_EQ(sorted.lookupCaseSensitive("epsilon"), 0u);
    EXPECT_EQ(sorted.lookup("BETA"), sorted.findCaseIgnore("beta"));
    // This list is in order only when case is ignored, which is the order lookupCaseIgnore needs;
    // by bytes "Beta" would come before "alpha".
    CStringList ignoring = listOf({"alpha", "Beta", "delta"});
    EXPECT_EQ(ignoring.lookupCaseIgnore("BETA"), 2u);
    EXPECT_EQ(CStringList().lookup("x"), 0u);
}

TEST(StringList, CountingAndErasingOccurrences)
{
    CStringList list = listOf({"x", "y", "x"});
    EXPECT_EQ(list.countOccurrences("x"), 2u);
    list.eraseOccurrences("x", true);
    EXPECT_EQ(entries(list), Strings{"y"});

    // Matches stand next to each other here, so an erase loop that stepped on after each removal
    // would skip the second of a pair.
    CStringList mixed = listOf({"a", "A", "b", "a", "a", "c"});
    mixed.eraseOccurrences("A", false);
    EXPECT_EQ(entries(mixed), (Strings{"b", "c"}));
}

TEST(StringList, EditingByIndex)
{
    CStringList list = listOf({"a", "b", "c"});
    list.erase(3);
    EXPECT_EQ(entries(list), (Strings{"a", "b", "c"}));
    list.insert(10, "z");
    list.insert(0, CString("y"));
    EXPECT_EQ(entries(list), (Strings{"y", "a", "b", "c", "z"}));
    list.erase(1);
    EXPECT_EQ(entries(list), (Strings{"y", "b", "c", "z"}));
    // Takes a start index and a number; only three entries are left from index 1, so 5 is cut to
    // 3.
    list.erase(1, 5);
    EXPECT_EQ(entries(list), Strings{"y"});
}

TEST(StringList, ExtremesLeaveTheListAlone)
{
    CStringList const list = listOf({"b", "c", "a"});
    EXPECT_STREQ(list.max().c_str(), "c");
    EXPECT_STREQ(list.min().c_str(), "a");
    EXPECT_EQ(entries(list), (Strings{"b", "c", "a"}));
    EXPECT_STREQ(CStringList().max().c_str(), "");

    CStringList const lengths = listOf({"ab", "cd", "e"});
    // "ab" and "cd" are equally long, and the earlier one wins.
    EXPECT_STREQ(lengths.longest().c_str(), "ab");
    EXPECT_STREQ(lengths.shortest().c_str(), "e");
    EXPECT_STREQ(CStringList().shortest().c_str(), "");
}

TEST(StringList, LongestAndShortestResultsAreIndependent)
{
    CStringList const list = listOf({"ab", "cde", "f"});
    // Both results are in use at once. If they lived in one shared text, the sum would repeat one
    // of them instead of giving "cdef".
    CString const joined = list.longest() + list.shortest();
    EXPECT_STREQ(joined.c_str(), "cdef");
    CString const& held = list.longest();
    list.get(9);  // a miss resets the shared empty text
    EXPECT_STREQ(held.c_str(), "cde");
}

TEST(StringList, Listing)
{
    EXPECT_STREQ(listOf({"x", "y"}).list().c_str(), "StringList (2)\n x\n y");
    EXPECT_STREQ(CStringList().list().c_str(), "StringList (0)");
}

TEST(StringList, SelfAssignmentAndSelfAppendKeepTheEntries)
{
    CStringList list = listOf({"a", "b"});
    CStringList& alias = list;
    list = alias;
    EXPECT_EQ(entries(list), (Strings{"a", "b"}));
    list.copyEntries(alias);
    EXPECT_EQ(entries(list), (Strings{"a", "b"}));
    // The entry count must be taken before appending, or the loop would chase its own new entries.
    // Two entries become four here and eight after addEntries.
    list << alias;
    EXPECT_EQ(entries(list), (Strings{"a", "b", "a", "b"}));
    list.addEntries(alias);
    EXPECT_EQ(list.count(), 8u);
}

TEST(StringList, CopyEntriesKeepsTheSettings)
{
    CStringList target;
    target.config.separators = ";";
    CStringList source = listOf({"p", "q"});
    target << CString("old");
    target.copyEntries(source);
    EXPECT_EQ(entries(target), (Strings{"p", "q"}));
    EXPECT_STREQ(target.config.separators.c_str(), ";");
    target = source;
    EXPECT_STREQ(target.config.separators.c_str(), " \t");
}

TEST(StringList, EverySortOrdersByBytes)
{
    using Sort = void (CStringList::*)();
    Strings const input{"b", "ab", "a", "aa", "\xE0", "B"};
    // Bytes compare as unsigned, so 0xE0 comes last; as a signed char it would be negative and
    // come first. A text that is the start of another goes before it: a, aa, ab.
    Strings const expected{"B", "a", "aa", "ab", "b", "\xE0"};
    for (Sort sort : {&CStringList::radixSort, &CStringList::mergeSort, &CStringList::heapSort,
                      &CStringList::quickSort, &CStringList::bubbleSort}) {
        CStringList list = listOf(input);
        EXPECT_FALSE(list.isSorted());
        (list.*sort)();
        EXPECT_EQ(entries(list), expected);
        EXPECT_TRUE(list.isSorted());
        CStringList empty;
        (empty.*sort)();
        EXPECT_EQ(empty.count(), 0u);
    }
}

TEST(StringList, StableSortsKeepEqualTextsInOrder)
{
    using Sort = void (CStringList::*)();
    for (Sort sort : {&CStringList::radixSort, &CStringList::mergeSort, &CStringList::bubbleSort}) {
        CStringList list = listOf({"b", "a", "b", "a"});
        // The sorts move pointers, not texts, so an entry can be followed by its address. From b,
        // a, b, a a stable sort gives the a's of index 1 and 3, then the b's of index 0 and 2.
        // heapSort and quickSort are not held to this.
        CString* firstA = list.getPointer(1);
        CString* firstB = list.getPointer(0);
        (list.*sort)();
        EXPECT_EQ(list.getPointer(0), firstA);
        EXPECT_EQ(list.getPointer(2), firstB);
    }
}

TEST(StringList, RadixSortRestartsSequentialReading)
{
    CStringList list = listOf({"b", "a"});
    CString out;
    list.reset();
    list >> out;
    list >> out;
    list.radixSort();
    EXPECT_TRUE(list >> out);
    EXPECT_STREQ(out.c_str(), "a");
}

TEST(StringList, SharedStaticsAreBuiltOnceOnFirstUse)
{
    EXPECT_EQ(&CStringList::empty_string(), &CStringList::empty_string());
    EXPECT_EQ(&CStringList::buffer(), &CStringList::buffer());
    CStringList const list = listOf({"ab", "c"});
    list.fuse(0, 2, '+');
    // fuse builds its result in the shared buffer: "ab+c" is 4 characters plus the closing null, 5
    // in all. The next call resizes it to 2 for "c", so its contents last only until the next use.
    EXPECT_EQ(CStringList::buffer().size, 5u) << "the work area holds exactly the joined text";
    list.fuse(1, 1, '+');
    EXPECT_EQ(CStringList::buffer().size, 2u);
    EXPECT_STREQ(CStringList::buffer().data, "c");
}

}  // namespace
