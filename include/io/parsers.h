// Strict text-to-value parsers and key names.
//
// Every parser accepts exactly one format and answers whether the text had it:
// true stores the value into the target, false leaves the target untouched.
// No blanks, no '+', no hexadecimal, no exponent; the empty text never parses.
// Integers wrap modulo 2^32 and keep their low bits (40000 into a short gives
// -25536). Floats are the digit-by-digit sum with `DecimalSeparator` between
// the integer and the fraction digits.
#pragma once

#include "include/string/str_class.h"

namespace Key {
// A key is its Windows virtual-key code.
enum Name : unsigned int {};
}  // namespace Key

constexpr unsigned KEY_NAME_COUNT = 64;

// The words of parseToBool, index-aligned.
extern char const* const Yes[5];
extern char const* const No[5];

// The named keys, index-aligned; codes are unique, names too except the four
// keys at 26..29 that share U+FFFD.
extern Key::Name const K_ID[KEY_NAME_COUNT];
extern char const* const K_NA[KEY_NAME_COUNT];

bool parseToInt(char const* text, int& target);
bool parseToShort(char const* text, short& target);
bool parseToChar(char const* text, char& target);
bool parseToUnsigned(char const* text, unsigned int& target);
bool parseToUnsignedShort(char const* text, unsigned short& target);
bool parseToByte(char const* text, unsigned char& target);
bool parseToFloat(char const* text, float& target);
bool parseToDouble(char const* text, double& target);
// One of the Yes/No words or "TOGGLE" (which inverts the target), any case.
bool parseToBool(char const* text, bool& target);
// One of the 64 key names, any case; the first equal name wins.
bool parseToKey(char const* text, Key::Name& target);

// The other three forms of each parser: CString text and/or a target pointer
// (a null target parses nothing).
#define GD_PARSER_FORMS(parser, Type)                                                        \
    inline bool parser(char const* text, Type* target) { return target && parser(text, *target); } \
    inline bool parser(CString const& text, Type& target) { return parser(text.c_str(), target); } \
    inline bool parser(CString const& text, Type* target) { return target && parser(text.c_str(), *target); }

GD_PARSER_FORMS(parseToInt, int)
GD_PARSER_FORMS(parseToShort, short)
GD_PARSER_FORMS(parseToChar, char)
GD_PARSER_FORMS(parseToUnsigned, unsigned int)
GD_PARSER_FORMS(parseToUnsignedShort, unsigned short)
GD_PARSER_FORMS(parseToByte, unsigned char)
GD_PARSER_FORMS(parseToFloat, float)
GD_PARSER_FORMS(parseToDouble, double)
GD_PARSER_FORMS(parseToBool, bool)
GD_PARSER_FORMS(parseToKey, Key::Name)

#undef GD_PARSER_FORMS

// Whether `text`, in any case, is the upper-case keyword `upper`.
bool isKeyword(CString const& text, char const* upper);

// The name of the first table entry with this code, else "Unknown".
char const* resolveKeyName(Key::Name key);

// Packs a text into 8 bytes: its characters, then after a short text its 0
// byte and blanks up to the eighth; a text of 8 or more gives its first 8.
void to8ByteName(char const* text, char* out);
// The same bytes in the integer's storage, first character in the lowest byte.
void to8ByteName(char const* text, long long& out);
