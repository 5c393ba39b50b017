// The X11/GLX/XRandR versions of the platform's window, cursor, GL and
// display-mode interfaces. Each is built on first use and opens the display
// only when one of its members needs it (never during static initialisation).
// They share one display connection, opened with XInitThreads first and an
// error handler that records X errors instead of ending the process.
#pragma once

#include "platform/display_modes.h"
#include "platform/gl_context.h"
#include "platform/window_system.h"

namespace Platform::X11 {

WindowSystem& windowSystem();
CursorSystem& cursorSystem();
GLSystem& glSystem();
DisplayModeSystem& displayModeSystem();

// A display is reachable (DISPLAY set and the server answers); opens the
// connection on first success.
bool displayAvailable();

// X errors recorded since the last call, with the last error's code; 0 when none.
struct ErrorRecord {
    unsigned int count = 0;
    int lastCode = 0;          // X error code (BadWindow ...)
    int lastRequest = 0;       // major opcode of the failed request
};
// Waits for the server to process every request sent so far, then takes and
// clears the record.
ErrorRecord takeErrors();

}  // namespace Platform::X11
