/*
 * Turns numbers into CString texts. The constructors, and through them the assignments, IntToStr
 * and FloatToStr, go to makeSigned, makeUnsigned or makeFloat, which fill a local scratch area
 * from its end towards its start and hand the first character and the count to adopt. IntToHex
 * takes its own path through hexText. Working backwards spares counting the digits beforehand.
 * Fractions use the global DecimalSeparator as it stands at the time of the call.
 */
#include "include/general/link_anchor.h"
#include "include/string/str_class.h"

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "include/string/lenient.h"

namespace {

// Every conversion builds its text backwards in an area of this size.
constexpr unsigned int SCRATCH = 256;

// Writes `text` backwards so that it ends just before `end`, never before `begin`.
char* writeBackwards(char const* text, char* end, char* begin)
{
    char const* last = text;
    while (*last)
        ++last;
    // Copies from the last character on, so a text too long for the area loses its front instead
    // of running past begin.
    while (last != text && end != begin)
        *--end = *--last;
    return end;
}

// digits is a minimum width, not a limit: 255 with 4 gives 00FF, 0x12345 with 4 stays 12345, and 0
// with 0 gives the empty text.
template <std::unsigned_integral UT>
CString hexText(UT value, unsigned char digits)
{
    static constexpr char HEX[] = "0123456789ABCDEF";
    char area[SCRATCH];
    char* const end = area + SCRATCH - 1;
    char* p = end;
    for (; value != 0; value >>= 4)
        *--p = HEX[value & 0xF];
    // The padding cannot leave the area: digits is at most 255, and exactly 255 characters fit
    // before end.
    while (end - p < digits)
        *--p = '0';
    *end = 0;
    return CString(p);
}

}  // namespace

template <class T>
char* floatToStr(T value, unsigned char digits, char* end, char* begin)
{
    // float and double products are rounded to double; long double keeps its own precision.
    using Wide = std::conditional_t<std::is_same_v<T, long double>, long double, double>;
    // In single precision 2147483647 becomes 2147483648: the float instance accepts that value.
    T const upper = static_cast<T>(2147483647);
    T const lower = static_cast<T>(-2147483648.0);

    char* p = end;
    *p = 0;
    if (value > upper || value < lower)
        return writeBackwards("exceeded", p, begin);
    // NaN fails both comparisons above and so arrives here; infinities have already left as
    // "exceeded".
    if (std::isnan(value))
        return writeBackwards("NAN", p, begin);

    auto put = [&](char c) {
        if (p != begin)
            *--p = c;
    };

    bool const negative = value < 0;
    Wide const x = negative ? -static_cast<Wide>(value) : static_cast<Wide>(value);
    Wide const limit = static_cast<Wide>(upper);

    int d = digits;
    Wide scale = 1;
    for (int i = 0; i < d; ++i)
        scale *= 10;
    // Gives up fraction digits until the scaled value fits the limit. 50000.25 with 5 digits would
    // scale to 5000025000; limit / x is about 42949 and its logarithm 4.63, so d becomes 4 and v
    // 500002500. Above a tenth of the limit d is 0 and only the integer part is shown.
    if (scale * x > limit) {
        d = static_cast<int>(std::trunc(std::log10(limit / x)));
        scale = 1;
        for (int i = 0; i < d; ++i)
            scale *= 10;
    }
    // The cast cuts off and does not round: 0.999999 with 5 digits becomes 99999 and reads
    // 0.99999.
    std::uint64_t v = static_cast<std::uint64_t>(scale * x);

    int i = 0;
    bool written = false;
    bool separatorJustWritten = false;
    for (; v != 0; v /= 10, ++i) {
        char const digit = static_cast<char>('0' + v % 10);
        separatorJustWritten = false;
        // Skips the trailing zeros of the fraction. If all d places are zero, the separator is
        // skipped with them: 3.0 scales to 300000 and reads 3.
        if (i < d && digit == '0' && !written)
            continue;
        put(digit);
        written = true;
        if (i == d - 1) {
            put(DecimalSeparator);
            separatorJustWritten = true;
        }
    }
    // v ran out inside the fraction. 0.05 scales to 5000, whose 5 is put at i = 3, so one zero
    // follows for i = 4. A value of 0 fills all five places and reads 0.00000.
    if (i < d) {
        for (; i < d; ++i)
            put('0');
        separatorJustWritten = false;
    }
    // i equals d only if no integer digit was written, so a 0 goes in front. For 0.5 the loop has
    // just put the separator; for 0.05 it is still due.
    if (i == d) {
        if (!separatorJustWritten)
            put(DecimalSeparator);
        put('0');
    }
    if (negative)
        put('-');
    return p;
}

// The template body is visible in this unit alone, so other units link against these
// instantiations.
template char* floatToStr<float>(float, unsigned char, char*, char*);
template char* floatToStr<double>(double, unsigned char, char*, char*);
template char* floatToStr<long double>(long double, unsigned char, char*, char*);

template <std::signed_integral T, std::unsigned_integral UT>
void CString::makeSigned(T value)
{
    char area[SCRATCH];
    char* const end = area + SCRATCH - 1;
    char const* first = writeSignedDigits<T, UT>(value, end);
    // adopt copies by count into a zeroed buffer, so the digits need no terminator of their own.
    adopt(first, static_cast<unsigned int>(end - first));
}

template <std::unsigned_integral UT>
void CString::makeUnsigned(UT value)
{
    char area[SCRATCH];
    char* const end = area + SCRATCH - 1;
    char const* first = writeUnsignedDigits<UT>(value, end);
    adopt(first, static_cast<unsigned int>(end - first));
}

template <class T>
void CString::makeFloat(T value)
{
    char area[SCRATCH];
    char* const end = area + SCRATCH - 1;
    // At most 5 fraction digits. floatToStr puts a terminator at end itself, which is why end is
    // the last byte of the area and not one past it.
    char const* first = floatToStr<T>(value, 5, end, area);
    adopt(first, static_cast<unsigned int>(end - first));
}

CString::CString(short value) : CString(CStringNoConstruct{}) { makeSigned<short, unsigned short>(value); }
CString::CString(unsigned short value) : CString(CStringNoConstruct{}) { makeUnsigned<unsigned short>(value); }
CString::CString(int value) : CString(CStringNoConstruct{}) { makeSigned<int, unsigned int>(value); }
CString::CString(unsigned int value) : CString(CStringNoConstruct{}) { makeUnsigned<unsigned int>(value); }
CString::CString(long value) : CString(CStringNoConstruct{}) { makeSigned<long, unsigned long>(value); }
CString::CString(unsigned long value) : CString(CStringNoConstruct{}) { makeUnsigned<unsigned long>(value); }
CString::CString(long long value) : CString(CStringNoConstruct{}) { makeSigned<long long, unsigned long long>(value); }
CString::CString(unsigned long long value) : CString(CStringNoConstruct{}) { makeUnsigned<unsigned long long>(value); }
CString::CString(float value) : CString(CStringNoConstruct{}) { makeFloat(value); }
CString::CString(double value) : CString(CStringNoConstruct{}) { makeFloat(value); }
CString::CString(long double value) : CString(CStringNoConstruct{}) { makeFloat(value); }

// Each assignment frees the old buffer and makes the text as its constructor.
CString& CString::operator=(short value) { return *this = CString(value); }
CString& CString::operator=(unsigned short value) { return *this = CString(value); }
CString& CString::operator=(int value) { return *this = CString(value); }
CString& CString::operator=(unsigned int value) { return *this = CString(value); }
CString& CString::operator=(long value) { return *this = CString(value); }
CString& CString::operator=(unsigned long value) { return *this = CString(value); }
CString& CString::operator=(long long value) { return *this = CString(value); }
CString& CString::operator=(unsigned long long value) { return *this = CString(value); }
CString& CString::operator=(float value) { return *this = CString(value); }
CString& CString::operator=(double value) { return *this = CString(value); }
CString& CString::operator=(long double value) { return *this = CString(value); }

CString IntToStr(int value)
{
    return CString(value);
}

// Goes through the unsigned type of the same width, so -1 gives eight F here and sixteen in the
// long long form.
CString IntToHex(int value, unsigned char digits)
{
    return hexText(static_cast<unsigned int>(value), digits);
}

CString IntToHex(long long value, unsigned char digits)
{
    return hexText(static_cast<unsigned long long>(value), digits);
}

CString FloatToStr(float value)
{
    return CString(value);
}
