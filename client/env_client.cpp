// The game client's start-up and shut-down.
#include "include/general/link_anchor.h"

int Main()
{
    return 0;
}
