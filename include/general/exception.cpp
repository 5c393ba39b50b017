/*
 * Builds exceptions that own their message and turns them into readable text on request. Every
 * constructor passes its message through copyMessage, and the destructor frees that array, so the
 * text stays valid after the caller's string is gone. The location's file and function pointers
 * are stored as given.
 */
#include "include/general/link_anchor.h"
#include "include/general/exception.h"

#include <cstring>

#include "include/string/str_class.h"

namespace {

// Exactly n + 1 bytes: the first n of `text` (up to its first 0), then zeros.
char* copyMessage(char const* text, std::size_t n)
{
    // The trailing () zero-fills the array, which terminates the copy even if less than n is
    // copied: n = 5 with "ab", a 0 and "cd" gives "ab" and four zeros.
    char* copy = new char[n + 1]();
    if (text) {
        void const* zero = std::memchr(text, 0, n);
        std::memcpy(copy, text, zero ? static_cast<std::size_t>(static_cast<char const*>(zero) - text) : n);
    }
    return copy;
}

}  // namespace

TCodeLocation::TCodeLocation(char const* file, char const* function, unsigned int line)
    : file(file), function(function), line(line)
{
}

// A null message counts as length 0 and becomes an owned empty string.
CException::CException(char const* file, char const* function, unsigned int line, char const* message)
    : location(file, function, line), message(copyMessage(message, message ? std::strlen(message) : 0))
{
}

template <std::same_as<CString> S>
CException::CException(char const* file, char const* function, unsigned int line, S const& message)
    : location(file, function, line), message(copyMessage(message.c_str(), message.Length()))
{
}

template <std::same_as<CString> S>
CException::CException(TCodeLocation const& location, S const& message)
    : location(location.file, location.function, location.line),
      message(copyMessage(message.c_str(), message.Length()))
{
}

CException::~CException()
{
    delete[] message;
}

template <std::same_as<CString> S>
S CException::ErrorMessage() const
{
    S text("Exception in line ");
    text += S(location.line);
    text += " of ";
    text += orEmpty(location.file);
    text += "::";
    text += orEmpty(location.function);
    text += "\n\"";
    text += orEmpty(message);
    text += "\"";
    return text;
}

// The template bodies exist only in this source file, so other files link against these
// instantiations; the constraint admits no type but CString.
template CException::CException(char const*, char const*, unsigned int, CString const&);
template CException::CException(TCodeLocation const&, CString const&);
template CString CException::ErrorMessage<CString>() const;
