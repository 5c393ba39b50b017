/*
 * Translates X11 keysyms into Windows virtual-key codes. Letters, digits, keypad digits and
 * function keys form contiguous runs in both numberings, so they are converted by an offset; other
 * keys are looked up in a table. The mapping is many-to-one, as left and right modifiers or keys
 * of different layouts can share a code, so it cannot be reversed.
 */
#include "platform/x11/keysym_map.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

namespace Platform::X11 {
namespace {

// One table row; several rows may carry the same virtualKey, but a keysym should appear once,
// because the search stops at its first match.
struct KeyPair {
    unsigned long keysym;
    unsigned int virtualKey;
};

// Keys outside the contiguous runs handled in virtualKeyFromKeysym.
constexpr KeyPair KEYS[] = {
    {XK_BackSpace, 0x08}, {XK_Tab, 0x09}, {XK_ISO_Left_Tab, 0x09}, {XK_Clear, 0x0C}, {XK_Return, 0x0D},
    {XK_KP_Enter, 0x0D}, {XK_Shift_L, 0x10}, {XK_Shift_R, 0x10}, {XK_Control_L, 0x11},
    {XK_Control_R, 0x11}, {XK_Alt_L, 0x12}, {XK_Alt_R, 0x12}, {XK_Meta_L, 0x12}, {XK_Meta_R, 0x12},
    {XK_ISO_Level3_Shift, 0x12}, {XK_Pause, 0x13}, {XK_Caps_Lock, 0x14}, {XK_Escape, 0x1B},
    {XK_space, 0x20}, {XK_Prior, 0x21}, {XK_Next, 0x22}, {XK_End, 0x23}, {XK_Home, 0x24},
    {XK_Left, 0x25}, {XK_Up, 0x26}, {XK_Right, 0x27}, {XK_Down, 0x28}, {XK_Select, 0x29},
    {XK_Print, 0x2C}, {XK_Insert, 0x2D}, {XK_Delete, 0x2E}, {XK_Help, 0x2F},
    {XK_Super_L, 0x5B}, {XK_Super_R, 0x5C}, {XK_Menu, 0x5D},
    // The keypad without NumLock acts as the editing keys.
    {XK_KP_Home, 0x24}, {XK_KP_Up, 0x26}, {XK_KP_Prior, 0x21}, {XK_KP_Left, 0x25}, {XK_KP_Begin, 0x0C},
    {XK_KP_Right, 0x27}, {XK_KP_End, 0x23}, {XK_KP_Down, 0x28}, {XK_KP_Next, 0x22},
    {XK_KP_Insert, 0x2D}, {XK_KP_Delete, 0x2E},
    {XK_KP_Multiply, 0x6A}, {XK_KP_Add, 0x6B}, {XK_KP_Separator, 0x6C}, {XK_KP_Subtract, 0x6D},
    {XK_KP_Decimal, 0x6E}, {XK_KP_Divide, 0x6F}, {XK_Num_Lock, 0x90}, {XK_Scroll_Lock, 0x91},
    // Punctuation of the US layout, named by Windows' VK_OEM codes.
    {XK_semicolon, 0xBA}, {XK_equal, 0xBB}, {XK_comma, 0xBC}, {XK_minus, 0xBD}, {XK_period, 0xBE},
    {XK_slash, 0xBF}, {XK_grave, 0xC0}, {XK_bracketleft, 0xDB}, {XK_backslash, 0xDC},
    {XK_bracketright, 0xDD}, {XK_apostrophe, 0xDE}, {XK_less, 0xE2},
    // The same keys of the German layout, where the named keys "^", "#" and "Plus" live.
    {XK_plus, 0xBB}, {XK_numbersign, 0xBF}, {XK_asciicircum, 0xDC}, {XK_dead_circumflex, 0xDC},
    {XK_udiaeresis, 0xBA}, {XK_odiaeresis, 0xC0}, {XK_adiaeresis, 0xDE}, {XK_ssharp, 0xDB},
    {XK_dead_acute, 0xDD},
    // Browser keys of multimedia keyboards.
    {XF86XK_Back, 0xA6}, {XF86XK_Forward, 0xA7}, {XF86XK_Refresh, 0xA8}, {XF86XK_Stop, 0xA9},
    {XF86XK_Search, 0xAA}, {XF86XK_Favorites, 0xAB}, {XF86XK_HomePage, 0xAC},
};

}  // namespace

unsigned int virtualKeyFromKeysym(unsigned long keysym)
{
    // Lower and upper case give the same code, so Shift does not change the result: XK_c and XK_C
    // both become 0x41 + 2 = 0x43.
    if (keysym >= XK_a && keysym <= XK_z)
        return 0x41 + static_cast<unsigned int>(keysym - XK_a);
    if (keysym >= XK_A && keysym <= XK_Z)
        return 0x41 + static_cast<unsigned int>(keysym - XK_A);
    if (keysym >= XK_0 && keysym <= XK_9)
        return 0x30 + static_cast<unsigned int>(keysym - XK_0);
    // Keypad digits have codes of their own, apart from the main row: XK_KP_7 gives 0x67, XK_7
    // gives 0x37.
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
        return 0x60 + static_cast<unsigned int>(keysym - XK_KP_0);
    // XK_F5 lies 4 above XK_F1 and so gives 0x74.
    if (keysym >= XK_F1 && keysym <= XK_F24)
        return 0x70 + static_cast<unsigned int>(keysym - XK_F1);
    // Reached only by keysyms outside the runs above, so a table row for a letter or digit would
    // have no effect.
    for (KeyPair const& pair : KEYS) {
        if (pair.keysym == keysym)
            return pair.virtualKey;
    }
    // Zero means that the keysym has no counterpart here; no row or run yields it.
    return 0;
}

}  // namespace Platform::X11
