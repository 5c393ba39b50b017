// The process entry of the client: it keeps the arguments, puts the engine and
// the message boxes on the X11 backend, the one place that chooses it, and
// hands over to the library's entry, whose result is the exit code.
#include "include/general/entry.h"
#include "include/vyn/vyn_platform.h"
#include "platform/process.h"
#include "platform/x11/x11_message_box.h"
#include "platform/x11/x11_system.h"

int main(int count, char** values)
{
    Platform::setArguments(count, values);
    useVynPlatform({&Platform::X11::windowSystem(), &Platform::X11::cursorSystem(), &Platform::X11::glSystem(),
                    &Platform::X11::displayModeSystem()});
    Platform::X11::installMessageBoxSink();
    char noCommandLine[] = "";
    return WinMain(Platform::processInstance(), nullptr, noCommandLine, 0);
}
