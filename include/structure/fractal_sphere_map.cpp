/*
 * Shifts each name character by its index, so "AAA" becomes "ABC"; a sum wrapping to 0 becomes 1,
 * avoiding an embedded terminator.
 */
#include "include/general/link_anchor.h"
#include "include/structure/fractal_sphere_map.h"

CString Fractal::rootNameBase(CString const& planet)
{
    CString base = planet;
    char* text = base.c_str();
    for (unsigned int i = 0; i < base.Length(); ++i) {
        unsigned char const c = static_cast<unsigned char>(static_cast<unsigned char>(text[i]) + i);
        text[i] = static_cast<char>(c == 0 ? 1 : c);
    }
    return base;
}
