// Checks that a body throws a CException pointer with the given message and
// line, and deletes the exception.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "include/general/exception.h"

constexpr unsigned ANY_LINE = 0;

template <class Body>
::testing::AssertionResult throwsCException(Body&& body, std::string_view message,
                                            unsigned line = ANY_LINE)
{
    try {
        body();
    } catch (CException* thrown) {
        // Owned before the comparisons, so that every return below deletes it.
        std::unique_ptr<CException> owned(thrown);
        // A null message reads as empty, since a std::string must not be built from null.
        std::string text = owned->message ? owned->message : "";
        if (text != message)
            return ::testing::AssertionFailure() << "message \"" << text << "\", expected \"" << message << "\"";
        if (line != ANY_LINE && owned->location.line != line)
            return ::testing::AssertionFailure() << "line " << owned->location.line << ", expected " << line;
        return ::testing::AssertionSuccess();
    } catch (...) {
        // A CException thrown by value lands here too, as only pointers match above.
        return ::testing::AssertionFailure() << "threw something other than a CException pointer";
    }
    return ::testing::AssertionFailure() << "nothing was thrown";
}
