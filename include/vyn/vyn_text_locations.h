// Where the font and the visual console throw: the sources and lines their exceptions report.
#pragma once

namespace VynTextLocation {

inline constexpr char const* fontFile = "vyn.gl_texture_font";
inline constexpr char const* makeFunction = "make";
inline constexpr unsigned int makeLine = 52;

inline constexpr char const* consoleFile = "vyn.console";
inline constexpr char const* getSecFunction = "getSec";
inline constexpr unsigned int getSecLine = 102;

}  // namespace VynTextLocation
