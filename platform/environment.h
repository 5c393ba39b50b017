// The process environment.
#pragma once

namespace Platform {

// The value of the environment variable `name`, null when it is not set.
// The text belongs to the environment and must not be freed.
char const* environmentValue(char const* name);

}  // namespace Platform
