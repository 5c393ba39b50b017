/*
 * Splits text into command lines and runs such lists by name through a parser. Loading a script
 * reads the whole file into memory and leaves the splitting to loadFromStream, which appends to
 * the lines already there. The list finds a script by a linear search that loading, running and
 * erasing all build on. Its one nesting member is shared by all its runs, so scripts that run each
 * other through the parser stop together.
 */
#include "include/general/link_anchor.h"

#include "include/io/script.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_kind.h"
#include "platform/file_stream.h"

// --- CScript ------------------------------------------------------------------

CScript::CScript(CString const& name) : name(name) {}

CScript::CScript(CString const& name, CString const& file) : name(name)
{
    load(file);
}

CScript::~CScript() = default;

bool CScript::load(CString const& file)
{
    // Cleared before the checks, so a failure below leaves no lines instead of the old ones.
    clear();
    if (!Platform::isRegularFile(file.c_str()))
        return false;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(Platform::openFile(file.c_str(), "rb"), &std::fclose);
    std::uint64_t length = 0;
    if (!stream || !Platform::fileLength(stream.get(), length) || length > UINT_MAX)
        return false;
    std::vector<char> text(static_cast<std::size_t>(length));
    std::size_t const read = text.empty() ? 0 : std::fread(text.data(), 1, text.size(), stream.get());
    // The count really read bounds the text, so a short read does not bring in the zeros the
    // buffer was filled with. An empty file still gives one empty line.
    loadFromStream(text.data(), static_cast<unsigned int>(read));
    return true;
}

void CScript::loadFromStream(char const* text, unsigned int length)
{
    if (text == nullptr)
        text = "";
    if (void const* const zero = length ? std::memchr(text, 0, length) : nullptr)
        length = static_cast<unsigned int>(static_cast<char const*>(zero) - text);
    unsigned int start = 0;
    auto addLine = [&](unsigned int stop) {
        add(std::string(text + start, stop - start).c_str());
    };
    for (unsigned int i = 0; i < length; ++i) {
        if (text[i] != '\n')
            continue;
        // i > start keeps text[i - 1] within this line; a line feed at index 0 has nothing before
        // it. For "a\r\nb" the first stop is 1 and the next start 3, giving "a" and "b".
        addLine(i > start && text[i - 1] == '\r' ? i - 1 : i);
        start = i + 1;
    }
    // A carriage return at the very end of the text stays in the line, as no line feed follows it.
    addLine(length);
}

// --- CScriptList --------------------------------------------------------------

CScriptList::CScriptList() = default;

CScriptList::~CScriptList() = default;

// The position is 1-based, which leaves 0 free for "not found"; callers subtract 1.
unsigned int CScriptList::indexOf(CString const& name) const
{
    for (unsigned int i = 0; i < count(); ++i)
        if (begin[i]->name == name)
            return i + 1;
    return 0;
}

CScript* CScriptList::find(CString const& name) const
{
    unsigned int const index = indexOf(name);
    return index == 0 ? nullptr : begin[index - 1];
}

bool CScriptList::load(CString const& file, CString const& name)
{
    CScript* script = find(name);
    if (script == nullptr)
        script = append(new CScript(name));
    return script->load(file);
}

bool CScriptList::execute(CString const& name, CParser* parser)
{
    CScript const* const script = find(name);
    if (script == nullptr || parser == nullptr)
        return false;
    CNesting::CRun const run(nesting);
    if (!run.entered()) {
        errorString = CNesting::errorText();
        return false;
    }
    // A copy: a line may erase or reload the script while it runs.
    Lists::CStringList lines;
    lines.copyEntries(*script);
    // Tested before each line, so the enclosing runs hand over no further line once a deeper one
    // was refused.
    for (unsigned int i = 0; i < lines.count() && !nesting.stopping(); ++i)
        parser->parse(lines.get(i));
    return !nesting.stopping();
}

bool CScriptList::erase(CString const& name)
{
    unsigned int const index = indexOf(name);
    if (index == 0)
        return false;
    // The qualified call reaches the base's erase by 0-based position, which the erase by name
    // hides here.
    CVector<CScript>::erase(index - 1);
    return true;
}
