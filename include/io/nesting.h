// Depth of runs nested inside each other (a command that runs lines, a
// script that runs a script). A run that would go past the limit is refused
// and the whole chain stops: every enclosing run ends after its current step,
// so a script that runs itself twice per level cannot take exponential time.
// The stop is lifted once the outermost run has returned.
#pragma once

#include "include/string/str_class.h"

class CNesting {
public:
    static constexpr unsigned int maxDepth = 32;

    // One run; `entered()` is false when it must not start.
    class CRun {
    public:
        explicit CRun(CNesting& nesting) : nesting(nesting), admitted(nesting.enter()) {}
        ~CRun()
        {
            if (admitted)
                nesting.leave();
        }
        CRun(CRun const&) = delete;
        CRun& operator=(CRun const&) = delete;

        bool entered() const { return admitted; }

    private:
        CNesting& nesting;
        bool const admitted;
    };

    // The error text of a refused run.
    static CString errorText() { return "Nesting deeper than " + CString(maxDepth) + " levels"; }

    // True once a run was refused, until the outermost run has returned.
    bool stopping() const { return stopped; }

private:
    bool enter()
    {
        if (stopped || depth >= maxDepth) {
            stopped = true;
            return false;
        }
        ++depth;
        return true;
    }

    void leave()
    {
        if (--depth == 0)
            stopped = false;
    }

    unsigned int depth = 0;
    bool stopped = false;
};
