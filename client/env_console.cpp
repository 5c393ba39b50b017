/*
 * Fills the command space `parser` and interprets the lines typed into the console. A line reaches
 * interpret, which hands it either to the script recorder or to the parser; the parser then calls
 * a handler in Commands, and the handler answers through print or printListed. Folders are no type
 * of their own but variables with a marker value, and listItems works out the tree from the dots
 * in the names. Lines that carry a password are recognised before anything else is done with them.
 */
#include "include/general/link_anchor.h"
#include "client/env_console.h"

#include "client/env_net_commands.h"
#include "client/env_network.h"
#include "client/env_planet_access.h"
#include "client/env_scripts.h"
#include "include/list/stringlist.h"

namespace HUD {

unsigned int note_counter = 0;

namespace {

constexpr unsigned char PROTECTED = CExtendedParser::PROTECTED;

// The value that makes a variable a folder: createCommandSet stores it and listItems compares
// against it.
constexpr char const FOLDER[] = "folder";
// Has to equal the name registered in createCommandSet; if the two differed, typed passwords would
// stay in the history and could be recorded.
constexpr char const PASSWORD_COMMAND[] = "net.authenticate";

// Whether `word`, looked up under some focus, can name `command`: the
// focus search puts the entered folders before the word, so the word is
// the whole name or a part of it after a dot.
bool canName(CString const& word, CString const& command)
{
    // A word longer than the command would make the unsigned subtraction below wrap.
    if (word.Length() == 0 || word.Length() > command.Length())
        return false;
    unsigned int const start = command.Length() - word.Length();
    // SubString counts from 1, c_str() from 0. For "authenticate" (12 letters) against
    // "net.authenticate" (16), start is 4: characters 5 to 16 match and index 3 holds the dot.
    // "cate" matches at the end too, but an "i" stands before it, so it is refused.
    return command.SubString(static_cast<int>(start + 1), word.Length()) == word &&
           (start == 0 || command.c_str()[start - 1] == '.');
}

// The listing's own lines: cut to the console's width, not wrapped.
void printListed(CString const& text)
{
    console.print(text, false);
}

}  // namespace

void print(CString const& text)
{
    console.print(text, true);
}

// The commands and variables in the order of their registration; the
// command space sorts both when it is finalized.
void createCommandSet()
{
    console.setInterpretor(interpret);
    parser.add("list folder", Commands::listItems);
    parser.add("set variable value", Commands::setVariable);
    parser.add("unset variable", Commands::unsetVariable);
    parser.add("cd folder", Commands::changeDirectory);
    parser.add("cd..", Commands::changeDirectoryUp);
    parser.add("exit", Commands::exitSystem);
    parser.add("help", Commands::printHelp);
    parser.add("note content", Commands::addNote);
    parser.set("notes", FOLDER, CExtendedParser::FIXED);
    parser.set("planets", FOLDER, CExtendedParser::FIXED);
    parser.add("planets.createlocal", Commands::createLocalPlanet);
    parser.set("script", FOLDER, CExtendedParser::FIXED);
    parser.add("script.load scriptname filename", Commands::loadScript);
    parser.add("script.save scriptname filename", Commands::saveScript);
    parser.add("script.execute scriptname", Commands::executeScript);
    parser.add("script.erase scriptname", Commands::eraseScript);
    parser.add("script.record scriptname", Commands::recordScript);
    parser.set("net", FOLDER, CExtendedParser::FIXED);
    parser.set("net.module", "unknown", CExtendedParser::FIXED);
    parser.add("net.connect url", Commands::connect);
    parser.add("net.disconnect", Commands::disconnect);
    // The registration names the two words a user may think of; the handler
    // refuses the second (see authenticate).
    parser.add("net.authenticate name password", Commands::authenticate);
    parser.set("net.connected", "false", CExtendedParser::FIXED);
    parser.set("net.remote_port", "6715", PROTECTED);
    parser.set("net.remote_ip", "127.0.0.1", CExtendedParser::FIXED);
    parser.variableHook = Commands::variableCall;
    parser.finalize();
    // The literal is split after \xA7 because a hex escape takes in every hex digit that follows
    // it.
    print("\xA7" "FFE0A0FFQuillmar ready.");
}

// Splits with the parser's own functions and tests the first word of each piece, so one hit marks
// the whole line. The present focus is not consulted: a bare "authenticate" counts anywhere. Null
// is taken as an empty line.
bool carriesPassword(char const* line)
{
    Lists::CStringList pieces;
    CExtendedParser::splitLines(pieces, line ? line : "");
    for (unsigned int i = 0; i < pieces.count(); ++i) {
        Lists::CStringList words;
        CExtendedParser::splitWords(words, pieces.getConstChar(i));
        if (canName(words.get(0), PASSWORD_COMMAND))
            return true;
    }
    return false;
}

void interpret(char const* line)
{
    CString const text(line ? line : "");
    bool const secret = carriesPassword(text.c_str());
    // Before anything runs, so no path keeps the typed password for recall.
    if (secret)
        console.history.eraseOccurrences(text, true);
    // While a script is being recorded, no line goes on to the parser from here; one with a
    // password is dropped, neither recorded nor run.
    if (recording) {
        if (secret)
            print("not recorded: net.authenticate carries a password");
        else
            recordLine(text);
        return;
    }
    if (!parser.parse(text))
        print(parser.getErrorStr());
}

namespace Commands {

void variableCall(Lists::CExtendedStringKey* key)
{
    print(key->name + " = '" + key->value + "'");
}

void listItems(CString const& folder)
{
    CString prefix;
    if (parser.getFocus().Length() != 0)
        prefix = parser.getFocus() + ".";
    if (folder.Length() != 0)
        prefix += folder + ".";
    // The prefix ends in a dot that the title leaves out: "net." has length 4 and gives "net". An
    // empty prefix needs its own case, as 0 - 1 would wrap.
    printListed("list <" + prefix.SubString(1, prefix.Length() == 0 ? 0 : prefix.Length() - 1) + ">");
    printListed("-----------------------------");
    bool printed = false;
    // The part of a name directly below the prefix, or false.
    auto below = [&prefix](CString const& name, CString& rest) {
        if (name.Length() < prefix.Length() || name.SubString(1, prefix.Length()) != prefix)
            return false;
        rest = name.SubString(static_cast<int>(prefix.Length() + 1), 0xFFFFFFFF);
        // Pos gives 0 when there is no dot, so only direct children pass: with an empty prefix
        // "net" is listed and "net.connected" is not, while under "net." the latter is listed as
        // "connected".
        return rest.Pos('.') == 0;
    };
    CString rest;
    for (unsigned int i = 0; i < parser.countVariables(); ++i) {
        Lists::CExtendedStringKey const* const variable = parser.getVar(i);
        if (!below(variable->name, rest))
            continue;
        // The value alone decides whether a name is shown in brackets.
        printListed(variable->value == FOLDER ? "[" + rest + "]" : rest);
        printed = true;
    }
    for (unsigned int i = 0; i < parser.countCommands(); ++i) {
        if (!below(parser.get(i)->name, rest))
            continue;
        printListed("*" + rest);
        printed = true;
    }
    if (!printed)
        printListed("<no items here>");
}

void setVariable(CString const& name, CString const& value)
{
    // The reply quotes the entry that set returns, not the typed words; null means the parser
    // refused.
    if (Lists::CExtendedStringKey const* const variable = parser.set(name, value))
        print(variable->name + " set to '" + variable->value + "'");
    else
        print(parser.getErrorStr());
}

void unsetVariable(CString const& name)
{
    print(parser.unset(name) ? CString("variable unset") : parser.getErrorStr());
}

void changeDirectory(CString const& folder)
{
    // The two special names are handled before the search, so neither is ever looked up as a
    // folder.
    if (folder == "..") {
        parser.previousFocus();
    } else if (folder == "\\") {
        parser.clearFocus();
    } else if (!parser.focus(folder)) {
        print("folder '" + folder + "' does not exist in this context.");
        return;
    }
    print("[" + parser.getFocus() + "]");
}

void changeDirectoryUp()
{
    parser.previousFocus();
    print("->" + parser.getFocus());
}

void exitSystem()
{
    // Only the flag ends the client, through the frame loop. run calls Net::endConnection again
    // after that loop, so the call has to bear repetition.
    print("good bye");
    Net::endConnection();
    System::running = false;
}

void printHelp()
{
    print("\xA7" "FFF0D0FFHelp\nQuillmar is a folder-orientated command/variable space. To see a list of commands, "
          "variables and folders that are available in the active folder enter 'list'. Items that begin with a '*' "
          "are commands and can be executed by typing their name into the console without the leading *-character. "
          "Items embraced by [] indicate folders and can be entered (via 'cd (...)' etc.).");
}

void addNote(CString const& content)
{
    // Takes the number and then advances the counter, so the first note is "notes.0".
    unsigned int const number = note_counter++;
    parser.set("notes." + CString(number), content, 0);
    print("note " + CString(number) + " added");
}

void createLocalPlanet()
{
    // The pointer is filled in by Env::create; before that the command does nothing and prints
    // nothing.
    if (Env::planet_access.createLocal == nullptr)
        return;
    CString description;
    // False means that a local planet exists already; the description is filled in only on
    // success.
    if (!Env::planet_access.createLocal(description)) {
        print("planet already created");
        return;
    }
    parser.set("planets.Planet", description, CExtendedParser::FIXED);
    print("planet created");
}

}  // namespace Commands

}  // namespace HUD
