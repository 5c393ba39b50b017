// CBasicParser: a flat table of commands and an interpreter of single lines.
// No folders, variables, quotes or ';': a line is cut at blanks and tabs,
// word 0 names the command exactly and the next words are its arguments as
// typed.
#pragma once

#include "include/io/command_call.h"
#include "include/io/nesting.h"
#include "include/io/parser.h"
#include "include/list/keylist.h"
#include "include/string/str_class.h"

class CBasicParser : private Lists::CKeyList, public CParser {
public:
    CBasicParser();
    ~CBasicParser() override;

    // As CExtendedParser::add: a null callback or a count above
    // Command::maxArguments calls nothing. Duplicates are not refused.
    void add(CString const& text, void* callback, unsigned char count);
    template <class... A>
        requires Command::Arguments<A...>
    void add(CString const& text, void (*callback)(A...))
    {
        add(text, Command::pointer(callback), sizeof...(A));
    }
    // Sorts the commands by name once; later additions are appended.
    void finalize();

    Lists::CExtendedPointerKey* find(CString const& name) const;
    Lists::CExtendedPointerKey* find(char const* name) const;
    Lists::CExtendedPointerKey* get(unsigned int index) const;
    // During a callback, the command it runs for; null otherwise (also after
    // a line the callback itself ran has ended).
    Lists::CExtendedPointerKey* conductor() const { return running; }

    bool parse(CString const& line) override;
    // Runs one line. Lines run inside each other fail beyond
    // CNesting::maxDepth levels, as does every line enclosing them.
    bool parse(char const* line) override;
    CString getErrorStr() override;
    // Forgets the last error's text.
    void clearErrorStr() { errorString = CString(); }

private:
    CString errorString;
    Lists::CExtendedPointerKey* running = nullptr;
    CNesting nesting;
};
