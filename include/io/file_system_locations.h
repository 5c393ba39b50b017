// Where the file-system layer throws: the source file and the line of each
// throw site.
#pragma once

namespace FileSystemLocation {

inline constexpr char const* FILE_NAME = "include\\io\\file_system";

inline constexpr unsigned int GET_LOCATION = 265;
inline constexpr unsigned int CONVERSION = 272;

}  // namespace FileSystemLocation
