// Command callbacks of the interpreters: procedures taking 0 to 6 texts.
//
// A command key keeps its callback as an untyped pointer with an argument
// count; the count alone tells the type the pointer is called through. A
// key may carry a null callback or a count above six: calling it calls
// nothing.
#pragma once

#include <concepts>

#include "include/list/keylist.h"
#include "include/string/str_class.h"

namespace Command {

// Most arguments a command can take.
inline constexpr unsigned int maxArguments = 6;

// The argument lists a command callback may have: up to six texts.
template <class... A>
concept Arguments = sizeof...(A) <= maxArguments && (std::same_as<A, CString const&> && ...);

template <class... A>
    requires Arguments<A...>
void* pointer(void (*callback)(A...))
{
    return reinterpret_cast<void*>(callback);
}

// Calls the key's callback with its first `arity` arguments; nothing for a
// null callback or an arity above maxArguments.
void invoke(Lists::CExtendedPointerKey const& key, CString const (&arguments)[maxArguments]);

}  // namespace Command
