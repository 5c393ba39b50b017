// Console scripts: variables `script.<name>` holding console lines separated
// by line feeds, recorded from typed lines, loaded from and saved to files of
// the scripts folder, executed line by line and erased.
#pragma once

#include "include/string/str_class.h"

namespace HUD {

// Where script files are, relative to the working directory. Only a file
// name's last part is used, so no file outside this folder is touched.
inline constexpr char const SCRIPT_FOLDER[] = "./scripts/";

// Lines typed into the console are being recorded instead of run.
extern bool recording;
// The script being recorded, and its lines so far joined by line feeds.
extern CString recording_to;
extern CString record_content;

// A line typed while recording: stored, or, when empty, the end of the
// recording, which stores the script.
void recordLine(CString const& line);

namespace Commands {
void loadScript(CString const& name, CString const& file);
void saveScript(CString const& name, CString const& file);
void executeScript(CString const& name);
void eraseScript(CString const& name);
void recordScript(CString const& name);
}  // namespace Commands

}  // namespace HUD
