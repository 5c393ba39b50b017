// Paths arrive with `\` or `/` between folders; the system calls want `/`.
#pragma once

#include <string>

namespace Platform {

// The path with every `\` turned into `/`; null gives the empty path.
std::string nativePath(char const* path);

}  // namespace Platform
