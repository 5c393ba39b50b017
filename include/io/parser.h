// The console's command language.
//
// CParser is the interface of the line interpreters. CExtendedParser is the
// console's command space: commands and text variables with dotted names,
// folders (variables whose value is "folder"), a focus (the entered folders)
// and an interpreter for typed text:
//
//     a text is cut into lines at ';', a line into words at blanks and tabs;
//     a quote (" or ') opens a stretch that the other quote closes too, in
//     which separators do not cut and a backslash escapes the next character;
//     word 0 names a command (looked up below the focus folders, innermost
//     first, then alone), the next words are its dequoted arguments;
//     a line of one word may name a variable instead, handed to the hook.
//
// Nothing here throws: failures are false or null results, and the ones
// the user caused leave a text for getErrorStr() until the next error.
#pragma once

#include "include/io/command_call.h"
#include "include/io/focus_path.h"
#include "include/io/name_index.h"
#include "include/io/nesting.h"
#include "include/io/parsers.h"
#include "include/list/keylist.h"
#include "include/list/stringlist.h"
#include "include/string/str_class.h"

class CParser {
public:
    virtual ~CParser();
    virtual bool parse(CString const& text);
    virtual bool parse(char const* text);
    // "not supported" unless an interpreter says more.
    virtual CString getErrorStr();
};

class CExtendedParser : public CParser {
public:
    // Variable flags.
    static constexpr unsigned char PROTECTED = 1;        // unset(name) refuses
    static constexpr unsigned char WRITE_PROTECTED = 2;  // set(name, value) refuses
    static constexpr unsigned char FIXED = PROTECTED | WRITE_PROTECTED;  // values the program owns

    CExtendedParser();
    ~CExtendedParser() override;

    CExtendedParser(CExtendedParser const&) = delete;
    CExtendedParser& operator=(CExtendedParser const&) = delete;

    // --- registration -------------------------------------------------
    // `text` is the name followed by words naming the arguments
    // ("script.load scriptname filename"). Names are not checked for
    // duplicates. A command of a null callback or of a count above
    // Command::maxArguments is kept too, and a line calling it calls nothing
    // and succeeds.
    void add(CString const& text, void* callback, unsigned char count);
    template <class... A>
        requires Command::Arguments<A...>
    void add(CString const& text, void (*callback)(A...))
    {
        add(text, Command::pointer(callback), sizeof...(A));
    }
    // Sorts commands and variables by name and keeps them sorted from now
    // on, so every look-up is a binary search.
    void finalize();

    // --- running text -------------------------------------------------
    bool parse(CString const& text) override;
    // The ';'-separated lines in order, up to the first that fails.
    bool parse(char const* text) override;
    // Lines run inside each other (a command running lines) fail beyond
    // CNesting::maxDepth levels, and so does every line enclosing them,
    // once its command has returned.
    bool parseLine(char const* line);
    CString getErrorStr() override;
    // The lines of a text and the words of a line, cut as parse cuts them.
    static void splitLines(Lists::CStringList& lines, char const* text);
    static void splitWords(Lists::CStringList& words, char const* line);
    // Forgets the last error's text.
    void clearErrorStr() { errorString = CString(); }

    // --- variables ----------------------------------------------------
    // Creates the variable, empty, unless this exact name exists.
    void set(CString const& name, unsigned char flags);
    // Replaces the value of this exact name whatever its protection, or
    // creates the variable with these flags.
    void set(CString const& name, CString const& value, unsigned char flags);
    // The console's assignment, through the focus; null when the variable
    // found is write-protected. A new variable goes below the focus.
    Lists::CExtendedStringKey* set(CString const& name, CString const& value);
    // The console's removal, through the focus; false when missing or protected.
    bool unset(CString const& name);
    // These remove whatever the flags.
    void unsetIgnoreProtection(CString const& name);
    void unset(Lists::CExtendedStringKey* key);
    void unsetByIndex(unsigned int index);
    Lists::CExtendedStringKey* findVar(CString const& name) const;
    Lists::CExtendedStringKey* findVar(char const* name) const;
    Lists::CExtendedStringKey* getVar(unsigned int index) const;
    unsigned int countVariables() const;

    // Values of exactly named variables; the default when the variable is
    // missing or its value does not parse.
    unsigned int getAsUnsigned(CString const& name, unsigned int fallback) const;
    int getAsInt(CString const& name, int fallback) const;
    float getAsFloat(CString const& name, float fallback) const;
    Key::Name getAsKey(CString const& name, Key::Name fallback) const;
    // "TOGGLE" (any case) gives the inverse of the default.
    bool getAsBool(CString const& name, bool fallback) const;
    CString getAsString(CString const& name, CString const& fallback) const;

    // --- commands -----------------------------------------------------
    Lists::CExtendedPointerKey* find(CString const& name) const;
    Lists::CExtendedPointerKey* find(char const* name) const;
    Lists::CExtendedPointerKey* get(unsigned int index) const;
    unsigned int countCommands() const;

    // --- focus --------------------------------------------------------
    // Enters the folder `name` directly below the focus; false (nothing
    // changes) when that is no folder.
    bool focus(CString const& name);
    bool previousFocus();
    CString getFocus() const;
    void clearFocus();

    // Called for a line that names a variable alone.
    void (*variableHook)(Lists::CExtendedStringKey* variable) = nullptr;

private:
    // A key list with the index of its names, kept in step.
    struct CNamedList {
        Lists::CKeyList keys{false};
        CNameIndex names;

        Lists::CKeyEntry* add(Lists::CKeyEntry* key);
        // 0-based, as CKeyList::erase; nothing beyond the last key.
        void erase(unsigned int index);
    };

    // 1-based index in `list` of `name` below the focus (innermost folder
    // first) or else alone; 0 when none. The names tried are not built, so
    // no try costs the length of the focus.
    unsigned int findThroughFocus(CNamedList const& list, CString const& name) const;
    void fail(CString const& text);

    CString errorString;
    CNamedList variables;
    CNamedList commands;
    CFocusPath focusPath;
    CNesting nesting;
};
