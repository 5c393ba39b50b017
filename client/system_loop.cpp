// The per-frame procedure. Until the environment and the heads-up display
// join it, a frame delivers the network's events and decides whether the
// client goes on.
#include "include/general/link_anchor.h"
#include "client/env_client.h"

#include "client/env_network.h"
#include "include/vyn/vyn_keyboard.h"

namespace System {

bool running = true;

bool loop()
{
    // The only place where the server's messages and the connection's
    // events reach the client, on the main thread.
    Net::node.resolve();
    // Escape is read from the key state, so it ends the client whatever
    // holds the keyboard.
    return running && !vynKeyboard.keyState[VynKey::ESCAPE];
}

}  // namespace System
