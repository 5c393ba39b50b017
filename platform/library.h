// Shared libraries loaded at run time, with the text of the last failure.
#pragma once

namespace Platform {

// Loads the library `name` ('\' counts as '/'); null on failure.
void* loadLibrary(char const* name);
// False when the system refuses to unload it.
bool freeLibrary(void* library);
// Address of the exported `symbol`, null when it is missing.
void* findSymbol(void* library, char const* symbol);
// Why the last of these calls on the calling thread failed; "" when none did.
char const* lastLibraryError();

}  // namespace Platform
