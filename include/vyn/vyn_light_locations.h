// Where the light operations throw: the source file and the lines their exceptions report.
#pragma once

namespace VynLightLocation {

inline constexpr char const* file = "include/vyn/vyn_lights";
inline constexpr char const* disableFunction = "disable";
inline constexpr unsigned int invalidStateLine = 1;
inline constexpr char const* discardLightFunction = "discardLight";
inline constexpr unsigned int badLightLine = 2;

}  // namespace VynLightLocation
