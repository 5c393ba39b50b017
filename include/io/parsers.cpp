/*
 * Turns text into numbers, truth values, keys and packed eight-byte names, and keys back into
 * text. The number parsers check the whole text before they write, so a false result leaves the
 * target untouched. Integers of every width share one 32-bit digit reader and are then narrowed,
 * which makes values out of range wrap instead of fail. Truth values and keys are found by
 * comparing with fixed tables, ignoring ASCII case.
 */
#include "include/general/link_anchor.h"
#include "include/io/parsers.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "include/string/lenient.h"

// Yes and No are walked by one loop with a fixed bound of 5 in parseToBool, so both tables and
// that bound have to change together.
char const* const Yes[5] = {"YES", "TRUE", "ON", "ENABLED", "1"};
char const* const No[5] = {"NO", "FALSE", "OFF", "DISABLED", "0"};

// One spelling shared by four neighbouring entries of K_NA.
#define GD_REPLACEMENT_CHARACTER "\xEF\xBF\xBD"

// Entry i here and entry i of K_NA describe the same key, for instance 0x10 and "Shift" at index
// 30. Insert new keys at the same place in both tables and raise KEY_NAME_COUNT with them.
Key::Name const K_ID[KEY_NAME_COUNT] = {
    Key::Name(0x41), Key::Name(0x42), Key::Name(0x43), Key::Name(0x44), Key::Name(0x45),
    Key::Name(0x46), Key::Name(0x47), Key::Name(0x48), Key::Name(0x49), Key::Name(0x4A),
    Key::Name(0x4B), Key::Name(0x4C), Key::Name(0x4D), Key::Name(0x4E), Key::Name(0x4F),
    Key::Name(0x50), Key::Name(0x51), Key::Name(0x52), Key::Name(0x53), Key::Name(0x54),
    Key::Name(0x55), Key::Name(0x56), Key::Name(0x57), Key::Name(0x58), Key::Name(0x59),
    Key::Name(0x5A), Key::Name(0xC0), Key::Name(0xDE), Key::Name(0xA8), Key::Name(0xDB),
    Key::Name(0x10), Key::Name(0x12), Key::Name(0x11), Key::Name(0x2E), Key::Name(0x6B),
    Key::Name(0x6D), Key::Name(0xBB), Key::Name(0xBD), Key::Name(0x20), Key::Name(0x08),
    Key::Name(0x0D), Key::Name(0xDC), Key::Name(0xBF), Key::Name(0xBC), Key::Name(0xBE),
    Key::Name(0x31), Key::Name(0x32), Key::Name(0x33), Key::Name(0x34), Key::Name(0x35),
    Key::Name(0x36), Key::Name(0x37), Key::Name(0x38), Key::Name(0x39), Key::Name(0x30),
    Key::Name(0x26), Key::Name(0x28), Key::Name(0x25), Key::Name(0x27), Key::Name(0x21),
    Key::Name(0x22), Key::Name(0x24), Key::Name(0x23), Key::Name(0x2D),
};

// A table shorter than KEY_NAME_COUNT would end in null pointers, which parseToKey would pass on
// to be read as text.
char const* const K_NA[KEY_NAME_COUNT] = {
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
    "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z",
    GD_REPLACEMENT_CHARACTER, GD_REPLACEMENT_CHARACTER, GD_REPLACEMENT_CHARACTER, GD_REPLACEMENT_CHARACTER,
    "Shift", "Alt", "Ctrl", "Del", "PadPlus", "PadMinus", "Plus", "Minus",
    "Space", "BackSpace", "Return", "^", "#", ",", ".",
    "1", "2", "3", "4", "5", "6", "7", "8", "9", "0",
    "Up", "Down", "Left", "Right", "PageUp", "PageDown", "Home", "End", "Insert",
};

#undef GD_REPLACEMENT_CHARACTER

namespace {

// Changes ASCII letters only, whatever the locale; other bytes have to match exactly.
char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

bool equalsIgnoringCase(char const* a, char const* b)
{
    for (; *a && *b; ++a, ++b)
        if (asciiUpper(*a) != asciiUpper(*b))
            return false;
    // The loop stops at the shorter text's end, so this holds only if both have ended: "ON" does
    // not match "ONE".
    return *a == *b;
}

// One or more digits and nothing else; the value wraps modulo 2^32.
bool readDigits(char const* body, std::uint32_t& value)
{
    // Refusing an empty body also refuses a lone "-" from readSigned.
    if (!*body)
        return false;
    std::uint32_t sum = 0;
    for (char const* c = body; *c; ++c) {
        if (!isDigit(*c))
            return false;
        // Unsigned arithmetic makes the overflow well defined: "4294967297" gives 1.
        sum = sum * 10u + std::uint32_t(*c - '0');
    }
    value = sum;
    return true;
}

// Optional '-', then digits; two's complement when negative.
bool readSigned(char const* text, std::uint32_t& value)
{
    if (!text)
        return false;
    bool const negative = *text == '-';
    std::uint32_t magnitude;
    if (!readDigits(negative ? text + 1 : text, magnitude))
        return false;
    // "-1" becomes 0xFFFFFFFF here, which the signed parsers narrow back to -1.
    value = negative ? 0u - magnitude : magnitude;
    return true;
}

bool readUnsigned(char const* text, std::uint32_t& value) { return text && readDigits(text, value); }

// Optional '-', then digits with at most one separator that is neither the
// body's first nor its last character. The fraction adds digit / 10^k one by
// one, rounded to Real after each addition.
template <class Real>
bool readReal(char const* text, Real& target)
{
    if (!text)
        return false;
    bool const negative = *text == '-';
    char const* const body = negative ? text + 1 : text;
    std::size_t const length = std::strlen(body);
    if (length == 0)
        return false;
    char const separator = DecimalSeparator;
    char const* point = nullptr;
    // This pass accepts digits and one separator only, so the loops that compute the value need no
    // further checks. Exponents and a leading '+' are refused.
    for (char const* c = body; *c; ++c) {
        if (isDigit(*c))
            continue;
        if (*c != separator || point)
            return false;
        point = c;
    }
    // Refuses ".5" and "5." when the separator is a point, and a lone separator as well.
    if (point == body || point == body + length - 1)
        return false;

    long double sum = 0;
    char const* c = body;
    // Without a separator point is null, and the loop runs to the end of the text.
    for (; *c && c != point; ++c)
        sum = sum * 10 + (*c - '0');
    if (point) {
        int k = 1;
        for (c = point + 1; *c; ++c, ++k)
            sum = Real(sum + double(*c - '0') / std::pow(10.0, k));
    }
    target = Real(negative ? -sum : sum);
    return true;
}

}  // namespace

bool parseToInt(char const* text, int& target)
{
    std::uint32_t value;
    if (!readSigned(text, value))
        return false;
    // Values above the int range wrap: "4294967295" gives -1.
    target = int(value);
    return true;
}

bool parseToShort(char const* text, short& target)
{
    std::uint32_t value;
    if (!readSigned(text, value))
        return false;
    // Keeps the low 16 bits: "70000" gives 4464.
    target = short(std::uint16_t(value));
    return true;
}

bool parseToChar(char const* text, char& target)
{
    std::uint32_t value;
    if (!readSigned(text, value))
        return false;
    // The text is a number, not a character: "65" gives the character with code 65. Only the low 8
    // bits count.
    target = char(std::int8_t(std::uint8_t(value)));
    return true;
}

bool parseToUnsigned(char const* text, unsigned int& target)
{
    std::uint32_t value;
    if (!readUnsigned(text, value))
        return false;
    target = value;
    return true;
}

bool parseToUnsignedShort(char const* text, unsigned short& target)
{
    std::uint32_t value;
    if (!readUnsigned(text, value))
        return false;
    target = (unsigned short)(value);
    return true;
}

bool parseToByte(char const* text, unsigned char& target)
{
    std::uint32_t value;
    if (!readUnsigned(text, value))
        return false;
    // Keeps the low 8 bits: "300" gives 44.
    target = (unsigned char)(value);
    return true;
}

bool parseToFloat(char const* text, float& target) { return readReal(text, target); }

bool parseToDouble(char const* text, double& target) { return readReal(text, target); }

bool parseToBool(char const* text, bool& target)
{
    if (!text)
        return false;
    for (unsigned i = 0; i < 5; ++i) {
        if (equalsIgnoringCase(text, Yes[i])) {
            target = true;
            return true;
        }
        if (equalsIgnoringCase(text, No[i])) {
            target = false;
            return true;
        }
    }
    if (equalsIgnoringCase(text, "TOGGLE")) {
        // The one case that reads the target, so the caller must have set it beforehand.
        target = !target;
        return true;
    }
    return false;
}

bool parseToKey(char const* text, Key::Name& target)
{
    if (!text)
        return false;
    // The first matching entry wins where names repeat.
    for (unsigned i = 0; i < KEY_NAME_COUNT; ++i) {
        if (equalsIgnoringCase(text, K_NA[i])) {
            target = K_ID[i];
            return true;
        }
    }
    return false;
}

// The second argument has to be in upper case already; "on" would not match even the text "on".
bool isKeyword(CString const& text, char const* upper) { return text.UpperCase() == upper; }

char const* resolveKeyName(Key::Name key)
{
    for (unsigned i = 0; i < KEY_NAME_COUNT; ++i)
        if (K_ID[i] == key)
            return K_NA[i];
    // No entry of K_NA has this name, so parseToKey does not accept it back.
    return "Unknown";
}

// Needs room for 8 bytes in out. "ab" gives a, b, a zero and five spaces; a text of 8 or more
// characters fills all bytes and leaves no terminator.
void to8ByteName(char const* text, char* out)
{
    if (!text)
        text = "";
    unsigned i = 0;
    for (; i < 8; ++i) {
        out[i] = text[i];
        if (text[i] == 0)
            break;
    }
    // The increment steps over the zero just written; after 8 copied characters the loop does not
    // run.
    for (++i; i < 8; ++i)
        out[i] = ' ';
}

void to8ByteName(char const* text, long long& out)
{
    char bytes[8];
    to8ByteName(text, bytes);
    std::uint64_t packed = 0;
    // The first character lands in the lowest byte whatever the machine's byte order: "A" gives
    // 0x2020202020200041. Without the cast to uint8_t, a negative char would set all the higher
    // bits too.
    for (unsigned i = 0; i < 8; ++i)
        packed |= std::uint64_t(std::uint8_t(bytes[i])) << (8 * i);
    out = (long long)(packed);
}
