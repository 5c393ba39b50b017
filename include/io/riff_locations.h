// Where the chunk-file reader throws: the source file and the line of each
// throw site, named by the operation that detects the misuse.
#pragma once

namespace RiffLocation {

inline constexpr char const* FILE_NAME = "include/io/riff_handler";

inline constexpr unsigned int CLOSE = 94;
inline constexpr unsigned int FIRST = 131;
inline constexpr unsigned int ENTER = 198;
inline constexpr unsigned int DROP_BACK = 221;
inline constexpr unsigned int EXIT = 233;
inline constexpr unsigned int MARK = 245;
inline constexpr unsigned int GET = 318;
inline constexpr unsigned int OPEN_STREAM = 352;
inline constexpr unsigned int SKIP = 367;
inline constexpr unsigned int STREAM_POINTER = 381;
inline constexpr unsigned int STREAM = 396;
inline constexpr unsigned int CLOSE_STREAM = 408;

}  // namespace RiffLocation
