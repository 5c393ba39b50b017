// Where the string lists, path trees and key lists throw: the source file and
// the lines their exceptions report.
#pragma once

namespace Lists::Location {

inline constexpr char const* listsFile = "include/list/lists";

inline constexpr char const* fuseFunction = "fuse";
inline constexpr unsigned int fuseLine = 140;

inline constexpr char const* dequoteFunction = "dequote";
inline constexpr unsigned int dequoteLine = 816;

inline constexpr char const* radixSortFunction = "radixSort";
inline constexpr unsigned int keyRadixSortLine = 309;
inline constexpr unsigned int stringRadixSortLine = 1030;

}  // namespace Lists::Location
