// Environment queries and shared libraries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "include/general/system.h"
#include "tests/core/scoped_environment.h"
#include "tests/support/test_names.h"

using namespace System;

namespace {

// A row describes one query: the variables it consults, ending early at a null entry when there
// are fewer than three, and the text it returns when none of them is set.
struct QueryCase {
    char const* name;
    char const* (*query)();
    char const* variables[3];  // in the order the query tries them
    char const* fallback;
};

}  // namespace

class EnvironmentQuery : public ::testing::TestWithParam<QueryCase> {
protected:
    // The machine running the tests may define some of these variables, so they are removed before
    // a test sets its own.
    void unsetAll(ScopedEnvironment& environment)
    {
        for (char const* name : GetParam().variables)
            if (name)
                environment.set(name, nullptr);
    }
};

TEST_P(EnvironmentQuery, FallbackWhenNoneIsSet)
{
    ScopedEnvironment environment;
    unsetAll(environment);
    EXPECT_STREQ(GetParam().query(), GetParam().fallback);
}

TEST_P(EnvironmentQuery, EachVariableWinsOverTheLaterOnes)
{
    // Each round leaves the variables before first unset and sets the rest. For UserName with
    // first = 1, USER is missing, LOGNAME is value-1 and USERNAME is value-2, so value-1 must win.
    for (int first = 0; first < 3 && GetParam().variables[first]; ++first) {
        ScopedEnvironment environment;
        unsetAll(environment);
        for (int i = first; i < 3 && GetParam().variables[i]; ++i)
            environment.set(GetParam().variables[i], (std::string("value-") + std::to_string(i)).c_str());
        EXPECT_EQ(std::string(GetParam().query()), "value-" + std::to_string(first));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, EnvironmentQuery,
    ::testing::Values(QueryCase{"SystemName", getSystemName, {"OSTYPE", "OS", nullptr}, "unknown"},
                      QueryCase{"UserName", getUserName, {"USER", "LOGNAME", "USERNAME"}, "unknown"},
                      QueryCase{"UserDomain", getUserDomain, {"GROUP", "USERDOMAIN", nullptr}, ""},
                      QueryCase{"HomeFolder", getUserHomeFolder, {"HOME", "PWD", "USERPROFILE"}, ""},
                      QueryCase{"TempFolder", getTempFolder, {"TEMP", "TMP", "TMPDIR"}, "\\tmp"},
                      QueryCase{"HostName", getHostName, {"HOST", "LOGONSERVER", "COMPUTERNAME"}, "unknown"}),
    TestSupport::caseName);

TEST(Environment, FirstEnvTakesTheFirstSetName)
{
    ScopedEnvironment environment("GD_TEST_UNSET", nullptr);
    environment.set("GD_TEST_SET", "yes");
    char const* names[] = {"GD_TEST_UNSET", "GD_TEST_SET"};
    EXPECT_STREQ(getFirstEnv(names, 2, "fallback"), "yes");
    // The count limits the search: with 1 only the unset name is tried, and the set one after it
    // is not reached.
    EXPECT_STREQ(getFirstEnv(names, 1, "fallback"), "fallback");
    EXPECT_STREQ(getFirstEnv(names, 0, "fallback"), "fallback");
}

TEST(SharedLibrary, LoadLocateAndClose)
{
    CSharedLibrary library("libm.so.6");
    ASSERT_TRUE(library.loaded());
    EXPECT_TRUE(library.isActive());
    EXPECT_NE(library.locate("cos"), nullptr);
    // A failed look-up leaves the library loaded but must provide an error text, which the next
    // line reads.
    EXPECT_EQ(library.locate("gd_no_such_symbol"), nullptr);
    EXPECT_GT(std::strlen(library.errorStr()), 0u);
    // Loading null fails and also gives up the library held so far, so cos can no longer be found
    // and there is nothing left to close.
    EXPECT_FALSE(library.load(nullptr));
    EXPECT_FALSE(library.loaded());
    EXPECT_EQ(library.locate("cos"), nullptr);
    EXPECT_FALSE(library.close());
}

TEST(SharedLibrary, FailedLoadExplainsWhy)
{
    CSharedLibrary library;
    // The backslash is turned into a slash before loading, which shows in the path quoted by the
    // error text.
    EXPECT_FALSE(library.load("gd_missing\\library.so"));
    EXPECT_FALSE(library.loaded());
    std::string const reason = library.errorStr();
    EXPECT_NE(reason.find("gd_missing/library.so"), std::string::npos) << reason;
    // The error text must stay within 511 characters, however long the reason is.
    EXPECT_LE(reason.size(), 511u);
}
