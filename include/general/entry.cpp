/*
 * Stores one instance handle for the whole process, null until keepInstance sets it, and reads
 * command-line arguments through the platform layer.
 */
#include "include/general/entry.h"

namespace {
HINSTANCE instance = nullptr;
}  // namespace

namespace EntryDetail {
void keepInstance(HINSTANCE handle)
{
    instance = handle;
}
}  // namespace EntryDetail

HINSTANCE getInstance()
{
    return instance;
}

int argc()
{
    return Platform::argumentCount();
}

char const* argv(int index)
{
    if (index < 0 || index >= Platform::argumentCount())
        return "";
    // A null slot within range also comes back as "", not null.
    char const* value = Platform::argumentValues()[index];
    return value ? value : "";
}

int rootCallMeToLinkMe()
{
    return 0;
}
