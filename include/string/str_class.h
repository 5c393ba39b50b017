// CString: the one text type of the system.
//
// A CString owns a zero-terminated buffer of exactly `length` + 1 bytes; every
// empty text shares one static empty buffer instead. Copies are always deep.
// Positions count from 1. The recorded `length` may exceed the C length (after
// SetLength grows a text, after CString('\0'), or after writes through
// c_str()); only the verified concatenation of two CStrings rejects that.
// A null `char const*` is taken as the empty text everywhere.
//
// The number texts (constructors and assignments from numbers, IntToStr,
// IntToHex, FloatToStr) print decimal integers, upper-case hexadecimal, and a
// fixed-point text with at most five fraction digits, truncated, never an
// exponent. ToInt and ToDouble read texts leniently (include/string/lenient.h).
#pragma once

#include <concepts>
#include <type_traits>
#include <utility>

// Tag for the not-constructed state: `data` null, `length` 0xFFFFFFFF.
struct CStringNoConstruct {};

// A small owned array with its element count; for CString only as CArray<char>.
template <class T>
class CArray {
public:
    CArray() = default;
    CArray(T* elements, int elementCount) : data(elements), count(elementCount) {}
    CArray(CArray&& other) noexcept : data(std::exchange(other.data, nullptr)), count(std::exchange(other.count, 0)) {}
    CArray(CArray const&) = delete;
    CArray& operator=(CArray const&) = delete;
    virtual ~CArray() { delete[] data; }

    T* data = nullptr;  // null when there are no elements
    int count = 0;
};

// Decimal digits of `value`, written backwards so that they end just before
// `end`; returns the first character. At most 20 characters.
template <std::unsigned_integral UT>
char* writeUnsignedDigits(UT value, char* end)
{
    char* p = end;
    do {
        *--p = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return p;
}

// As writeUnsignedDigits with a leading "-" for negative values; the magnitude
// is taken in the unsigned partner type, so the most negative value prints too.
template <std::signed_integral T, std::unsigned_integral UT>
char* writeSignedDigits(T value, char* end)
{
    bool const negative = value < 0;
    UT magnitude = static_cast<UT>(value);
    if (negative)
        magnitude = static_cast<UT>(0u - magnitude);
    char* p = writeUnsignedDigits<UT>(magnitude, end);
    if (negative)
        *--p = '-';
    return p;
}

// Fixed-point text of `value` with at most `digits` fraction digits, written
// backwards to end at `end` (which receives the terminator), never before
// `begin`. Returns the first character. "exceeded" outside the 32-bit signed
// range, "NAN" for a NaN. Instances: float, double, long double.
template <class T>
char* floatToStr(T value, unsigned char digits, char* end, char* begin);

class CString {
public:
    CString();
    CString(char const* s);
    CString(CString const& s);
    CString(char c);
    CString(CArray<char> const& a);
    explicit CString(CStringNoConstruct);
    CString(short value);
    CString(unsigned short value);
    CString(int value);
    CString(unsigned int value);
    CString(long value);
    CString(unsigned long value);
    CString(long long value);
    CString(unsigned long long value);
    CString(float value);
    CString(double value);
    CString(long double value);
    virtual ~CString();

    CString& operator=(CString const& s);
    CString& operator=(char const* s);
    CString& operator=(char c);
    CString& operator=(CArray<char> const& a);
    CString& operator=(short value);
    CString& operator=(unsigned short value);
    CString& operator=(int value);
    CString& operator=(unsigned int value);
    CString& operator=(long value);
    CString& operator=(unsigned long value);
    CString& operator=(long long value);
    CString& operator=(unsigned long long value);
    CString& operator=(float value);
    CString& operator=(double value);
    CString& operator=(long double value);

    unsigned int Length() const { return length; }
    char const* c_str() const { return data; }
    // Writable buffer: a caller may change characters but must keep data[length] = 0.
    char* c_str() { return data; }
    operator char const*() const { return data; }

    // 1-based. Outside 1 .. Length() the writable forms return a per-thread
    // dummy character (reset to 0 first), the const forms return 0.
    char& operator[](unsigned int position);
    char& operator[](int position);
    char operator[](unsigned int position) const;
    char operator[](int position) const;
    // Any other integer type, checked against the whole range of its value.
    template <std::integral I>
        requires(!std::same_as<I, int> && !std::same_as<I, unsigned int>)
    char& operator[](I position)
    {
        return std::in_range<unsigned int>(position) ? (*this)[static_cast<unsigned int>(position)]
                                                     : (*this)[0u];
    }
    template <std::integral I>
        requires(!std::same_as<I, int> && !std::same_as<I, unsigned int>)
    char operator[](I position) const
    {
        return std::in_range<unsigned int>(position) ? (*this)[static_cast<unsigned int>(position)] : 0;
    }

    // Length() + 1 elements ending in 0; empty for the not-constructed state.
    operator CArray<char>() const;

    // Keeps the first min(Length(), n) characters; growing fills with 0.
    CString& SetLength(unsigned int n);
    CString& Delete(unsigned int start, unsigned int count);
    // Inserts after the first n characters (n is cut to Length()).
    void Insert(CString const& text, unsigned int n);
    void Insert(char c, unsigned int n);
    // Removes leading and trailing blanks, tabs, CRs and LFs in place.
    CString& TrimThis();
    void operator+=(CString const& s);
    void operator+=(char const* s);
    void operator+=(char c);

    // `count` 0xFFFFFFFF means up to the end; the window is cut to the text.
    CString SubString(int start, unsigned int count) const;
    CString Trim() const;
    CString TrimLeft() const;
    CString TrimRight() const;
    // Only the ASCII letters change.
    CString LowerCase() const;
    CString UpperCase() const;
    // Verified concatenation: throws a CException* when either operand's
    // recorded length differs from its C length.
    CString operator+(CString const& s) const;
    CString operator+(char const* s) const;
    CString operator+(char c) const;

    // 1-based position of the first occurrence, 0 when there is none.
    unsigned int Pos(CString const& s) const;
    unsigned int Pos(char c) const;
    bool beginsWith(char const* s) const;
    bool beginsWith(CString const& s) const;
    bool endsWith(char const* s) const;
    bool endsWith(CString const& s) const;

    bool operator==(CString const& s) const;
    bool operator!=(CString const& s) const;
    bool operator<(CString const& s) const;
    bool operator<=(CString const& s) const;
    bool operator>(CString const& s) const;
    bool operator>=(CString const& s) const;
    bool operator==(char const* s) const;
    bool operator!=(char const* s) const;
    bool operator<(char const* s) const;
    bool operator<=(char const* s) const;
    bool operator>(char const* s) const;
    bool operator>=(char const* s) const;
    // Against an array: strncmp over min(count, Length() + 1) bytes, so an
    // empty array equals every text.
    bool operator==(CArray<char> const& a) const;
    bool operator!=(CArray<char> const& a) const;
    bool operator<(CArray<char> const& a) const;
    bool operator<=(CArray<char> const& a) const;
    bool operator>(CArray<char> const& a) const;
    bool operator>=(CArray<char> const& a) const;
    // Against a character: == means exactly that one (non-zero) character;
    // != means the first character differs or there is a second one; the
    // orderings compare the first character as signed 8-bit values.
    bool operator==(char c) const;
    bool operator!=(char c) const;
    bool operator<(char c) const;
    bool operator<=(char c) const;
    bool operator>(char c) const;
    bool operator>=(char c) const;

    int ToInt() const;
    // Read at single precision (extractFloat).
    double ToDouble() const;

private:
    template <std::signed_integral T, std::unsigned_integral UT>
    void makeSigned(T value);
    template <std::unsigned_integral UT>
    void makeUnsigned(UT value);
    template <class T>
    void makeFloat(T value);

    // Fills both fields with a new buffer holding `count` raw bytes of `source`.
    void adopt(char const* source, unsigned int count);
    // New text made of `count` raw bytes from position `offset` (0-based).
    CString slice(unsigned int offset, unsigned int count) const;
    void insertRaw(char const* text, unsigned int count, unsigned int n);
    int compareArray(CArray<char> const& a) const;
    void swap(CString& other) noexcept;

    static CString join(char const* left, unsigned int leftLength, char const* right, unsigned int rightLength);

    char* data;
    unsigned int length;
};

CString operator+(char const* s, CString const& t);
CString operator+(char c, CString const& t);
bool operator==(char const* s, CString const& t);
bool operator!=(char const* s, CString const& t);
bool operator<(char const* s, CString const& t);
bool operator<=(char const* s, CString const& t);
bool operator>(char const* s, CString const& t);
bool operator>=(char const* s, CString const& t);

// `s`, or the empty C text when `s` is null.
char const* orEmpty(char const* s);

// Storage of texts: a request for size <= 1 bytes gives the shared empty buffer.
char* strAllocate(unsigned int size);
// Frees `p` unless it is null or the shared empty buffer.
void strFree(char* p);
// New buffer of `size` bytes holding the first min(len, size) bytes of `p`; frees `p`.
char* strRelocate(char* p, unsigned int len, unsigned int size);

CString IntToStr(int value);
// Upper-case hexadecimal, no prefix, padded with "0" to at least `digits` characters.
CString IntToHex(int value, unsigned char digits);
CString IntToHex(long long value, unsigned char digits);
CString FloatToStr(float value);

// Message boxes: one box, no icon and one OK button, captioned "message"
// or "error".
int ShowMessage(char const* text);
int ShowMessage(CString const& text);
int ErrMessage(char const* text);
int ErrMessage(CString const& text);

// Diagnostics.
void checkTracedString(char const* context);
CString checkMemorySystem();
