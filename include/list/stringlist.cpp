/*
 * Splits text into a list of strings under configurable separators, brackets, quotes, escapes and
 * operators, and searches, joins, edits and sorts that list. Characters pass through split() into
 * the pending buffer of a State; addPending() trims what has gathered there and appends it as an
 * entry. The State carries unfinished text, open brackets and an open quote from one split() to
 * the next, so finalize() has to follow the last one to deliver the final token. Joining and
 * dequoting build their result in one work buffer shared by all lists, and out-of-range reads
 * share one empty string. Search results are 1-based with 0 for "not found", while access and
 * editing take 0-based indexes.
 */
#include "include/general/link_anchor.h"

#include "include/list/stringlist.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "include/general/exception.h"
#include "include/list/code_locations.h"
#include "include/list/radix_sort.h"
#include "include/list/sort.h"
#include "include/list/sortedlist.h"

namespace Lists {

namespace {

// A character belongs to a set when the set's position search finds it. The
// terminator is never a member, whatever the search would say of it.
bool belongs(CString const& set, char c)
{
    // The test for 0 comes first because callers may pass the terminator, which must not count as
    // a separator, quote or trim character.
    return c != 0 && set.Pos(c) != 0;
}

// ASCII-only, as the C runtime's case-insensitive comparison in the "C" locale.
int compareIgnoreCase(char const* a, char const* b)
{
    // The subtraction below is done on int values of unsigned bytes, so characters above 127 sort
    // after ASCII ones, whatever the sign of char.
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    for (;; ++a, ++b) {
        int const difference = lower(static_cast<unsigned char>(*a)) - lower(static_cast<unsigned char>(*b));
        // With no difference, a 0 in one text means a 0 in the other, so testing *a alone ends the
        // loop. A shorter text meets its 0 first and sorts first: "ab" against "ABC" gives 0 -
        // 'c', a negative result.
        if (difference != 0 || *a == 0)
            return difference;
    }
}

// The 1-based position of each character's first occurrence in a set, 0 when
// absent; built once per split so the scan tests membership in constant time.
class CCharTable {
public:
    explicit CCharTable(CString const& set)
    {
        positions.fill(0);
        char const* text = set.c_str();
        for (unsigned int i = 0; text[i] != 0; ++i) {
            unsigned int& at = positions[static_cast<unsigned char>(text[i])];
            // Only the first occurrence is recorded, so a repeated character keeps its earliest
            // position: in "([(" the '(' stays at 1 and '[' is at 2. The position matters for
            // brackets, where split() pairs opener and closer by equal positions.
            if (at == 0)
                at = i + 1;
        }
    }

    unsigned int position(char c) const { return positions[static_cast<unsigned char>(c)]; }
    bool contains(char c) const { return position(c) != 0; }

private:
    std::array<unsigned int, 256> positions;
};

// The operator tokens of a settings text: the words between blanks and tabs.
// Only words of 1 to 4 characters can ever match.
class COperatorTable {
public:
    static constexpr unsigned int longest = 4;

    // The words are views into the text of `operators`, not copies, so that text must stay alive
    // and unchanged for as long as the table is used. split() meets this by building the table
    // from config.operators, which it does not modify.
    explicit COperatorTable(CString const& operators)
    {
        starts.fill(false);
        std::string_view text(operators.c_str());
        while (!text.empty()) {
            std::size_t const skip = text.find_first_not_of(" \t");
            if (skip == std::string_view::npos)
                break;
            text.remove_prefix(skip);
            std::string_view const word = text.substr(0, text.find_first_of(" \t"));
            text.remove_prefix(word.size());
            // Longer words are dropped here; match() never compares more than `longest` characters
            // and split() copies a match into a token array of that size plus a terminator.
            if (word.size() <= longest) {
                words.push_back(word);
                starts[static_cast<unsigned char>(word[0])] = true;
            }
        }
    }

    // Length of the longest operator that the text at `at` begins with,
    // trying at most `rest` characters; 0 when none does.
    unsigned int match(char const* at, unsigned int rest) const
    {
        // A quick rejection by first byte, so that most ordinary characters cost one array read
        // instead of a walk over the words.
        if (!starts[static_cast<unsigned char>(*at)])
            return 0;
        // Longer lengths are tried first so that an operator wins over its own prefix: with "< <="
        // the text "<=5" yields 2, not 1. Limiting k to `rest` keeps the comparison inside the
        // text near its end.
        for (unsigned int k = std::min(longest, rest); k >= 1; --k)
            for (std::string_view word : words)
                if (word.size() == k && word == std::string_view(at, k))
                    return k;
        return 0;
    }

private:
    std::vector<std::string_view> words;
    std::array<bool, 256> starts;
};

}  // namespace

// --- CStrContainer ---------------------------------------------------------

CStrContainer::~CStrContainer()
{
    delete[] data;
}

char* CStrContainer::hold(unsigned int n)
{
    // The block is kept only when the size is exactly the same, and old contents are not carried
    // over to a new one. A pointer returned earlier is therefore invalid after a call with another
    // size, and its bytes are overwritten after one with the same size.
    if (n != size) {
        delete[] data;
        // The members are cleared before the allocation so that, if new throws, the destructor
        // does not delete the old block a second time.
        data = nullptr;
        size = 0;
        data = new char[n];
        size = n;
    }
    return data;
}

// --- State -------------------------------------------------------------------

CStringList::State::State() : State(4095) {}

// `size` counts the usable characters; the extra byte leaves room for a terminator. The sum is
// made in size_t so that the largest n does not wrap to 0.
CStringList::State::State(unsigned int n)
    : buffer(new char[std::size_t{n} + 1]), brackets{}, size(n), length(0), depth(0), inQuote(0)
{
}

CStringList::State::State(State const& other)
    : buffer(new char[std::size_t{other.size} + 1]), size(other.size), length(other.length),
      depth(other.depth), inQuote(other.inQuote)
{
    // Only the pending characters are copied; the rest of the buffer has no meaning, and
    // addPending() writes the terminator when it needs one.
    std::memcpy(buffer, other.buffer, length);
    std::memcpy(brackets, other.brackets, sizeof brackets);
}

CStringList::State& CStringList::State::operator=(State const& other)
{
    if (this == &other)
        return *this;
    // Keeps the pending characters below the capacity, as everywhere else.
    if (size <= other.length) {
        // The new buffer is allocated before the old one is deleted, so a failing allocation
        // leaves this state as it was. When the present buffer is large enough it is kept along
        // with its own size, even if the other state's capacity differs.
        char* fresh = new char[std::size_t{other.size} + 1];
        delete[] buffer;
        buffer = fresh;
        size = other.size;
    }
    length = other.length;
    std::memcpy(buffer, other.buffer, length);
    depth = other.depth;
    inQuote = other.inQuote;
    std::memcpy(brackets, other.brackets, sizeof brackets);
    return *this;
}

CStringList::State::~State()
{
    delete[] buffer;
}

// --- construction and settings -------------------------------------------

CStringList::CStringList() = default;

CStringList::CStringList(char const* text)
{
    tokenize(text);
}

CStringList::CStringList(CString const& text)
{
    tokenize(text.c_str());
}

// The settings are taken over by the initializer and the entries are duplicated one by one, so the
// two lists own separate strings.
CStringList::CStringList(CStringList const& other) : CVector<CString>(), config(other.config)
{
    addEntries(other);
}

CStringList::~CStringList() = default;

void CStringList::setConfig()
{
    // Brackets, operators, quotes and escapes are left as they are; resetConfig() is the call that
    // clears them too.
    config.separators = " \t";
    config.trimChars = " \t";
    config.groupTokens = 0;
    config.quoteTokens = 0;
    config.tabIsBlank = 1;
}

void CStringList::resetConfig()
{
    setConfig();
    config.openBrackets = "";
    config.closeBrackets = "";
    config.operators = "";
    config.quotes = "";
    config.escapes = "";
}

void CStringList::tokenize(char const* text)
{
    // A null text is treated as an empty one here and in split(), so it adds no entry. Existing
    // entries stay: the tokens are appended behind them.
    State state(text ? static_cast<unsigned int>(std::strlen(text)) : 0);
    split(state, text);
    finalize(state);
}

// --- tokenizing --------------------------------------------------------------

void CStringList::add(CString const& text)
{
    append(new CString(text));
}

void CStringList::add(char const* text)
{
    append(new CString(text));
}

CStringList::TRange CStringList::trimmed(char const* text, unsigned int length) const
{
    // The range is half-open. Both loops test first against last, so a text made only of trim
    // characters ends as an empty range instead of running past either end.
    TRange range{0, length};
    while (range.first < range.last && belongs(config.trimChars, text[range.first]))
        ++range.first;
    while (range.last > range.first && belongs(config.trimChars, text[range.last - 1]))
        --range.last;
    return range;
}

void CStringList::addTrimmed(CString const& text)
{
    TRange const range = trimmed(text.c_str(), text.Length());
    // SubString counts from 1, hence the + 1: for "  ab " the range is 2 .. 4 and the call is
    // SubString(3, 2). A text that trims to nothing adds no entry.
    if (range.first < range.last)
        append(new CString(text.SubString(static_cast<int>(range.first) + 1, range.last - range.first)));
}

void CStringList::addPending(State& state)
{
    TRange const range = trimmed(state.buffer, state.length);
    // The buffer is emptied whether or not an entry results, so blank pending text disappears
    // instead of leaking into the next token.
    state.length = 0;
    if (range.first < range.last) {
        // The terminator goes directly behind the trimmed part: "  ab " has length 5 and range 2
        // .. 4, so buffer[4] becomes 0 and the entry starts at buffer + 2. store() keeps length
        // below size, so this index lies inside the buffer.
        state.buffer[range.last] = 0;
        append(new CString(state.buffer + range.first));
    }
}

namespace {

// Stores c as the next pending character; a full buffer first hands its
// token on, so that no character is lost.
template <class AddPending>
void store(CStringList::State& state, char c, AddPending addPending)
{
    // One place is held back so that length stays below size after the store. This limit can be
    // reached when text left over from an earlier split() meets a long new one; the token is then
    // cut in two.
    if (state.length + 1 >= state.size)
        addPending();
    state.buffer[state.length++] = c;
}

}  // namespace

void CStringList::split(State& state, char const* text)
{
    unsigned int const n = text ? static_cast<unsigned int>(std::strlen(text)) : 0;
    // The capacity is raised to suit the new text, and the pending characters of an earlier call
    // move along. They fit, because length is below the old size and the old size is below n + 10.
    if (n + 10 > state.size) {
        char* fresh = new char[std::size_t{n} + 11];
        std::memcpy(fresh, state.buffer, state.length);
        delete[] state.buffer;
        state.buffer = fresh;
        state.size = n + 10;
    }
    if (n == 0)
        return;

    // The tables are built anew on each call, so changed settings take effect at the next split().
    CCharTable const separators(config.separators);
    CCharTable const openBrackets(config.openBrackets);
    CCharTable const closeBrackets(config.closeBrackets);
    CCharTable const quotes(config.quotes);
    CCharTable const escapes(config.escapes);
    COperatorTable const operators(config.operators);

    auto pending = [&] { addPending(state); };
    // Escape flags of this call: `active` makes the next character ordinary,
    // `armed` clears both once that character has been taken.
    bool active = false;
    bool armed = false;
    auto appendChar = [&](char c) {
        // An escape sets `active`, and storing that same escape sets `armed`; storing the
        // following character clears both. For \" inside a quote, the quote arrives while `active`
        // is set, so it does not close, and both characters stay in the token for dequote() to
        // resolve.
        store(state, c, pending);
        if (armed)
            active = armed = false;
        else if (active)
            armed = true;
    };

    for (unsigned int p = 0; p < n; ++p) {
        char c = text[p];
        // The replacement happens before classification, so tabs inside quotes and brackets are
        // stored as blanks too.
        if (config.tabIsBlank && c == '\t')
            c = ' ';

        // This branch comes before the bracket, operator and separator tests, so inside a quote
        // those characters are plain text and do not change the depth.
        if (state.inQuote) {
            if (escapes.contains(c))
                active = !active;
            if (quotes.contains(c) && !active) {
                state.inQuote = 0;
                // Outside brackets, the closing quote completes a token of its own. Otherwise it
                // is stored below like ordinary text and the token goes on.
                if (state.depth == 0 && config.quoteTokens) {
                    store(state, c, pending);
                    pending();
                    continue;
                }
            }
            appendChar(c);
            continue;
        }

        if (quotes.contains(c)) {
            active = false;
            state.inQuote = 1;
            if (state.depth == 0 && config.quoteTokens) {
                // The text before the quote becomes its own entry, and the new token starts with
                // the quote character. Without quoteTokens the quote falls through to the tests
                // below, so a"b c"d remains a single token.
                pending();
                state.buffer[0] = c;
                state.length = 1;
                continue;
            }
        }

        // Once maxDepth openers are stacked, a further one is not recorded and counts as ordinary
        // text, which keeps the index inside `brackets`.
        if (openBrackets.contains(c) && state.depth < maxDepth) {
            if (state.depth == 0 && config.groupTokens)
                pending();
            state.brackets[state.depth++] = static_cast<unsigned char>(c);
        }

        if (state.depth > 0) {
            unsigned int const closing = closeBrackets.position(c);
            // A closer counts only if its position in closeBrackets equals the innermost opener's
            // position in openBrackets. With "([" and ")]", a ')' (1) after '[' (2) does not match
            // and is stored as text.
            if (closing != 0 && closing == openBrackets.position(static_cast<char>(state.brackets[state.depth - 1]))) {
                --state.depth;
                if (state.depth > 0) {
                    appendChar(c);
                } else {
                    store(state, c, pending);
                    // With groupTokens, "f(a b)c" gives "f", "(a b)" and "c": the opener delivers
                    // "f", the blank is stored because the depth is 1, and the closer delivers the
                    // group with its brackets. Without it the whole text stays one token.
                    if (config.groupTokens)
                        pending();
                }
                continue;
            }
            appendChar(c);
            continue;
        }

        // Reached only outside quotes and brackets. The operator ends the pending token and
        // becomes an entry untrimmed, so "a<=b" with the operator "<=" gives "a", "<=" and "b".
        if (unsigned int const k = operators.match(text + p, n - p); k != 0) {
            pending();
            char token[COperatorTable::longest + 1] = {};
            std::memcpy(token, text + p, k);
            append(new CString(token));
            // The loop's own ++p supplies the last step, so p moves by k in total.
            p += k - 1;
            continue;
        }
        if (separators.contains(c)) {
            // A run of separators adds no empty entries, because addPending() ignores an empty
            // buffer.
            pending();
            continue;
        }
        appendChar(c);
    }
}

void CStringList::finalize(State& state)
{
    addPending(state);
}

// --- quotes and joining ----------------------------------------------------

unsigned int CStringList::checkQuotation(CString const& text) const
{
    unsigned int const length = text.Length();
    char const* characters = text.c_str();
    // The first and last characters must both be quotes, but not necessarily the same one. The
    // length test keeps a lone quote from serving as both ends.
    if (length <= 1 || !belongs(config.quotes, characters[0]) || !belongs(config.quotes, characters[length - 1]))
        return 0;
    // The count starts at 1 for the terminator, so "" gives 1, which stays distinct from 0 for
    // text that is not properly quoted.
    unsigned int count = 1;
    bool escaped = false;
    for (unsigned int i = 1; i + 1 < length; ++i) {
        char const c = characters[i];
        if (belongs(config.escapes, c)) {
            escaped = !escaped;
            if (!escaped)
                ++count;
        } else if (belongs(config.quotes, c)) {
            // A bare quote inside means the text is not one single quotation, so dequote() will
            // hand it back unchanged.
            if (!escaped)
                return 0;
            ++count;
            escaped = false;
        } else {
            // An escape before an ordinary character is kept, so the pair counts as 2; an escaped
            // quote or escape counts as 1. For "a\"b" the count runs 1, 2, 3, 4: three characters
            // and the terminator.
            count += escaped ? 2 : 1;
            escaped = false;
        }
    }
    return count;
}

CString CStringList::dequote(CString const& text)
{
    unsigned int const size = checkQuotation(text);
    // Tells the caller whether the result is the unchanged input (1) or had its quotes removed
    // (0).
    unquoted = size == 0 ? 1 : 0;
    if (size == 0)
        return text;

    char* out = buffer().hold(size);
    unsigned int written = 0;
    auto put = [&](char c) {
        // The last byte is reserved for the terminator. This loop has to follow the same escape
        // rules as checkQuotation(), which set the size; a change to one without the other ends in
        // this exception or the one below.
        if (written + 1 >= size)
            throw new CException(Location::listsFile, Location::dequoteFunction, Location::dequoteLine,
                                 "dequote-fault");
        out[written++] = c;
    };

    char const* characters = text.c_str();
    unsigned int const length = text.Length();
    char held = 0;
    for (unsigned int i = 1; i + 1 < length; ++i) {
        char const c = characters[i];
        if (belongs(config.escapes, c)) {
            // An escape is held back until the next character decides its fate: a second escape
            // writes one, a quote drops it, and anything else writes it out before that character.
            if (held == 0) {
                held = c;
            } else {
                put(c);
                held = 0;
            }
        } else {
            if (held != 0 && !belongs(config.quotes, c))
                put(held);
            put(c);
            held = 0;
        }
    }
    out[written] = 0;
    if (written + 1 != size)
        throw new CException(Location::listsFile, Location::dequoteFunction, Location::dequoteLine,
                             "dequote-fault");
    return CString(out);
}

CString CStringList::dequote(unsigned int index)
{
    return dequote(get(index));
}

CString CStringList::fuse(unsigned int first, unsigned int count, char const* separator,
                          unsigned int separatorLength) const
{
    unsigned int const n = this->count();
    // Clamping first and then count keeps first + count from wrapping: with 3 entries, first 1 and
    // the largest count, the count becomes 2.
    first = std::min(first, n);
    count = std::min(count, n - first);
    if (count == 0)
        return CString();

    // The early return above guarantees count >= 1, so count - 1 cannot wrap. For "ab" and "c"
    // joined by ", " the total is 2 + 3 = 5, and 6 bytes are held.
    unsigned int total = separatorLength * (count - 1);
    for (unsigned int i = first; i < first + count; ++i)
        total += CVector<CString>::get(i)->Length();

    char* out = buffer().hold(total + 1);
    unsigned int written = 0;
    for (unsigned int i = first; i < first + count; ++i) {
        if (i != first) {
            std::memcpy(out + written, separator, separatorLength);
            written += separatorLength;
        }
        CString const& entry = *CVector<CString>::get(i);
        std::memcpy(out + written, entry.c_str(), entry.Length());
        written += entry.Length();
    }
    if (written != total)
        throw new CException(Location::listsFile, Location::fuseFunction, Location::fuseLine,
                             CString("critical fuse-error (") + CString(written + 1) + " != " +
                                 CString(total + 1) + ")");
    out[written] = 0;
    return CString(out);
}

CString CStringList::fuse(unsigned int first, unsigned int count, char separator) const
{
    // The address of a single char is enough although no terminator follows, because the joining
    // code copies exactly separatorLength bytes.
    return fuse(first, count, &separator, 1);
}

// --- access -----------------------------------------------------------------

CString& CStringList::missing() const
{
    CString& empty = empty_string();
    // The string is emptied on each use, since a caller can write through the returned reference.
    // All such references name the same object.
    empty = CString();
    return empty;
}

CString& CStringList::get(unsigned int index) const
{
    CString* entry = CVector<CString>::get(index);
    return entry ? *entry : missing();
}

CString& CStringList::operator[](unsigned int index) const
{
    return get(index);
}

CString& CStringList::getReverse(unsigned int index) const
{
    unsigned int const n = count();
    // Index 0 is the last entry. The range test comes before the subtraction, which would
    // otherwise wrap for an index of n or more.
    return index < n ? get(n - 1 - index) : missing();
}

CString& CStringList::first() const
{
    return get(0);
}

CString& CStringList::last() const
{
    unsigned int const n = count();
    return n != 0 ? get(n - 1) : missing();
}

char const* CStringList::getConstChar(unsigned int index) const
{
    CString const* entry = CVector<CString>::get(index);
    // Null marks an absent entry here, whereas get() returns an empty string, which cannot be told
    // from an entry that is empty.
    return entry ? entry->c_str() : nullptr;
}

CString* CStringList::getPointer(unsigned int index) const
{
    return CVector<CString>::get(index);
}

CStringList::operator unsigned int() const
{
    return count();
}

void CStringList::reset()
{
    // operator>> reads by readIndex, separately from the base class's own cursor, so both have to
    // be rewound.
    readIndex = 0;
    CVector<CString>::reset();
}

bool CStringList::operator>>(CString& out)
{
    // The index advances even when the read fails, so call reset() before reading the list again.
    // On failure `out` keeps its value.
    CString const* entry = CVector<CString>::get(readIndex++);
    if (!entry)
        return false;
    out = *entry;
    return true;
}

// --- search -----------------------------------------------------------------

unsigned int CStringList::findCaseSensitive(CString const& text) const
{
    unsigned int const n = count();
    for (unsigned int i = 0; i < n; ++i)
        if (std::strcmp(begin[i]->c_str(), text.c_str()) == 0)
            return i + 1;
    return 0;
}

unsigned int CStringList::findCaseIgnore(CString const& text) const
{
    unsigned int const n = count();
    for (unsigned int i = 0; i < n; ++i)
        if (compareIgnoreCase(begin[i]->c_str(), text.c_str()) == 0)
            return i + 1;
    return 0;
}

unsigned int CStringList::find(CString const& text) const
{
    // An exact match anywhere wins over an earlier one that differs in case: in "ABC", "abc" the
    // search for "abc" returns 2.
    unsigned int const exact = findCaseSensitive(text);
    return exact != 0 ? exact : findCaseIgnore(text);
}

namespace {

// Requires entries in ascending order of the same `compare`. Among equal entries it returns
// whichever it meets first, not the lowest: with three equal ones mid is 1 and the result is 2.
template <class Compare>
unsigned int binarySearch(CString* const* entries, unsigned int n, CString const& text, Compare compare)
{
    unsigned int lo = 0;
    unsigned int hi = n;
    while (lo < hi) {
        unsigned int const mid = lo + (hi - lo) / 2;
        int const order = compare(entries[mid]->c_str(), text.c_str());
        if (order > 0)
            hi = mid;
        else if (order == 0)
            return mid + 1;
        else
            lo = mid + 1;
    }
    return 0;
}

}  // namespace

unsigned int CStringList::lookupCaseSensitive(CString const& text) const
{
    return binarySearch(begin, count(), text, [](char const* a, char const* b) { return std::strcmp(a, b); });
}

unsigned int CStringList::lookupCaseIgnore(CString const& text) const
{
    // The order needed here ignores case. Byte order is not enough: "B", "a" ascends by bytes but
    // descends once case is ignored.
    return binarySearch(begin, count(), text, compareIgnoreCase);
}

unsigned int CStringList::lookup(CString const& text) const
{
    unsigned int const exact = lookupCaseSensitive(text);
    return exact != 0 ? exact : lookupCaseIgnore(text);
}

unsigned int CStringList::countOccurrences(CString const& text) const
{
    unsigned int const n = count();
    unsigned int found = 0;
    for (unsigned int i = 0; i < n; ++i)
        if (std::strcmp(begin[i]->c_str(), text.c_str()) == 0)
            ++found;
    return found;
}

CString CStringList::longest() const
{
    CString const* best = nullptr;
    for (CString* const* e = begin; e != end; ++e)
        if (!best || (*e)->Length() > best->Length())
            best = *e;
    return best ? *best : CString();
}

CString CStringList::shortest() const
{
    CString const* best = nullptr;
    for (CString* const* e = begin; e != end; ++e)
        if (!best || (*e)->Length() < best->Length())
            best = *e;
    return best ? *best : CString();
}

CString& CStringList::max() const
{
    // An empty list has no begin[0] to start from, so the shared empty string is returned.
    // Otherwise the result refers to the entry itself, and writing to it changes the list.
    if (count() == 0)
        return missing();
    CString* best = begin[0];
    for (CString* const* e = begin + 1; e != end; ++e)
        if (**e > *best)
            best = *e;
    return *best;
}

CString& CStringList::min() const
{
    if (count() == 0)
        return missing();
    CString* best = begin[0];
    for (CString* const* e = begin + 1; e != end; ++e)
        if (**e < *best)
            best = *e;
    return *best;
}

CString CStringList::list() const
{
    CString text("StringList (");
    text += CString(count());
    text += ")";
    for (CString* const* e = begin; e != end; ++e) {
        text += "\n ";
        text += **e;
    }
    return text;
}

// --- editing ------------------------------------------------------------------

CStringList& CStringList::operator<<(CString const& text)
{
    add(text);
    return *this;
}

CStringList& CStringList::operator<<(CStringList const& other)
{
    addEntries(other);
    return *this;
}

void CStringList::addEntries(CStringList const& other)
{
    // The count is taken first, so appending a list to itself doubles it.
    unsigned int const n = other.count();
    for (unsigned int i = 0; i < n; ++i)
        add(*other.CVector<CString>::get(i));
}

void CStringList::copyEntries(CStringList const& other)
{
    // Without this test, clear() would destroy the entries about to be copied. The settings are
    // not touched here; operator= copies them separately.
    if (this == &other)
        return;
    clear();
    addEntries(other);
}

CStringList& CStringList::operator=(CStringList const& other)
{
    if (this != &other) {
        copyEntries(other);
        config = other.config;
    }
    return *this;
}

void CStringList::insert(unsigned int index, CString const& text)
{
    CVector<CString>::insert(index, new CString(text));
}

void CStringList::insert(unsigned int index, char const* text)
{
    CVector<CString>::insert(index, new CString(text));
}

void CStringList::erase(unsigned int index)
{
    CVector<CString>::erase(index);
}

void CStringList::erase(unsigned int index, unsigned int count)
{
    // The same index is erased repeatedly because later entries move down: erase(1, 2) on a, b, c,
    // d removes b, then c. A count reaching past the end simply stops there.
    for (; count != 0 && index < this->count(); --count)
        erase(index);
}

void CStringList::eraseOccurrences(CString const& text, bool caseSensitive)
{
    for (unsigned int i = 0; i < count();) {
        char const* entry = begin[i]->c_str();
        bool const equal = caseSensitive ? std::strcmp(entry, text.c_str()) == 0
                                         : compareIgnoreCase(entry, text.c_str()) == 0;
        // After an erase the next entry stands at i, so i advances only when nothing was removed;
        // otherwise adjacent matches would be skipped.
        if (equal)
            erase(i);
        else
            ++i;
    }
}

// --- sorting ------------------------------------------------------------------

void CStringList::radixSort()
{
    // The entry serves as its own key, and the result is in byte order, which is the order
    // lookupCaseSensitive() needs.
    if (!radixSortPointers(slots(), count(), [](CString const& entry) -> CString const& { return entry; }))
        throw new CException(Location::listsFile, Location::radixSortFunction, Location::stringRadixSortLine,
                             "radix-error");
    reset();
}

void CStringList::mergeSort()
{
    // The cast hands the sort the base class, whose slots() it rearranges; the strings themselves
    // stay where they are.
    CSort<OperatorSort>::mergeSortRAL(static_cast<CVector<CString>&>(*this));
}

void CStringList::heapSort()
{
    CSort<OperatorSort>::heapSortRAL(static_cast<CVector<CString>&>(*this));
}

void CStringList::quickSort()
{
    CSort<OperatorSort>::quickSortRAL(static_cast<CVector<CString>&>(*this));
}

void CStringList::bubbleSort()
{
    CSort<OperatorSort>::bubbleSortRAL(static_cast<CVector<CString>&>(*this));
}

bool CStringList::isSorted() const
{
    return CSort<OperatorSort>::isSorted(static_cast<CVector<CString> const&>(*this));
}

// --- shared statics -----------------------------------------------------------

CString& CStringList::empty_string()
{
    // Being local to the function, the object is constructed on first use, so it is ready even for
    // lists used during static initialization; the same holds for the work buffer below.
    static CString empty;
    return empty;
}

CStrContainer& CStringList::buffer()
{
    // dequote() and fuse() both write here, so neither may rely on its contents after the other
    // has run.
    static CStrContainer work;
    return work;
}

}  // namespace Lists
