// Exceptions for misuse and broken invariants. Always created with `new` and
// thrown as `CException*`; the catcher owns and deletes it.
#pragma once

#include <concepts>

class CString;

// Where an exception was thrown. The texts are static and not copied.
struct TCodeLocation {
    TCodeLocation(char const* file, char const* function, unsigned int line);

    char const* file;
    char const* function;  // bare name, without class or parameters
    unsigned int line;
};

class CException {
public:
    CException(char const* file, char const* function, unsigned int line, char const* message);
    template <std::same_as<CString> S>
    CException(char const* file, char const* function, unsigned int line, S const& message);
    // For checks made on behalf of a caller that passes its own location.
    template <std::same_as<CString> S>
    CException(TCodeLocation const& location, S const& message);
    virtual ~CException();

    CException(CException const&) = delete;
    CException& operator=(CException const&) = delete;

    // "Exception in line <line> of <file>::<function>\n\"<message>\""
    template <std::same_as<CString> S>
    S ErrorMessage() const;

    TCodeLocation location;
    char* message;  // owned copy, exactly its length + 1 bytes
};
