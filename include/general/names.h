// Eight-character names: up to eight characters packed into a 64-bit
// integer, the first character in the lowest byte, padded with blanks.
// Containers order names as signed integers, which is not alphabetical.
#pragma once

class CString;

// The first eight characters of the text, blank-padded; a null text is empty.
long long str2name(char const* text);
long long str2name(CString const& text);

// The eight characters up to the first 0 byte; trailing blanks remain.
CString name2str(long long const& name);

// Advances a name to the next one of a numbered series ("name" -> "name1",
// "name9" -> "nam10"); a carry never changes the first two characters.
void increaseName(long long& name);
