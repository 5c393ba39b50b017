// Scripts: named lists of command lines, and a list of scripts that runs one
// through any interpreter, line by line.
#pragma once

#include "include/io/nesting.h"
#include "include/io/parser.h"
#include "include/list/stringlist.h"
#include "include/list/vector.h"
#include "include/string/str_class.h"

// The entries are the script's lines in file order. Lines end at a line
// feed; a carriage return directly before it goes with it. Every piece is a
// line, the empty ones and the one after the last line feed included, and
// the text ends at its first 0 byte.
class CScript : public Lists::CStringList {
public:
    explicit CScript(CString const& name);
    // Loads the file as load does; see load for whether it could be read.
    CScript(CString const& name, CString const& file);
    ~CScript() override;

    // Replaces the lines by those of a regular file; false (and no lines)
    // when it cannot be read.
    bool load(CString const& file);
    // Appends the lines of the first `length` characters of `text`, which
    // need not be terminated.
    void loadFromStream(char const* text, unsigned int length);

    CString name;
};

// Owns its scripts, in the order they were added; names are exact, and the
// first script of a name is the one found.
class CScriptList : protected CVector<CScript> {
public:
    CScriptList();
    ~CScriptList() override;

    using CVector<CScript>::get;
    using CVector<CScript>::count;
    CScript* find(CString const& name) const;
    // Loads the file into the script of this name, which is created (and
    // kept, also when the file cannot be read) if there is none.
    bool load(CString const& file, CString const& name);
    // Runs every line through the parser, whatever each line's result. False
    // when there is no such script or parser, or when scripts ran each other
    // deeper than CNesting::maxDepth levels: that run and all enclosing ones
    // stop, and getErrorStr() tells.
    bool execute(CString const& name, CParser* parser);
    // Removes and deletes the first script of this name.
    bool erase(CString const& name);

    CString getErrorStr() const { return errorString; }

private:
    unsigned int indexOf(CString const& name) const;

    CString errorString;
    CNesting nesting;
};
