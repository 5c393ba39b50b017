// Names of parameterised tests: readable, the same in every build, and made
// only of what a test name may hold, so that `ctest -R` can pick a case.
// Each table row carries a `name`; the suite is instantiated with
//   INSTANTIATE_TEST_SUITE_P(Table, Suite, ::testing::Values(...), TestSupport::caseName);
// GoogleTest refuses two cases of the same name, so a repeated name fails the run.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace TestSupport {

// `text` with every run of characters other than letters and digits made one '_'.
inline std::string testName(std::string_view text)
{
    std::string name;
    for (char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
        else if (name.empty() || name.back() != '_')
            name += '_';
    }
    return name.empty() ? "Empty" : name;
}

struct CaseName {
    template <class Case>
    std::string operator()(::testing::TestParamInfo<Case> const& info) const
    {
        return testName(info.param.name);
    }
};

inline constexpr CaseName caseName{};

}  // namespace TestSupport
