// Where the drawing calls throw: the source file and the line their exception reports.
#pragma once

namespace VynGeometryLocation {

inline constexpr char const* file = "include/vyn/vyn_geometry";
inline constexpr char const* renderFunction = "render";
inline constexpr unsigned int misplacedRenderLine = 1;

}  // namespace VynGeometryLocation
