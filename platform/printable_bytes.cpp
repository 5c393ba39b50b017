/*
 * Copies the text in one pass, looking one byte ahead to catch the two-byte controls. The
 * predicates classify the bytes and the append functions write their escapes.
 */
#include "platform/printable_bytes.h"

namespace Platform {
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

bool isKept(unsigned char byte, LineBreaks lineBreaks)
{
    return lineBreaks == LineBreaks::Kept && (byte == '\n' || byte == '\t');
}

void appendHex(std::string& shown, unsigned char byte)
{
    static constexpr char HEX[] = "0123456789ABCDEF";
    shown += "\\x";
    // High four bits first, then the low four: 0x1B gives 1 and B.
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

std::string printableBytes(std::string_view text, LineBreaks lineBreaks)
{
    std::string shown;
    // Only a starting size, since an escaped byte takes 2 or 4 characters.
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char const byte = static_cast<unsigned char>(text[i]);
        // Past the end, 0 can never complete a pair, so a final C2 is copied unchanged.
        unsigned char const next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (isC1Control(byte, next)) {
            appendHex(shown, byte);
            appendHex(shown, next);
            // Skips the pair's second byte, which would otherwise be copied raw after its own
            // escape.
            ++i;
        } else if (isControl(byte) && !isKept(byte, lineBreaks)) {
            appendEscaped(shown, byte);
        } else {
            shown += static_cast<char>(byte);
        }
    }
    return shown;
}

}  // namespace Platform
