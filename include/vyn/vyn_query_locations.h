// Where the occlusion queries throw: the source file and the line their exception reports.
#pragma once

namespace VynQueryLocation {

inline constexpr char const* file = "include/vyn/vyn_query";
inline constexpr char const* castFunction = "castQuery";
inline constexpr unsigned int outsideQueryModeLine = 1;

}  // namespace VynQueryLocation
