// Texts taken from files, made safe to show on a terminal or in a box.
#pragma once

#include "include/string/str_class.h"

// A copy in which every control byte (below 0x20, and 0x7F), which a terminal
// would act on, stands escaped: tab, CR and LF as \t, \r and \n, any other as
// \x and two upper-case hexadecimal digits (ESC is \x1B, a NUL \x00). Every
// other byte stays as it is, so a UTF-8 name reads as written; so does a
// backslash, so paths and quoted values read as they were written.
CString printable(CString const& text);
