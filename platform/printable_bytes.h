// Texts made safe to show on a terminal: the one escaper of control bytes,
// shared by the texts taken from files and the message boxes' stderr copy.
#pragma once

#include <string>
#include <string_view>

namespace Platform {

// Whether a line feed and a tab stay as they are (a text printed as lines)
// or are escaped like every other control (a text shown on one line).
enum class LineBreaks { Escaped, Kept };

// A copy in which every control, which a terminal would act on, stands
// escaped: a control byte (below 0x20, and 0x7F) as \t, \r and \n for tab,
// CR and LF, any other as \x and two upper-case hexadecimal digits (ESC is
// \x1B, a NUL \x00), and a C1 control (U+0080 to U+009F, the UTF-8 pairs
// C2 80 to C2 9F) as its two bytes in that form (the CSI C2 9B as \xC2\x9B).
// Every other byte stays as it is, a lone 0x80 to 0x9F too, so a UTF-8 name
// reads as written; so does a backslash, so paths and quoted values read as
// they were written, and a copy escaped once is its own copy.
std::string printableBytes(std::string_view text, LineBreaks lineBreaks);

}  // namespace Platform
