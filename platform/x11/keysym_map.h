// X keysyms to Windows virtual-key codes. Callers pass the keysym of level 0
// (unshifted), so Shift never changes the code; keypad digits are passed as
// their NumLock keysyms (XK_KP_0 ...) when NumLock is on.
#pragma once

namespace Platform::X11 {

// The virtual-key code of `keysym`; 0 when the key has none.
unsigned int virtualKeyFromKeysym(unsigned long keysym);

}  // namespace Platform::X11
