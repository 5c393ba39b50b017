// Where the image class throws: the source file and the lines its exceptions report.
#pragma once

namespace ImageLocation {

inline constexpr char const* file = "include/image/image";
inline constexpr char const* allocateFunction = "allocate";
inline constexpr unsigned int oversizeLine = 1;

}  // namespace ImageLocation
