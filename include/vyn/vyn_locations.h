// Where the engine throws: the source names and the line of each throw site.
#pragma once

namespace VynLocation {

inline constexpr char const* ENGINE_FILE = "vyn";
inline constexpr char const* SCREEN_FILE = "vyn.screen";

inline constexpr unsigned int FREQUENCY_INSERT = 175;
inline constexpr unsigned int FREQUENCY_GET = 219;
inline constexpr unsigned int QUERY_SCREEN = 746;

}  // namespace VynLocation
