// A program a test runs as a child process: what it writes to stdout (and,
// when asked, to stderr, in the same stream) is gathered whenever the test looks, a signal can be sent to it, and its end
// is awaited with patience. One still running when the test ends is killed
// and reaped, so a failed test leaves no process behind.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/wait_until.h"

extern char** environ;

namespace TestSupport {

class CChildProgram {
public:
    enum class Stderr { Kept, Gathered };

    // `arguments` start with the program's path.
    explicit CChildProgram(std::vector<std::string> const& arguments, Stderr stderrOutput = Stderr::Kept)
    {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return;
        output = ends[0];
        fcntl(output, F_SETFL, O_NONBLOCK);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
        if (stderrOutput == Stderr::Gathered)
            posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
        std::vector<char*> argv;
        for (std::string const& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(ends[1]);
    }

    ~CChildProgram()
    {
        if (running()) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (output >= 0)
            close(output);
    }

    CChildProgram(CChildProgram const&) = delete;
    CChildProgram& operator=(CChildProgram const&) = delete;

    bool started() const { return pid > 0; }

    // Everything it has written to stdout so far.
    std::string const& printed()
    {
        char block[4096];
        for (ssize_t got; output >= 0 && (got = read(output, block, sizeof block)) > 0;)
            text.append(block, static_cast<std::size_t>(got));
        return text;
    }

    // Waits until it has printed `line` as a whole line.
    bool printsLine(std::string const& line)
    {
        return waitUntil([&] { return ("\n" + printed()).find("\n" + line + "\n") != std::string::npos; });
    }

    void signal(int number) const
    {
        if (running())
            kill(pid, number);
    }

    // Its exit code once it has ended (128 + the signal's number when a
    // signal ended it), none when it still runs after the patience.
    std::optional<int> exitCode()
    {
        waitUntil([&] { return !running() || reap(); });
        if (running())
            return std::nullopt;
        return status;
    }

private:
    bool running() const { return pid > 0 && !status; }

    bool reap()
    {
        int code = 0;
        if (waitpid(pid, &code, WNOHANG) != pid)
            return false;
        status = WIFEXITED(code) ? WEXITSTATUS(code) : 128 + WTERMSIG(code);
        return true;
    }

    pid_t pid = -1;
    int output = -1;
    std::string text;
    std::optional<int> status;
};

}  // namespace TestSupport
