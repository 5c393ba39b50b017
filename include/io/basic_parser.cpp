/*
 * Keeps named callbacks in a key list and runs text lines against it. parse looks up the line's
 * first word with find and passes the following words to Command::invoke; when it refuses a line
 * for its nesting or its name, it leaves the reason in errorString.
 */
#include "include/general/link_anchor.h"

#include "include/io/basic_parser.h"

#include "include/list/stringlist.h"

CBasicParser::CBasicParser() : Lists::CKeyList(false) {}

CBasicParser::~CBasicParser() = default;

void CBasicParser::add(CString const& text, void* callback, unsigned char count)
{
    Lists::CKeyList::add(new Lists::CExtendedPointerKey(text, callback, count));
}

void CBasicParser::finalize()
{
    radixSort(false);
}

Lists::CExtendedPointerKey* CBasicParser::find(CString const& name) const
{
    return find(name.c_str());
}

Lists::CExtendedPointerKey* CBasicParser::find(char const* name) const
{
    // findIndex counts from 1 and keeps 0 for a missing name, hence the step back by one.
    unsigned int const index = findIndex(name ? name : "");
    return index == 0 ? nullptr : get(index - 1);
}

Lists::CExtendedPointerKey* CBasicParser::get(unsigned int index) const
{
    return static_cast<Lists::CExtendedPointerKey*>(Lists::CKeyList::get(index));
}

bool CBasicParser::parse(CString const& line)
{
    return parse(line.c_str());
}

bool CBasicParser::parse(char const* line)
{
    CNesting::CRun const run(nesting);
    if (!run.entered()) {
        errorString = CNesting::errorText();
        return false;
    }
    Lists::CStringList const words(line ? line : "");
    CString const command = words.get(0);
    running = find(command);
    if (running == nullptr) {
        errorString = "Command not found: \"" + command + "\"";
        return false;
    }
    CString arguments[Command::maxArguments];
    // For a command of arity 2, the line "move 3" gives "3" and an untouched second argument;
    // words beyond the arity are ignored.
    for (unsigned int i = 0; i < running->arity && i < Command::maxArguments && i + 1 < words.count(); ++i)
        arguments[i] = words.get(i + 1);
    Command::invoke(*running, arguments);
    running = nullptr;
    return !nesting.stopping();
}

CString CBasicParser::getErrorStr()
{
    return errorString;
}
