// Program entry and link anchors.
//
// The library owns the program entry: `WinMain` keeps the instance handle and
// runs the client's `Main`. Every source file of the system calls
// `rootCallMeToLinkMe` from its static initialisation (through
// link_anchor.h), so that the entry is linked into every program.
#pragma once

#include "platform/process.h"

using HINSTANCE = Platform::InstanceHandle;

// The client's start-up function: runs the whole client and returns the exit code.
int Main();

int WinMain(HINSTANCE instance, HINSTANCE previousInstance, char* commandLine, int showCommand);

// The instance handle kept by WinMain; null before it ran.
HINSTANCE getInstance();

// The command-line arguments, the program path included.
int argc();
// Argument `index` (0 is the program path), or "" outside 0 .. argc() - 1.
char const* argv(int index);

int rootCallMeToLinkMe();
