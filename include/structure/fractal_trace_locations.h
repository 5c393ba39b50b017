// Where the trace throws: the source file and the line its exception reports.
#pragma once

namespace FractalTrace::Location {

inline constexpr char const* file = "include/structure/fractal_map.tpl";
inline constexpr char const* traceFunction = "trace";
inline constexpr unsigned int noCoreLine = 2196;

}  // namespace FractalTrace::Location
