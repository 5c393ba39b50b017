// The entered folders of a command space as one dotted path, kept whole and
// with the hash of each level's prefix, so that entering, leaving and asking
// for a name below some level cost the folder's name, not the depth.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "include/io/name_index.h"
#include "include/string/str_class.h"

class CFocusPath {
public:
    // Appends a folder name (dots included, as given).
    void enter(std::string_view name);
    // Removes the innermost name; false when there is none.
    bool leave();
    void clear();

    unsigned int depth() const { return static_cast<unsigned int>(levels.size()); }
    // The first `n` names, each followed by a dot ("" for none), and its hash.
    std::string_view prefix(unsigned int n) const;
    CNameHash prefixHash(unsigned int n) const;
    // The names joined by dots.
    CString joined() const;

private:
    struct Level {
        std::size_t end;  // of the prefix in `path`
        CNameHash hash;
    };

    std::string path;  // every name followed by a dot
    std::vector<Level> levels;
};
