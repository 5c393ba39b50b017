// A CString as the standard string gtest prints and compares, embedded zero
// bytes included.
#pragma once

#include <string>

#include "include/string/str_class.h"

namespace TestSupport {

inline std::string text(CString const& s)
{
    return std::string(s.c_str(), s.Length());
}

}  // namespace TestSupport
