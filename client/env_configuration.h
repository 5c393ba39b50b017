// What the client reads of its configuration before its window opens: the
// file, and the window's size. The tools that must agree with the client
// (run.sh's window_size) read it through these very functions.
#pragma once

inline constexpr char const* CONFIGURATION_FILE = "glimmerdeep.cfg";

namespace System {

// How reading CONFIGURATION_FILE went: read whole, not there (the client
// then writes its sample and goes on with the defaults), or with errors
// (the client lists them and ends).
enum class EConfigurationRead { Read, Missing, Faulty };

// Imports CONFIGURATION_FILE from the working directory, and every file it
// includes, into `config`.
EConfigurationRead readConfiguration();

struct SWindowSize {
    unsigned int width;
    unsigned int height;
};

// The window `config` asks for: Visual.ScreenWidth x Visual.ScreenHeight,
// 800x600 where it does not say.
SWindowSize configuredWindowSize();

}  // namespace System
