// The keyboard: turns the window's key and character messages into calls of
// bound procedures, keeps the pressed state of every key by its virtual-key
// code, collects typed text for the console, and keeps whole binding tables
// as profiles that can be switched and stacked (the console takes over
// Return, BackSpace and the arrows while it has the focus). A small registry
// of named actions lets bindings come from the configuration file.
//
// Built by constant initialisation, so other static objects may use it.
#pragma once

#include <array>
#include <memory>

#include "include/io/parsers.h"
#include "include/string/str_class.h"

namespace VynKey {
inline constexpr unsigned char BACKSPACE = 0x08;
inline constexpr unsigned char RETURN = 0x0D;
inline constexpr unsigned char SHIFT = 0x10;
inline constexpr unsigned char CONTROL = 0x11;
inline constexpr unsigned char ESCAPE = 0x1B;
inline constexpr unsigned char UP = 0x26;
inline constexpr unsigned char DOWN = 0x28;
}  // namespace VynKey

// A key procedure gets the binding's argument byte.
using VynKeyProcedure = void (*)(unsigned char argument);

// What every unbound slot holds, so no key procedure is ever null.
void vynNoProcedure(unsigned char argument);

struct VynKeyBinding {
    VynKeyProcedure down = vynNoProcedure;  // also on every auto-repeat
    VynKeyProcedure up = vynNoProcedure;
    VynKeyProcedure ctrl = vynNoProcedure;  // instead of `down` while Ctrl is held
    unsigned char argument = 0;
    unsigned char ctrlArgument = 0;
};

// A binding table, indexed by key code; profiles save and restore it whole.
using VynKeyTable = std::array<VynKeyBinding, 256>;

struct VynKeyAction {
    char name[64] = {};  // at most 63 characters
    VynKeyProcedure down = vynNoProcedure;
    VynKeyProcedure up = vynNoProcedure;
    unsigned char argument = 0;
    bool hasArgument = false;  // otherwise the key keeps its own argument
    bool linked = false;       // linkKey has bound it
    unsigned char defaultKey = 0;
};

class VynKeyboard {
public:
    constexpr VynKeyboard()
    {
        resetKeys();
        resetTranslation();
        profileStack[0] = 0;
    }
    virtual ~VynKeyboard() = default;
    VynKeyboard(VynKeyboard&&) = default;
    VynKeyboard& operator=(VynKeyboard&&) = default;

    // Key events, from the window procedure.
    void keyDown(unsigned char key);
    void keyUp(unsigned char key);
    void input(char character);

    // Bindings; a null procedure stands for vynNoProcedure.
    void bind(unsigned char key, VynKeyProcedure down);
    void bind(unsigned char key, VynKeyProcedure down, unsigned char argument);
    void bind(unsigned char key, VynKeyProcedure down, VynKeyProcedure up);
    void bind(unsigned char key, VynKeyProcedure down, VynKeyProcedure up, unsigned char argument);
    void bindCtrl(unsigned char key, VynKeyProcedure procedure);
    void bindCtrl(unsigned char key, VynKeyProcedure procedure, unsigned char argument);
    void unbind(unsigned char key);
    constexpr void resetKeys()
    {
        for (unsigned int key = 0; key < 256; ++key) {
            unsigned char const code = static_cast<unsigned char>(key);
            keys[key] = VynKeyBinding{vynNoProcedure, vynNoProcedure, vynNoProcedure, code, code};
            keyState[key] = 0;
        }
    }
    // The name of the lowest key bound to the procedure; "" when none.
    CString keyName(VynKeyProcedure procedure) const;
    CString keyName(VynKeyProcedure procedure, unsigned char argument) const;

    // Profiles. A profile on the stack that was discarded meanwhile is popped
    // as profile 0.
    unsigned int createProfile();
    void chooseProfile(unsigned int n);
    void bindProfile(unsigned int n) { chooseProfile(n); }
    void activateProfile(unsigned int n) { chooseProfile(n); }
    void discardProfile(unsigned int n);
    unsigned int pushProfile();
    void popProfile();

    // Typed text.
    char* getInput();
    unsigned char getInputLen() const { return inputLength; }
    void dropLastCharacter();
    void truncateIfLonger(unsigned char n);
    void fillInput(CString const& text);
    void fillInput(char const* text);
    void replaceInputSection(unsigned char start, unsigned char count, CString const& text);
    void replaceInputSection(unsigned char start, unsigned char count, char const* text);
    void flushInput() { inputLength = 0; }
    // Typed characters are ignored for the given seconds.
    void delayRead(float seconds);

    // Translation of typed character codes; 0 drops a character.
    constexpr void resetTranslation() { translation = defaultTranslation(); }
    void filter(char const* chars);
    void allow(char const* chars);
    void disallow(char const* chars);
    void translate(char const* from, char const* to);

    // Named actions.
    void regInit() { actionCount = 0; }
    void regKey(char const* name, VynKeyProcedure down, unsigned char key);
    void regKey(char const* name, VynKeyProcedure down, unsigned char key, unsigned char argument);
    void regKey(char const* name, VynKeyProcedure down, VynKeyProcedure up, unsigned char key);
    void regKey(char const* name, VynKeyProcedure down, VynKeyProcedure up, unsigned char key,
                unsigned char argument);
    void readFromCFG(CString const& prefix);
    void linkKey(char const* name, unsigned char key);
    void linkOthers();

    static constexpr std::array<unsigned char, 256> defaultTranslation()
    {
        std::array<unsigned char, 256> table{};
        for (unsigned int c = 0x20; c <= 0x7E; ++c)
            if (c != 0x40 && c != 0x5E)
                table[c] = static_cast<unsigned char>(c);
        table[0xA7] = 0xA7;
        table[0xB0] = 0xB0;
        table[0xB4] = 0xB4;
        // Vowels with circumflex, then with grave accent, lower and upper case.
        constexpr unsigned char accented[] = {0xE2, 0xEA, 0xEE, 0xF4, 0xFB, 0xE0, 0xE8, 0xEC, 0xF2, 0xF9};
        constexpr char vowels[] = "aeiou";
        for (unsigned int i = 0; i < 10; ++i) {
            table[accented[i]] = static_cast<unsigned char>(vowels[i % 5]);
            table[accented[i] - 0x20] = static_cast<unsigned char>(vowels[i % 5] - 0x20);
        }
        return table;
    }

    VynKeyTable keys{};
    std::unique_ptr<VynKeyTable> profiles[256];  // null: the number is free
    VynKeyAction actions[256]{};
    char inputBuffer[256] = {};
    std::array<unsigned char, 256> translation{};
    bool delayActive = false;
    float delayStart = 0;
    float delayLength = 0;
    unsigned char actionCount = 0;
    unsigned char inputLength = 0;
    unsigned int profileStack[256] = {};
    unsigned int profileDepth = 1;
    unsigned int currentProfile = 0;
    unsigned char keyState[256] = {};
    bool textInput = false;

private:
    // Profile 0's save area is made when first needed.
    VynKeyTable& slot(unsigned int n);
    void saveLive() { slot(currentProfile) = keys; }
    void load(unsigned int n);
    void appendAction(char const* name, VynKeyProcedure down, VynKeyProcedure up, unsigned char key,
                      bool hasArgument, unsigned char argument);
    void bindAction(VynKeyAction const& action, unsigned char key);
    void replaceInputSection(unsigned char start, unsigned char count, char const* text, unsigned int length);
};

// Never destroyed: global objects of any file (a console) give their
// profiles back to it during static destruction, in no known order.
extern constinit VynKeyboard& vynKeyboard;
