/*
 * Cuts and rewrites path texts by scanning their characters, with positions counted from 1 so that
 * 0 can mean "not found". The two backward scans in the unnamed namespace give most splitters
 * their cut, while the base name, the relative path and the escaping walk forward. No state is
 * shared between calls.
 */
#include "include/general/link_anchor.h"
#include "include/io/path.h"

namespace {

using FileSystem::isSeparator;

// 1-based position of the last separator, 0 when there is none.
unsigned lastSeparator(CString const& path)
{
    for (unsigned i = path.Length(); i >= 1; --i)
        if (isSeparator(path[i]))
            return i;
    return 0;
}

// 1-based position of the last separator or dot, 0 when there is none.
unsigned lastSeparatorOrDot(CString const& path)
{
    // Stopping at the first hit from the end keeps a dot in a folder name from counting: "a.b/c"
    // gives 4, the separator, so the callers see no extension.
    for (unsigned i = path.Length(); i >= 1; --i)
        if (isSeparator(path[i]) || path[i] == '.')
            return i;
    return 0;
}

bool sameCharacter(char a, char b) { return a == b || (isSeparator(a) && isSeparator(b)); }

}  // namespace

namespace FileSystem {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

CString extractFileNameExt(CString const& path)
{
    if (path.Length() == 0)
        return CString();
    // Without a separator the start is 1, which takes the whole path.
    return path.SubString(int(lastSeparator(path)) + 1, 0xFFFFFFFF);
}

CString extractFilePath(CString const& path)
{
    unsigned const separator = lastSeparator(path);
    if (separator == 0)
        return CString();
    return path.SubString(1, separator - 1);
}

CString extractFileName(CString const& path)
{
    unsigned const n = path.Length();
    unsigned start = 1;
    unsigned end = n + 1;
    for (unsigned i = 1; i <= n; ++i) {
        if (isSeparator(path[i]))
            start = i + 1;
        else if (path[i] == '.')
            end = i;
    }
    // The last dot lies in a folder name, so the name runs to the end: "a.b/c" has end 2 and start
    // 5.
    if (end < start)
        end = n + 1;
    return path.SubString(int(start), end - start);
}

CString extractFileExt(CString const& path)
{
    unsigned const i = lastSeparatorOrDot(path);
    if (i == 0 || path[i] != '.')
        return CString();
    return path.SubString(int(i) + 1, 0xFFFFFFFF);
}

CString extractFilePathName(CString const& path)
{
    unsigned const i = lastSeparatorOrDot(path);
    if (i == 0 || path[i] != '.')
        return path;
    return path.SubString(1, i - 1);
}

CString escapeSpaces(CString text)
{
    for (unsigned i = text.Pos('\\'); i != 0; i = text.Pos('\\'))
        text.Delete(i, 1);
    CString result;
    for (unsigned i = 1; i <= text.Length(); ++i) {
        if (text[i] == ' ')
            result += '\\';
        result += text[i];
    }
    return result;
}

CString getRelativePath(CString const& from, CString const& to)
{
    unsigned const fromLength = from.Length();
    unsigned const toLength = to.Length();
    // 1-based starts of the rests after the last common separator.
    unsigned fromRest = 1;
    unsigned toRest = 1;
    // For "a/b/c.txt" and "a/d/e.txt" the last common separator is at 2, so both rests start at 3;
    // "b/c.txt" holds one separator, which gives "../d/e.txt".
    for (unsigned i = 1; i <= fromLength && i <= toLength; ++i) {
        if (!sameCharacter(from[i], to[i]))
            break;
        if (isSeparator(from[i])) {
            fromRest = i + 1;
            toRest = i + 1;
        }
    }
    if (fromRest == 1)
        return to;
    CString result;
    for (unsigned i = fromRest; i <= fromLength; ++i)
        if (isSeparator(from[i]))
            result += "../";
    result += to.SubString(int(toRest), 0xFFFFFFFF);
    return result;
}

}  // namespace FileSystem

CString addSlashes(CString const& text)
{
    CString result;
    for (unsigned i = 1; i <= text.Length(); ++i) {
        char const c = text[i];
        if (c == '\\' || c == '\'' || c == '"')
            result += '\\';
        result += c;
    }
    return result;
}
