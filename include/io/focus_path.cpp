/*
 * Each level records where its prefix ends in the one string and that prefix's hash, so leaving
 * just cuts the string.
 */
#include "include/general/link_anchor.h"
#include "include/io/focus_path.h"

void CFocusPath::enter(std::string_view name)
{
    path += name;
    path += '.';
    // Must come before the push, while depth() still counts only the parents.
    CNameHash const named = prefixHash(depth()).then(CNameHash::of(name)).then(CNameHash::of("."));
    levels.push_back({path.size(), named});
}

bool CFocusPath::leave()
{
    if (levels.empty())
        return false;
    levels.pop_back();
    path.resize(levels.empty() ? 0 : levels.back().end);
    return true;
}

void CFocusPath::clear()
{
    path.clear();
    levels.clear();
}

std::string_view CFocusPath::prefix(unsigned int n) const
{
    // `n` may be at most depth(), and the view ends with the next enter().
    return std::string_view(path).substr(0, n == 0 ? 0 : levels[n - 1].end);
}

CNameHash CFocusPath::prefixHash(unsigned int n) const
{
    return n == 0 ? CNameHash{} : levels[n - 1].hash;
}

CString CFocusPath::joined() const
{
    // Without the last name's dot.
    return path.empty() ? CString() : CString(path.substr(0, path.size() - 1).c_str());
}
