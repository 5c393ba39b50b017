/*
 * Checks how key events reach bound procedures, how typed characters pass a translation into a
 * bounded buffer, how sets of bindings are switched as profiles, and how named actions get their
 * keys. The tests share the global keyboard and clock, which SetUp replaces with fresh ones. The
 * procedures bound here append their name and argument to one list, so a single comparison checks
 * which ran, with what and in which order. Actions are registered first and then given keys, from
 * the configuration or by linking.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "include/io/config.h"
#include "include/vyn/vyn_keyboard.h"
#include "include/vyn/vyn_timing.h"

namespace {

// Every call of a recording procedure: which one and its argument.
std::vector<std::string> calls;

void down(unsigned char argument) { calls.push_back("down " + std::to_string(argument)); }
void up(unsigned char argument) { calls.push_back("up " + std::to_string(argument)); }
void ctrl(unsigned char argument) { calls.push_back("ctrl " + std::to_string(argument)); }
void jump(unsigned char argument) { calls.push_back("jump " + std::to_string(argument)); }

// The key codes of letters equal their upper-case ASCII codes, so the configuration's "K" and this
// K are the same key.
constexpr unsigned char F = 0x46;
constexpr unsigned char K = 0x4B;

class Keyboard : public ::testing::Test {
protected:
    void SetUp() override
    {
        vynKeyboard = VynKeyboard{};
        vynTiming = VynTiming{};
        calls.clear();
    }
    // The keyboard outlives the test, and the engine tests read its key state too, so nothing may
    // stay bound or held.
    void TearDown() override { vynKeyboard = VynKeyboard{}; }

    static void type(char const* text)
    {
        for (; *text; ++text)
            vynKeyboard.input(*text);
    }
    static std::string typed() { return vynKeyboard.getInput(); }

    VynKeyboard& keyboard = vynKeyboard;
};

TEST_F(Keyboard, StartsUnboundWithOwnArguments)
{
    for (unsigned int key = 0; key < 256; ++key) {
        EXPECT_EQ(keyboard.keys[key].down, vynNoProcedure);
        EXPECT_EQ(keyboard.keys[key].ctrl, vynNoProcedure);
        EXPECT_EQ(keyboard.keys[key].argument, key);
        EXPECT_EQ(keyboard.keys[key].ctrlArgument, key);
    }
    // The stack starts with one entry, which is why the first popProfile on a new keyboard lowers
    // the depth to 0.
    EXPECT_EQ(keyboard.profileDepth, 1u);
    EXPECT_EQ(keyboard.currentProfile, 0u);
    keyboard.keyDown(F);  // an unbound key only records its state
    EXPECT_EQ(keyboard.keyState[F], 1);
}

TEST_F(Keyboard, KeyEventsCallTheBoundProcedures)
{
    keyboard.bind(F, down, up, 7);
    // The arguments differ so that the recorded calls tell the Ctrl binding (9) from the plain one
    // (7).
    keyboard.bindCtrl(F, ctrl, 9);
    keyboard.keyDown(F);
    keyboard.keyDown(F);  // auto-repeat
    EXPECT_EQ(keyboard.keyState[F], 1);
    keyboard.keyUp(F);
    EXPECT_EQ(keyboard.keyState[F], 0);
    keyboard.keyDown(VynKey::CONTROL);
    keyboard.keyDown(F);
    EXPECT_EQ(keyboard.keyState[F], 0);  // Ctrl combinations leave the state alone
    // A release has no Ctrl form: even with Ctrl held it calls the plain up procedure, which gives
    // the final "up 7".
    keyboard.keyUp(F);
    keyboard.keyUp(VynKey::CONTROL);
    EXPECT_EQ(calls, (std::vector<std::string>{"down 7", "down 7", "up 7", "ctrl 9", "up 7"}));
}

TEST_F(Keyboard, BindFormsAndUnbind)
{
    keyboard.bind(K, down);
    EXPECT_EQ(keyboard.keys[K].up, vynNoProcedure);
    EXPECT_EQ(keyboard.keys[K].argument, K);
    // A null procedure is stored as vynNoProcedure, while the argument is still taken over.
    keyboard.bind(K, nullptr, 3);
    EXPECT_EQ(keyboard.keys[K].down, vynNoProcedure);
    EXPECT_EQ(keyboard.keys[K].argument, 3);
    keyboard.bind(K, down, up);
    // Leaving the argument out sets it back to the key's own code; the 3 from the bind before does
    // not survive.
    EXPECT_EQ(keyboard.keys[K].argument, K);
    keyboard.bindCtrl(K, ctrl);
    keyboard.bind(K, down, up, 5);
    keyboard.unbind(K);
    EXPECT_EQ(keyboard.keys[K].down, vynNoProcedure);
    EXPECT_EQ(keyboard.keys[K].up, vynNoProcedure);
    EXPECT_EQ(keyboard.keys[K].ctrl, vynNoProcedure);
    // unbind clears the three procedures but not the argument.
    EXPECT_EQ(keyboard.keys[K].argument, 5);
}

TEST_F(Keyboard, KeyNameFindsTheLowestKey)
{
    keyboard.bind(0x42, down, 4);
    keyboard.bind(0x41, nullptr, up);
    keyboard.bindCtrl(0x26, ctrl, 8);
    // The down, up and Ctrl procedures are all searched. An argument, when given, has to match as
    // well: down with 4 gives "B", down with 5 gives nothing.
    EXPECT_EQ(keyboard.keyName(down), "B");
    EXPECT_EQ(keyboard.keyName(up), "A");
    EXPECT_EQ(keyboard.keyName(ctrl), "Up");
    EXPECT_EQ(keyboard.keyName(down, 4), "B");
    EXPECT_EQ(keyboard.keyName(down, 5), "");
    EXPECT_EQ(keyboard.keyName(ctrl, 8), "Up");
    EXPECT_EQ(keyboard.keyName(jump), "");
    keyboard.bind(0xFF, jump);
    // "Unknown" means that a key is bound but has no name; the empty string above means that no
    // key is bound.
    EXPECT_EQ(keyboard.keyName(jump), "Unknown");
}

TEST_F(Keyboard, TypedCharactersGoThroughTheTranslation)
{
    struct Case {
        char const* typed;
        bool shift;
        char const* stored;
    };
    // Accented letters are stored as plain ones, and Shift gives upper case: 0xE2 becomes "a"
    // without it and "A" with it. Characters the table does not accept, such as @ or a line end,
    // leave no gap.
    Case const cases[] = {
        {"a", true, "A"},       {"a b~", false, "a b~"}, {"\xE2\xC8", false, "aE"}, {"\xE2", true, "A"},
        {"\xE4\xDF", false, ""}, {"@^", false, ""},      {"\xA7\xB0\xB4", false, "\xA7\xB0\xB4"},
        {"\n\t", false, ""},
    };
    keyboard.textInput = true;
    for (Case const& c : cases) {
        // The cases share one keyboard, so the text and the Shift state must be set anew for each.
        keyboard.flushInput();
        keyboard.keyState[VynKey::SHIFT] = c.shift ? 1 : 0;
        type(c.typed);
        EXPECT_EQ(typed(), c.stored) << c.typed;
    }
}

TEST_F(Keyboard, InputIsCollectedOnlyWhileTakenAndUpTo255)
{
    // Text input is still off, so this character is dropped, not queued for later.
    type("x");
    EXPECT_EQ(keyboard.getInputLen(), 0);
    keyboard.textInput = true;
    // Of the 300 characters the first 255 fill the buffer and the other 45 are dropped.
    for (int i = 0; i < 300; ++i)
        keyboard.input('z');
    EXPECT_EQ(keyboard.getInputLen(), 255);
    EXPECT_EQ(typed(), std::string(255, 'z'));
}

TEST_F(Keyboard, DelayIgnoresCharactersUntilItPassed)
{
    keyboard.textInput = true;
    vynTiming.clock = 10;
    keyboard.delayRead(0.5f);
    // Exactly 10 + 0.5, the end of the delay, and still ignored: the clock has to go beyond it.
    // These values are exact as floats, so the comparison does not hang on rounding.
    vynTiming.clock = 10.5f;
    type("a");
    vynTiming.clock = 10.75f;
    type("b");
    vynTiming.clock = 10.0f;  // the delay is over once passed
    type("c");
    EXPECT_EQ(typed(), "bc");
}

TEST_F(Keyboard, TranslationEditing)
{
    keyboard.textInput = true;
    keyboard.filter("ab");
    type("abc");
    keyboard.allow("@");
    keyboard.disallow("a");
    // x becomes X and y becomes Y; z has no partner in the shorter second string and is still
    // dropped. With @ allowed and a disallowed, "@axyz" adds "@XY" to the "ab" typed before.
    keyboard.translate("xyz", "XY");
    type("@axyz");
    EXPECT_EQ(typed(), "ab@XY");
    keyboard.resetTranslation();
    EXPECT_EQ(keyboard.translation, VynKeyboard::defaultTranslation());
}

TEST_F(Keyboard, InputEditing)
{
    keyboard.fillInput("hello world");
    keyboard.replaceInputSection(6, 5, "there");
    EXPECT_EQ(typed(), "hello there");
    keyboard.replaceInputSection(200, 9, CString("!"));  // start cut to the end
    EXPECT_EQ(typed(), "hello there!");
    // An empty replacement just deletes: the five characters of "hello" go.
    keyboard.replaceInputSection(0, 5, "");
    EXPECT_EQ(typed(), " there!");
    // Seven characters are cut to " th", and dropping the last one leaves " t".
    keyboard.truncateIfLonger(3);
    keyboard.dropLastCharacter();
    EXPECT_EQ(typed(), " t");
    keyboard.flushInput();
    // On empty input this must do nothing; the length stays 0.
    keyboard.dropLastCharacter();
    EXPECT_EQ(keyboard.getInputLen(), 0);

    std::string const full(255, 'q');
    keyboard.fillInput(CString((full + "tail").c_str()));
    EXPECT_EQ(typed(), full);
    keyboard.fillInput("abcdef");
    keyboard.replaceInputSection(2, 1, CString(std::string(300, 'x').c_str()));
    EXPECT_EQ(typed(), "ab" + std::string(253, 'x'));  // the kept tail no longer fits
    keyboard.fillInput(std::string(250, 'a').c_str());
    // 250 + 10 is five more than the 255 that fit, so the 240 characters behind the insertion lose
    // their last five and 235 remain.
    keyboard.replaceInputSection(10, 0, "0123456789");
    EXPECT_EQ(typed(), std::string(10, 'a') + "0123456789" + std::string(235, 'a'));
}

TEST_F(Keyboard, ProfilesKeepTheirBindings)
{
    keyboard.bind(F, down);
    EXPECT_EQ(keyboard.pushProfile(), 0u);  // profile 0 is never pushed
    EXPECT_EQ(keyboard.profileDepth, 1u);
    // Creating a profile also switches to it, and it starts without bindings, so F is free here
    // while profile 0 keeps its own.
    unsigned int const game = keyboard.createProfile();
    EXPECT_EQ(game, 1u);
    EXPECT_EQ(keyboard.keys[F].down, vynNoProcedure);
    keyboard.bind(F, jump);
    unsigned int const console = keyboard.createProfile();
    keyboard.bind(F, up);
    keyboard.chooseProfile(game);
    EXPECT_EQ(keyboard.keys[F].down, jump);
    EXPECT_EQ(keyboard.pushProfile(), 2u);
    // Choosing leaves the stack alone, so the pop below still returns to the profile pushed
    // before.
    keyboard.chooseProfile(console);
    EXPECT_EQ(keyboard.keys[F].down, up);
    keyboard.popProfile();
    EXPECT_EQ(keyboard.currentProfile, game);
    EXPECT_EQ(keyboard.keys[F].down, jump);
    keyboard.chooseProfile(0);
    EXPECT_EQ(keyboard.keys[F].down, down);
    // Neither a number past the last profile nor an unused one changes the current profile.
    keyboard.chooseProfile(256);
    keyboard.chooseProfile(77);  // free
    EXPECT_EQ(keyboard.currentProfile, 0u);
}

TEST_F(Keyboard, CreateProfileWhenAllAreTaken)
{
    for (unsigned int n = 1; n < 256; ++n)
        ASSERT_EQ(keyboard.createProfile(), n);
    keyboard.bind(F, down);
    // 0 can stand for failure because profile 0 exists from the start and is never handed out. The
    // failed call leaves profile 255 current with its bindings.
    EXPECT_EQ(keyboard.createProfile(), 0u);
    EXPECT_EQ(keyboard.currentProfile, 255u);
    EXPECT_EQ(keyboard.keys[F].down, down);
}

TEST_F(Keyboard, DiscardingTheCurrentProfileGoesBackToProfileZero)
{
    keyboard.bind(F, down);
    unsigned int const n = keyboard.createProfile();
    keyboard.bind(F, jump);
    keyboard.discardProfile(n);
    EXPECT_EQ(keyboard.currentProfile, 0u);
    EXPECT_EQ(keyboard.keys[F].down, down);
    EXPECT_EQ(keyboard.profiles[n], nullptr);
    // Profile 0 cannot be discarded, since the keyboard falls back to it, and a number out of
    // range is ignored.
    keyboard.discardProfile(0);
    keyboard.discardProfile(300);
    EXPECT_NE(keyboard.profiles[0], nullptr);
}

TEST_F(Keyboard, PoppingAProfileDiscardedOnTheStackGivesProfileZero)
{
    keyboard.bind(F, down);
    unsigned int const game = keyboard.createProfile();
    keyboard.pushProfile();
    unsigned int const other = keyboard.createProfile();
    keyboard.bind(F, up);
    // The stack still names this profile, so the pop finds it gone and has to fall back to profile
    // 0.
    keyboard.discardProfile(game);
    keyboard.popProfile();
    EXPECT_EQ(keyboard.currentProfile, 0u);
    EXPECT_EQ(keyboard.keys[F].down, down);
    EXPECT_EQ(keyboard.profiles[game], nullptr);
    // Leaving this profile through the pop kept its bindings, just as choosing another one would.
    keyboard.chooseProfile(other);
    EXPECT_EQ(keyboard.keys[F].down, up);
}

TEST_F(Keyboard, StackLimits)
{
    keyboard.popProfile();
    EXPECT_EQ(keyboard.profileDepth, 0u);
    keyboard.popProfile();  // empty: nothing
    EXPECT_EQ(keyboard.profileDepth, 0u);
    // Profile 0 is never pushed, so filling the stack needs another profile to be current.
    keyboard.createProfile();
    for (unsigned int i = 0; i < 256; ++i)
        keyboard.pushProfile();
    EXPECT_EQ(keyboard.profileDepth, 256u);
    // A full stack answers 1, unlike the 0 given for profile 0 and the 2 of the successful push
    // tested above.
    EXPECT_EQ(keyboard.pushProfile(), 1u);
}

TEST_F(Keyboard, NamedActionsFromTheConfiguration)
{
    config.reset();
    ASSERT_EQ(config.parseLine("[Keys]"), 0);
    ASSERT_EQ(config.parseLine("Jump = K"), 0);
    ASSERT_EQ(config.parseLine("Fire = nokey"), 0);
    ASSERT_EQ(config.parseLine("[Keys.Duck]"), 0);
    keyboard.regKey("Jump", jump, F, 42);
    keyboard.regKey("Fire", down, up, 0x41);
    keyboard.regKey("Duck", down, 0x44);
    keyboard.regKey("Taken", jump, 0x45);
    keyboard.regKey(std::string(64, 'n').c_str(), jump, 0x46);  // over-long: refused
    EXPECT_EQ(keyboard.actionCount, 4);
    // Bound before the configuration is read, so that the default key of "Taken" is already in
    // use.
    keyboard.bind(0x45, ctrl);
    keyboard.readFromCFG("Keys");
    config.reset();
    EXPECT_EQ(keyboard.keys[K].down, jump);
    EXPECT_EQ(keyboard.keys[K].argument, 42);
    EXPECT_EQ(keyboard.keys[F].down, vynNoProcedure);
    EXPECT_EQ(keyboard.keys[0x41].up, up);   // an unparsable key keeps the default
    EXPECT_EQ(keyboard.keys[0x44].down, down);  // a group is not a key entry
    EXPECT_EQ(keyboard.keys[0x45].down, ctrl);  // bound keys stay
    // Reading binds the actions but keeps them registered, whereas linkOthers empties the
    // registry. The fifth, with its 64-character name, was never added.
    EXPECT_EQ(keyboard.actionCount, 4);
}

TEST_F(Keyboard, LinkingActions)
{
    keyboard.regKey("Jump", jump, F);
    keyboard.regKey("jump", down, 0x47);
    keyboard.regKey("Walk", up, 0x48);
    keyboard.regKey("Run", down, 0x49);
    // "Jump" was registered first and differs only in case, so getting down instead of jump proves
    // that the exact match wins.
    keyboard.linkKey("jump", K);  // the exact name first
    EXPECT_EQ(keyboard.keys[K].down, down);
    keyboard.linkKey("WALK", 0x4C);  // then any case
    EXPECT_EQ(keyboard.keys[0x4C].down, up);
    keyboard.linkKey("Swim", 0x4D);
    EXPECT_EQ(keyboard.keys[0x4D].down, vynNoProcedure);
    keyboard.bind(0x49, ctrl);
    // Actions not linked yet go to their default keys: Jump gets F, while Run finds 0x49 taken and
    // leaves it alone.
    keyboard.linkOthers();
    EXPECT_EQ(keyboard.keys[F].down, jump);
    EXPECT_EQ(keyboard.keys[0x47].down, vynNoProcedure);  // linked already
    EXPECT_EQ(keyboard.keys[0x48].down, vynNoProcedure);
    EXPECT_EQ(keyboard.keys[0x49].down, ctrl);
    EXPECT_EQ(keyboard.actionCount, 0);
}

TEST_F(Keyboard, TheRegistryStopsAt255Actions)
{
    // Equal names are registered again as separate actions, so one name is enough to reach the
    // limit; the last 45 are refused.
    for (int i = 0; i < 300; ++i)
        keyboard.regKey("a", jump, F);
    EXPECT_EQ(keyboard.actionCount, 255);
}

}  // namespace
