// The configuration reader.
//
// A configuration file is read line by line into a tree of named nodes:
//   [Section.Sub]               opens a new instance of the section
//   name = value                a key ("Key"); a quoted value loses its quotes
//   name = {1, 2, 3}            a typed list ("Group")
//   [definitions] (name) = {..} named lists that other lists refer to by (name)
//   [external] FILE = "x.cfg"   reads x.cfg at once, into the same tree
//   [X.KEY] NAME = "..." and VALUE = [template]   an editable key ("Template")
// "//" and "/* */" comments are removed first, also inside quotes. The
// operators = := += -= *= /= are stored and never interpreted.
//
// Reading never stops at an error: each is recorded with its line and file,
// the most recent code is kept, and once a code is set no further file is
// opened until reset(). Keys are dotted, case-sensitive paths; every getter
// answers its default when the key is missing, of another kind, or its value
// does not convert.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <utility>

#include "include/io/expansion_budget.h"
#include "include/io/key_template.h"
#include "include/io/parsers.h"
#include "include/io/typed_values.h"
#include "include/list/keylist.h"
#include "include/list/polytree.h"
#include "include/list/stringlist.h"
#include "include/string/str_class.h"

namespace StringFile {
class CStringFile;
}

class CConfigFile : private Lists::CPolyTree {
public:
    // Error codes.
    enum : int {
        ERROR_OPEN = -1,         // a file cannot be opened
        ERROR_PARSE = -2,        // not name, operator, value; unquoted include name; include loop
        ERROR_NO_SECTION = -3,   // a key line before any section header
        ERROR_SYNTAX = -4,       // a wrong entry in a special section, list or template
        ERROR_TYPE = -5,         // an unknown data type
        ERROR_INTERNAL = -6,     // a template of kind "skip"
        ERROR_DEFINITION = -7,   // a list refers to a missing definition
    };

    // Deepest include nesting read; a deeper include counts as a loop.
    static constexpr unsigned int MAX_INCLUDE_DEPTH = 256;
    // What reading a file again costs besides its bytes: FILE_COST for the
    // reading itself (about what its streams hold), LINE_COST for each line
    // it gives (about what the node or the message of a line holds).
    static constexpr std::size_t FILE_COST = 8192;
    static constexpr std::size_t LINE_COST = 256;

    CConfigFile();
    ~CConfigFile() override = default;
    CConfigFile(CConfigFile const&) = delete;
    CConfigFile& operator=(CConfigFile const&) = delete;

    // Reads a file into the tree; true when it was opened and no error is set.
    bool import(char const* file);
    // Serves an include line: reads `file` as part of the current import.
    void subImport(CString const& file);
    // 0 for an empty line or a section header, -3 for a key line without a
    // section, else the current error code.
    int parseLine(CString const& line);
    // Empties the tree, the errors and the include chain; clears the code and
    // the position (file "<>", line 0).
    void reset();

    CString getString(CString const& key, CString const& defaultValue);
    int getInt(CString const& key, int defaultValue);
    unsigned getUnsigned(CString const& key, unsigned defaultValue);
    float getFloat(CString const& key, float defaultValue);
    bool getBool(CString const& key, bool defaultValue);
    Key::Name getKey(CString const& key, Key::Name defaultValue);

    // The node at `key` when it is of that kind, else null.
    Lists::CKeyNode* getKey(CString const& key);
    CGroupNode* getGroup(CString const& key);
    CDataNode* getData(CString const& key);
    // The node's type text, or null when the key does not resolve.
    char const* getType(CString const& key);
    Lists::CTreeNode* getType(CString const& key, CString const& type);
    bool defined(CString const& key);
    bool defined(CString const& key, CString const& type);
    // The operator of a key or list, else the empty text.
    CString getOperator(CString const& key);
    // The number of instances of a dotted path.
    int count(CString const& path);

    // Makes the index-th instance of the group `path` the section that later
    // parseLine calls add to (none when there is no such instance).
    void select(CString const& path, unsigned index);
    // A stack of 256 current sections; the index wraps at 256 both ways.
    void push();
    void pop();
    // Among the instances of `section` holding the key name = value: the
    // 1-based number of the first sub-group `subSection` holding the key
    // subName = subValue; 0 when none does.
    int getIndexOfSubGroup(CString const& section, CString const& name, CString const& value,
                           CString const& subSection, CString const& subName, CString const& subValue);

    int getError() const { return errorCode; }
    // The file being read when the most recent error was recorded. Reading
    // an include line restores what it held before that line: errors of
    // included files are named by their messages, not here.
    CString getErrorContext() const { return errorContext; }
    // The file given to the first import after construction or reset() does
    // not exist (one that exists but cannot be read is an error like others).
    bool primaryFileNotFound() const { return errorContext == "<>" && missingFile; }
    // "(no errors)", or " (0) <message 0>\n (1) <message 1>...", their control
    // bytes and C1 controls escaped (printable()).
    CString listErrors() const;

    // The tokenizer that splits every key line; shared by all readers.
    static Lists::CStringList& div();

private:
    // What tells one file from another, whatever name reaches it: the count
    // and the CRC-32 of its bytes.
    using TFileKey = std::pair<std::size_t, unsigned int>;

    // Reads `file`, known by `key` (none when it could not be read whole).
    bool readFile(char const* file, bool nested, std::optional<TFileKey> const& key);
    // Reads the lines of an open file; the number read.
    unsigned readLines(StringFile::CStringFile& text);
    // Makes `section` (may be null) the one key lines are added to.
    void enterSection(Lists::CPolyTree* section);
    void recordError(int code, CString const& message);
    // Records a list or template solver's code, after the solver's own messages.
    void recordCreation(int code);
    void parseInclude(CString const& name, CString const& op, CString const& value);
    void parseDefinition(CString const& name, CString const& value);
    void parseKeyTemplate(CString const& field, CString const& op, CString const& value);
    void parseKey(CString const& name, CString const& op, CString const& value);
    Lists::CTreeNode* lookup(CString const& key);

    int errorCode = 0;
    Lists::CStringList errors;
    Lists::CStringList includeChain;
    Lists::CPolyTree* currentSection = nullptr;
    // The current section is a key-template section: its own name is "KEY"
    // in any case.
    bool inKeyTemplate = false;
    CString currentFile = "<>";
    CString errorContext;
    // The most recent error is a primary file that does not exist.
    bool missingFile = false;
    CString sectionPath;
    bool inExternal = false;
    bool inDefinitions = false;
    int lineNumber = 0;
    // What the lists may copy from definitions: in proportion to the text
    // given to parseLine since the last reset, but for the lines of files
    // included again.
    CExpansionBudget expansion;
    // What files included again may cost, a file's bytes, FILE_COST and
    // LINE_COST for each of its lines: in proportion to the bytes of the files read, each
    // file counted once, at its first reading.
    CExpansionBudget includes;
    // The cost of each file read, as its first reading found it.
    std::map<TFileKey, std::size_t> fileCosts;
    // The lines being read are those of a file included again.
    bool readingAgain = false;
    Lists::CPolyTree* sectionStack[256] = {};
    unsigned char stackTop = 0;
};

// "(included from '<last entry>')", or the empty text for an empty chain.
CString makePath(Lists::CStringList& chain);
// A copy with every tab replaced by a blank.
CString killTabs(CString const& text);

// The one configuration of the program, built on its first use.
CConfigFile& globalConfig();

// `config` stands for globalConfig(): an empty constant, usable from every
// other file's static initialisation, whatever the order of files.
class CGlobalConfig {
public:
    bool import(char const* file) const { return globalConfig().import(file); }
    int parseLine(CString const& line) const { return globalConfig().parseLine(line); }
    void reset() const { globalConfig().reset(); }
    CString getString(CString const& key, CString const& defaultValue) const
    {
        return globalConfig().getString(key, defaultValue);
    }
    int getInt(CString const& key, int defaultValue) const { return globalConfig().getInt(key, defaultValue); }
    unsigned getUnsigned(CString const& key, unsigned defaultValue) const
    {
        return globalConfig().getUnsigned(key, defaultValue);
    }
    float getFloat(CString const& key, float defaultValue) const { return globalConfig().getFloat(key, defaultValue); }
    bool getBool(CString const& key, bool defaultValue) const { return globalConfig().getBool(key, defaultValue); }
    Key::Name getKey(CString const& key, Key::Name defaultValue) const
    {
        return globalConfig().getKey(key, defaultValue);
    }
    Lists::CKeyNode* getKey(CString const& key) const { return globalConfig().getKey(key); }
    CGroupNode* getGroup(CString const& key) const { return globalConfig().getGroup(key); }
    CDataNode* getData(CString const& key) const { return globalConfig().getData(key); }
    char const* getType(CString const& key) const { return globalConfig().getType(key); }
    Lists::CTreeNode* getType(CString const& key, CString const& type) const
    {
        return globalConfig().getType(key, type);
    }
    bool defined(CString const& key) const { return globalConfig().defined(key); }
    bool defined(CString const& key, CString const& type) const { return globalConfig().defined(key, type); }
    CString getOperator(CString const& key) const { return globalConfig().getOperator(key); }
    int count(CString const& path) const { return globalConfig().count(path); }
    void select(CString const& path, unsigned index) const { globalConfig().select(path, index); }
    void push() const { globalConfig().push(); }
    void pop() const { globalConfig().pop(); }
    int getIndexOfSubGroup(CString const& section, CString const& name, CString const& value,
                           CString const& subSection, CString const& subName, CString const& subValue) const
    {
        return globalConfig().getIndexOfSubGroup(section, name, value, subSection, subName, subValue);
    }
    int getError() const { return globalConfig().getError(); }
    CString getErrorContext() const { return globalConfig().getErrorContext(); }
    bool primaryFileNotFound() const { return globalConfig().primaryFileNotFound(); }
    CString listErrors() const { return globalConfig().listErrors(); }
};

inline constexpr CGlobalConfig config{};
