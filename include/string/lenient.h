// Lenient number conversion: form tests and converters that turn any C text
// into a number without ever failing. A null text counts as the empty text.
#pragma once

// The decimal separator of every parser, converter and number text; '.' at
// start, set to '.' again by every configuration import.
extern char DecimalSeparator;

// One of the digits '0' to '9'.
bool isDigit(char c);
// Not empty and only the digits '0' to '9'.
bool isInt(char const* text);
// Not empty, only digits and at most one DecimalSeparator, which is neither
// the first nor the last character. No sign.
bool isFloat(char const* text);

// A leading '-' negates; every other character is one decimal digit, non-digits
// counting as 0. Summed in unsigned 32-bit arithmetic, wrapping.
int extractInt(char const* text);
// As extractInt up to the first DecimalSeparator; after it the k-th character
// adds digit / 10^k (non-digits add nothing but still advance k). The running
// sum is rounded to single precision after each fraction digit.
float extractFloat(char const* text);
// As extractFloat, keeping double precision.
double extractDouble(char const* text);
