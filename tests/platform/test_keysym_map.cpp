/*
 * Checks the translation of X11 keysyms into Windows virtual key codes, first pair by pair and
 * then for coverage. The second test feeds the same pairs, with all letters and digits, through
 * the translation and requires every code in K_ID to come out.
 */
#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <set>

#include "include/io/parsers.h"
#include "platform/x11/keysym_map.h"

using Platform::X11::virtualKeyFromKeysym;

namespace {

struct KeyCase {
    unsigned long keysym;
    // 0 means that the keysym has no virtual key.
    unsigned int virtualKey;
};

// Several keysyms may share a code: both cases of a letter, left and right modifiers, and a keypad
// key with its plain twin, as XK_KP_Home and XK_Home both give 0x24. The last three rows must give
// 0.
constexpr KeyCase CASES[] = {
    {XK_a, 0x41}, {XK_A, 0x41}, {XK_m, 0x4D}, {XK_z, 0x5A}, {XK_Z, 0x5A},
    {XK_0, 0x30}, {XK_5, 0x35}, {XK_9, 0x39},
    {XK_F1, 0x70}, {XK_F10, 0x79}, {XK_F12, 0x7B},
    {XK_Left, 0x25}, {XK_Up, 0x26}, {XK_Right, 0x27}, {XK_Down, 0x28},
    {XK_Prior, 0x21}, {XK_Next, 0x22}, {XK_End, 0x23}, {XK_Home, 0x24}, {XK_Insert, 0x2D}, {XK_Delete, 0x2E},
    {XK_KP_0, 0x60}, {XK_KP_9, 0x69}, {XK_KP_Multiply, 0x6A}, {XK_KP_Add, 0x6B}, {XK_KP_Subtract, 0x6D},
    {XK_KP_Decimal, 0x6E}, {XK_KP_Divide, 0x6F}, {XK_KP_Enter, 0x0D}, {XK_KP_Home, 0x24}, {XK_KP_Delete, 0x2E},
    {XK_Shift_L, 0x10}, {XK_Shift_R, 0x10}, {XK_Control_L, 0x11}, {XK_Control_R, 0x11},
    {XK_Alt_L, 0x12}, {XK_Alt_R, 0x12},
    {XK_Escape, 0x1B}, {XK_Return, 0x0D}, {XK_Tab, 0x09}, {XK_space, 0x20}, {XK_BackSpace, 0x08},
    {XK_semicolon, 0xBA}, {XK_equal, 0xBB}, {XK_comma, 0xBC}, {XK_minus, 0xBD}, {XK_period, 0xBE},
    {XK_slash, 0xBF}, {XK_grave, 0xC0}, {XK_bracketleft, 0xDB}, {XK_backslash, 0xDC},
    {XK_bracketright, 0xDD}, {XK_apostrophe, 0xDE},
    {XK_plus, 0xBB}, {XK_numbersign, 0xBF}, {XK_dead_circumflex, 0xDC}, {XK_odiaeresis, 0xC0},
    {XK_adiaeresis, 0xDE}, {XK_ssharp, 0xDB}, {XF86XK_Refresh, 0xA8},
    {XK_exclam, 0}, {XK_VoidSymbol, 0}, {0, 0},
};

}  // namespace

TEST(KeysymMap, GivesTheWindowsVirtualKey)
{
    for (KeyCase const& c : CASES)
        EXPECT_EQ(virtualKeyFromKeysym(c.keysym), c.virtualKey) << "keysym 0x" << std::hex << c.keysym;
}

TEST(KeysymMap, ReachesEveryNamedKey)
{
    std::set<unsigned int> reached;
    for (KeyCase const& c : CASES)
        reached.insert(virtualKeyFromKeysym(c.keysym));
    // Latin letters and digits have consecutive keysyms, so counting upwards visits each one.
    for (unsigned long keysym = XK_a; keysym <= XK_z; ++keysym)
        reached.insert(virtualKeyFromKeysym(keysym));
    for (unsigned long keysym = XK_0; keysym <= XK_9; ++keysym)
        reached.insert(virtualKeyFromKeysym(keysym));
    // A code added to K_ID outside the letters and digits needs a row in CASES, or this fails.
    for (Key::Name code : K_ID)
        EXPECT_TRUE(reached.count(code)) << "no keysym gives 0x" << std::hex << code;
}
