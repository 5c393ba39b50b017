/*
 * Reads a tool's command line one option at a time. `next` moves to an option, and the tool then
 * calls `number`, `chance` or `text`, which take the following argument and move the shared index
 * `at_` past it, so that `next` lands on an option again. The first error stays in `error_`; from
 * then on `next` returns false, and the tool ends through `refused`, or through `helped` when help
 * was asked for.
 */
#include "tools/tool_arguments.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ToolArguments {
namespace {

// Digits only: no sign, no blank, no number too large to read.
bool wholeNumber(char const* text, unsigned long& value)
{
    char const* const end = text + std::strlen(text);
    auto const [stop, fault] = std::from_chars(text, end, value);
    // An empty text has nothing to read, "12x" stops before its end, and a number too large uses
    // up all its digits, so that only `fault` tells it.
    return text != end && stop == end && fault == std::errc();
}

}  // namespace

std::string takes(SRange const& range)
{
    return std::string(range.what) + " from " + std::to_string(range.low) + " to " + std::to_string(range.high);
}

CArguments::CArguments(char const* program, int argc, char** argv) : program_(program), count_(argc), arguments_(argv)
{
}

bool CArguments::next()
{
    if (failed() || helpAsked_ || at_ + 1 >= count_)
        return false;
    option_ = arguments_[++at_];
    helpAsked_ = option_ == "--help" || option_ == "-h";
    return !helpAsked_;
}

char const* CArguments::value()
{
    return at_ + 1 < count_ ? arguments_[++at_] : nullptr;
}

bool CArguments::wrong(std::string const& what, char const* text)
{
    refuse(option_ + " takes " + what + (text ? std::string(", not '") + text + "'" : "; nothing follows it"));
    return false;
}

bool CArguments::number(SRange const& range, unsigned long& value)
{
    char const* const text = this->value();
    unsigned long read = 0;
    if (!text || !wholeNumber(text, read) || read < range.low || read > range.high)
        return wrong(takes(range), text);
    value = read;
    return true;
}

bool CArguments::chance(double& value)
{
    char const* const text = this->value();
    char* end = nullptr;
    double const read = text ? std::strtod(text, &end) : 0;
    // `!text` comes first because `end` is still null then. The range is tested negated so that
    // "nan", which strtod reads as a number, is refused too.
    if (!text || text[0] == '\0' || *end != '\0' || !(read >= 0 && read <= 1))
        return wrong("a chance from 0 to 1", text);
    value = read;
    return true;
}

bool CArguments::text(char const* what, std::string& value)
{
    char const* const text = this->value();
    if (!text)
        return wrong(what, text);
    value = text;
    return true;
}

void CArguments::unknown()
{
    refuse("'" + option_ + "' is not an option");
}

void CArguments::missing(char const* option, SRange const& range)
{
    refuse(std::string(option) + " is missing: it takes " + takes(range));
}

void CArguments::refuse(std::string reason)
{
    if (!failed())
        error_ = std::move(reason);
}

int CArguments::refused(char const* usage) const
{
    std::fprintf(stderr, "%s: %s\n%s\n", program_.c_str(), error_.c_str(), usage);
    return 2;
}

int CArguments::helped(std::string const& help)
{
    std::fputs(help.c_str(), stdout);
    return 0;
}

}  // namespace ToolArguments
