#include "include/general/link_anchor.h"
#include "include/string/printable.h"

#include <string>

namespace {

constexpr unsigned char C1_LEAD = 0xC2;

bool isControl(unsigned char byte)
{
    return byte < 0x20 || byte == 0x7F;
}

// U+0080 to U+009F, the C1 controls, are the UTF-8 pairs C2 80 to C2 9F. A
// lone byte of 80 to 9F is no character in UTF-8, and stays.
bool isC1Control(unsigned char lead, unsigned char next)
{
    return lead == C1_LEAD && next >= 0x80 && next <= 0x9F;
}

void appendHex(std::string& shown, unsigned char byte)
{
    static constexpr char HEX[] = "0123456789ABCDEF";
    shown += "\\x";
    shown += HEX[byte >> 4];
    shown += HEX[byte & 0xF];
}

void appendEscaped(std::string& shown, unsigned char byte)
{
    switch (byte) {
    case '\t': shown += "\\t"; break;
    case '\r': shown += "\\r"; break;
    case '\n': shown += "\\n"; break;
    default: appendHex(shown, byte);
    }
}

}  // namespace

CString printable(CString const& text)
{
    std::string shown;
    shown.reserve(text.Length());
    for (unsigned i = 1; i <= text.Length(); ++i) {
        unsigned char const byte = static_cast<unsigned char>(text[i]);
        unsigned char const next = i < text.Length() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (isC1Control(byte, next)) {
            appendHex(shown, byte);
            appendHex(shown, next);
            ++i;
        } else if (isControl(byte)) {
            appendEscaped(shown, byte);
        } else {
            shown += static_cast<char>(byte);
        }
    }
    return CString(shown.c_str());
}
