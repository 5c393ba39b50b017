/*
 * Rewrites a copy of the path, so the caller's text stays unchanged.
 */
#include "platform/native_path.h"

namespace Platform {

std::string nativePath(char const* path)
{
    std::string native(path ? path : "");
    for (char& c : native)
        if (c == '\\')
            c = '/';
    return native;
}

}  // namespace Platform
