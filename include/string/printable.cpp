#include "include/general/link_anchor.h"
#include "include/string/printable.h"

#include <string>

CString printable(CString const& text)
{
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(text.Length());
    for (unsigned i = 1; i <= text.Length(); ++i) {
        unsigned char const byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte != 0x7F) {
            shown += static_cast<char>(byte);
            continue;
        }
        shown += '\\';
        switch (byte) {
        case '\t': shown += 't'; break;
        case '\r': shown += 'r'; break;
        case '\n': shown += 'n'; break;
        default:
            shown += 'x';
            shown += HEX[byte >> 4];
            shown += HEX[byte & 0xF];
        }
    }
    return CString(shown.c_str());
}
