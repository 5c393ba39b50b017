// Where material binding throws: the source file and the lines its exceptions report.
#pragma once

namespace VynMaterialLocation {

inline constexpr char const* file = "include/vyn/vyn_material";
inline constexpr char const* bindMaterialFunction = "bindMaterial";
inline constexpr unsigned int cubeExpectedLine = 1;
inline constexpr unsigned int planeExpectedLine = 2;
inline constexpr char const* checkLayoutFunction = "checkLayout";
inline constexpr unsigned int layoutLine = 3;

}  // namespace VynMaterialLocation
