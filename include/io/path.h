// Path texts: splitting a path into folder, name and extension, relative
// paths and escaping. Pure text work; no file system is touched. Both '/' and
// '\' separate components; a dot starts an extension; nothing else (drive
// letters, colons, repeated separators) is special.
#pragma once

#include "include/string/str_class.h"

namespace FileSystem {

// Whether `c` separates path components: '/' or '\'.
bool isSeparator(char c);
// The last component (after the last separator); empty when the path ends
// with a separator.
CString extractFileNameExt(CString const& path);
// The text before the last separator; empty without one.
CString extractFilePath(CString const& path);
// The last component without its extension (cut at its last dot).
CString extractFileName(CString const& path);
// The extension of the last component, without its dot.
CString extractFileExt(CString const& path);
// The whole path without the extension of its last component.
CString extractFilePathName(CString const& path);
// Every backslash removed, then a backslash put before every blank.
CString escapeSpaces(CString text);
// `to` relative to the folder of `from` ("../" for each folder of `from`
// below the common leading folders); `to` unchanged when none are common.
CString getRelativePath(CString const& from, CString const& to);

}  // namespace FileSystem

// A backslash put before every backslash, single quote and double quote.
CString addSlashes(CString const& text);
