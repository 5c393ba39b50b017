/*
 * Turns hex digits of either case into values; other characters count as 0.
 */
#include "include/general/link_anchor.h"
#include "include/vyn/vyn_textout.h"

unsigned char hexChar(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<unsigned char>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<unsigned char>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<unsigned char>(c - 'A' + 10);
    return 0;
}

// Reads two characters, high digit first: "a5" gives 10 * 16 + 5 = 165.
unsigned char hexStr(char const* p)
{
    return static_cast<unsigned char>(hexChar(p[0]) * 16 + hexChar(p[1]));
}
