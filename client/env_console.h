// The console Quillmar's command set: the commands and variables of the
// command space `HUD::parser`, the interpreter of the lines typed into
// `HUD::console`, and the handlers of the general commands. The script
// commands are in env_scripts.h, the network commands in env_network.h.
#pragma once

#include "client/env_client.h"
#include "include/list/keylist.h"
#include "include/string/str_class.h"

namespace HUD {

// The number of the next note.
extern unsigned int note_counter;

// The second half of the heads-up display's creation, once the console has
// its fonts and layout: the interpreter, the commands and variables, the
// variable-call hook, the sorted command space and the greeting.
void createCommandSet();

// The console's interpreter procedure: runs or records each entered line.
// A line that calls `net.authenticate` carries a password: it is taken out
// of the input history and never recorded.
void interpret(char const* line);
// Whether a line would call `net.authenticate` (under any focus).
bool carriesPassword(char const* line);

// Console output: word-wrapped, as every text but the listing.
void print(CString const& text);

namespace Commands {
void variableCall(Lists::CExtendedStringKey* key);
void listItems(CString const& folder);
void setVariable(CString const& name, CString const& value);
void unsetVariable(CString const& name);
void changeDirectory(CString const& folder);
void changeDirectoryUp();
void exitSystem();
void printHelp();
void addNote(CString const& content);
void createLocalPlanet();
}  // namespace Commands

}  // namespace HUD
