// The process entry of every program built on the library: it keeps the
// arguments and hands over to the library's entry, whose result is the exit code.
#include "include/general/entry.h"
#include "platform/process.h"

int main(int count, char** values)
{
    Platform::setArguments(count, values);
    char noCommandLine[] = "";
    return WinMain(Platform::processInstance(), nullptr, noCommandLine, 0);
}
