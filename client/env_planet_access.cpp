/*
 * Defines the single shared procedure table, whose pointers all start null.
 */
#include "include/general/link_anchor.h"
#include "client/env_planet_access.h"

namespace Env {
SPlanetAccess planet_access;
}  // namespace Env
