/*
 * Keeps a text console working on top of the shared keyboard. The constructor binds four static
 * key procedures in a profile of its own; focus() makes that profile live and points target at
 * this console, which is how the procedures find their object. Return stores the line in the
 * history and hands it to the interpreter, while Up and Down move historyCursor through that
 * history.
 */
#include "include/general/link_anchor.h"
#include "include/vyn/vyn_console.h"

#include "include/vyn/vyn_keyboard.h"

constinit VynConsole* VynConsole::target = nullptr;

VynConsole::VynConsole()
{
    vynKeyboard.pushProfile();
    profile = vynKeyboard.createProfile();
    vynKeyboard.bind(VynKey::RETURN, fetchInput);
    vynKeyboard.bind(VynKey::BACKSPACE, back);
    vynKeyboard.bind(VynKey::UP, prevInput);
    vynKeyboard.bind(VynKey::DOWN, nextInput);
    vynKeyboard.popProfile();
}

VynConsole::~VynConsole()
{
    // Leaving the focus first pops the profile while it still exists; only then is it discarded.
    killFocus();
    vynKeyboard.discardProfile(profile);
    // The key procedures must not reach a console that is gone.
    if (target == this)
        target = nullptr;
}

void VynConsole::focus()
{
    // A second push would have no matching pop, since killFocus() pops once.
    if (focused)
        return;
    focused = true;
    target = this;
    vynKeyboard.textInput = true;
    vynKeyboard.pushProfile();
    vynKeyboard.chooseProfile(profile);
}

void VynConsole::killFocus()
{
    if (!focused)
        return;
    focused = false;
    vynKeyboard.popProfile();
    vynKeyboard.textInput = false;
}

void VynConsole::print(CString const& text)
{
    forEachLine(text, [this](CString const& line) { lines.add(line); });
}

void VynConsole::emptyLine()
{
    lines.add(CString());
}

void VynConsole::forgetLastInput()
{
    if (history.count() > 0)
        history.erase(history.count() - 1);
}

void VynConsole::fetchInput(unsigned char)
{
    if (!target)
        return;
    CString const line = vynKeyboard.getInput();
    if (line.Length() > 0) {
        // Earlier copies go first, so a repeated line moves to the newest end: a, b and then a
        // again leaves b, a.
        target->history.eraseOccurrences(line, true);
        target->history.add(line);
    }
    // Runs after the line is in the history, so the interpreter can drop it with
    // forgetLastInput(). An empty line gets here too, though it is not stored.
    if (target->interpretor)
        target->interpretor(line.c_str());
    vynKeyboard.flushInput();
    // The interpreter may have destroyed the console.
    if (target)
        target->historyCursor = 0;
}

void VynConsole::back(unsigned char)
{
    if (target)
        vynKeyboard.dropLastCharacter();
}

void VynConsole::prevInput(unsigned char)
{
    if (!target || target->historyCursor >= target->history.count())
        return;
    // The cursor counts the entries already walked back, 0 meaning none. With a, b in the history,
    // Up shows b (cursor 1), then a (cursor 2), then does nothing.
    vynKeyboard.fillInput(target->history.getReverse(target->historyCursor));
    ++target->historyCursor;
}

void VynConsole::nextInput(unsigned char)
{
    if (!target || target->historyCursor == 0)
        return;
    // From cursor 2, Down shows entry 0 from the end again; from 1 it reaches 0 and empties the
    // input.
    --target->historyCursor;
    if (target->historyCursor == 0)
        vynKeyboard.flushInput();
    else
        vynKeyboard.fillInput(target->history.getReverse(target->historyCursor - 1));
}
