// Keys (named values) and Lists::CKeyList, an owning list of keys looked up
// by name.
//
// Name order is the byte order of the names, a prefix before the longer name.
// A list that knows it is sorted finds names by binary search; with
// auto-sorting on, add inserts in name order so the list stays sorted.
#pragma once

#include <cstddef>
#include <string_view>

#include "include/list/polytree.h"
#include "include/list/position_tree.h"
#include "include/string/str_class.h"

namespace Lists {

class CKeyEntry {
public:
    explicit CKeyEntry(CString const& name);
    virtual ~CKeyEntry();
    // "undefined <name>"
    virtual CString toString() const;

    CString name;
};

class CStringKey : public CKeyEntry {
public:
    CStringKey(CString const& name, CString const& value);
    // "string-key <name> value <value>"
    CString toString() const override;

    CString value;
};

class CIntKey : public CKeyEntry {
public:
    CIntKey(CString const& name, int value);
    CString toString() const override;

    int value;
};

class CUnsignedKey : public CKeyEntry {
public:
    CUnsignedKey(CString const& name, unsigned int value);
    CString toString() const override;

    unsigned int value;
};

class CFloatKey : public CKeyEntry {
public:
    CFloatKey(CString const& name, float value);
    CString toString() const override;

    float value;
};

// The pointer is never freed by the key.
class CPointerKey : public CKeyEntry {
public:
    CPointerKey(CString const& name, void* pointer);
    CString toString() const override;

    void* pointer;
};

class CExtendedStringKey : public CStringKey {
public:
    CExtendedStringKey(CString const& name, CString const& value, unsigned char flags);

    unsigned char flags;
};

// A command: its name and usage text come from the registration text, e.g.
// "net.connect url" gives the name "net.connect" and the usage
// "net.connect <url>"; the usage always names `arity` arguments.
class CExtendedPointerKey : public CPointerKey {
public:
    CExtendedPointerKey(CString const& text, void* pointer, unsigned char arity);
    // "extended pointer-key <usage>"
    CString toString() const override;

    unsigned char arity;
    CString usage;
};

// The keys are held in a position tree, so that adding a key anywhere in
// the order, or erasing one, costs the logarithm of the count.
class CKeyList {
public:
    explicit CKeyList(bool autoSort);
    virtual ~CKeyList();
    CKeyList(CKeyList const&) = delete;
    CKeyList& operator=(CKeyList const&) = delete;

    // Takes ownership of the key and returns it.
    CKeyEntry* add(CKeyEntry* key);
    // 1-based index of a key with that name, 0 if none.
    unsigned int findIndex(char const* name) const;
    // The same for the name `head` followed by `tail`, which is not put
    // together. Neither piece may hold a 0 byte.
    unsigned int findIndex(std::string_view head, std::string_view tail) const;

    // Sort by name; afterwards the list is sorted and auto-sorting is
    // `keepSorted`. Merge and bubble sort keep equal names in order.
    void radixSort(bool keepSorted);
    void mergeSort(bool keepSorted);
    void heapSort(bool keepSorted);
    void quickSort(bool keepSorted);
    void bubbleSort(bool keepSorted);
    // Checks the order and records the answer; an unsorted list stops auto-sorting.
    bool isSorted();

    bool autoSort() const { return autoSortFlag != 0; }
    bool sortState() const { return sortedFlag != 0; }
    // Clears auto-sorting; returns its previous state.
    bool stopSorting();
    // Clears both flags; returns the previous sorted state.
    bool markUnsorted();

    // "KeyList (<count>)\n" and " <toString()>\n" per key.
    CString list() const;

    // The key at a 0-based index, or null beyond the last.
    CKeyEntry* get(unsigned int index) const { return keys.get(index); }
    CKeyEntry* operator[](unsigned int index) const { return get(index); }
    unsigned int count() const { return keys.count(); }
    operator unsigned int() const { return count(); }
    // Deletes the key at a 0-based index; nothing beyond the last.
    void erase(unsigned int index) { keys.erase(index); }
    // Deletes every key.
    void clear() { keys.clear(); }

    // What the list's walks have cost so far: the keys they looked at or moved.
    std::size_t visits() const { return keys.visits(); }

protected:
    unsigned char sortedFlag = 1;
    unsigned char autoSortFlag;

private:
    void sorted(bool keepSorted);

    CPositionTree<CKeyEntry> keys;
};

// A key kept as a node of a path tree: type "Key", no sub-tree.
class CKeyNode : public CTreeNode {
public:
    CKeyNode(CString const& name, CString const& value);
    CKeyNode(CString const& name, CString const& op, CString const& value);

    // "<name>(<value>)", whatever the indent.
    CString list(CString const& indent) const override;

    CString op;  // the operator given with the key
    CString value;
};

}  // namespace Lists
