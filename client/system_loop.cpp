// The per-frame procedure: the planets, the heads-up display over them, then
// input, cameras and colours for the next frame.
#include "include/general/link_anchor.h"
#include "client/env_client.h"

#include "client/env_environment.h"
#include "client/env_hud.h"
#include "include/vyn/vyn_keyboard.h"

namespace System {

bool loop()
{
    Env::render();
    HUD::render();
    Env::resolve();
    // Escape is read from the key state, so it ends the client whatever
    // holds the keyboard.
    return running && !vynKeyboard.keyState[VynKey::ESCAPE];
}

}  // namespace System
