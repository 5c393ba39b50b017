// Kept apart from entry.cpp: only programs reference WinMain, so test
// executables, which bring their own main, never need the client's Main.
#include "include/general/entry.h"

namespace EntryDetail {
void keepInstance(HINSTANCE handle);
}

int WinMain(HINSTANCE instance, HINSTANCE, char*, int)
{
    EntryDetail::keepInstance(instance);
    return Main();
}
