// Source locations reported by the exceptions of the containers, string
// lists, path trees and key lists: the source file and the lines they name.
#pragma once

namespace Lists::Location {

inline constexpr char const* sortedFile = "include/list/sortedlist";
inline constexpr char const* sortedInsertFunction = "insert";
inline constexpr unsigned int sortedInsertLine = 134;

inline constexpr char const* treeFile = "include/list/binarytree";
inline constexpr char const* rebalanceUpperFunction = "rebalanceUpper";
inline constexpr unsigned int rebalanceUpperLine = 1084;

inline constexpr char const* listsFile = "include/list/lists";

inline constexpr char const* fuseFunction = "fuse";
inline constexpr unsigned int fuseLine = 140;

inline constexpr char const* dequoteFunction = "dequote";
inline constexpr unsigned int dequoteLine = 816;

inline constexpr char const* radixSortFunction = "radixSort";
inline constexpr unsigned int keyRadixSortLine = 309;
inline constexpr unsigned int stringRadixSortLine = 1030;

}  // namespace Lists::Location
