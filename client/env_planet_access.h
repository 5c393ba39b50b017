// What the console and the server's messages do to the planets. The
// environment owns the planets and fills these procedures in when it is
// created; until then (and where the console runs without an environment)
// they are null, there are no planets and none is built.
#pragma once

#include "include/string/str_class.h"

namespace Env {

struct SPlanetAccess {
    // The number of planets.
    unsigned int (*count)() = nullptr;
    // Builds the local planet "7" and appends it to the planets, unless it
    // exists already (false). `description` gets its toString() text.
    bool (*createLocal)(CString& description) = nullptr;
    // Takes the planet at `index` (below count()) out of the list, the
    // others keeping their order, gives its name and toString() text and
    // deletes it. The local planet may be built again once it is erased.
    void (*erase)(unsigned int index, CString& name, CString& description) = nullptr;
    // Deletes every planet.
    void (*eraseAll)() = nullptr;
};

extern SPlanetAccess planet_access;

}  // namespace Env
