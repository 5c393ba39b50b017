// Which names a list of dotted names holds, asked of names given in pieces
// (a folder path and a word) that are never put together.
//
// A lookup through many nested folders asks for one name per folder level;
// built out, each would cost the length of the path. With the hashes of the
// path's levels known, each question costs nothing more, and a word that no
// dotted name ends in is answered once for all levels. An answer of "held"
// is a hash match: the caller confirms it on the names themselves.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>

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
    void add(std::string_view name);
    // Forgets one name added before.
    void remove(std::string_view name);

    // Whether a name of this hash may be held.
    bool mayHold(CNameHash name) const;
    // Whether `head` + `word` may be held for some non-empty `head` that
    // ends in a dot: false when no held name has a dot and ends in what
    // follows the word's last dot (the whole word when it has none).
    bool mayEndIn(std::string_view word) const;

private:
    using Counts = std::unordered_map<std::uint64_t, unsigned int>;
    static void add(Counts& counts, CNameHash hash);
    static void remove(Counts& counts, CNameHash hash);

    Counts names;
    Counts lastParts;  // of the names that have a dot: what follows the last one
};
