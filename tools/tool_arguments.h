// The command line of a tool: its options read one by one, and the first
// that is wrong named with what it takes, before the tool's usage line; or
// --help (-h), which asks for the usage and what each option takes.
#pragma once

#include <string>

namespace ToolArguments {

// What a numeric option takes: a whole number from `low` to `high`.
struct SRange {
    char const* what;
    unsigned long low;
    unsigned long high;
};

// What the tools' common options take: a port that can be bound and sent
// to, and a run that ends by itself within the hour, yet lasts a moment.
inline constexpr SRange PORT{"a port", 1, 65535};
inline constexpr SRange SECONDS{"seconds", 1, 3600};

// "a port from 1 to 65535": what the option takes, in the words of its refusal.
std::string takes(SRange const& range);

class CArguments {
public:
    // `program` names the tool in its messages.
    CArguments(char const* program, int argc, char** argv);

    // Steps to the next option; false at the end, once one was wrong, or at
    // --help or -h, where the tool reads no further.
    bool next();
    bool is(char const* option) const { return option_ == option; }

    // The current option's next value, false (the error recorded) when it is
    // missing or not what the option takes.
    bool number(SRange const& range, unsigned long& value);
    // A chance, from 0 to 1.
    bool chance(double& value);
    // Any text; `what` says what it is ("a text after its channel").
    bool text(char const* what, std::string& value);

    // The current option is none of the tool's.
    void unknown();
    // A required option was not given.
    void missing(char const* option, SRange const& range);
    // The options do not go together: `reason` says why.
    void refuse(std::string reason);

    bool failed() const { return !error_.empty(); }
    // Prints "PROGRAM: the error" and the usage to stderr; the exit code of
    // a wrong command line.
    int refused(char const* usage) const;

    bool helpAsked() const { return helpAsked_; }
    // Prints the help to stdout; the exit code of a command line that asked for it.
    static int helped(std::string const& help);

private:
    // The argument after the current option's values so far, or null.
    char const* value();
    // Records that the current option takes `what` and got `text` (null:
    // nothing); false.
    bool wrong(std::string const& what, char const* text);

    std::string program_;
    int count_;
    char** arguments_;
    int at_ = 0;
    std::string option_;
    std::string error_;
    bool helpAsked_ = false;
};

}  // namespace ToolArguments
