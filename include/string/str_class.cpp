/*
 * Implements CString, a text made of a buffer, a recorded length and a zero after the last
 * character. Buffers come zero-filled from strAllocate, or are the shared zc that stands for empty
 * texts and that strFree leaves alone. The editing methods build a second text and swap it in, so
 * an allocation that throws leaves the old text intact, and an argument may point into the text
 * being changed. Pos and the strcmp comparisons stop at the first zero byte, while slice and join
 * go by the recorded length.
 */
#include "include/general/link_anchor.h"
#include "include/string/str_class.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "include/general/exception.h"
#include "include/string/lenient.h"
#include "platform/message_box.h"

namespace {

// Where the verified concatenation throws.
namespace ConcatLocation {
constexpr char const* SOURCE_FILE = "include/string/str_class";
constexpr char const* FUNCTION = "operator+";
constexpr unsigned int LINE_LOCAL_CORRUPTED = 1110;
constexpr unsigned int LINE_REMOTE_CORRUPTED = 1116;
constexpr unsigned int LINE_RESULT_CORRUPTED = 1122;
}  // namespace ConcatLocation

// Marks a text that has no buffer yet. It is also the first length to be refused, since adding the
// terminator would wrap to 0, and SubString takes it as "up to the end".
constexpr unsigned int NOT_CONSTRUCTED = 0xFFFFFFFF;

// The buffer of every empty text. Only ever holds zeros: nothing writes into
// it, so texts on different threads can share it without a race.
char zc[4] = {};

// Targets of out-of-range writable access, one per index form. Per thread, so
// that concurrent out-of-range writes on different texts cannot race.
thread_local char generic_unsigned = 0;
thread_local char generic_int = 0;

// Diagnostics: nothing in the system sets these.
CString const* traced_string_address = nullptr;
char const* GLOBAL_TRACED_ORIGINAL_ADDR = nullptr;

// Null counts as the empty text, so the char const* overloads can pass their argument on without a
// test.
unsigned int cLength(char const* s)
{
    return s ? static_cast<unsigned int>(std::strlen(s)) : 0;
}

// C length of `s`, looking at no more than `limit` bytes.
unsigned int boundedLength(char const* s, unsigned int limit)
{
    void const* zero = std::memchr(s, 0, limit);
    return zero ? static_cast<unsigned int>(static_cast<char const*>(zero) - s) : limit;
}

bool isWhite(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Length of a text of `a` + `b` characters; a text must leave room for its
// terminator in 32-bit sizes.
unsigned int joinedLength(unsigned int a, unsigned int b)
{
    // The sum needs 64 bits for the test to work: 0xFFFFFFF0 + 0x20 would wrap to 0x10 in 32 bits
    // and lead to a buffer far too small.
    std::uint64_t const sum = std::uint64_t{a} + b;
    if (sum >= NOT_CONSTRUCTED)
        throw std::bad_alloc();
    return static_cast<unsigned int>(sum);
}

// Built with +=, which does not verify lengths, so reporting one mismatch cannot raise another. A
// text "ab" recorded with 4 characters reads: Local string-data corrupted: strlen: 2 / should be:
// 4 in "ab".
CString corruptionMessage(char const* which, unsigned int cLen, unsigned int recorded, char const* text)
{
    CString message(which);
    message += " string-data corrupted: strlen: ";
    message += CString(static_cast<int>(cLen));
    message += " / should be: ";
    message += CString(static_cast<int>(recorded));
    message += " in \"";
    message += text;
    message += "\"";
    return message;
}

}  // namespace

char const* orEmpty(char const* s)
{
    return s ? s : "";
}

// size includes the terminator, so 0 and 1 both mean the empty text and yield zc. The parentheses
// after new zero the array; adopt, join and SetLength rely on this and write no terminator
// themselves.
char* strAllocate(unsigned int size)
{
    return size > 1 ? new char[size]() : zc;
}

// zc is static storage shared by the empty texts and must not reach delete. Null comes from a text
// still in the CStringNoConstruct state.
void strFree(char* p)
{
    if (p && p != zc)
        delete[] p;
}

// len is the number of bytes worth keeping, size the new total with terminator; what is not copied
// stays zero. On return p is no longer valid, so the caller must store the result in its place. If
// the allocation throws, p is untouched and still belongs to the caller.
char* strRelocate(char* p, unsigned int len, unsigned int size)
{
    char* fresh = strAllocate(size);
    if (fresh != zc && p)
        std::memcpy(fresh, p, std::min(len, size));
    strFree(p);
    return fresh;
}

// --- construction -----------------------------------------------------------

void CString::adopt(char const* source, unsigned int count)
{
    // Expects a text that owns no buffer, because data is overwritten without being freed. With
    // this count, count + 1 would wrap to 0 and yield zc, and the copy below would write into it.
    if (count == NOT_CONSTRUCTED)
        throw std::bad_alloc();
    data = strAllocate(count + 1);
    if (count)
        std::memcpy(data, source, count);
    length = count;
}

// Exchanges pointer and length without allocating, so it cannot throw. The replaced buffer is
// freed by the destructor of the temporary that receives it.
void CString::swap(CString& other) noexcept
{
    std::swap(data, other.data);
    std::swap(length, other.length);
}

CString::CString() : data(zc), length(0) {}

// Once the delegated constructor is done the object counts as constructed, so the destructor runs
// even if adopt throws; it then finds a null buffer.
CString::CString(char const* s) : CString(CStringNoConstruct{})
{
    adopt(s, cLength(s));
}

CString::CString(CString const& s) : CString(CStringNoConstruct{})
{
    // The recorded length of a text without a buffer is 0xFFFFFFFF and must not be used, so it is
    // copied as the empty text.
    if (!s.data) {
        adopt(nullptr, 0);
        return;
    }
    // Copies up to the first 0 byte; the rest of the recorded length stays 0.
    data = strAllocate(s.length + 1);
    length = s.length;
    if (length)
        std::memcpy(data, s.data, boundedLength(s.data, length));
}

CString::CString(char c) : CString(CStringNoConstruct{})
{
    adopt(&c, 1);
}

CString::CString(CArray<char> const& a) : CString(CStringNoConstruct{})
{
    if (!a.data || a.count <= 0) {
        adopt(nullptr, 0);
        return;
    }
    // One trailing zero is taken as the terminator and dropped: {'a', 'b', 0} and {'a', 'b'} both
    // give length 2. This matches the conversion to CArray, which appends the terminator as an
    // element.
    unsigned int n = static_cast<unsigned int>(a.count);
    if (a.data[n - 1] == 0)
        --n;
    data = strAllocate(n + 1);
    length = n;
    if (n)
        std::memcpy(data, a.data, boundedLength(a.data, n));
}

// For code that fills the text right away, through adopt or by setting data and length. Methods
// such as Pos and LowerCase read data without a null test, so the text must not be handed out in
// this state.
CString::CString(CStringNoConstruct) : data(nullptr), length(NOT_CONSTRUCTED) {}

CString::~CString()
{
    strFree(data);
}

// --- assignment --------------------------------------------------------------

CString& CString::operator=(CString const& s)
{
    // Equal pointers mean the same text or two empty ones on zc, so there is nothing to copy.
    if (data != s.data) {
        CString copy(s);
        swap(copy);
    }
    return *this;
}

// The copy is complete before the old buffer goes, so s may point into this very text.
CString& CString::operator=(char const* s)
{
    CString copy(s);
    swap(copy);
    return *this;
}

CString& CString::operator=(char c)
{
    CString copy(c);
    swap(copy);
    return *this;
}

CString& CString::operator=(CArray<char> const& a)
{
    CString copy(a);
    swap(copy);
    return *this;
}

// --- access ------------------------------------------------------------------

char& CString::operator[](unsigned int position)
{
    // Positions count from 1. In an empty text each one is out of range, which keeps writes away
    // from the shared zc. A stray write lands in generic_unsigned and is wiped at the next
    // out-of-range access.
    if (position >= 1 && position <= length)
        return data[position - 1];
    generic_unsigned = 0;
    return generic_unsigned;
}

char& CString::operator[](int position)
{
    // The sign is tested before the cast, which would turn -1 into 4294967295.
    if (position > 0 && static_cast<unsigned int>(position) <= length)
        return data[position - 1];
    generic_int = 0;
    return generic_int;
}

char CString::operator[](unsigned int position) const
{
    return position >= 1 && position <= length ? data[position - 1] : 0;
}

char CString::operator[](int position) const
{
    return position > 0 && static_cast<unsigned int>(position) <= length ? data[position - 1] : 0;
}

CString::operator CArray<char>() const
{
    if (!data)
        return {};
    // The terminator becomes an element too, so an empty text gives an array of one zero.
    unsigned int const count = length + 1;
    char* elements = new char[count];
    std::memcpy(elements, data, count);
    return CArray<char>(elements, static_cast<int>(count));
}

// --- editing in place --------------------------------------------------------

CString& CString::SetLength(unsigned int n)
{
    CString resized(CStringNoConstruct{});
    // 0xFFFFFFFF is no length: it leaves no room for the terminator.
    resized.adopt(data, n == NOT_CONSTRUCTED ? 0 : std::min(length, n));
    // Growth pads with zero bytes that count towards the length. "abc" set to 5 has length 5 but a
    // C length of 3, so operator+ with a CString throws until the new positions are filled,
    // whereas += accepts it.
    if (n != NOT_CONSTRUCTED && n > resized.length) {
        resized.data = strRelocate(resized.data, resized.length, n + 1);
        resized.length = n;
    }
    swap(resized);
    return *this;
}

CString& CString::Delete(unsigned int start, unsigned int count)
{
    if (start == 0)
        start = 1;
    if (start > length)
        return *this;
    // Deleting 2 characters at position 2 of "abcde": from is 1, rest starts as "abc", then "de"
    // is copied over it from offset 1, giving "ade".
    unsigned int const from = start - 1;
    // Limits count by what is left after from; testing start + count instead could wrap for a huge
    // count.
    count = std::min(count, length - from);
    CString rest(CStringNoConstruct{});
    rest.adopt(data, length - count);
    std::memcpy(rest.data + from, data + from + count, length - from - count);
    swap(rest);
    return *this;
}

void CString::Insert(CString const& text, unsigned int n)
{
    insertRaw(text.data, text.length, n);
}

void CString::Insert(char c, unsigned int n)
{
    insertRaw(&c, 1, n);
}

void CString::insertRaw(char const* text, unsigned int count, unsigned int n)
{
    // n is the number of characters that stay in front: 0 inserts at the start, and length or more
    // appends. "X" into "abc" with n = 1 joins "aX" first and then adds "bc".
    n = std::min(n, length);
    // Built aside first, so that a text inserted into itself inserts its old content.
    CString joined = join(data, n, text, count);
    joined += slice(n, length - n);
    swap(joined);
}

CString& CString::TrimThis()
{
    // Returns without an allocation if neither end is white. The length test must come first, as
    // an empty text has no data[length - 1].
    if (length == 0 || (!isWhite(data[0]) && !isWhite(data[length - 1])))
        return *this;
    CString trimmed = Trim();
    swap(trimmed);
    return *this;
}

void CString::operator+=(CString const& s)
{
    // Both halves are copied before the old buffer is released, so a text can be appended to
    // itself.
    CString joined = join(data, length, s.data, s.length);
    swap(joined);
}

void CString::operator+=(char const* s)
{
    CString joined = join(data, length, s, cLength(s));
    swap(joined);
}

void CString::operator+=(char c)
{
    CString joined = join(data, length, &c, 1);
    swap(joined);
}

// --- new texts ---------------------------------------------------------------

CString CString::join(char const* left, unsigned int leftLength, char const* right, unsigned int rightLength)
{
    CString result(CStringNoConstruct{});
    result.adopt(left, leftLength);
    unsigned int const total = joinedLength(leftLength, rightLength);
    // Skipping an empty right half also keeps a null pointer out of memcpy. The length is raised
    // only after the larger buffer is in place, so result stays consistent if strRelocate throws.
    if (rightLength) {
        result.data = strRelocate(result.data, leftLength, total + 1);
        std::memcpy(result.data + leftLength, right, rightLength);
        result.length = total;
    }
    return result;
}

CString CString::slice(unsigned int offset, unsigned int count) const
{
    // offset counts from 0, and offset + count must not exceed length. Nothing is checked here;
    // the callers limit both beforehand.
    CString result(CStringNoConstruct{});
    result.adopt(data + offset, count);
    return result;
}

CString CString::SubString(int start, unsigned int count) const
{
    // The window is computed in 64 bits so that no start or count can wrap.
    std::int64_t first = start;
    std::int64_t size = count == NOT_CONSTRUCTED ? std::int64_t{length} : std::int64_t{count};
    // Positions before 1 use up part of count: start -1 with count 4 covers -1, 0, 1 and 2, so
    // size drops to 2 and the first two characters remain. The "up to the end" count is not
    // reduced.
    if (first < 1) {
        if (count != NOT_CONSTRUCTED)
            size -= 1 - first;
        first = 1;
    }
    if (size <= 0 || first > length)
        return CString();
    // Cuts the window at the end of the text: with length 5 and first 4, at most 2 characters are
    // left.
    size = std::min(size, std::int64_t{length} - first + 1);
    return slice(static_cast<unsigned int>(first - 1), static_cast<unsigned int>(size));
}

CString CString::Trim() const
{
    unsigned int first = 0;
    while (first < length && isWhite(data[first]))
        ++first;
    unsigned int last = length;
    // The bound is first, not 0: in a text of white space alone first has reached length, so the
    // loop stops at once and the slice is empty.
    while (last > first && isWhite(data[last - 1]))
        --last;
    return slice(first, last - first);
}

CString CString::TrimLeft() const
{
    unsigned int first = 0;
    while (first < length && isWhite(data[first]))
        ++first;
    return slice(first, length - first);
}

CString CString::TrimRight() const
{
    unsigned int last = length;
    while (last > 0 && isWhite(data[last - 1]))
        --last;
    return slice(0, last);
}

CString CString::LowerCase() const
{
    CString result(*this);
    // Converts only A to Z, so UTF-8 bytes pass unchanged. The loop stops at the first zero byte;
    // in an empty result that is at once, so the shared zc is never written.
    for (char* p = result.data; *p; ++p)
        if (*p >= 'A' && *p <= 'Z')
            *p = static_cast<char>(*p - 'A' + 'a');
    return result;
}

CString CString::UpperCase() const
{
    CString result(*this);
    for (char* p = result.data; *p; ++p)
        if (*p >= 'a' && *p <= 'z')
            *p = static_cast<char>(*p - 'a' + 'A');
    return result;
}

CString CString::operator+(CString const& s) const
{
    // Unlike += and the other overloads, this one first checks that each recorded length equals
    // the C length, this text before s. It throws a pointer, so a handler has to catch
    // CException*.
    unsigned int const localLength = cLength(data);
    if (localLength != length)
        throw new CException(ConcatLocation::SOURCE_FILE, ConcatLocation::FUNCTION, ConcatLocation::LINE_LOCAL_CORRUPTED,
                             corruptionMessage("Local", localLength, length, data));
    unsigned int const remoteLength = cLength(s.data);
    if (remoteLength != s.length)
        throw new CException(ConcatLocation::SOURCE_FILE, ConcatLocation::FUNCTION, ConcatLocation::LINE_REMOTE_CORRUPTED,
                             corruptionMessage("Remote", remoteLength, s.length, s.data));
    // A sum that does not fit a 32-bit length with its terminator.
    if (std::uint64_t{localLength} + remoteLength >= NOT_CONSTRUCTED)
        throw new CException(ConcatLocation::SOURCE_FILE, ConcatLocation::FUNCTION, ConcatLocation::LINE_RESULT_CORRUPTED,
                             "Result corrupted");
    return join(data, length, s.data, s.length);
}

CString CString::operator+(char const* s) const
{
    return join(data, length, s, cLength(s));
}

CString CString::operator+(char c) const
{
    return join(data, length, &c, 1);
}

// A null s counts as empty. The join runs through +=, so the length check of the member operator+
// does not apply.
CString operator+(char const* s, CString const& t)
{
    CString result(s);
    result += t;
    return result;
}

CString operator+(char c, CString const& t)
{
    CString result(c);
    result += t;
    return result;
}

// --- search and tests ----------------------------------------------------------

unsigned int CString::Pos(CString const& s) const
{
    // Results count from 1, and 0 means not found. An empty s is found at 1, even in an empty
    // text. Characters behind a zero byte are not searched.
    char const* found = std::strstr(data, s.data);
    return found ? static_cast<unsigned int>(found - data) + 1 : 0;
}

unsigned int CString::Pos(char c) const
{
    // strchr also matches the terminator, so c = 0 gives the C length plus 1.
    char const* found = std::strchr(data, c);
    return found ? static_cast<unsigned int>(found - data) + 1 : 0;
}

bool CString::beginsWith(char const* s) const
{
    // Every text begins with the empty text, and null counts as one. orEmpty is needed because
    // memcmp must not receive null even for 0 bytes.
    unsigned int const n = cLength(s);
    return length >= n && std::memcmp(data, orEmpty(s), n) == 0;
}

bool CString::beginsWith(CString const& s) const
{
    return length >= s.length && std::memcmp(data, s.data, s.length) == 0;
}

bool CString::endsWith(char const* s) const
{
    unsigned int const n = cLength(s);
    // The length test has to come first: with a longer s, length - n would wrap and point far
    // outside the buffer.
    return length >= n && std::memcmp(data + (length - n), orEmpty(s), n) == 0;
}

bool CString::endsWith(CString const& s) const
{
    return length >= s.length && std::memcmp(data + (length - s.length), s.data, s.length) == 0;
}

// --- comparison ----------------------------------------------------------------

int CString::compareArray(CArray<char> const& a) const
{
    // Compares at most as many characters as the array has elements, so "abcdef" matches {'a',
    // 'b', 'c'}. The + 1 brings in the terminator: "abc" against {'a', 'b', 'c', 'd'} compares 0
    // with 'd' and is less. An array without elements gives 0 for any text.
    std::size_t const elements = a.data && a.count > 0 ? static_cast<std::size_t>(a.count) : 0;
    std::size_t const n = std::min(elements, std::size_t{length} + 1);
    return n == 0 ? 0 : std::strncmp(data, a.data, n);
}

// These look only as far as the first zero byte and ignore the recorded length, so a text padded
// by SetLength equals its unpadded form.
bool CString::operator==(CString const& s) const { return std::strcmp(data, s.data) == 0; }
bool CString::operator!=(CString const& s) const { return std::strcmp(data, s.data) != 0; }
bool CString::operator<(CString const& s) const { return std::strcmp(data, s.data) < 0; }
bool CString::operator<=(CString const& s) const { return std::strcmp(data, s.data) <= 0; }
bool CString::operator>(CString const& s) const { return std::strcmp(data, s.data) > 0; }
bool CString::operator>=(CString const& s) const { return std::strcmp(data, s.data) >= 0; }

bool CString::operator==(char const* s) const { return std::strcmp(data, orEmpty(s)) == 0; }
bool CString::operator!=(char const* s) const { return std::strcmp(data, orEmpty(s)) != 0; }
bool CString::operator<(char const* s) const { return std::strcmp(data, orEmpty(s)) < 0; }
bool CString::operator<=(char const* s) const { return std::strcmp(data, orEmpty(s)) <= 0; }
bool CString::operator>(char const* s) const { return std::strcmp(data, orEmpty(s)) > 0; }
bool CString::operator>=(char const* s) const { return std::strcmp(data, orEmpty(s)) >= 0; }

bool CString::operator==(CArray<char> const& a) const { return compareArray(a) == 0; }
bool CString::operator!=(CArray<char> const& a) const { return compareArray(a) != 0; }
bool CString::operator<(CArray<char> const& a) const { return compareArray(a) < 0; }
bool CString::operator<=(CArray<char> const& a) const { return compareArray(a) <= 0; }
bool CString::operator>(CArray<char> const& a) const { return compareArray(a) > 0; }
bool CString::operator>=(CArray<char> const& a) const { return compareArray(a) >= 0; }

// A non-empty buffer has at least two bytes, so data[1] is read only behind data[0] != 0.
bool CString::operator==(char c) const { return c != 0 && data[0] == c && data[1] == 0; }
bool CString::operator!=(char c) const { return data[0] != c || (data[0] != 0 && data[1] != 0); }
// The four ordering forms look at the first character only, so "abc" <= 'a' holds. Read as signed,
// bytes from 0x80 up rank below ASCII, while strcmp ranks them above.
bool CString::operator<(char c) const { return static_cast<signed char>(data[0]) < static_cast<signed char>(c); }
bool CString::operator<=(char c) const { return static_cast<signed char>(data[0]) <= static_cast<signed char>(c); }
bool CString::operator>(char c) const { return static_cast<signed char>(data[0]) > static_cast<signed char>(c); }
bool CString::operator>=(char c) const { return static_cast<signed char>(data[0]) >= static_cast<signed char>(c); }

bool operator==(char const* s, CString const& t) { return std::strcmp(orEmpty(s), t.c_str()) == 0; }
bool operator!=(char const* s, CString const& t) { return std::strcmp(orEmpty(s), t.c_str()) != 0; }
bool operator<(char const* s, CString const& t) { return std::strcmp(orEmpty(s), t.c_str()) < 0; }
bool operator<=(char const* s, CString const& t) { return std::strcmp(orEmpty(s), t.c_str()) <= 0; }
bool operator>(char const* s, CString const& t) { return std::strcmp(orEmpty(s), t.c_str()) > 0; }
bool operator>=(char const* s, CString const& t) { return std::strcmp(orEmpty(s), t.c_str()) >= 0; }

// --- conversion ----------------------------------------------------------------

int CString::ToInt() const
{
    // Never fails: "1x2" gives 102, and a text without a buffer gives 0.
    return extractInt(data);
}

double CString::ToDouble() const
{
    return extractFloat(data);
}

// --- message boxes and diagnostics ---------------------------------------------

int ShowMessage(char const* text)
{
    return Platform::showMessageBox("message", orEmpty(text), Platform::MessageIcon::None);
}

int ShowMessage(CString const& text)
{
    return ShowMessage(text.c_str());
}

// The box of ShowMessage under another caption.
int ErrMessage(char const* text)
{
    return Platform::showMessageBox("error", orEmpty(text), Platform::MessageIcon::None);
}

int ErrMessage(CString const& text)
{
    return ErrMessage(text.c_str());
}

void checkTracedString(char const* context)
{
    if (!traced_string_address) {
        ErrMessage("Checking non-created string");
        return;
    }
    // Compares buffer addresses, not characters: an edit that swaps in another buffer shows up, a
    // write through operator[] keeps the address.
    if (traced_string_address->c_str() != GLOBAL_TRACED_ORIGINAL_ADDR)
        ShowMessage(CString("Traced string has been modified\n") + orEmpty(context));
}

CString checkMemorySystem()
{
    return CString("not supported");
}
