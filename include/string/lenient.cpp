/*
 * Tests and converts C texts as numbers. isInt and isFloat judge the form, while extractInt,
 * extractFloat and extractDouble accept anything and do not call the tests, so a caller who must
 * tell "0" from "abc" has to test first. The separator is read from the global DecimalSeparator
 * during each call, so changing it changes how the same text is read.
 */
#include "include/general/link_anchor.h"
#include "include/string/lenient.h"

#include <cmath>
#include <cstring>

char DecimalSeparator = '.';

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

namespace {

// Every character counts as a digit; anything but '0' to '9' as 0.
unsigned int digitValue(char c)
{
    return isDigit(c) ? static_cast<unsigned int>(c - '0') : 0;
}

// The digit-by-digit sum of extractFloat and extractDouble, kept in extended
// precision and rounded to Running after each fraction digit.
template <class Running>
Running extractFraction(char const* text)
{
    if (!text || !*text)
        return 0;
    bool const negative = *text == '-';
    char const* p = negative ? text + 1 : text;
    long double sum = 0;
    for (; *p && *p != DecimalSeparator; ++p)
        sum = sum * 10 + digitValue(*p);
    if (*p == DecimalSeparator) {
        int k = 1;
        // k advances for non-digits too, so they hold their decimal place: "1.x5" gives 1.05, not
        // 1.5. A second separator is such a place as well.
        for (++p; *p; ++p, ++k)
            if (isDigit(*p))
                sum = static_cast<Running>(sum + digitValue(*p) / std::pow(10.0, k));
    }
    Running const value = static_cast<Running>(sum);
    return negative ? -value : value;
}

}  // namespace

bool isInt(char const* text)
{
    if (!text || !*text)
        return false;
    for (; *text; ++text)
        if (!isDigit(*text))
            return false;
    return true;
}

bool isFloat(char const* text)
{
    if (!text || !*text)
        return false;
    std::size_t const n = std::strlen(text);
    if (text[0] == DecimalSeparator || text[n - 1] == DecimalSeparator)
        return false;
    unsigned int separators = 0;
    for (char const* p = text; *p; ++p) {
        if (*p == DecimalSeparator)
            ++separators;
        else if (!isDigit(*p))
            return false;
    }
    return separators <= 1;
}

int extractInt(char const* text)
{
    if (!text || !*text)
        return 0;
    bool const negative = *text == '-';
    // Unsigned, because overflow of a signed int is undefined. "-2147483648" collects 2147483648,
    // which 0u - value maps onto itself and the cast turns into the smallest int.
    unsigned int value = 0;
    for (char const* p = negative ? text + 1 : text; *p; ++p)
        value = value * 10 + digitValue(*p);
    return static_cast<int>(negative ? 0u - value : value);
}

float extractFloat(char const* text)
{
    return extractFraction<float>(text);
}

double extractDouble(char const* text)
{
    return extractFraction<double>(text);
}
