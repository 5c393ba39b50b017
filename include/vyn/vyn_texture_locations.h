// Where the texture objects throw: the source file and the lines their exceptions report.
#pragma once

namespace VynTextureLocation {

inline constexpr char const* file = "include/vyn/vyn_texture";
inline constexpr char const* textureObjectFunction = "textureObject";
inline constexpr unsigned int badEntryLine = 1;
inline constexpr unsigned int badGenerationLine = 2;
inline constexpr char const* useTextureFunction = "useTexture";
inline constexpr unsigned int illegalOperationLine = 3;

}  // namespace VynTextureLocation
