// The per-frame procedure. Until the environment, the heads-up display and
// the network join it, a frame only decides whether the client goes on.
#include "include/general/link_anchor.h"
#include "client/env_client.h"

#include "include/vyn/vyn_keyboard.h"

namespace System {

bool running = true;

bool loop()
{
    // Escape is read from the key state, so it ends the client whatever
    // holds the keyboard.
    return running && !vynKeyboard.keyState[VynKey::ESCAPE];
}

}  // namespace System
