// Where the client throws: its source name and the line of each throw site.
#pragma once

namespace ClientLocation {

inline constexpr char const* CLIENT_FILE = "env_client";

inline constexpr unsigned int PLANET_TEXTURES = 149;

}  // namespace ClientLocation
