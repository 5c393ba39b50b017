// The strict text-to-value parsers on arbitrary bytes.
//
// The input up to its first 0 byte is given to every parser, with '.' and
// with ',' as the decimal separator. A parser that accepts the text must have
// seen its exact format and stored the reference value; one that rejects it
// must leave its target untouched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "include/io/parsers.h"
#include "include/string/lenient.h"

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

bool allDigits(char const* p)
{
    // An empty body is no number, so both "" and a lone "-" must be rejected by the integer
    // parsers.
    if (!*p)
        return false;
    for (; *p; ++p)
        if (*p < '0' || *p > '9')
            return false;
    return true;
}

// Expects digits only. Unsigned arithmetic keeps the value modulo 2^32, so "4294967297" gives 1.
std::uint32_t wrapped(char const* digits)
{
    std::uint32_t value = 0;
    for (; *digits; ++digits)
        value = value * 10u + std::uint32_t(*digits - '0');
    return value;
}

// The accept decision is compared both ways with the format: digits only, after one optional '-'
// for signed types. Length and size are no grounds for rejection, as too large a value has to
// wrap.
template <class T, class Parse>
void checkInteger(char const* text, Parse parse, bool isSigned)
{
    T const sentinel = T(0x5A);
    T target = sentinel;
    bool const accepted = parse(text, target);
    // For an unsigned type the '-' stays in the body, where allDigits fails on it, so "-5" must be
    // rejected.
    bool const negative = isSigned && text[0] == '-';
    char const* const body = negative ? text + 1 : text;
    check(accepted == allDigits(body));
    if (!accepted) {
        check(target == sentinel);
        return;
    }
    // Negating modulo 2^32 and then narrowing keeps the low bits: "-300" becomes 0xFFFFFED4, which
    // as an 8-bit char is 0xD4.
    std::uint32_t value = wrapped(body);
    if (negative)
        value = 0u - value;
    check(target == T(value));
}

template <class T, class Parse>
void checkReal(char const* text, Parse parse)
{
    // -7.5 is exact in float and double, so the comparison after a rejection needs no tolerance.
    T target = T(-7.5);
    bool const accepted = parse(text, target);
    if (!accepted) {
        check(target == T(-7.5));
        return;
    }
    char const* const body = text[0] == '-' ? text + 1 : text;
    std::string digits(body);
    std::size_t const point = digits.find(DecimalSeparator);
    // Only the first separator goes; a second one stays and fails allDigits.
    if (point != std::string::npos)
        digits.erase(point, 1);
    check(allDigits(digits.c_str()));
    // Digits must stand on both sides of the separator: an accepted ".5" or "5." aborts.
    check(point != 0 && (point == std::string::npos || point + 1 < std::strlen(body)));
    check(target == target);  // never a NaN
}

void checkAll(char const* text)
{
    checkInteger<int>(text, [](char const* t, int& v) { return parseToInt(t, v); }, true);
    checkInteger<short>(text, [](char const* t, short& v) { return parseToShort(t, v); }, true);
    checkInteger<char>(text, [](char const* t, char& v) { return parseToChar(t, v); }, true);
    checkInteger<unsigned>(text, [](char const* t, unsigned& v) { return parseToUnsigned(t, v); }, false);
    checkInteger<unsigned short>(text, [](char const* t, unsigned short& v) { return parseToUnsignedShort(t, v); },
                                 false);
    checkInteger<unsigned char>(text, [](char const* t, unsigned char& v) { return parseToByte(t, v); }, false);
    checkReal<float>(text, [](char const* t, float& v) { return parseToFloat(t, v); });
    checkReal<double>(text, [](char const* t, double& v) { return parseToDouble(t, v); });

    bool flag = false;
    if (parseToBool(text, flag)) {
        bool other = true;
        check(parseToBool(CString(text), &other));
    } else {
        // A rejected text must leave the initial false in place.
        check(!flag);
    }
    Key::Name key = Key::Name(0x1B);
    if (parseToKey(text, key))
        check(std::strcmp(resolveKeyName(key), "Unknown") != 0);
    else
        check(key == Key::Name(0x1B));

    char name[8];
    to8ByteName(text, name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    // The copy ends in a 0 byte, which the raw input need not have.
    std::string const text(reinterpret_cast<char const*>(data), size);
    char const saved = DecimalSeparator;
    for (char separator : {'.', ','}) {
        DecimalSeparator = separator;
        checkAll(text.c_str());
    }
    // The separator is shared by all parsers and outlives this call, so it is put back.
    DecimalSeparator = saved;
    return 0;
}
