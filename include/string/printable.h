// Texts taken from files, made safe to show on a terminal or in a box.
#pragma once

#include "include/string/str_class.h"

// A copy in which every byte outside printable ASCII (0x20 to 0x7E) stands
// escaped: tab, CR and LF as \t, \r and \n, any other as \x and two upper-case
// hexadecimal digits (ESC is \x1B, a NUL \x00). Bytes from 0x80 up are
// escaped too: a terminal reads them as UTF-8, where they can form control
// codes, while the box draws them as Latin-1. A backslash stays as it is,
// so paths and quoted values read as they were written.
CString printable(CString const& text);
