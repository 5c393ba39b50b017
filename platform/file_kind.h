// What a named path is, for readers that must only open ordinary files (a
// FIFO or a device would block them or never end).
#pragma once

#include <cstdio>

namespace Platform {

// True when `name` names a regular file (symbolic links followed); a `\` in
// the name separates folders like `/`.
bool isRegularFile(char const* name);

// Why a file could not be opened for reading.
struct SOpenFailure {
    bool missing = false;  // nothing has the name: a new file may take it
};

// Opens a regular file (symbolic links followed) for reading ("rb"); null
// when the name is missing, names anything else or cannot be read, and
// `failure` then says why. Anything else is refused without blocking.
std::FILE* openRegularFile(char const* name, SOpenFailure& failure);

// Tests install an opener to meet failures a privileged user never meets
// (root reads files of any mode); null restores the system's. Returns the
// opener it replaces.
using RegularFileOpener = std::FILE* (*)(char const* name, SOpenFailure& failure);
RegularFileOpener setRegularFileOpener(RegularFileOpener opener);

}  // namespace Platform
