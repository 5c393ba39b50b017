// Source locations reported by the exceptions of the containers.
#pragma once

namespace Lists::Location {

inline constexpr char const* sortedFile = "include/list/sortedlist";
inline constexpr char const* sortedInsertFunction = "insert";
inline constexpr unsigned int sortedInsertLine = 134;

inline constexpr char const* treeFile = "include/list/binarytree";
inline constexpr char const* rebalanceUpperFunction = "rebalanceUpper";
inline constexpr unsigned int rebalanceUpperLine = 1084;

}  // namespace Lists::Location
