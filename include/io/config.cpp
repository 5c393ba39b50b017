/*
 * Builds a tree of sections, keys, lists and templates from configuration text and answers typed
 * questions about it by path. Lines flow from readFile through readLines to parseLine, which
 * either enters a section or splits the line into name, operator and value and hands them to the
 * parser for that kind of section. An include line leads back into readFile through subImport,
 * which saves the reading position and restores it afterwards. Two budgets, refilled by the text
 * read, limit what lists may copy and what repeated includes may cost.
 */
#include "include/general/link_anchor.h"
#include "include/io/config.h"

#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>

#include "include/general/crc32.h"
#include "include/general/exception.h"
#include "include/io/config_locations.h"
#include "include/io/parsers.h"
#include "include/io/string_file.h"
#include "include/string/lenient.h"
#include "include/string/printable.h"
#include "platform/file_kind.h"

namespace {

// Positions in a CString start at 1. The length is tested first, so an empty text is never indexed
// as long as minimumLength is at least 1. With a minimum of 3, "{1}" passes and "{}" does not.
bool enclosedIn(CString const& text, char open, char close, unsigned minimumLength)
{
    return text.Length() >= minimumLength && text[1u] == open && text[text.Length()] == close;
}

// For "{1,2}", length 5, this takes 3 characters from position 2 and gives "1,2". Callers test
// with enclosedIn and a minimum of 3 first, so the count is at least 1.
CString inner(CString const& text) { return text.SubString(2, text.Length() - 2); }

// The count and the CRC-32 of a file's bytes, opened as the reader opens it;
// none when it cannot be read.
std::optional<std::pair<std::size_t, unsigned int>> identify(char const* name)
{
    Platform::SOpenFailure failure;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> const file(Platform::openRegularFile(name, failure),
                                                               std::fclose);
    if (!file)
        return std::nullopt;
    char block[4096];
    std::size_t bytes = 0;
    crc32::beginSequence();
    for (std::size_t read; (read = std::fread(block, 1, sizeof block, file.get())) > 0; bytes += read)
        crc32::calcNext(block, static_cast<unsigned int>(read));
    // The sequence is ended before the error test, so it is closed on the failing path too.
    unsigned int const checksum = crc32::endSequence();
    // fread gives 0 at the end of the file and on an error alike. Only ferror tells them apart,
    // and a checksum over part of a file must not identify it.
    if (std::ferror(file.get()))
        return std::nullopt;
    return std::make_pair(bytes, checksum);
}

// A key's value as `parse` reads it; the default when the key is missing or
// its value does not parse.
template <class T>
T parsedOr(Lists::CKeyNode const* node, T defaultValue, std::type_identity_t<bool (*)(CString const&, T&)> parse)
{
    // Starts as the default because a parser may build on it, as the bool parser does for TOGGLE.
    // When parsing fails the untouched defaultValue is returned, so nothing a failed parse left in
    // `value` gets out.
    T value = defaultValue;
    return node && parse(node->value, value) ? value : defaultValue;
}

}  // namespace

CString makePath(Lists::CStringList& chain)
{
    if (chain.count() == 0)
        return CString();
    return "(included from '" + chain.last() + "')";
}

CString killTabs(CString const& text)
{
    CString copy = text;
    for (unsigned i = 1; i <= copy.Length(); ++i)
        if (copy[i] == '\t')
            copy[i] = ' ';
    return copy;
}

CConfigFile& globalConfig()
{
    static CConfigFile file;
    return file;
}

Lists::CStringList& CConfigFile::div()
{
    static Lists::CStringList tokenizer;
    return tokenizer;
}

CConfigFile::CConfigFile() : Lists::CPolyTree(Lists::TREE_APPEND)
{
    // The tokenizer is shared, so each new reader writes these settings again, and a change here
    // applies to all readers.
    Lists::CStringList::Config& settings = div().config;
    settings.separators = "";
    settings.openBrackets = "([{";
    settings.closeBrackets = ")]}";
    settings.operators = "= := += -= *= /=";
    settings.quotes = "\"'";
    settings.escapes = "\\";
    settings.trimChars = " ";
    settings.groupTokens = 0;
    settings.quoteTokens = 0;
    settings.tabIsBlank = 1;
    reset();
}

void CConfigFile::reset()
{
    errors.clear();
    clear();
    includeChain.clear();
    errorCode = 0;
    // No file is being read: an open failure of the next file names "<>"
    // and line 0, not where the previous file ended.
    currentFile = "<>";
    lineNumber = 0;
    inExternal = false;
    inDefinitions = false;
    // The old section belonged to the tree just emptied, so the pointer must not survive. With no
    // section, key lines are refused until a header arrives.
    enterSection(nullptr);
    expansion.reset();
    includes.reset();
    // Must be emptied together with the budgets: a file still listed here would count as read
    // before and would grant nothing to the fresh `includes` budget.
    fileCosts.clear();
    readingAgain = false;
}

// Changes of currentSection go through here so that inKeyTemplate stays in step with it. The name
// tested is that of the node owning the section: for [Speed.KEY] it is "KEY". A section without an
// owner is not a template.
void CConfigFile::enterSection(Lists::CPolyTree* section)
{
    currentSection = section;
    inKeyTemplate = section && section->owner && isKeyword(section->owner->name, "KEY");
}

// --- reading -----------------------------------------------------------------

bool CConfigFile::import(char const* file) { return readFile(file, false, identify(file)); }

bool CConfigFile::readFile(char const* file, bool nested, std::optional<TFileKey> const& key)
{
    DecimalSeparator = '.';
    if (!nested)
        includeChain.clear();
    // Refuses without a new message, so the recorded code and context still describe the earlier
    // error.
    if (errorCode != 0)
        return false;
    CString const name(file);
    // Files are matched by content, so two names for the same bytes count as one file. Only a
    // nested reading counts as `again`: importing known bytes at top level still lets their lines
    // feed the expansion budget, but grants nothing more to `includes`.
    auto const known = key ? fileCosts.find(*key) : fileCosts.end();
    bool const again = nested && known != fileCosts.end();
    // On the heap: includes nest this frame.
    auto const text = std::make_unique<StringFile::CStringFile>(
        name, StringFile::CStringFile::STRIP_LINE_COMMENTS | StringFile::CStringFile::STRIP_BLOCK_COMMENTS);
    if (!text->isActive()) {
        // currentFile is not yet changed, so the message names the includer, or "<>" for a first
        // import. recordError clears missingFile, so the flag can only be set after this call.
        recordError(ERROR_OPEN, "Unable to open file \"" + name + "\"");
        // Only the primary file can be missing: a missing include is an
        // error of its includer, whatever errorContext holds after it. A file
        // that exists but cannot be read is not missing.
        missingFile = text->openFailure().missing && !nested;
        return false;
    }
    currentFile = name;
    // A repeated file may include a new one, which turns the flag off for its own lines. Restoring
    // the outer value makes the rest of the repeated file count as repeated again.
    bool const outer = readingAgain;
    readingAgain = again;
    // A file without a key is still read, but it grants nothing and is not listed, since a later
    // include could not be matched with it.
    if (known != fileCosts.end() || !key) {
        readLines(*text);
    } else {
        // The first reading of a file: its bytes are input, in proportion to
        // which files may be read again.
        includes.grant(key->first);
        // A file of 1000 bytes that gives 20 lines costs 1000 + 8192 + 20 * 256 = 14312. The cost
        // needs the line count, so the file is listed only after its lines, and the includes among
        // them, have been read.
        fileCosts.emplace(*key, key->first + FILE_COST + LINE_COST * readLines(*text));
    }
    readingAgain = outer;
    return errorCode == 0;
}

unsigned CConfigFile::readLines(StringFile::CStringFile& text)
{
    // Counts this file's own lines only; an included file's lines are counted by its own call.
    unsigned lines = 0;
    CString line;
    while (text >> line) {
        lineNumber = int(text.lineNumber());
        parseLine(line);
        ++lines;
    }
    return lines;
}

void CConfigFile::subImport(CString const& file)
{
    // The chain names the files waiting for a nested one to finish. Names are compared as written,
    // so the depth limit is what ends a loop whose names keep changing.
    if (includeChain.findCaseSensitive(file) != 0 || includeChain.count() >= MAX_INCLUDE_DEPTH) {
        recordError(ERROR_PARSE, "file-loop detected: '" + file + "' already imported");
        return;
    }
    // A file included again, by any name, is read only within what the files
    // read so far allow: files that include the next one twice double at
    // every level.
    std::optional<TFileKey> const key = errorCode == 0 ? identify(file.c_str()) : std::nullopt;
    auto const known = key ? fileCosts.find(*key) : fileCosts.end();
    // The whole cost is charged before the file is opened, and a refusal reads nothing. A first
    // reading is not charged. When an error code is already set the key is empty and nothing is
    // charged either, since readFile will refuse the file.
    if (known != fileCosts.end() && !includes.spend(known->second)) {
        recordError(ERROR_PARSE, "file '" + file + "' not imported: included files would exceed " +
                                     CString(static_cast<unsigned long long>(includes.granted())) + " bytes");
        return;
    }
    // From here to the nested read, the state that an included file's headers, errors and own
    // includes can change is saved. inKeyTemplate needs no copy because enterSection derives it
    // again. errorCode is not put back, so an error inside the include also keeps later files from
    // being opened.
    includeChain.add(currentFile);
    backupCursor();
    Lists::CPolyTree* const savedSection = currentSection;
    CString const savedFile = currentFile;
    CString const savedContext = errorContext;
    CString const savedPath = sectionPath;
    bool const savedExternal = inExternal;
    bool const savedDefinitions = inDefinitions;
    int const savedLine = lineNumber;

    readFile(file.c_str(), true, key);

    enterSection(savedSection);
    currentFile = savedFile;
    errorContext = savedContext;
    sectionPath = savedPath;
    inExternal = savedExternal;
    inDefinitions = savedDefinitions;
    lineNumber = savedLine;
    restoreCursor();
    // Indexes start at 0 here. Deeper includes have removed their own entries by now, so the last
    // one is the entry added above.
    includeChain.erase(includeChain.count() - 1);
}

void CConfigFile::recordError(int code, CString const& message)
{
    errors.add(message + " in line " + CString(lineNumber) + " of '" + currentFile + "' " + makePath(includeChain));
    errorCode = code;
    errorContext = currentFile;
    missingFile = false;
}

void CConfigFile::recordCreation(int code)
{
    if (code != 0)
        recordError(code, "creation-error");
}

int CConfigFile::parseLine(CString const& line)
{
    // Granted before parsing, so a list on this very line can already draw on it. The added 1 lets
    // an empty line count as well. Lines of a file included again grant nothing, or repeated
    // includes would raise their own limit.
    if (!readingAgain)
        expansion.grant(line.Length() + 1);
    CString const trimmed = killTabs(line).Trim();
    // The bracket tests below rely on the first and last characters not being blanks. The
    // exception is thrown as a pointer, so a handler must catch it by pointer.
    if (trimmed.beginsWith(" ") || trimmed.endsWith(" "))
        throw new CException(ConfigLocation::FILE_NAME, "parseLine", ConfigLocation::PARSE_LINE, "trim-error!");
    unsigned const length = trimmed.Length();
    if (length == 0)
        return 0;

    // One character cannot be both brackets, so the length is at least 2 here and length - 2
    // cannot wrap; "[]" gives an empty header.
    if (trimmed[1u] == '[' && trimmed[length] == ']') {
        CString const header = trimmed.SubString(2, length - 2);
        // The two special names match in any case and are entered in lower case, which the
        // comparisons below expect. Other headers keep their spelling, because paths are
        // case-sensitive.
        if (isKeyword(header, "EXTERNAL") || isKeyword(header, "DEFINITIONS"))
            enterSection(enrich(header.LowerCase()));
        else
            enterSection(add(header));
        sectionPath = currentSection->getPath();
        inExternal = sectionPath == "external";
        inDefinitions = sectionPath == "definitions";
        return 0;
    }

    if (!currentSection) {
        recordError(ERROR_NO_SECTION, "CONTEXT UNDEFINED (" + trimmed + ")");
        return ERROR_NO_SECTION;
    }

    Lists::CStringList& tokens = div();
    tokens.clear();
    {
        Lists::CStringList::State state(length);
        tokens.split(state, trimmed.c_str());
        tokens.finalize(state);
    }
    if (tokens.count() != 3)
        recordError(ERROR_PARSE, "unable to parse \"" + trimmed + "\"");
    // Copies: the shared tokenizer is used again by nested reading.
    CString const name = tokens.get(0);
    CString const op = tokens.get(1);
    CString const value = tokens.get(2);

    if (inExternal)
        parseInclude(name, op, value);
    else if (inDefinitions)
        parseDefinition(name, value);
    else if (inKeyTemplate)
        parseKeyTemplate(name, op, value);
    else
        parseKey(name, op, value);
    // The code may come from an earlier line, so a non-zero result does not prove that this line
    // failed.
    return errorCode;
}

void CConfigFile::parseInclude(CString const& name, CString const& op, CString const& value)
{
    if (!isKeyword(name, "FILE")) {
        recordError(ERROR_SYNTAX, "got undefined expression in External \"" + name + "\". 'file' expected");
        return;
    }
    Lists::CStringList& tokens = div();
    CString file = tokens.dequote(value);
    // dequote leaves its verdict in the shared tokenizer, so the flag must be read before anything
    // else uses the tokenizer.
    if (tokens.unquoted) {
        recordError(ERROR_PARSE, "Dequotation of include-filename '" + value + "' failed");
        // The raw text still goes into the tree as the file's name, but the error just recorded
        // keeps readFile from opening it.
        file = value;
    }
    currentSection->add(new Lists::CKeyNode("file", op, file));
    subImport(file);
}

void CConfigFile::parseDefinition(CString const& name, CString const& value)
{
    if (!enclosedIn(name, '(', ')', 3)) {
        recordError(ERROR_SYNTAX, "definition-name invalid: \"" + name + "\". '(' / ')' expected");
        return;
    }
    if (!enclosedIn(value, '{', '}', 3)) {
        recordError(ERROR_SYNTAX, "definition invalid ('" + value + "'). '{' / '}' expected");
        return;
    }
    int out = 0;
    // The list is solved inside the constructor, which reports through `out` and adds its own
    // messages to `errors`. The node joins the tree whatever `out` says; recordCreation then adds
    // the line and file.
    currentSection->add(new CGroupNode(inner(name), inner(value), out, errors, this, &expansion));
    recordCreation(out);
}

void CConfigFile::parseKeyTemplate(CString const& field, CString const& op, CString const& value)
{
    Lists::CStringList& tokens = div();
    // The number of nodes already in the section enforces the order: NAME needs 0 and VALUE needs
    // exactly 1. A second NAME, a VALUE that comes first and any entry after a complete pair are
    // therefore refused.
    if (isKeyword(field, "NAME")) {
        CString const text = tokens.dequote(value).Trim();
        if (tokens.unquoted || text.Length() == 0)
            recordError(ERROR_SYNTAX, "value is no valid string (\"" + text + "\")");
        else if (currentSection->CVector<Lists::CTreeNode>::count() != 0)
            recordError(ERROR_SYNTAX, "name_entry is not first element in key");
        else
            currentSection->add(new Lists::CKeyNode("name", op, text));
    } else if (isKeyword(field, "VALUE")) {
        if (currentSection->CVector<Lists::CTreeNode>::count() != 1) {
            recordError(ERROR_SYNTAX, "value_entry is not second element of key");
        } else if (!enclosedIn(value, '[', ']', 3)) {
            recordError(ERROR_SYNTAX, "invalid template \"" + value + "\". '[' / ']' expected");
        } else {
            int out = 0;
            currentSection->add(new CDataNode("value", inner(value), out, errors, this, &expansion));
            recordCreation(out);
        }
    } else {
        recordError(ERROR_SYNTAX,
                    "got invalid field in key (\"" + field + "\"). Key only accepts 'name' and 'value'");
    }
}

void CConfigFile::parseKey(CString const& name, CString const& op, CString const& value)
{
    Lists::CStringList& tokens = div();
    CString const text = tokens.dequote(value);
    // A list needs an unquoted value with something between its braces: {1} becomes a list, while
    // "{1}" in quotes and an empty {} are stored as plain keys.
    if (tokens.unquoted && enclosedIn(value, '{', '}', 3)) {
        int out = 0;
        currentSection->add(new CGroupNode(name, op, inner(value), out, errors, this, &expansion));
        recordCreation(out);
    } else {
        currentSection->add(new Lists::CKeyNode(name, op, text));
    }
}

// --- questions ---------------------------------------------------------------

Lists::CTreeNode* CConfigFile::lookup(CString const& key) { return resolve(key.c_str(), false); }

Lists::CKeyNode* CConfigFile::getKey(CString const& key)
{
    Lists::CTreeNode* const node = lookup(key);
    // Both the type text and the class must match, so a node with another type text is refused
    // even where the cast would succeed. getGroup and getData follow the same rule.
    return node && node->type == "Key" ? dynamic_cast<Lists::CKeyNode*>(node) : nullptr;
}

CGroupNode* CConfigFile::getGroup(CString const& key)
{
    Lists::CTreeNode* const node = lookup(key);
    return node && node->type == "Group" ? dynamic_cast<CGroupNode*>(node) : nullptr;
}

CDataNode* CConfigFile::getData(CString const& key)
{
    Lists::CTreeNode* const node = lookup(key);
    return node && node->type == "Template" ? dynamic_cast<CDataNode*>(node) : nullptr;
}

CString CConfigFile::getString(CString const& key, CString const& defaultValue)
{
    Lists::CKeyNode const* const node = getKey(key);
    return node ? node->value : defaultValue;
}

int CConfigFile::getInt(CString const& key, int defaultValue)
{
    return parsedOr(getKey(key), defaultValue, parseToInt);
}

unsigned CConfigFile::getUnsigned(CString const& key, unsigned defaultValue)
{
    return parsedOr(getKey(key), defaultValue, parseToUnsigned);
}

float CConfigFile::getFloat(CString const& key, float defaultValue)
{
    return parsedOr(getKey(key), defaultValue, parseToFloat);
}

bool CConfigFile::getBool(CString const& key, bool defaultValue)
{
    // "TOGGLE" inverts the default
    return parsedOr(getKey(key), defaultValue, parseToBool);
}

Key::Name CConfigFile::getKey(CString const& key, Key::Name defaultValue)
{
    return parsedOr(getKey(key), defaultValue, parseToKey);
}

char const* CConfigFile::getType(CString const& key)
{
    Lists::CTreeNode const* const node = lookup(key);
    return node ? node->type.c_str() : nullptr;
}

Lists::CTreeNode* CConfigFile::getType(CString const& key, CString const& type)
{
    Lists::CTreeNode* const node = lookup(key);
    return node && node->type == type ? node : nullptr;
}

bool CConfigFile::defined(CString const& key) { return lookup(key) != nullptr; }

bool CConfigFile::defined(CString const& key, CString const& type) { return getType(key, type) != nullptr; }

CString CConfigFile::getOperator(CString const& key)
{
    Lists::CTreeNode const* const node = lookup(key);
    if (!node)
        return CString();
    if (auto const* keyNode = dynamic_cast<Lists::CKeyNode const*>(node))
        return keyNode->op;
    if (auto const* group = dynamic_cast<CGroupNode const*>(node))
        return group->operatorText;
    return CString();
}

int CConfigFile::count(CString const& path) { return countInstances(path.c_str(), false); }

void CConfigFile::select(CString const& path, unsigned index)
{
    Lists::CTreeNode* const node = resolveInstance(path.c_str(), index, true);
    // A missing instance or a node that is no group leaves no current section, so the key lines
    // that follow give ERROR_NO_SECTION.
    enterSection(node && node->isGroup() ? node->subtree : nullptr);
}

// stackTop is the next free slot. As an unsigned char it goes from 255 back to 0, so a 257th push
// without a pop replaces the oldest entry.
void CConfigFile::push() { sectionStack[stackTop++] = currentSection; }

// The slots are plain pointers into the tree and reset() does not clear them, so pop only what was
// pushed since the last reset.
void CConfigFile::pop() { enterSection(sectionStack[--stackTop]); }

int CConfigFile::getIndexOfSubGroup(CString const& section, CString const& name, CString const& value,
                                    CString const& subSection, CString const& subName, CString const& subValue)
{
    // Looks at the direct nodes of one level only, and name and value must both match exactly.
    auto const holdsKey = [](Lists::CPolyTree const& level, CString const& keyName, CString const& keyValue) {
        for (unsigned i = 0; i < level.CVector<Lists::CTreeNode>::count(); ++i) {
            auto const* key = dynamic_cast<Lists::CKeyNode const*>(level.get(i));
            if (key && key->type == "Key" && key->name == keyName && key->value == keyValue)
                return true;
        }
        return false;
    };

    // The search walks with the tree's own cursor. It is saved and reset so that the walk begins
    // at the first instance, and every way out of the loop is a break, so that restoreCursor below
    // is reached.
    backupCursor();
    resetCursor();
    CString const stepping = "^" + section;
    int result = 0;
    for (;;) {
        // Resolving the same "^" path again moves on to the next instance each time, which is why
        // `continue` needs no step of its own.
        Lists::CTreeNode* const instance = resolve(stepping.c_str(), true);
        if (!instance || looped)  // wrapped around: every instance was seen
            break;
        if (!instance->isGroup() || !holdsKey(*instance->subtree, name, value))
            continue;
        Lists::CPolyTree const& level = *instance->subtree;
        // Counts only sub-groups named subSection and starts afresh in each instance. With
        // sub-groups A, B, A and a match in the last, a search for A gives 2.
        int number = 0;
        for (unsigned i = 0; i < level.CVector<Lists::CTreeNode>::count() && result == 0; ++i) {
            Lists::CTreeNode const* const sub = level.get(i);
            if (!sub->isGroup() || sub->name != subSection)
                continue;
            ++number;
            if (holdsKey(*sub->subtree, subName, subValue))
                result = number;
        }
        // An instance that holds the key but no matching sub-group does not end the search; the
        // next instance is tried.
        if (result != 0)
            break;
    }
    restoreCursor();
    return result;
}

CString CConfigFile::listErrors() const
{
    if (errors.count() == 0)
        return "(no errors)";
    // Built where it can grow geometrically: many messages then cost in
    // proportion to their length. They quote lines of the file, which may
    // hold any byte.
    std::string text;
    for (unsigned i = 0; i < errors.count(); ++i) {
        text += i == 0 ? " (" : "\n (";
        text += std::to_string(i);
        text += ") ";
        CString const shown = printable(errors.get(i));
        text.append(shown.c_str(), shown.Length());
    }
    // c_str() is read up to the first zero byte. printable has escaped control bytes in the
    // messages, so none of them cuts the list short.
    return CString(text.c_str());
}
