/*
 * Calls a command callback that is kept as an untyped pointer, choosing the function type and the
 * number of texts passed by the key's arity.
 */
#include "include/general/link_anchor.h"

#include "include/io/command_call.h"

namespace Command {

namespace {

using T = CString const&;

template <class Procedure>
Procedure as(void* pointer)
{
    return reinterpret_cast<Procedure>(pointer);
}

}  // namespace

void invoke(Lists::CExtendedPointerKey const& key, CString const (&a)[maxArguments])
{
    void* const p = key.pointer;
    if (p == nullptr)
        return;
    // Each cast must restore the callback's real type. With arity 2 it is called with a[0] and
    // a[1], and the other four texts are ignored.
    switch (key.arity) {
    case 0: as<void (*)()>(p)(); break;
    case 1: as<void (*)(T)>(p)(a[0]); break;
    case 2: as<void (*)(T, T)>(p)(a[0], a[1]); break;
    case 3: as<void (*)(T, T, T)>(p)(a[0], a[1], a[2]); break;
    case 4: as<void (*)(T, T, T, T)>(p)(a[0], a[1], a[2], a[3]); break;
    case 5: as<void (*)(T, T, T, T, T)>(p)(a[0], a[1], a[2], a[3], a[4]); break;
    case 6: as<void (*)(T, T, T, T, T, T)>(p)(a[0], a[1], a[2], a[3], a[4], a[5]); break;
    default: break;  // no callback type takes more
    }
}

}  // namespace Command
