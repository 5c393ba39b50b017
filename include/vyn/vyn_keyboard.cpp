/*
 * Dispatches key messages to bound procedures, gathers typed text and manages binding profiles and
 * named actions. The table `keys` is the live one that events read; the profile methods copy it
 * whole to and from the save areas, so an edited binding reaches its profile only at the next
 * save. Typed characters pass a delay check and the translation table before they enter a buffer
 * of at most 255 characters. Actions are registered first, then bound by configuration, by name or
 * by default key, and linkOthers ends that sequence by emptying the registry.
 */
#include "include/general/link_anchor.h"
#include "include/vyn/vyn_keyboard.h"

#include <algorithm>
#include <cstring>

#include "include/io/config.h"
#include "include/vyn/vyn_timing.h"

namespace {
// The empty destructor keeps the union from destroying its member, so the keyboard outlives the
// static objects that still use it while the program ends.
union UKeyboardStorage {
    constexpr UKeyboardStorage() : keyboard() {}
    ~UKeyboardStorage() {}
    VynKeyboard keyboard;
};
constinit UKeyboardStorage keyboard_storage;
}  // namespace

constinit VynKeyboard& vynKeyboard = keyboard_storage.keyboard;

// Its address also serves as the mark of a free key: readFromCFG and linkOthers compare `down`
// with it before they bind.
void vynNoProcedure(unsigned char) {}

namespace {

VynKeyProcedure orNothing(VynKeyProcedure procedure)
{
    return procedure ? procedure : vynNoProcedure;
}

unsigned int lengthOf(char const* text)
{
    return text ? static_cast<unsigned int>(std::strlen(text)) : 0;
}

// Folds only the ASCII letters A to Z; other characters must match exactly.
bool equalIgnoringCase(char const* a, char const* b)
{
    for (; *a && *b; ++a, ++b) {
        char const x = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a + 0x20) : *a;
        char const y = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b + 0x20) : *b;
        if (x != y)
            return false;
    }
    // At least one text has ended here, so this holds only if both have: "Fire" and "Fir" stop at
    // 'e' against 0 and differ.
    return *a == *b;
}

}  // namespace

// Key events

void VynKeyboard::keyDown(unsigned char key)
{
    // While Ctrl is held, other keys run their ctrl procedure and are not marked as pressed. The
    // auto-repeat of Ctrl itself is swallowed here; its first press finds the state still 0 and
    // goes on below.
    if (keyState[VynKey::CONTROL]) {
        if (key != VynKey::CONTROL)
            keys[key].ctrl(keys[key].ctrlArgument);
        return;
    }
    keyState[key] = 1;
    keys[key].down(keys[key].argument);
}

void VynKeyboard::keyUp(unsigned char key)
{
    keyState[key] = 0;
    // Releasing Ctrl only clears its state; no up procedure is called for it.
    if (key != VynKey::CONTROL)
        keys[key].up(keys[key].argument);
}

void VynKeyboard::input(char character)
{
    if (!textInput)
        return;
    // The comparison is strict: after delayRead(0.5) at clock 10, a character at 10.5 is still
    // dropped and one at 10.75 is taken. That first accepted character also ends the delay.
    if (delayActive && !(vynTiming.clock - delayStart > delayLength))
        return;
    delayActive = false;
    // The cast keeps codes above 127 from becoming negative indices. Shift is applied after
    // translation, so a code translated to 'a' is stored as 'A' while Shift is down.
    unsigned char stored = translation[static_cast<unsigned char>(character)];
    if (keyState[VynKey::SHIFT] && stored >= 'a' && stored <= 'z')
        stored = static_cast<unsigned char>(stored - 0x20);
    // Stopping at 255 leaves the last byte of the buffer for the terminator that getInput writes.
    if (stored == 0 || inputLength == 255)
        return;
    inputBuffer[inputLength++] = static_cast<char>(stored);
}

// Bindings

void VynKeyboard::bind(unsigned char key, VynKeyProcedure down)
{
    bind(key, down, nullptr, key);
}

void VynKeyboard::bind(unsigned char key, VynKeyProcedure down, unsigned char argument)
{
    bind(key, down, nullptr, argument);
}

void VynKeyboard::bind(unsigned char key, VynKeyProcedure down, VynKeyProcedure up)
{
    bind(key, down, up, key);
}

// The shorter overloads end here, passing the key's own code when no argument is given. The ctrl
// procedure and its argument are left alone, so bind and bindCtrl can be called in either order.
void VynKeyboard::bind(unsigned char key, VynKeyProcedure down, VynKeyProcedure up, unsigned char argument)
{
    keys[key].down = orNothing(down);
    keys[key].up = orNothing(up);
    keys[key].argument = argument;
}

void VynKeyboard::bindCtrl(unsigned char key, VynKeyProcedure procedure)
{
    bindCtrl(key, procedure, key);
}

void VynKeyboard::bindCtrl(unsigned char key, VynKeyProcedure procedure, unsigned char argument)
{
    keys[key].ctrl = orNothing(procedure);
    keys[key].ctrlArgument = argument;
}

void VynKeyboard::unbind(unsigned char key)
{
    keys[key].down = keys[key].up = keys[key].ctrl = vynNoProcedure;
}

CString VynKeyboard::keyName(VynKeyProcedure procedure) const
{
    for (unsigned int key = 0; key < 256; ++key) {
        VynKeyBinding const& binding = keys[key];
        if (binding.down == procedure || binding.up == procedure || binding.ctrl == procedure)
            return resolveKeyName(Key::Name(key));
    }
    return "";
}

CString VynKeyboard::keyName(VynKeyProcedure procedure, unsigned char argument) const
{
    for (unsigned int key = 0; key < 256; ++key) {
        VynKeyBinding const& binding = keys[key];
        // Each argument is compared only with its own procedures: `argument` belongs to down and
        // up, `ctrlArgument` to ctrl.
        if (((binding.down == procedure || binding.up == procedure) && binding.argument == argument) ||
            (binding.ctrl == procedure && binding.ctrlArgument == argument))
            return resolveKeyName(Key::Name(key));
    }
    return "";
}

// Profiles

VynKeyTable& VynKeyboard::slot(unsigned int n)
{
    if (!profiles[n])
        profiles[n] = std::make_unique<VynKeyTable>();
    return *profiles[n];
}

// Replaces the live table without saving it; a caller that wants to keep the current bindings
// calls saveLive first.
void VynKeyboard::load(unsigned int n)
{
    keys = slot(n);
    currentProfile = n;
}

unsigned int VynKeyboard::createProfile()
{
    for (unsigned int n = 1; n < 256; ++n) {
        if (profiles[n])
            continue;
        profiles[n] = std::make_unique<VynKeyTable>();
        // The old bindings must be saved while currentProfile still names their owner. Only then
        // does the number change and the live table start afresh, which also clears the pressed
        // state of the keys. The result 0 means that numbers 1 to 255 are taken.
        saveLive();
        currentProfile = n;
        resetKeys();
        return n;
    }
    return 0;
}

void VynKeyboard::chooseProfile(unsigned int n)
{
    if (n > 255 || n == currentProfile || !profiles[n])
        return;
    saveLive();
    load(n);
}

void VynKeyboard::discardProfile(unsigned int n)
{
    if (n < 1 || n > 255)
        return;
    // The live table is not saved when the current profile goes, because saveLive would create the
    // save area again and the number would stay occupied.
    profiles[n].reset();
    if (n == currentProfile)
        load(0);
}

unsigned int VynKeyboard::pushProfile()
{
    if (currentProfile == 0)
        return 0;
    if (profileDepth == 256)
        return currentProfile;
    saveLive();
    profileStack[profileDepth++] = currentProfile;
    return profileDepth;
}

// The stack starts with one entry, profile 0, so a pop without a push returns there and a further
// one does nothing. With profile 3 current, a push makes the stack 0, 3; after a switch to 5, the
// pop saves 5 and loads 3.
void VynKeyboard::popProfile()
{
    if (profileDepth == 0)
        return;
    saveLive();
    unsigned int const n = profileStack[--profileDepth];
    // A profile discarded while it was stacked has no bindings left to return to.
    load(profiles[n] ? n : 0);
}

// Typed text

char* VynKeyboard::getInput()
{
    // The text is terminated only here, since the editing methods keep just the length. The
    // pointer is to the live buffer, so later typing changes what it shows.
    inputBuffer[inputLength] = 0;
    return inputBuffer;
}

void VynKeyboard::dropLastCharacter()
{
    if (inputLength > 0)
        --inputLength;
}

void VynKeyboard::truncateIfLonger(unsigned char n)
{
    if (inputLength > n)
        inputLength = n;
}

void VynKeyboard::fillInput(CString const& text)
{
    unsigned int const length = std::min(text.Length(), 255u);
    std::memcpy(inputBuffer, text.c_str(), length);
    inputLength = static_cast<unsigned char>(length);
}

void VynKeyboard::fillInput(char const* text)
{
    // A null text counts as empty and clears the input; longer texts are cut to 255 characters.
    unsigned int const length = std::min(lengthOf(text), 255u);
    if (length)
        std::memcpy(inputBuffer, text, length);
    inputLength = static_cast<unsigned char>(length);
}

void VynKeyboard::replaceInputSection(unsigned char start, unsigned char count, CString const& text)
{
    replaceInputSection(start, count, text.c_str(), text.Length());
}

void VynKeyboard::replaceInputSection(unsigned char start, unsigned char count, char const* text)
{
    replaceInputSection(start, count, text, lengthOf(text));
}

// Replaces `count` characters from `start`, both clipped to the present text. With "abcdef", start
// 2, count 2 and "XYZ", from is 2, to is 4 and "ef" is kept; the insert ends at 5 and the result
// is "abXYZef", length 7.
void VynKeyboard::replaceInputSection(unsigned char start, unsigned char count, char const* text,
                                      unsigned int length)
{
    unsigned int const from = std::min<unsigned int>(start, inputLength);
    unsigned int const to = std::min<unsigned int>(from + count, inputLength);
    // The tail is copied aside because the inserted text may overwrite it before it is put back.
    char kept[256];
    unsigned int const keptLength = inputLength - to;
    std::memcpy(kept, inputBuffer + to, keptLength);
    // When space runs out the new text wins over the tail: inserting 200 characters at 100 into a
    // full buffer stores 155 of them and drops what followed.
    unsigned int const inserted = std::min(length, 255u - from);
    if (inserted)
        std::memcpy(inputBuffer + from, text, inserted);
    unsigned int const end = from + inserted;
    unsigned int const following = std::min(keptLength, 255u - end);
    std::memcpy(inputBuffer + end, kept, following);
    inputLength = static_cast<unsigned char>(end + following);
}

void VynKeyboard::delayRead(float seconds)
{
    delayActive = true;
    delayLength = seconds;
    delayStart = vynTiming.clock;
}

// Translation

void VynKeyboard::filter(char const* chars)
{
    // Starts from a table that drops everything, so a null or empty list blocks all typing until
    // characters are allowed again.
    translation.fill(0);
    allow(chars);
}

void VynKeyboard::allow(char const* chars)
{
    // Maps the character to itself, which also undoes an earlier translate for it.
    for (; chars && *chars; ++chars)
        translation[static_cast<unsigned char>(*chars)] = static_cast<unsigned char>(*chars);
}

void VynKeyboard::disallow(char const* chars)
{
    for (; chars && *chars; ++chars)
        translation[static_cast<unsigned char>(*chars)] = 0;
}

void VynKeyboard::translate(char const* from, char const* to)
{
    if (!from || !to)
        return;
    // Pairs characters by position and stops at the end of the shorter text; the surplus is
    // ignored.
    for (; *from && *to; ++from, ++to)
        translation[static_cast<unsigned char>(*from)] = static_cast<unsigned char>(*to);
}

// Named actions

void VynKeyboard::appendAction(char const* name, VynKeyProcedure down, VynKeyProcedure up, unsigned char key,
                               bool hasArgument, unsigned char argument)
{
    unsigned int const length = lengthOf(name);
    // The count is one byte: a 256th action would wrap it and lose the others.
    if (length > 63 || actionCount == 255)
        return;
    VynKeyAction& action = actions[actionCount++];
    // Resetting the registry only sets the count to 0, so an old entry may still lie here;
    // clearing it removes its `linked` mark and the rest of its name.
    action = VynKeyAction{};
    std::memcpy(action.name, name, length);
    action.down = orNothing(down);
    action.up = orNothing(up);
    action.hasArgument = hasArgument;
    action.argument = hasArgument ? argument : key;
    action.defaultKey = key;
}

void VynKeyboard::regKey(char const* name, VynKeyProcedure down, unsigned char key)
{
    appendAction(name, down, nullptr, key, false, 0);
}

void VynKeyboard::regKey(char const* name, VynKeyProcedure down, unsigned char key, unsigned char argument)
{
    appendAction(name, down, nullptr, key, true, argument);
}

void VynKeyboard::regKey(char const* name, VynKeyProcedure down, VynKeyProcedure up, unsigned char key)
{
    appendAction(name, down, up, key, false, 0);
}

void VynKeyboard::regKey(char const* name, VynKeyProcedure down, VynKeyProcedure up, unsigned char key,
                         unsigned char argument)
{
    appendAction(name, down, up, key, true, argument);
}

// Leaves the ctrl binding alone, and without an action argument the key passes the one it already
// has.
void VynKeyboard::bindAction(VynKeyAction const& action, unsigned char key)
{
    keys[key].down = action.down;
    keys[key].up = action.up;
    if (action.hasArgument)
        keys[key].argument = action.argument;
}

void VynKeyboard::readFromCFG(CString const& prefix)
{
    for (unsigned int i = 0; i < actionCount; ++i) {
        VynKeyAction const& action = actions[i];
        // With prefix "Keys" and action "Jump" the entry looked up is "Keys.Jump"; if it defines
        // no "Key", the default key is used.
        CString const name = prefix + "." + action.name;
        Key::Name const fallback = Key::Name(action.defaultKey);
        unsigned char const key =
            static_cast<unsigned char>(config.defined(name, "Key") ? config.getKey(name, fallback) : fallback);
        // A key that already has a down procedure keeps it, so among actions that want the same
        // key the one registered first wins.
        if (keys[key].down == vynNoProcedure)
            bindAction(action, key);
    }
}

void VynKeyboard::linkKey(char const* name, unsigned char key)
{
    if (!name)
        return;
    // An exact match anywhere in the registry goes before one that ignores case, so names
    // differing only in case can both be reached. Unlike the other two ways of binding, this one
    // replaces what the key had.
    VynKeyAction* found = nullptr;
    for (unsigned int i = 0; i < actionCount && !found; ++i)
        if (std::strcmp(actions[i].name, name) == 0)
            found = &actions[i];
    for (unsigned int i = 0; i < actionCount && !found; ++i)
        if (equalIgnoringCase(actions[i].name, name))
            found = &actions[i];
    if (!found)
        return;
    bindAction(*found, key);
    found->linked = true;
}

void VynKeyboard::linkOthers()
{
    for (unsigned int i = 0; i < actionCount; ++i) {
        VynKeyAction const& action = actions[i];
        if (!action.linked && keys[action.defaultKey].down == vynNoProcedure)
            bindAction(action, action.defaultKey);
    }
    // The registry is empty from here on, so linkKey and readFromCFG have to run before this.
    actionCount = 0;
}
