// Where the pbuffer bindings throw: the source file and the line their exception reports.
#pragma once

namespace VynPBufferLocation {

inline constexpr char const* file = "include/vyn/vyn_pbuffer";
inline constexpr char const* bindFunction = "bindPBufferObject";
inline constexpr unsigned int bindLine = 1;
inline constexpr char const* rebindFunction = "unbindPBufferObject";
inline constexpr unsigned int rebindLine = 2;

}  // namespace VynPBufferLocation
