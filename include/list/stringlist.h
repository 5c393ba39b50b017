// Lists::CStringList: an owning list of texts with its own tokenizer.
//
// The tokenizer cuts a text into entries at separator characters and operator
// tokens, keeps paired bracket groups and quoted runs (with escapes) whole and
// trims every token. It is resumable: the pending token, the bracket stack and
// the quote state live in a State, so one logical text may be fed in pieces:
//
//     Lists::CStringList::State state(strlen(text));
//     list.clear();
//     list.split(state, text);   // once, or once per piece
//     list.finalize(state);
//
// Entries are addressed by 0-based index; searches report 1-based positions
// with 0 for "not found". Accessors that find no entry return the shared
// empty_string(), so string lists serve one thread at a time.
#pragma once

#include "include/list/vector.h"
#include "include/string/str_class.h"

namespace Lists {

// Work area in which fuse and dequote build their results.
struct CStrContainer {
    CStrContainer() = default;
    CStrContainer(CStrContainer const&) = delete;
    CStrContainer& operator=(CStrContainer const&) = delete;
    virtual ~CStrContainer();

    // Makes `data` exactly `n` bytes large (reallocated only when the size
    // differs) and returns it.
    char* hold(unsigned int n);

    char* data = nullptr;  // owned
    unsigned int size = 0;
};

class CStringList : protected CVector<CString> {
public:
    // The tokenizer settings; users set the fields directly before tokenizing.
    struct Config {
        CString separators = " \t";  // end a token
        CString openBrackets;   // the k-th closes with the k-th of closeBrackets
        CString closeBrackets;
        CString operators;      // tokens of 1 to 4 characters, blank-separated
        CString quotes;
        CString escapes;        // effective inside quoted runs only
        CString trimChars = " \t";   // removed from both ends of every token
        unsigned char groupTokens = 0;  // a top-level bracket group is a token of its own
        unsigned char quoteTokens = 0;  // a top-level quoted run is a token of its own
        unsigned char tabIsBlank = 1;   // every tab of the input reads as a blank
    };

    // Resumable tokenizer state for one logical text.
    struct State {
        State();                          // room for 4095 characters
        explicit State(unsigned int n);   // room for n characters
        State(State const& other);
        State& operator=(State const& other);
        ~State();

        char* buffer;                // pending characters, room for size + 1
        unsigned char brackets[256]; // open brackets, outermost first
        unsigned int size;
        unsigned int length;         // pending characters, always below size
        unsigned char depth;         // open brackets on the stack
        unsigned char inQuote;
    };

    // Deepest bracket nesting the stack records; deeper opening brackets are
    // ordinary characters.
    static constexpr unsigned int maxDepth = 255;

    CStringList();
    CStringList(char const* text);
    CStringList(CString const& text);
    // Copies the settings and the entries (not the read position).
    CStringList(CStringList const& other);
    ~CStringList() override;

    // separators and trimChars back to blank and tab, flags to their defaults.
    void setConfig();
    // As setConfig, and the bracket, operator, quote and escape sets emptied.
    void resetConfig();

    // --- tokenizing -------------------------------------------------------
    void add(CString const& text);
    void add(char const* text);
    // Appends `text` without its leading and trailing trimChars, unless
    // nothing remains.
    void addTrimmed(CString const& text);
    void split(State& state, char const* text);
    // Adds the pending token; the bracket and quote state stay.
    void finalize(State& state);

    // --- quotes and joining ----------------------------------------------
    // Size (characters + terminator) of the dequoted form of a well-formed
    // quoted text, else 0.
    unsigned int checkQuotation(CString const& text) const;
    // `text` without its enclosing quotes and escapes, or an unchanged copy
    // when it is not well-formed; sets `unquoted` accordingly.
    CString dequote(CString const& text);
    CString dequote(unsigned int index);
    // `count` entries from `first`, joined by the separator.
    CString fuse(unsigned int first, unsigned int count, char const* separator,
                 unsigned int separatorLength) const;
    CString fuse(unsigned int first, unsigned int count, char separator) const;

    // --- access -----------------------------------------------------------
    CString& get(unsigned int index) const;
    CString& operator[](unsigned int index) const;
    CString& getReverse(unsigned int index) const;  // 0 is the last entry
    CString& first() const;
    CString& last() const;
    char const* getConstChar(unsigned int index) const;  // null when missing
    CString* getPointer(unsigned int index) const;       // null when missing
    operator unsigned int() const;
    using CVector<CString>::count;
    void reset();
    // Copies the next entry into `out`; false (and `out` untouched) past the end.
    bool operator>>(CString& out);

    // --- search -----------------------------------------------------------
    unsigned int findCaseSensitive(CString const& text) const;
    unsigned int findCaseIgnore(CString const& text) const;
    unsigned int find(CString const& text) const;
    // Binary searches; the list must be sorted.
    unsigned int lookupCaseSensitive(CString const& text) const;
    unsigned int lookupCaseIgnore(CString const& text) const;
    unsigned int lookup(CString const& text) const;
    unsigned int countOccurrences(CString const& text) const;

    // First entry of greatest or smallest length, as a copy of its own.
    CString longest() const;
    CString shortest() const;
    // First entry no other exceeds (max) or undercuts (min) in byte order.
    CString& max() const;
    CString& min() const;

    // "StringList (<count>)" and "\n <entry>" per entry.
    CString list() const;

    // --- editing ----------------------------------------------------------
    CStringList& operator<<(CString const& text);
    CStringList& operator<<(CStringList const& other);
    void addEntries(CStringList const& other);
    // Replaces the entries by copies of other's; the settings stay.
    void copyEntries(CStringList const& other);
    // Copies the entries and the settings.
    CStringList& operator=(CStringList const& other);
    void insert(unsigned int index, CString const& text);
    void insert(unsigned int index, char const* text);
    void erase(unsigned int index);
    void erase(unsigned int index, unsigned int count);
    void eraseOccurrences(CString const& text, bool caseSensitive);
    using CVector<CString>::clear;

    // --- sorting (ascending byte order) -----------------------------------
    void radixSort();
    void mergeSort();
    void heapSort();
    void quickSort();
    void bubbleSort();
    bool isSorted() const;

    // Result holder of the accessors that find no entry.
    static CString& empty_string();
    // Work area of fuse and dequote.
    static CStrContainer& buffer();

    Config config;
    // Set by dequote(CString): 1 when its argument was not a well-formed quoted text.
    unsigned char unquoted = 0;

private:
    // The characters of text[0 .. length - 1] left after trimming.
    struct TRange {
        unsigned int first;
        unsigned int last;  // one past the last kept character
    };
    TRange trimmed(char const* text, unsigned int length) const;
    void tokenize(char const* text);
    void addPending(State& state);
    CString& missing() const;

    unsigned int readIndex = 0;
};

}  // namespace Lists
