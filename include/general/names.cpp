/*
 * Packs short names into 64-bit integers and back, and counts a name up by editing its characters.
 * The public functions go through pack and unpack, which share one byte order.
 */
#include "include/general/link_anchor.h"
#include "include/general/names.h"

#include <cstring>

#include "include/string/lenient.h"
#include "include/string/str_class.h"

namespace {

constexpr unsigned int nameLength = 8;

long long pack(char const* text, unsigned int n)
{
    unsigned long long name = 0;
    // Runs from the last character to the first, so the first ends in the lowest byte: "ab" gives
    // 0x2020202020206261.
    for (unsigned int i = nameLength; i-- > 0;)
        name = name << 8 | static_cast<unsigned char>(i < n ? text[i] : ' ');
    return static_cast<long long>(name);
}

// Writes the eight characters of the name to out.
void unpack(long long name, char* out)
{
    auto bits = static_cast<unsigned long long>(name);
    for (unsigned int i = 0; i < nameLength; ++i, bits >>= 8)
        out[i] = static_cast<char>(bits & 0xFF);
}

}  // namespace

long long str2name(char const* text)
{
    // A null text names like the empty one.
    return text ? pack(text, static_cast<unsigned int>(strnlen(text, nameLength))) : pack("", 0);
}

long long str2name(CString const& text)
{
    return pack(text.c_str(), text.Length() < nameLength ? text.Length() : nameLength);
}

CString name2str(long long const& name)
{
    char text[nameLength + 1] = {};
    unpack(name, text);
    return CString(text);
}

// Starts at the last non-blank character, or at index 0 if the rest is blank. A non-digit there
// gets a '0' appended, which the loop raises to '1'; at the eighth place it is overwritten
// instead, so "abcdefgh" becomes "abcdefg1".
void increaseName(long long& name)
{
    char c[nameLength];
    unpack(name, c);
    int p = 0;
    for (int i = nameLength - 1; i >= 1; --i)
        if (c[i] != ' ') {
            p = i;
            break;
        }
    if (!isDigit(c[p]) && p < static_cast<int>(nameLength) - 1)
        c[++p] = '0';
    for (;;) {
        if (!isDigit(c[p])) {
            c[p] = '1';
            break;
        }
        if (c[p] != '9') {
            ++c[p];
            break;
        }
        // The carry is dropped at index 1 or 0; it never runs off the front.
        c[p] = '0';
        --p;
        if (p <= 1)
            break;
    }
    name = pack(c, nameLength);
}
