// The console's network commands: connect to a server, disconnect, and send
// the authentication text.
#pragma once

#include "include/string/str_class.h"

namespace HUD::Commands {

// Ends an open connection first; the server's port is the variable
// `net.remote_port`, taken modulo 65536 (a value that is no number: nothing
// happens). The attempt's result comes later through the callbacks.
void connect(CString const& url);
void disconnect();
// Sends the text and its zero byte on channel 0. Name and password go
// together as one quoted word; a second word is refused, so that a password
// typed apart is not dropped without a word.
void authenticate(CString const& text, CString const& extra);

}  // namespace HUD::Commands
