// Loading an assembly vertex program from a file (VynExtension::loadVertexProgram,
// declared with the registry) and the marking of the token the driver rejected.
#pragma once

#include "include/string/str_class.h"

// The token at a driver's error position and the source with it marked.
struct TProgramErrorMark {
    CString token;
    CString marked;  // the source with ">" before the token and "<" after it
};

// `source` is the program text up to its first NUL. The token runs from
// `position` to the next comma, semicolon, blank or line feed after it, or to
// the end. A position at or past the end (the driver reports the end of
// input there) marks the empty token at the end.
TProgramErrorMark markProgramError(CString const& source, unsigned int position);

// What programError holds for a rejected program: the driver's text, the
// token in quotes, a rule and the marked source.
CString describeProgramError(CString const& driverText, TProgramErrorMark const& mark);
