// The per-frame procedure: the planets, the heads-up display over them, then
// input, cameras and colours for the next frame, and the network's events.
#include "include/general/link_anchor.h"
#include "client/env_client.h"

#include "client/env_environment.h"
#include "client/env_hud.h"
#include "client/env_network.h"
#include "include/vyn/vyn_keyboard.h"

namespace System {

void draw()
{
    Env::render();
    HUD::render();
}

bool resolve()
{
    Env::resolve();
    // The only place where the server's messages and the connection's
    // events reach the client, on the main thread.
    Net::node.resolve();
    // Escape is read from the key state, so it ends the client whatever
    // holds the keyboard.
    return running && !vynKeyboard.keyState[VynKey::ESCAPE];
}

bool loop()
{
    draw();
    return resolve();
}

}  // namespace System
