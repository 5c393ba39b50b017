// Number texts and the lenient converters on arbitrary bytes.
//
// The input, up to its first 0 byte, is read as a text by the form tests and
// converters, with '.' and with ',' as the decimal separator. Its first bytes
// are also taken as numbers, printed, and checked against the printed form:
// integers must read back exactly, fixed-point texts within their truncation.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "include/string/lenient.h"
#include "include/string/str_class.h"

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

bool allDigits(char const* p)
{
    for (; *p; ++p)
        if (*p < '0' || *p > '9')
            return false;
    return true;
}

void readText(char const* text)
{
    bool const integer = isInt(text);
    bool const fraction = isFloat(text);
    if (integer)
        check(fraction);
    if (integer && std::strlen(text) <= 9)
        check(extractInt(text) == std::atoi(text));

    float const single = extractFloat(text);
    double const wide = extractDouble(text);
    check(!std::isnan(single) && !std::isnan(wide));

    CString const s(text);
    check(s.Length() == std::strlen(text));
    check(s.ToInt() == extractInt(text));
    check(s.ToDouble() == static_cast<double>(single));
}

template <class T>
T take(std::uint8_t const* data, std::size_t size)
{
    T value{};
    std::memcpy(&value, data, std::min(size, sizeof value));
    return value;
}

// "exceeded", "NAN" or [-]digits[<separator>digits], never longer than 17, and
// close to the value it prints.
template <class T>
void checkFixedPoint(T value)
{
    CString const s(value);
    char const* p = s.c_str();
    if (std::strcmp(p, "exceeded") == 0 || std::strcmp(p, "NAN") == 0)
        return;
    check(s.Length() <= 17);
    if (*p == '-')
        ++p;
    std::string const digits(p);
    std::size_t const separator = digits.find(DecimalSeparator);
    check(allDigits(digits.substr(0, separator).c_str()));
    if (separator != std::string::npos)
        check(allDigits(digits.substr(separator + 1).c_str()));
    // Truncation loses less than one unit of the last printed place, at most 1.
    double const back = extractDouble(s.c_str());
    check(std::fabs(back - static_cast<double>(value)) <= 1.0 + std::fabs(static_cast<double>(value)) * 1e-12);
}

void printNumbers(std::uint8_t const* data, std::size_t size)
{
    int const i = take<int>(data, size);
    check(CString(i).ToInt() == i);
    check(IntToStr(i).ToInt() == i);

    long long const ll = take<long long>(data, size);
    CString const longText(ll);
    check(longText.Length() <= 20);
    check(allDigits(longText.c_str() + (ll < 0 ? 1 : 0)));
    check(CString(static_cast<int>(ll)).ToInt() == static_cast<int>(ll));

    unsigned long long const ull = take<unsigned long long>(data, size);
    check(std::strtoull(CString(ull).c_str(), nullptr, 10) == ull);

    unsigned char const digits = size > 8 ? data[8] : 0;
    CString const hex = IntToHex(ll, digits);
    check(std::strtoull(hex.c_str(), nullptr, 16) == static_cast<unsigned long long>(ll));
    check(hex.Length() >= digits);

    checkFixedPoint(take<float>(data, size));
    checkFixedPoint(take<double>(data, size));
    checkFixedPoint(static_cast<long double>(take<double>(data, size)) / 3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string const text(reinterpret_cast<char const*>(data), size);
    for (char separator : {'.', ','}) {
        DecimalSeparator = separator;
        readText(text.c_str());
        printNumbers(data, size);
    }
    DecimalSeparator = '.';
    return 0;
}
