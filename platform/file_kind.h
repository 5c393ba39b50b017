// What a named path is, for readers that must only open ordinary files (a
// FIFO or a device would block them or never end).
#pragma once

namespace Platform {

// True when `name` names a regular file (symbolic links followed); a `\` in
// the name separates folders like `/`.
bool isRegularFile(char const* name);

}  // namespace Platform
