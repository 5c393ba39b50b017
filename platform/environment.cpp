/*
 * Looks up environment variables through getenv; a null name yields null.
 */
#include "platform/environment.h"

#include <cstdlib>

namespace Platform {

char const* environmentValue(char const* name)
{
    return name ? std::getenv(name) : nullptr;
}

}  // namespace Platform
