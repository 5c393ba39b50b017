/*
 * Wraps the dlopen family and keeps the latest failure text per thread; a later success does not
 * clear it.
 */
#include "platform/library.h"
#include "platform/native_path.h"

#include <dlfcn.h>

#include <string>

namespace Platform {
namespace {

std::string& lastError()
{
    thread_local std::string text;
    return text;
}

// Keeps the reason of a failure; dlerror() forgets it once read.
void noteFailure()
{
    char const* reason = dlerror();
    lastError() = reason ? reason : "";
}

}  // namespace

void* loadLibrary(char const* name)
{
    std::string const path = nativePath(name);
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        noteFailure();
    return library;
}

bool freeLibrary(void* library)
{
    if (dlclose(library) == 0)
        return true;
    noteFailure();
    return false;
}

void* findSymbol(void* library, char const* symbol)
{
    // Drops an error left by an earlier call, so noteFailure() reports only this lookup.
    dlerror();
    void* address = dlsym(library, symbol);
    if (!address)
        noteFailure();
    return address;
}

char const* lastLibraryError()
{
    // Points into the thread's own string, so a later failure there may invalidate it.
    return lastError().c_str();
}

}  // namespace Platform
