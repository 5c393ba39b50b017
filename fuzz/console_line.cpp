// Arbitrary bytes as a script of console lines: cut into lines (from an exact
// copy without terminator), every line run through a command space with
// commands of 0 to 6 arguments, commands that change the focus and the
// variables or run lines themselves, variables and folders, and through the
// flat interpreter. Oracles: no crash, no exception, every argument a sound
// text, a failure leaves an error text, and the space works afterwards.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "include/general/exception.h"
#include "include/io/basic_parser.h"
#include "include/io/parser.h"
#include "include/io/script.h"

namespace {

CExtendedParser* space = nullptr;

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
void enter(CString const& folder) { space->focus(folder); }
void leave() { space->previousFocus(); }
void root() { space->clearFocus(); }
void assign(CString const& name, CString const& value) { space->set(name, value); }
void remove(CString const& name) { space->unset(name); }
void runLines(CString const& text) { space->parse(text); }
void hook(Lists::CExtendedStringKey* variable)
{
    check(variable != nullptr);
    sound(variable->value);
}

void registerCommands(CExtendedParser& parser)
{
    parser.add("c0", none);
    parser.add("c1 text", one);
    parser.add("c2 first second", two);
    parser.add("c6 a b c d e f", six);
    parser.add("raw a b c", reinterpret_cast<void*>(&three), 3);
    parser.add("net.connect address", one);
    parser.add("net.sub.deep", none);
    parser.add("cd folder", enter);
    parser.add("cd..", leave);
    parser.add("cd/", root);
    parser.add("set name value", assign);
    parser.add("unset name", remove);
    parser.add("run text", runLines);
    parser.set("net", "folder", 3);
    parser.set("net.sub", "folder", 3);
    parser.set("net.port", "6715", 0);
    parser.set("greeting", "hi", 1);
    parser.set("locked", "x", 2);
    parser.variableHook = hook;
    parser.finalize();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    // Exactly the input's bytes: reading past them is an overrun.
    std::vector<char> const bytes(data, data + size);
    try {
        CScript script("fuzz");
        script.loadFromStream(bytes.data(), static_cast<unsigned int>(bytes.size()));
        check(script.count() >= 1);

        CExtendedParser parser;
        space = &parser;
        registerCommands(parser);
        CBasicParser flat;
        flat.add("c0", none);
        flat.add("c2 first second", two);
        flat.add("c6 a b c d e f", six);

        for (unsigned int i = 0; i < script.count(); ++i) {
            CString const& line = script.get(i);
            if (!parser.parse(line))
                check(parser.getErrorStr().Length() != 0);
            if (!flat.parse(line))
                check(flat.getErrorStr().Length() != 0);
            check(flat.conductor() == nullptr);
        }
        check(parser.parse("c0; cd/; net.connect x"));
        space = nullptr;
    } catch (CException* e) {
        delete e;
        abort();
    }
    return 0;
}
