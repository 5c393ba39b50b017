// Where the terrain's view throws: the source file and the line its
// exception reports.
#pragma once

namespace MyFractal::Location {

inline constexpr char const* file = "my_fractal.tpl";
inline constexpr char const* castFunction = "cast";
inline constexpr unsigned int noObjectLine = 466;

}  // namespace MyFractal::Location
