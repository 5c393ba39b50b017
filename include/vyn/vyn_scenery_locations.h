// Where the scenery and its batches throw, and the code location their draws
// report, as the engine has always reported them.
#pragma once

namespace VynSceneryLocation {

inline constexpr char const* file = "vyn.scenery.tpl";
inline constexpr char const* mergeFunction = "merge";
inline constexpr unsigned int badMergeLine = 301;
inline constexpr unsigned int criticalLine = 318;
inline constexpr unsigned int entityLinkLine = 325;
inline constexpr char const* writeFunction = "write";
inline constexpr unsigned int vsizeLine = 262;
inline constexpr char const* renderFunction = "render";
inline constexpr unsigned int renderLine = 411;

}  // namespace VynSceneryLocation
