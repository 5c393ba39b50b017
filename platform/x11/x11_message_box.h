// The message box sink of a program with a user in front of it: a small modal
// X window with the text and an OK button when a display is reachable, nothing
// more than the stderr line every box gets otherwise (platform/message_box.h).
#pragma once

namespace Platform {
class MessageSink;
}

namespace Platform::X11 {

// Installs the sink and returns the one it replaces. Library tests keep their
// recorder: this is for the program itself.
MessageSink* installMessageBoxSink();

}  // namespace Platform::X11
