// Arbitrary bytes as a script of console lines: cut into lines (from an exact
// copy without terminator), every line run through a command space with
// commands of 0 to 6 arguments, commands that change the focus and the
// variables or run lines themselves, variables and folders, and through the
// flat interpreter. Oracles: no crash, no exception, every argument a sound
// text, a failure leaves an error text, and the space works afterwards, also
// its command of a null callback, which calls nothing. And the cost: what
// reading and running the lines allocate stays in proportion to the input
// and to the names of the variables it creates.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "include/general/exception.h"
#include "include/io/basic_parser.h"
#include "include/io/parser.h"
#include "include/io/script.h"

#include "fuzz/cost_bound.h"

namespace {

// Both interpreters, registered once per process. Each input starts them
// from the same state (startInput), so a crash it finds repeats alone.
struct Interpreters {
    Interpreters();
    // What lines can change: the variables, the focus and the error texts.
    void startInput();

    CExtendedParser space;
    CBasicParser flat;
};

Interpreters& interpreters()
{
    static Interpreters instance;
    return instance;
}

void check(bool condition)
{
    if (!condition)
        abort();
}

void sound(CString const& text)
{
    check(std::strlen(text.c_str()) == text.Length());
}

void none() {}
void one(CString const& a) { sound(a); }
void two(CString const& a, CString const& b) { sound(a); sound(b); }
void three(CString const& a, CString const& b, CString const& c) { sound(a); sound(b); sound(c); }
void six(CString const& a, CString const& b, CString const& c, CString const& d, CString const& e, CString const& f)
{
    for (CString const* text : {&a, &b, &c, &d, &e, &f})
        sound(*text);
}
void enter(CString const& folder) { interpreters().space.focus(folder); }
void leave() { interpreters().space.previousFocus(); }
void root() { interpreters().space.clearFocus(); }
// The bytes of the names and values of the variables the input created: a
// variable created below the focus is named by the whole focus path, so
// these grow with the square of a line that goes ever deeper.
std::size_t created = 0;

void assign(CString const& name, CString const& value)
{
    CExtendedParser& space = interpreters().space;
    unsigned int const before = space.countVariables();
    Lists::CExtendedStringKey const* const variable = space.set(name, value);
    if (variable != nullptr && space.countVariables() > before)
        created += variable->name.Length() + variable->value.Length();
}
void remove(CString const& name) { interpreters().space.unset(name); }
void runLines(CString const& text) { interpreters().space.parse(text); }
void hook(Lists::CExtendedStringKey* variable)
{
    check(variable != nullptr);
    sound(variable->value);
}

Interpreters::Interpreters()
{
    space.add("c0", none);
    space.add("c1 text", one);
    space.add("c2 first second", two);
    space.add("c6 a b c d e f", six);
    space.add("raw a b c", reinterpret_cast<void*>(&three), 3);
    space.add("net.connect address", one);
    space.add("net.sub.deep", none);
    space.add("cd folder", enter);
    space.add("cd..", leave);
    space.add("cd/", root);
    space.add("set name value", assign);
    space.add("unset name", remove);
    space.add("run text", runLines);
    space.add("nil a b", nullptr, 2);  // calls nothing
    space.variableHook = hook;
    space.finalize();
    flat.add("c0", none);
    flat.add("c2 first second", two);
    flat.add("c6 a b c d e f", six);
    flat.add("nil a b", nullptr, 2);
}

void Interpreters::startInput()
{
    while (space.countVariables() != 0)
        space.unsetByIndex(0);
    space.set("net", "folder", 3);
    space.set("net.sub", "folder", 3);
    space.set("net.port", "6715", 0);
    space.set("greeting", "hi", 1);
    space.set("locked", "x", 2);
    space.clearFocus();
    space.clearErrorStr();
    flat.clearErrorStr();
}

// Reads and runs the input from the state every input starts from.
void run(uint8_t const* data, size_t size)
{
    // Exactly the input's bytes: reading past them is an overrun.
    std::vector<char> bytes(data, data + size);
    CExtendedParser& space = interpreters().space;
    CBasicParser& flat = interpreters().flat;
    try {
        CScript script("fuzz");
        script.loadFromStream(bytes.data(), static_cast<unsigned int>(bytes.size()));
        check(script.count() >= 1);

        for (unsigned int i = 0; i < script.count(); ++i) {
            CString const& line = script.get(i);
            if (!space.parse(line))
                check(space.getErrorStr().Length() != 0);
            if (!flat.parse(line))
                check(flat.getErrorStr().Length() != 0);
            check(flat.conductor() == nullptr);
        }
        check(space.parse("c0; cd/; net.connect x"));
        // A command that calls nothing succeeds and leaves the error text.
        CString const spaceError = space.getErrorStr();
        CString const flatError = flat.getErrorStr();
        check(space.parse("nil 1 2 3; c0") && space.getErrorStr() == spaceError);
        check(flat.parse("nil 1 2 3") && flat.getErrorStr() == flatError);
    } catch (CException* e) {
        delete e;
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    // Once to learn what the input creates, then again, measured, from the
    // same start.
    interpreters().startInput();
    created = 0;
    run(data, size);
    std::size_t const made = created;
    interpreters().startInput();
    // An empty line, the most lines a byte can give, costs about 250 bytes
    // in all (its script line, and its ';' lines and words in both
    // interpreters, freed again) and holds some 35 (its script line). A
    // created variable costs about five copies of its name as it is made
    // (two held): 8 a byte of it, added to the constant, which holds the
    // lines the harness runs after the input's.
    CostBound::hold("console lines", size, {320, 48, (std::size_t{1} << 16) + 8 * made}, [&] { run(data, size); });
    return 0;
}
