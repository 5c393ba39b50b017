/*
 * Implements named keys of several value kinds, the list that holds them, and a tree node with a
 * name, an operator and a value. Two flags steer the list: autoSortFlag makes add place a key by
 * bisection, and sortedFlag lets findIndex bisect instead of scanning. Both rely on the keys
 * really being in name order. The sorts rearrange the key pointers and set both flags through
 * sorted, while isSorted, stopSorting and markUnsorted adjust them when the order is checked or
 * given up.
 */
#include "include/general/link_anchor.h"

#include "include/list/keylist.h"

#include <cstring>
#include <vector>

#include "include/general/exception.h"
#include "include/list/code_locations.h"
#include "include/list/radix_sort.h"
#include "include/list/sort.h"
#include "include/list/sortedlist.h"

namespace Lists {

// --- keys -------------------------------------------------------------------------

CKeyEntry::CKeyEntry(CString const& name) : name(name) {}

CKeyEntry::~CKeyEntry() = default;

CString CKeyEntry::toString() const
{
    return "undefined " + name;
}

CStringKey::CStringKey(CString const& name, CString const& value) : CKeyEntry(name), value(value) {}

CString CStringKey::toString() const
{
    return "string-key " + name + " value " + value;
}

CIntKey::CIntKey(CString const& name, int value) : CKeyEntry(name), value(value) {}

CString CIntKey::toString() const
{
    return "int-key " + name + " value " + CString(value);
}

CUnsignedKey::CUnsignedKey(CString const& name, unsigned int value) : CKeyEntry(name), value(value) {}

CString CUnsignedKey::toString() const
{
    return "unsigned-key " + name + " value " + CString(value);
}

CFloatKey::CFloatKey(CString const& name, float value) : CKeyEntry(name), value(value) {}

CString CFloatKey::toString() const
{
    return "float-key " + name + " value " + CString(value);
}

CPointerKey::CPointerKey(CString const& name, void* pointer) : CKeyEntry(name), pointer(pointer) {}

CString CPointerKey::toString() const
{
    // The pointer itself is left out, so two keys of the same name give the same text.
    return "pointer-key " + name;
}

CExtendedStringKey::CExtendedStringKey(CString const& name, CString const& value, unsigned char flags)
    : CStringKey(name, value), flags(flags)
{
}

// Words end at a blank only once they hold two characters, so a one-letter
// word runs on into the next one ("move x y" has the words "move" and "x y").
CExtendedPointerKey::CExtendedPointerKey(CString const& text, void* pointer, unsigned char arity)
    : CPointerKey(CString(), pointer), arity(arity)
{
    // At most arity + 1 words are taken: the key's name and one word per argument.
    unsigned int taken = 0;
    auto take = [&](unsigned int start, unsigned int length) {
        // SubString counts characters from 1, while start counts from 0.
        CString const word = text.SubString(static_cast<int>(start) + 1, length);
        if (taken == 0) {
            name = word;
            usage = word;
        } else {
            usage += " <";
            usage += word;
            usage += ">";
        }
        ++taken;
    };

    char const* characters = text.c_str();
    unsigned int const length = text.Length();
    unsigned int start = 0;
    // With arity 1, "ab cd ef" gives the name "ab" and the usage "ab <cd>"; the loop stops after
    // two words and the rest is ignored.
    for (unsigned int i = 0; i < length && taken <= arity; ++i)
        if (characters[i] == ' ' && i - start >= 2) {
            take(start, i - start);
            start = i + 1;
        }
    // The last word has no blank behind it, so it is taken here. A rest of one character is
    // dropped: "set x" with arity 1 yields only "set". The subtraction cannot wrap, because start
    // is at most i + 1 with i below length.
    if (taken <= arity && length - start >= 2)
        take(start, length - start);
    // Arguments that got no word appear as placeholders, so "set x" with arity 1 ends as "set
    // <argument>". If no word was taken at all, the name stays empty and arity + 1 placeholders
    // are written.
    for (unsigned int m = taken; m <= arity; ++m)
        usage += " <argument>";
}

CString CExtendedPointerKey::toString() const
{
    return "extended pointer-key " + usage;
}

// --- CKeyList -------------------------------------------------------------------------

namespace {

// Where the binary search over a sorted list of `n` keys ends: the keys
// before `lower` sort before the name sought, those from `upper` on after it
// and those between equal it. The search halves lo .. hi, stopping at the
// first middle that meets an equal key; the answer is that middle, or
// `lower` when no key is equal. Knowing the bounds, the search needs no key.
unsigned int bisectionEnd(unsigned int n, unsigned int lower, unsigned int upper, bool& equal)
{
    // Example: of 8 keys, those at 1 and 2 are equal, so lower is 1 and upper is 3. The first
    // middle, 4, moves hi to 4; the next, 2, lies between the bounds and is returned, although the
    // key at 1 is equal too.
    unsigned int lo = 0;
    unsigned int hi = n;
    while (lo < hi) {
        unsigned int const mid = lo + (hi - lo) / 2;
        if (mid >= upper) {
            hi = mid;
        } else if (mid < lower) {
            lo = mid + 1;
        } else {
            equal = true;
            return mid;
        }
    }
    equal = false;
    // lo never passes lower and hi never drops below upper, so the loop can run out only when both
    // bounds coincide; lo is then the insertion point.
    return lo;
}

// strcmp's order of `name` against `head` followed by `tail`.
int comparePieces(char const* name, std::string_view head, std::string_view tail)
{
    for (std::string_view const piece : {head, tail}) {
        // An empty piece may carry a null data pointer, which strncmp must not receive.
        if (piece.empty())
            continue;
        if (int const order = std::strncmp(name, piece.data(), piece.size()))
            return order;
        // Equal so far, so `name` is at least as long as the piece.
        name += piece.size();
    }
    // Both pieces matched; any characters left make the name longer, so it sorts after them.
    return *name == 0 ? 0 : 1;
}

// The keys in order, as the sorts take a vector's slots.
struct CKeySlots {
    using Type = CKeyEntry;

    unsigned int count() const { return static_cast<unsigned int>(keys.size()); }
    CKeyEntry** slots() { return keys.data(); }
    CKeyEntry* const* slots() const { return keys.data(); }

    // Held by reference, so a sort moves the pointers in the caller's vector itself.
    std::vector<CKeyEntry*>& keys;
};

}  // namespace

CKeyList::CKeyList(bool autoSort) : autoSortFlag(autoSort ? 1 : 0) {}

CKeyList::~CKeyList() = default;

// With auto-sorting the key goes where the binary search over the names
// ends: before the equal key it meets, if there is one.
CKeyEntry* CKeyList::add(CKeyEntry* key)
{
    unsigned int const n = count();
    if (autoSortFlag) {
        CString const& name = key->name;
        // Both partition points are meaningful only while the names are in order.
        unsigned int const lower = keys.partitionPoint([&](CKeyEntry const& at) { return at.name < name; });
        unsigned int const upper = keys.partitionPoint([&](CKeyEntry const& at) { return !(at.name > name); });
        bool equal = false;
        return keys.insert(bisectionEnd(n, lower, upper, equal), key);
    }
    // Without auto-sorting the key is appended, and sortedFlag survives only while no name is
    // smaller than the one before it. Equal names keep it.
    if (n == 0)
        sortedFlag = 1;
    else if (sortedFlag && keys.get(n - 1)->name > key->name)
        sortedFlag = 0;
    return keys.insert(n, key);
}

unsigned int CKeyList::findIndex(char const* name) const
{
    // A null name is looked up as the empty name.
    return findIndex(name ? std::string_view(name) : std::string_view(), std::string_view());
}

unsigned int CKeyList::findIndex(std::string_view head, std::string_view tail) const
{
    auto order = [&](CKeyEntry const& key) { return comparePieces(key.name.c_str(), head, tail); };
    if (!sortedFlag)
        return keys.findFirst([&](CKeyEntry const& key) { return order(key) == 0; });
    unsigned int const lower = keys.partitionPoint([&](CKeyEntry const& key) { return order(key) < 0; });
    unsigned int const upper = keys.partitionPoint([&](CKeyEntry const& key) { return order(key) <= 0; });
    bool equal = false;
    unsigned int const found = bisectionEnd(count(), lower, upper, equal);
    // The result counts from 1, leaving 0 to mean that no key matches.
    return equal ? found + 1 : 0;
}

void CKeyList::sorted(bool keepSorted)
{
    // Only the flags change here; the caller vouches that the keys are in order.
    autoSortFlag = keepSorted ? 1 : 0;
    sortedFlag = 1;
}

void CKeyList::radixSort(bool keepSorted)
{
    sorted(keepSorted);
    bool refilled = true;
    keys.reorder([&](std::vector<CKeyEntry*>& order) {
        refilled = radixSortPointers(order.data(), static_cast<unsigned int>(order.size()),
                                     [](CKeyEntry const& key) -> CString const& { return key.name; });
    });
    // The outcome is carried out of the callback, so the exception is raised only after reorder
    // has finished.
    if (!refilled)
        throw new CException(Location::listsFile, Location::radixSortFunction, Location::keyRadixSortLine,
                             "radix-error");
}

void CKeyList::mergeSort(bool keepSorted)
{
    keys.reorder([](std::vector<CKeyEntry*>& order) {
        CKeySlots slots{order};
        CSort<KeySort>::mergeSortRAL(slots);
    });
    // Set after sorting, so an exception from the sort leaves the flags as they were.
    sorted(keepSorted);
}

void CKeyList::heapSort(bool keepSorted)
{
    keys.reorder([](std::vector<CKeyEntry*>& order) {
        CKeySlots slots{order};
        CSort<KeySort>::heapSortRAL(slots);
    });
    sorted(keepSorted);
}

void CKeyList::quickSort(bool keepSorted)
{
    keys.reorder([](std::vector<CKeyEntry*>& order) {
        CKeySlots slots{order};
        CSort<KeySort>::quickSortRAL(slots);
    });
    sorted(keepSorted);
}

void CKeyList::bubbleSort(bool keepSorted)
{
    keys.reorder([](std::vector<CKeyEntry*>& order) {
        CKeySlots slots{order};
        CSort<KeySort>::bubbleSortRAL(slots);
    });
    sorted(keepSorted);
}

bool CKeyList::isSorted()
{
    // Checks a copy of the pointer array; the list's own order is untouched.
    std::vector<CKeyEntry*> order = keys.elements();
    bool const inOrder = CSort<KeySort>::isSorted(CKeySlots{order});
    sortedFlag = inOrder ? 1 : 0;
    // Bisecting insertion needs ordered keys, so auto-sorting cannot stay on. A positive result
    // does not switch it on.
    if (!inOrder)
        autoSortFlag = 0;
    return inOrder;
}

bool CKeyList::stopSorting()
{
    bool const previous = autoSortFlag != 0;
    // sortedFlag stays, so lookups may still bisect until an append breaks the order.
    autoSortFlag = 0;
    return previous;
}

bool CKeyList::markUnsorted()
{
    bool const previous = sortedFlag != 0;
    // From now on findIndex scans all keys and add appends. The returned value tells only about
    // sortedFlag, not about auto-sorting.
    sortedFlag = 0;
    autoSortFlag = 0;
    return previous;
}

CString CKeyList::list() const
{
    CString text("KeyList (");
    text += CString(count());
    text += ")\n";
    // The predicate returns false for every key, which turns the search into a walk over the whole
    // list.
    keys.findFirst([&](CKeyEntry const& key) {
        text += " ";
        text += key.toString();
        text += "\n";
        return false;
    });
    return text;
}

// --- CKeyNode ---------------------------------------------------------------------------

CKeyNode::CKeyNode(CString const& name, CString const& value) : CKeyNode(name, CString(), value) {}

CKeyNode::CKeyNode(CString const& name, CString const& op, CString const& value)
    : CTreeNode(name), op(op), value(value)
{
    type = "Key";
}

CString CKeyNode::list(CString const&) const
{
    // Gives "name(value)"; neither the indent nor op appears in the text.
    CString text(name);
    text += "(";
    text += value;
    text += ")";
    return text;
}

}  // namespace Lists
