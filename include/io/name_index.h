// Which names a list of dotted names holds, asked of names given in pieces
// (a folder path and a word) that are never put together.
//
// A lookup through many nested folders asks for one name per folder level;
// built out, each would cost the length of the path. With the hashes of the
// path's levels known, each question costs nothing more, and a word that no
// dotted name ends in is answered once for all levels. An answer of "held"
// is a hash match: the caller confirms it on the names themselves.
//
// The hashes are kept in order, not in a hash table: the names come from the
// console's input, and a table keyed by a hash that input can compute would
// let names chosen to share its buckets make every question a walk of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string_view>

// A polynomial hash of a byte string, modulo the prime 2^61 - 1, with the
// power of the base its length gives, so that the hash of a concatenation
// follows from the hashes of its parts.
struct CNameHash {
    std::uint64_t value = 0;
    std::uint64_t power = 1;  // base^length

    static CNameHash of(std::string_view text);
    // The hash of this text followed by `tail`.
    CNameHash then(CNameHash tail) const;

    bool operator==(CNameHash const&) const = default;
};

class CNameIndex {
public:
    CNameIndex() = default;
    // The maps count into the index they belong to.
    CNameIndex(CNameIndex const&) = delete;
    CNameIndex& operator=(CNameIndex const&) = delete;

    void add(std::string_view name);
    // Forgets one name added before.
    void remove(std::string_view name);

    // Whether a name of this hash may be held.
    bool mayHold(CNameHash name) const;
    // Whether `head` + `word` may be held for some non-empty `head` that
    // ends in a dot: false when no held name has a dot and ends in what
    // follows the word's last dot (the whole word when it has none).
    bool mayEndIn(std::string_view word) const;

    // What the index's work has cost so far: the comparisons of hashes made.
    std::size_t visits() const { return compared; }

private:
    struct CCountedLess {
        bool operator()(std::uint64_t a, std::uint64_t b) const
        {
            ++*compared;
            return a < b;
        }
        std::size_t* compared;
    };
    // How many of the names have each hash.
    using Counts = std::map<std::uint64_t, unsigned int, CCountedLess>;
    static void add(Counts& counts, CNameHash hash);
    static void remove(Counts& counts, CNameHash hash);

    mutable std::size_t compared = 0;
    Counts names{CCountedLess{&compared}};
    Counts lastParts{CCountedLess{&compared}};  // of the names that have a dot: what follows the last one
};
