// The console without its looks: the output lines, the history of submitted
// input lines, the procedure that interprets a submitted line and the
// keyboard focus. The typed line lives in the keyboard's text input; while
// focused, the console's own key profile is live, in which Return submits,
// BackSpace deletes and Up and Down walk the history.
#pragma once

#include "include/list/stringlist.h"
#include "include/string/str_class.h"

using VynInterpretor = void (*)(char const* line);

class VynConsole {
public:
    VynConsole();
    virtual ~VynConsole();
    VynConsole(VynConsole const&) = delete;
    VynConsole& operator=(VynConsole const&) = delete;

    void focus();
    void killFocus();
    // One line per line-feed-separated part; a rest after the last line feed
    // is a line when it is not empty.
    void print(CString const& text);
    void emptyLine();
    void setInterpretor(VynInterpretor procedure) { interpretor = procedure; }
    // Drops the newest history entry (a line that must not be recalled).
    void forgetLastInput();

    // Key procedures of the console's profile; they act on `target`.
    static void fetchInput(unsigned char argument);
    static void back(unsigned char argument);
    static void prevInput(unsigned char argument);
    static void nextInput(unsigned char argument);

    Lists::CStringList lines;
    Lists::CStringList history;
    unsigned int profile = 0;
    unsigned int historyCursor = 0;
    VynInterpretor interpretor = nullptr;
    bool focused = false;

    // The console that most recently took the focus.
    static VynConsole* target;

protected:
    // Hands `each` every line of `text` as print takes them.
    template <class Each>
    static void forEachLine(CString const& text, Each&& each)
    {
        unsigned int start = 0;
        for (unsigned int i = 0; i < text.Length(); ++i) {
            if (text.c_str()[i] != '\n')
                continue;
            each(text.SubString(static_cast<int>(start + 1), i - start));
            start = i + 1;
        }
        if (start < text.Length())
            each(text.SubString(static_cast<int>(start + 1), 0xFFFFFFFF));
    }
};
