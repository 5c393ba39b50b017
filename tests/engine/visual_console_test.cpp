/*
 * These tests drive a console instantiated with the OpenGL renderer and texture font, and check
 * its layout, sliding, text wrapping and click handling through its public fields. Nothing is
 * drawn: each test sets regions and section areas first, then prints, slides or clicks, and reads
 * the result at once. Keyboard state is a global shared by all consoles, so it is put back to a
 * fresh value before a console is built. Expected text widths rest on 0.025 a character, so an
 * area of width 1 holds 40.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "include/vyn/vyn_font.h"
#include "include/vyn/vyn_keyboard.h"
#include "include/vyn/vyn_opengl.h"
#include "include/vyn/vyn_visual_console.h"
#include "tests/support/expect_exception.h"
#include "tests/support/test_names.h"

namespace {

using Console = VynVisualConsole<VynOpenGL, VynGLTextureFont>;
using namespace VynConsoleIdent;

// Gives each test its own console. Keyboard focus outlives a console because it sits in a global,
// hence the resets on both sides.
class VisualConsole : public ::testing::Test {
protected:
    void SetUp() override
    {
        vynKeyboard = VynKeyboard{};
        console = std::make_unique<Console>();
    }
    void TearDown() override
    {
        // The console goes first, so that whatever its destruction does to the keyboard is wiped
        // by the reset after it.
        console.reset();
        vynKeyboard = VynKeyboard{};
    }
    // A text area of the given width and height at the origin of the body.
    void area(float width, float height)
    {
        console->setFinalRegion(0, 0, width, height);
        console->setRelativeTextArea(body, 0, 0, 1, 1);
    }
    // Copies the stored lines, oldest first, into standard strings that compare directly with an
    // expected vector.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        for (unsigned int i = 0; i < console->lines.count(); ++i)
            out.emplace_back(console->lines[i].c_str());
        return out;
    }

    std::unique_ptr<Console> console;
};

// The expected offsetX is the sum of what remains of both translations at the given slide, from 0
// (closed) to 1 (open).
struct SlideCase {
    char const* name;
    float slide;
    float offsetX;
};

class Slide : public ::testing::TestWithParam<SlideCase> {};

TEST_P(Slide, PrimaryGoesInTheFirstHalfSecondaryInTheSecond)
{
    Console::Section section;
    section.relative = {0, 0, 1, 1};
    float const region[4] = {0, 0, 1, 1};
    // Set directly on the section, translations are negative; the console's setters take positive
    // amounts and move the section the same way. At slide 0.25 the primary is half undone and the
    // secondary untouched: -0.2 - 0.2 = -0.4. At 0.75 the primary is gone and half the secondary
    // remains: -0.1.
    section.primary[0] = -0.4f;
    section.secondary[0] = -0.2f;
    section.updateAbsolutePosition(region);
    section.updateState(GetParam().slide);
    EXPECT_NEAR(section.offset[0], GetParam().offsetX, 1e-6);
    // Both edges move by the same offset, so the section keeps its width of 1.
    EXPECT_NEAR(section.current.left, GetParam().offsetX, 1e-6);
    EXPECT_NEAR(section.current.right, 1 + GetParam().offsetX, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Table, Slide,
                         ::testing::Values(SlideCase{"None", 0, -0.6f}, SlideCase{"Quarter", 0.25f, -0.4f},
                                           SlideCase{"Half", 0.5f, -0.2f}, SlideCase{"ThreeQuarters", 0.75f, -0.1f},
                                           SlideCase{"Full", 1, 0}),
                         TestSupport::caseName);

TEST_F(VisualConsole, SectionsArePlacedInTheRegionAndTextRectFollows)
{
    // The region is left, top, width and height, while section areas are left, top, right and
    // bottom as fractions. The body's top is 0.2 + 0.5 * 0.5 = 0.45.
    console->setFinalRegion(0.1f, 0.2f, 0.8f, 0.5f);
    console->setRelativeTextureArea(body, 0, 0.5f, 1, 1);
    console->setRelativeTextArea(body, 0.25f, 0, 0.75f, 0.5f);
    EXPECT_NEAR(console->body.placed.top, 0.45f, 1e-6);
    EXPECT_NEAR(console->body.placed.bottom, 0.7f, 1e-6);
    // Text fractions apply to the placed body, not to the region: left is 0.1 + 0.25 * 0.8 = 0.3,
    // and bottom is 0.45 + 0.5 * 0.25 = 0.575.
    EXPECT_NEAR(console->textRect.left, 0.3f, 1e-6);
    EXPECT_NEAR(console->textRect.right, 0.7f, 1e-6);
    EXPECT_NEAR(console->textRect.top, 0.45f, 1e-6);
    EXPECT_NEAR(console->textRect.bottom, 0.575f, 1e-6);
}

TEST_F(VisualConsole, TranslationsFollowTheMaskAndTheState)
{
    // Section identifiers combine as a mask, so one call moves head and foot and leaves the body
    // alone.
    console->setPrimaryTranslation(0, 0.5f, head | foot);
    console->setSecondaryTranslation(0.25f, 0, body);
    console->setState(false);
    EXPECT_NEAR(console->head.current.top, -0.5f, 1e-6);
    EXPECT_NEAR(console->foot.current.top, -0.5f, 1e-6);
    EXPECT_NEAR(console->body.current.left, -0.25f, 1e-6);
    // setState jumps to the end of the slide without any frames in between.
    console->setState(true);
    EXPECT_FLOAT_EQ(console->slide, 1.0f);
    EXPECT_NEAR(console->head.current.top, 0.0f, 1e-6);
    EXPECT_NEAR(console->body.current.left, 0.0f, 1e-6);
}

struct VisibleCase {
    char const* name;
    float height;
    unsigned int lines;
};

class Visible : public ::testing::TestWithParam<VisibleCase> {};

TEST_P(Visible, OneLineIsKeptForTheTypedLine)
{
    // This suite does not derive from the fixture above, so it resets the global itself.
    vynKeyboard = VynKeyboard{};
    Console console;
    console.setFinalRegion(0, 0, 1, GetParam().height);
    console.setRelativeTextArea(body, 0, 0, 1, 1);
    EXPECT_EQ(console.visibleLines(), GetParam().lines);
}

// Height 0.5 has room for five lines, one of which is held back. The count is capped at 1000, and
// too small or negative heights give 0 instead of wrapping round as unsigned.
INSTANTIATE_TEST_SUITE_P(Table, Visible,
                         ::testing::Values(VisibleCase{"HalfTheScreen", 0.5f, 4},
                                           VisibleCase{"RoomForTheTypedLineOnly", 0.15f, 0},
                                           VisibleCase{"RoomForLessThanALine", 0.05f, 0},
                                           VisibleCase{"Huge", 500.0f, 1000}, VisibleCase{"NegativeHeight", -1.0f, 0}),
                         TestSupport::caseName);

struct WrapCase {
    char const* name;
    std::string text;
    bool wrap;
    float width;
    std::vector<std::string> lines;
};

// The fixture already is a gtest Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class Wrap : public VisualConsole, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(Wrap, PrintWrapsOrCuts)
{
    area(GetParam().width, 1);
    console->print(CString(GetParam().text.c_str()), GetParam().wrap);
    EXPECT_EQ(lines(), GetParam().lines);
}

// Width 0.3 holds 12 characters, so "ccccc" would make 16 and moves down. A word wider than the
// line is split at the width, and even zero width takes one character a line, so wrapping always
// advances. A trailing line feed adds no line. The literals after \xA7 are separate because a hex
// escape would otherwise swallow the following F digits.
INSTANTIATE_TEST_SUITE_P(
    Table, Wrap,
    ::testing::Values(
        WrapCase{"TwoWordsThenOne", "aaaaa bbbb ccccc", true, 0.3f, {"aaaaa bbbb", "ccccc"}},
        WrapCase{"BlanksAndTabsCollapse", "ab \t cd", true, 1.0f, {"ab cd"}},
        WrapCase{"LineFeedsSplit", "ab\ncd\n", true, 1.0f, {"ab", "cd"}},
        WrapCase{"OverWideWordIsHardWrapped", "x aaaaaaaaaaaaaaaa y", true, 0.2f,
                 {"x", "aaaaaaaa", "aaaaaaaa", "y"}},
        WrapCase{"ZeroWidthStillEnds", "abc", true, 0.0f, {"a", "b", "c"}},
        WrapCase{"CutToWidth", "abcdefgh", false, 0.1f, {"abcd"}},
        WrapCase{"CutKeepsEmptyParts", "a\n\nb", false, 1.0f, {"a", "", "b"}},
        WrapCase{"EscapesCountAsCharacters", "\xA7" "FF0000FFab", false, 0.125f, {"\xA7" "FF00"}}),
    TestSupport::caseName);

TEST_F(VisualConsole, CuttingKeepsAtMost255Characters)
{
    // Width 100 would hold 4000 characters, so the 255 limit alone decides the cut; at width 1 the
    // width decides.
    area(100, 1);
    console->print(CString(std::string(300, 'x').c_str()), false);
    ASSERT_EQ(console->lines.count(), 1u);
    EXPECT_EQ(console->lines[0].Length(), 255u);
    area(1, 1);
    EXPECT_EQ(console->trimDown(CString(std::string(300, 'x').c_str())).Length(), 40u);
}

TEST_F(VisualConsole, MegabyteTextsAndWordsAreWrappedAndLaterLinesFollow)
{
    area(1, 1);  // 40 characters a line
    std::string text;
    while (text.size() < 1000000)
        text += "word ";
    std::string const word(1000000, 'x');
    console->print(CString(text.c_str()), true);
    // Read between the two prints, since lines accumulate and the word's share is found by
    // subtraction.
    unsigned int const textLines = console->lines.count();
    console->print(CString(word.c_str()), true);
    unsigned int const wordLines = console->lines.count() - textLines;
    console->print(CString("short line"), true);

    std::vector<std::string> const printed = lines();
    ASSERT_EQ(printed.size(), textLines + wordLines + 1);
    EXPECT_EQ(printed.back(), "short line");
    // Eight words and their blanks (39 characters) fill a line; a ninth would make 44.
    EXPECT_EQ(textLines, 200000u / 8);
    EXPECT_EQ(printed.front(), "word word word word word word word word");
    EXPECT_EQ(wordLines, 1000000u / 40);
    EXPECT_EQ(printed[textLines], std::string(40, 'x'));
    EXPECT_EQ(printed[textLines + wordLines - 1], std::string(40, 'x'));
}

TEST_F(VisualConsole, TypedLineWiderThanTheAreaShiftsLeft)
{
    area(0.5f, 1);
    EXPECT_FLOAT_EQ(console->inputShift("abc"), 0.0f);
    // Thirty characters take 0.75, which exceeds the width of 0.5 by 0.25.
    EXPECT_NEAR(console->inputShift(CString(std::string(30, 'x').c_str())), 0.25f, 1e-6);
}

TEST_F(VisualConsole, ClicksOpenToggleOrGiveUpTheKeyboard)
{
    console->setFinalRegion(0, 0, 1, 1);
    console->setRelativeTextureArea(head, 0, 0.9f, 1, 1);
    console->setRelativeTextureArea(body, 0, 0.2f, 1, 0.9f);
    console->setRelativeTextureArea(foot, 0, 0, 1, 0.2f);
    console->setState(false);
    float const inHead[2] = {0.5f, 0.95f}, inBody[2] = {0.5f, 0.5f}, outside[2] = {2, 2};

    // Each click starts from the state the previous one left, so the order matters. A click on the
    // head opens and focuses, or closes and unfocuses; one outside drops the focus but leaves the
    // console open.
    EXPECT_EQ(console->resolveAndExecute(inHead), toggle);
    EXPECT_TRUE(console->opening);
    EXPECT_TRUE(console->focused());
    EXPECT_EQ(console->resolveAndExecute(outside), unfocus);
    EXPECT_TRUE(console->opening);
    EXPECT_FALSE(console->focused());
    EXPECT_EQ(console->resolveAndExecute(inBody), focusAndOpen);
    EXPECT_TRUE(console->opening);
    EXPECT_TRUE(console->focused());
    EXPECT_EQ(console->resolveAndExecute(inHead), toggle);
    EXPECT_FALSE(console->opening);
    EXPECT_FALSE(console->focused());
    // A command number with no action leaves the console closed.
    console->execute(7);
    EXPECT_FALSE(console->opening);
}

TEST_F(VisualConsole, UnknownSectionThrows)
{
    // Both setters reject an unknown identifier with the same message and number; 0 names no
    // section either.
    EXPECT_TRUE(throwsCException([&] { console->setTexture(3, VynGLTextureObject()); }, "illegal section-ident",
                                 102));
    EXPECT_TRUE(throwsCException([&] { console->setRelativeTextArea(0, 0, 0, 1, 1); }, "illegal section-ident",
                                 102));
}

}  // namespace
