/*
 * Drives VynConsole through the global vynKeyboard, as typed characters and key presses, and
 * checks what reaches the interpreter, the history and the input line. The console binds its key
 * procedures in a keyboard profile of its own, and the static target tells those procedures which
 * console to act on. focus() switches the keyboard to that profile and killFocus() returns to the
 * one before. The fixture makes the keyboard, the console and the game's profile in that order, so
 * the profile numbers are the same in each test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "include/vyn/vyn_console.h"
#include "include/vyn/vyn_keyboard.h"

namespace {

// interpret is a plain function without access to the fixture, so the lines are collected here and
// SetUp has to clear them.
std::vector<std::string> interpreted;
void interpret(char const* line) { interpreted.push_back(line); }
void gameKey(unsigned char) {}

class Console : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The keyboard must be new before the console is made, because the constructor takes a
        // profile from it: the console gets 1 and the game 2.
        vynKeyboard = VynKeyboard{};
        interpreted.clear();
        console = std::make_unique<VynConsole>();
        // The game's own profile, as the client makes it after the console.
        game = vynKeyboard.createProfile();
        // Binds in the game's profile, which is current by now; the console's own RETURN is left
        // as it was.
        vynKeyboard.bind(VynKey::RETURN, gameKey);
        console->setInterpretor(interpret);
    }
    void TearDown() override
    {
        // The console goes first, since its destructor still gives back its profile on the
        // keyboard.
        console.reset();
        vynKeyboard = VynKeyboard{};
    }

    static void press(unsigned char key)
    {
        vynKeyboard.keyDown(key);
        vynKeyboard.keyUp(key);
    }
    // Characters arrive as text input, while RETURN arrives as a key and runs the bound procedure.
    static void enter(char const* line)
    {
        for (; *line; ++line)
            vynKeyboard.input(*line);
        press(VynKey::RETURN);
    }
    static std::string shown() { return vynKeyboard.getInput(); }
    std::vector<std::string> historyEntries() const
    {
        std::vector<std::string> entries;
        for (unsigned int i = 0; i < console->history.count(); ++i)
            entries.push_back(console->history[i].c_str());
        return entries;
    }

    std::unique_ptr<VynConsole> console;
    unsigned int game = 0;
};

TEST_F(Console, TheConstructorLeavesItsProfileReady)
{
    EXPECT_EQ(console->profile, 1u);
    EXPECT_EQ(game, 2u);
    EXPECT_EQ(vynKeyboard.profiles[1]->at(VynKey::RETURN).down, VynConsole::fetchInput);
    EXPECT_EQ(vynKeyboard.profiles[1]->at(VynKey::UP).down, VynConsole::prevInput);
    EXPECT_EQ(vynKeyboard.keys[VynKey::RETURN].down, gameKey);
    EXPECT_EQ(VynConsole::target, nullptr);
}

TEST_F(Console, FocusTakesTheKeyboardAndGivesItBack)
{
    console->focus();
    // The second call must not remember the console's own profile as the one to return to, or
    // killFocus() could not get back to the game's.
    console->focus();
    EXPECT_EQ(VynConsole::target, console.get());
    EXPECT_TRUE(vynKeyboard.textInput);
    EXPECT_EQ(vynKeyboard.currentProfile, console->profile);
    console->killFocus();
    EXPECT_FALSE(vynKeyboard.textInput);
    EXPECT_EQ(vynKeyboard.currentProfile, game);
    EXPECT_EQ(vynKeyboard.keys[VynKey::RETURN].down, gameKey);
    EXPECT_EQ(VynConsole::target, console.get());
}

TEST_F(Console, ReturnHandsTheLineToTheInterpreter)
{
    console->focus();
    enter("a");
    enter("b");
    enter("a");
    enter("");
    EXPECT_EQ(interpreted, (std::vector<std::string>{"a", "b", "a", ""}));
    // A repeated line moves to the end instead of being stored twice, and the empty line is
    // interpreted but not stored.
    EXPECT_EQ(historyEntries(), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(shown(), "");
    enter("A");  // compared with case
    EXPECT_EQ(historyEntries(), (std::vector<std::string>{"b", "a", "A"}));
    console->forgetLastInput();
    EXPECT_EQ(historyEntries(), (std::vector<std::string>{"b", "a"}));
}

TEST_F(Console, BackSpaceDeletes)
{
    console->focus();
    for (char const c : std::string("abc"))
        vynKeyboard.input(c);
    press(VynKey::BACKSPACE);
    EXPECT_EQ(shown(), "ab");
}

// UP stops at the oldest line and repeats it; DOWN past the newest gives an empty input.
TEST_F(Console, UpAndDownWalkTheHistory)
{
    console->focus();
    enter("x");
    enter("y");
    enter("z");
    struct Step {
        unsigned char key;
        char const* shown;
    };
    Step const steps[] = {
        {VynKey::UP, "z"},   {VynKey::UP, "y"},   {VynKey::UP, "x"}, {VynKey::UP, "x"},
        {VynKey::DOWN, "y"}, {VynKey::DOWN, "z"}, {VynKey::DOWN, ""}, {VynKey::DOWN, ""},
    };
    for (Step const& step : steps) {
        press(step.key);
        EXPECT_EQ(shown(), step.shown);
    }
    press(VynKey::UP);
    press(VynKey::UP);
    press(VynKey::RETURN);  // y again: the walk starts over
    press(VynKey::UP);
    EXPECT_EQ(shown(), "y");
}

// A line feed ends a line and does not begin another, so a trailing one adds nothing, while two in
// a row keep the empty line between them.
TEST_F(Console, PrintSplitsAtLineFeeds)
{
    struct Case {
        char const* text;
        std::vector<std::string> lines;
    };
    Case const cases[] = {
        {"one\ntwo\n", {"one", "two"}}, {"\n", {""}}, {"", {}}, {"a\n\nb", {"a", "", "b"}},
    };
    for (Case const& c : cases) {
        console->lines.clear();
        console->print(c.text);
        std::vector<std::string> lines;
        for (unsigned int i = 0; i < console->lines.count(); ++i)
            lines.push_back(console->lines[i].c_str());
        EXPECT_EQ(lines, c.lines) << c.text;
    }
    console->emptyLine();
    EXPECT_EQ(console->lines.last(), "");
}

// No console has taken the focus, so target is null and each procedure must leave the input alone.
TEST_F(Console, KeyProceduresWithoutTargetDoNothing)
{
    vynKeyboard.fillInput("kept");
    VynConsole::fetchInput(0);
    VynConsole::back(0);
    VynConsole::prevInput(0);
    EXPECT_EQ(shown(), "kept");
    EXPECT_TRUE(interpreted.empty());
}

TEST_F(Console, DestroyingTheConsoleGivesUpFocusAndProfile)
{
    console->focus();
    // Saved first, because the console is gone when its slot is checked. The slot is emptied and
    // not removed, so the game's number stays valid.
    unsigned int const profile = console->profile;
    console.reset();
    EXPECT_EQ(VynConsole::target, nullptr);
    EXPECT_EQ(vynKeyboard.profiles[profile], nullptr);
    EXPECT_EQ(vynKeyboard.currentProfile, game);
    VynConsole::fetchInput(0);
    EXPECT_TRUE(interpreted.empty());
}

}  // namespace
