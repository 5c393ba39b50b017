// Where the configuration reader, its typed values and key templates throw:
// the source file and the line of each throw site.
#pragma once

namespace ConfigLocation {

inline constexpr char const* FILE_NAME = "include/io/config";

inline constexpr unsigned int ADD_STRING = 93;
inline constexpr unsigned int ADD_INT = 100;
inline constexpr unsigned int ADD_BOOL = 107;
inline constexpr unsigned int ADD_FLOAT = 114;
inline constexpr unsigned int INDEX_SEEK_LAST = 290;
inline constexpr unsigned int LIST_SELECTION = 956;  // selection and multiselection
inline constexpr unsigned int LIST_MULTIKEY = 961;
inline constexpr unsigned int PARSE_LINE = 1152;

}  // namespace ConfigLocation
