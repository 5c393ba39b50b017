// Where the terrain client throws: the source file and the lines its
// exceptions report.
#pragma once

namespace MyFractal::Location {

inline constexpr char const* file = "client/my_fractal.tpl";

inline constexpr char const* castFunction = "cast";
inline constexpr unsigned int noObjectLine = 466;

inline constexpr char const* updateFunction = "update";
inline constexpr unsigned int creationLine = 322;

}  // namespace MyFractal::Location
