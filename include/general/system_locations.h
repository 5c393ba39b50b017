// Source locations reported by the exceptions of the system layer.
#pragma once

namespace System::Location {

inline constexpr char const* file = "include/general/system";

inline constexpr char const* pipeFunction = "CPipe";
inline constexpr unsigned int pipeLine = 125;

inline constexpr char const* blockingPipeFunction = "CBlockingPipe";
inline constexpr unsigned int blockingPipeLine = 172;

inline constexpr char const* waitToFinishFunction = "waitToFinish";
inline constexpr unsigned int waitToFinishLine = 416;

}  // namespace System::Location
