// Sets the decimal separator for one scope and restores the one before.
#pragma once

#include "include/string/lenient.h"

namespace TestSupport {

class SeparatorScope {
public:
    explicit SeparatorScope(char separator) : previous_(DecimalSeparator) { DecimalSeparator = separator; }
    ~SeparatorScope() { DecimalSeparator = previous_; }
    SeparatorScope(SeparatorScope const&) = delete;
    SeparatorScope& operator=(SeparatorScope const&) = delete;

private:
    char previous_;
};

}  // namespace TestSupport
