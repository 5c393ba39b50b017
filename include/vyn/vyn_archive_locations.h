// Where the engine archive and the texture table throw: the source files,
// functions and lines their exceptions report, as the engine has always
// reported them.
#pragma once

namespace VynArchiveLocation {

inline constexpr char const* archiveFile = "vyn.archive.tpl";
inline constexpr char const* getTextureFunction = "getTexture";
inline constexpr unsigned int refusedLine = 68;

inline constexpr char const* tableFile = "vyn.scenery.tpl";
inline constexpr char const* discardFunction = "discard";
inline constexpr unsigned int notAllocatedLine = 85;

}  // namespace VynArchiveLocation
