/*
 * Runs typed console text against two name lists, one of commands and one of text variables. Text
 * is cut into lines and a line into words; the first word is looked up below the entered folders
 * and then alone, and the hit is either called with the remaining words or, for a lone variable
 * name, handed to the hook. Look-ups yield 1-based indexes with 0 for no hit, while the lists are
 * read and erased by 0-based ones, hence the index - 1. Program code names variables in full; the
 * console's set and unset go through the focus and obey the flags.
 */
#include "include/general/link_anchor.h"

#include "include/io/parser.h"

#include <cstring>

namespace {

using Lists::CExtendedPointerKey;
using Lists::CExtendedStringKey;
using Lists::CStringList;

// Cuts `text` at the separators; quotes open stretches that are not cut and
// in which a backslash escapes the next character.
void splitQuoted(CStringList& pieces, char const* text, char const* separators)
{
    pieces.config.separators = separators;
    pieces.config.quotes = "\"'";
    pieces.config.escapes = "\\";
    CStringList::State state(static_cast<unsigned int>(std::strlen(text)));
    pieces.split(state, text);
    pieces.finalize(state);
}

}  // namespace

// --- CParser ----------------------------------------------------------------

CParser::~CParser() = default;

// The base class refuses every text, so an interpreter has to override parse to run anything.
bool CParser::parse(CString const&)
{
    return false;
}

bool CParser::parse(char const*)
{
    return false;
}

CString CParser::getErrorStr()
{
    return "not supported";
}

// --- CExtendedParser: registration and running ---------------------------------

CExtendedParser::CExtendedParser() = default;

CExtendedParser::~CExtendedParser() = default;

void CExtendedParser::add(CString const& text, void* callback, unsigned char count)
{
    commands.add(new CExtendedPointerKey(text, callback, count));
}

void CExtendedParser::finalize()
{
    // Sorting moves keys, so an index taken before this call may name another key afterwards.
    commands.keys.radixSort(true);
    variables.keys.radixSort(true);
}

bool CExtendedParser::parse(CString const& text)
{
    return parse(text.c_str());
}

bool CExtendedParser::parse(char const* text)
{
    // Null text counts as nothing to run and succeeds.
    if (text == nullptr)
        return true;
    CStringList lines;
    splitLines(lines, text);
    // Lines already run are not undone: if b fails in "a;b;c", a has taken effect and c is not
    // run.
    for (unsigned int i = 0; i < lines.count(); ++i)
        if (!parseLine(lines.getConstChar(i)))
            return false;
    return true;
}

bool CExtendedParser::parseLine(char const* line)
{
    // The guard lives until the function returns, so lines run by a command or by the hook nest
    // inside this one. The return values below are computed before it is destroyed.
    CNesting::CRun const run(nesting);
    if (!run.entered()) {
        fail(CNesting::errorText());
        return false;
    }
    CStringList words;
    splitWords(words, line ? line : "");
    CString const command = words.get(0);

    unsigned int const index = findThroughFocus(commands, command);
    if (index == 0) {
        // Only a lone word may name a variable. With no command x, "x 5" fails here, while "x"
        // goes on to the variables.
        if (words.count() > 1) {
            fail("Command not found: '" + command + "'");
            return false;
        }
        unsigned int const found = findThroughFocus(variables, command);
        if (found == 0) {
            fail("Command or Variable unknown: '" + command + "'");
            return false;
        }
        // The hook is optional; without one, a known variable name still makes the line succeed.
        if (variableHook)
            variableHook(static_cast<CExtendedStringKey*>(variables.keys.get(found - 1)));
        return !nesting.stopping();
    }

    CExtendedPointerKey const& key = *static_cast<CExtendedPointerKey*>(commands.keys.get(index - 1));
    // Arguments the line does not supply stay default-constructed, and surplus words are ignored.
    // With arity 2 and the words "load a", i = 0 takes word 1 and i = 1 stops because 2 < 2 is
    // false.
    CString arguments[Command::maxArguments];
    for (unsigned int i = 0; i < key.arity && i < Command::maxArguments && i + 1 < words.count(); ++i)
        arguments[i] = words.dequote(i + 1);
    Command::invoke(key, arguments);
    // Lines run by the command may have gone too deep, which its own return does not show, so the
    // nesting state decides the result.
    return !nesting.stopping();
}

void CExtendedParser::splitLines(CStringList& lines, char const* text)
{
    splitQuoted(lines, text, ";");
}

void CExtendedParser::splitWords(CStringList& words, char const* line)
{
    splitQuoted(words, line, " \t");
}

CString CExtendedParser::getErrorStr()
{
    return errorString;
}

// Only stores the text; the caller still has to return its own false or null. A later success does
// not clear it, so the text may stem from an earlier line.
void CExtendedParser::fail(CString const& text)
{
    errorString = text;
}

// With a and b entered, the word c is tried as a.b.c, then a.c, then c. The name index only rules
// candidates out; a hit there still has to be confirmed in the key list.
unsigned int CExtendedParser::findThroughFocus(CNamedList const& list, CString const& name) const
{
    std::string_view const word(name.c_str());
    // When no name can end in this word, the whole walk over the folders is skipped.
    if (list.names.mayEndIn(word)) {
        CNameHash const wordHash = CNameHash::of(word);
        for (unsigned int n = focusPath.depth(); n > 0; --n)
            if (list.names.mayHold(focusPath.prefixHash(n).then(wordHash)))
                if (unsigned int const index = list.keys.findIndex(focusPath.prefix(n), word))
                    return index;
    }
    return list.keys.findIndex(word, std::string_view());
}

Lists::CKeyEntry* CExtendedParser::CNamedList::add(Lists::CKeyEntry* key)
{
    // Every key has to enter through here: a name absent from the index could be ruled out wrongly
    // below a focus.
    names.add(key->name.c_str());
    return keys.add(key);
}

void CExtendedParser::CNamedList::erase(unsigned int index)
{
    // Callers such as unsetByIndex pass their index on unchecked and rely on this test.
    if (index >= keys.count())
        return;
    // The name is read from the key itself, so it must leave the index before the key is erased.
    names.remove(keys.get(index)->name.c_str());
    keys.erase(index);
}

// --- variables ------------------------------------------------------------------

void CExtendedParser::set(CString const& name, unsigned char flags)
{
    // An existing variable keeps both its value and its flags.
    if (findVar(name) == nullptr)
        variables.add(new CExtendedStringKey(name, CString(), flags));
}

void CExtendedParser::set(CString const& name, CString const& value, unsigned char flags)
{
    // The flags apply to a new variable only; an existing one keeps those it has.
    if (CExtendedStringKey* const variable = findVar(name))
        variable->value = value;
    else
        variables.add(new CExtendedStringKey(name, value, flags));
}

CExtendedStringKey* CExtendedParser::set(CString const& name, CString const& value)
{
    // An existing outer variable wins over creating an inner one: below a.b, setting x changes a.x
    // or x if a.b.x is missing and one of them exists.
    if (unsigned int const index = findThroughFocus(variables, name)) {
        auto* const variable = static_cast<CExtendedStringKey*>(variables.keys.get(index - 1));
        if (variable->flags & WRITE_PROTECTED) {
            fail("Variable '" + name + "' is write-protected");
            return nullptr;
        }
        variable->value = value;
        return variable;
    }
    // Without a focus the name stands alone, since joining would give ".x". Below a.b, x becomes
    // "a.b.x", with no flags, so the console may change and remove it later.
    CString const folder = getFocus();
    CString const full = folder.Length() == 0 ? name : folder + "." + name;
    return static_cast<CExtendedStringKey*>(variables.add(new CExtendedStringKey(full, value, 0)));
}

bool CExtendedParser::unset(CString const& name)
{
    // The innermost match goes first, so repeating the same call can remove a variable of an outer
    // folder.
    unsigned int const index = findThroughFocus(variables, name);
    if (index == 0) {
        fail("Unable to find variable '" + name + "'");
        return false;
    }
    // Only PROTECTED counts here; a variable that is merely WRITE_PROTECTED can be removed.
    if (static_cast<CExtendedStringKey*>(variables.keys.get(index - 1))->flags & PROTECTED) {
        fail("Variable '" + name + "' is protected");
        return false;
    }
    variables.erase(index - 1);
    return true;
}

void CExtendedParser::unsetIgnoreProtection(CString const& name)
{
    // Takes the full name, ignores the focus and does nothing, without an error text, when the
    // name is missing.
    if (unsigned int const index = variables.keys.findIndex(name.c_str()))
        variables.erase(index - 1);
}

void CExtendedParser::unset(CExtendedStringKey* key)
{
    // Removal goes by the key's name, not its address; treat the pointer as gone afterwards.
    if (key != nullptr)
        unsetIgnoreProtection(CString(key->name));
}

void CExtendedParser::unsetByIndex(unsigned int index)
{
    variables.erase(index);
}

CExtendedStringKey* CExtendedParser::findVar(CString const& name) const
{
    return findVar(name.c_str());
}

CExtendedStringKey* CExtendedParser::findVar(char const* name) const
{
    // A null name is looked up as an empty one.
    unsigned int const index = variables.keys.findIndex(name ? name : "");
    return index == 0 ? nullptr : static_cast<CExtendedStringKey*>(variables.keys.get(index - 1));
}

CExtendedStringKey* CExtendedParser::getVar(unsigned int index) const
{
    // The index is 0-based and passed on without a range check; stay below countVariables().
    return static_cast<CExtendedStringKey*>(variables.keys.get(index));
}

unsigned int CExtendedParser::countVariables() const
{
    return variables.keys.count();
}

// --- typed reading -----------------------------------------------------------------

namespace {

template <class T, class Parser>
T parsedOr(CExtendedStringKey const* variable, T fallback, Parser parser)
{
    // The parser starts from the fallback, which the toggle of getAsBool needs: with fallback
    // true, "toggle" yields false. After a failed parse the fallback itself is returned, not what
    // the parser may have left in value.
    T value = fallback;
    if (variable == nullptr || !parser(variable->value.c_str(), value))
        return fallback;
    return value;
}

}  // namespace

unsigned int CExtendedParser::getAsUnsigned(CString const& name, unsigned int fallback) const
{
    // A sign does not parse here, so "-1" gives the fallback, but too large a number wraps:
    // "4294967296" gives 0.
    return parsedOr(findVar(name), fallback, [](char const* t, unsigned int& v) { return parseToUnsigned(t, v); });
}

int CExtendedParser::getAsInt(CString const& name, int fallback) const
{
    return parsedOr(findVar(name), fallback, [](char const* t, int& v) { return parseToInt(t, v); });
}

float CExtendedParser::getAsFloat(CString const& name, float fallback) const
{
    return parsedOr(findVar(name), fallback, [](char const* t, float& v) { return parseToFloat(t, v); });
}

Key::Name CExtendedParser::getAsKey(CString const& name, Key::Name fallback) const
{
    return parsedOr(findVar(name), fallback, [](char const* t, Key::Name& v) { return parseToKey(t, v); });
}

bool CExtendedParser::getAsBool(CString const& name, bool fallback) const
{
    // The parser turns "TOGGLE" into the inverse of what it is handed.
    return parsedOr(findVar(name), fallback, [](char const* t, bool& v) { return parseToBool(t, v); });
}

CString CExtendedParser::getAsString(CString const& name, CString const& fallback) const
{
    CExtendedStringKey const* const variable = findVar(name);
    // A variable that exists but is empty gives its empty value, not the fallback.
    return variable ? variable->value : fallback;
}

// --- commands ----------------------------------------------------------------------

CExtendedPointerKey* CExtendedParser::find(CString const& name) const
{
    return find(name.c_str());
}

CExtendedPointerKey* CExtendedParser::find(char const* name) const
{
    // Matches the full name only; the focus plays no part, unlike in parseLine.
    unsigned int const index = commands.keys.findIndex(name ? name : "");
    return index == 0 ? nullptr : static_cast<CExtendedPointerKey*>(commands.keys.get(index - 1));
}

CExtendedPointerKey* CExtendedParser::get(unsigned int index) const
{
    return static_cast<CExtendedPointerKey*>(commands.keys.get(index));
}

unsigned int CExtendedParser::countCommands() const
{
    return commands.keys.count();
}

// --- focus ---------------------------------------------------------------------------

bool CExtendedParser::focus(CString const& name)
{
    std::string_view const folder(name.c_str());
    // Looks only directly below the current focus and does not fall back to outer folders as
    // findThroughFocus does.
    unsigned int const index = variables.keys.findIndex(focusPath.prefix(focusPath.depth()), folder);
    if (index == 0 || static_cast<CExtendedStringKey*>(variables.keys.get(index - 1))->value != "folder")
        return false;
    // The path is kept apart from the variables, so removing the folder's variable later does not
    // leave the folder.
    focusPath.enter(folder);
    return true;
}

bool CExtendedParser::previousFocus()
{
    return focusPath.leave();
}

CString CExtendedParser::getFocus() const
{
    return focusPath.joined();
}

void CExtendedParser::clearFocus()
{
    focusPath.clear();
}
