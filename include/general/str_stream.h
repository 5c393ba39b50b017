// Markers written with << to logs and text files.
#pragma once

namespace StrStream {

// Ends a line: a line feed in logs, CR LF in text files.
struct TNewLine {};
inline constexpr TNewLine nl{};

}  // namespace StrStream
