// Texts taken from files, made safe to show on a terminal or in a box.
#pragma once

#include "include/string/str_class.h"

// A copy in which every control stands escaped, line feeds and tabs too, as
// Platform::printableBytes writes it: ESC as \x1B, the CSI C2 9B as
// \xC2\x9B, a line feed as \n; every other byte, a backslash and UTF-8 text
// included, stays as it is.
CString printable(CString const& text);
