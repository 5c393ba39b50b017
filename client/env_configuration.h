// What the client reads of its configuration before its window opens: the
// file, and the window's size. The tools that must agree with the client
// (run.sh's window_size) read it through these very functions.
#pragma once

#include <string>

inline constexpr char const* CONFIGURATION_FILE = "glimmerdeep.cfg";

namespace System {

// How reading CONFIGURATION_FILE went: read whole, not there (the client
// then writes its sample and goes on with the defaults), or with errors
// (the client lists them and ends).
enum class EConfigurationRead { Read, Missing, Faulty };

// Imports CONFIGURATION_FILE from the working directory, and every file it
// includes, into `config`.
EConfigurationRead readConfiguration();

// The sides a window may have. X makes windows of 1 to 65535 pixels, but
// gives every position in them, the pointer's included, in signed 16 bits:
// beyond 32767 pixels a window's pointer positions turn negative, and its
// far edge on the screen cannot be named.
inline constexpr unsigned int MIN_WINDOW_SIDE = 1;
inline constexpr unsigned int MAX_WINDOW_SIDE = 32767;

struct SWindowSize {
    unsigned int width;
    unsigned int height;
};

// The window `config` asks for: Visual.ScreenWidth x Visual.ScreenHeight,
// 800x600 where it does not say (or says no number). `errors` lists, as
// the configuration's errors are listed, each side outside MIN_WINDOW_SIDE
// to MAX_WINDOW_SIDE as written: such a window the client refuses to open,
// rather than open one of another size. Empty when the window can be made.
struct SWindowRequest {
    SWindowSize size;
    std::string errors;
};
SWindowRequest configuredWindow();

}  // namespace System
