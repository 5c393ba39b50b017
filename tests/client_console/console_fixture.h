// The client's console as a user meets it, without a window: lines are
// typed through the console model, output is read from its lines. Every
// test starts from the command set as it is after start-up, in a folder of
// its own as working directory, with a planet list of its own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "client/env_client.h"
#include "client/env_console.h"
#include "client/env_planet_access.h"
#include "client/env_scripts.h"
#include "include/vyn/vyn_keyboard.h"
#include "tests/support/scratch_folder.h"

namespace ConsoleTest {

// Planets as names, in list order.
inline std::vector<std::string> planets;
inline bool local_exists = false;

inline void installPlanets()
{
    planets.clear();
    local_exists = false;
    Env::planet_access.count = [] { return static_cast<unsigned int>(planets.size()); };
    Env::planet_access.createLocal = [](CString& description) {
        if (local_exists)
            return false;
        planets.push_back("7");
        local_exists = true;
        description = "some friggin planet. go away";
        return true;
    };
    Env::planet_access.erase = [](unsigned int index, CString& name, CString& description) {
        name = planets[index].c_str();
        description = "some friggin planet. go away";
        if (planets[index] == "7")
            local_exists = false;
        planets.erase(planets.begin() + index);
    };
    Env::planet_access.eraseAll = [] {
        planets.clear();
        local_exists = false;
    };
}

struct SVariable {
    CString name;
    CString value;
    unsigned char flags;
};

// The variables right after start-up, and the greeting it printed.
inline std::vector<SVariable> initial_variables;
inline std::vector<std::string> greeting;

inline std::vector<std::string> linesOf(Lists::CStringList const& list, unsigned int from = 0)
{
    std::vector<std::string> out;
    for (unsigned int i = from; i < list.count(); ++i)
        out.emplace_back(list[i].c_str());
    return out;
}

class Console : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!initial_variables.empty())
            return;
        HUD::createCommandSet();
        greeting = linesOf(HUD::console.lines);
        for (unsigned int i = 0; i < HUD::parser.countVariables(); ++i) {
            Lists::CExtendedStringKey const* const v = HUD::parser.getVar(i);
            initial_variables.push_back({v->name, v->value, v->flags});
        }
    }

    void SetUp() override
    {
        while (HUD::parser.countVariables() != 0)
            HUD::parser.unsetByIndex(0);
        for (SVariable const& v : initial_variables)
            HUD::parser.set(v.name, v.value, v.flags);
        HUD::parser.clearFocus();
        HUD::parser.clearErrorStr();
        HUD::note_counter = 0;
        HUD::recording = false;
        System::running = true;
        installPlanets();
        // Wide enough that no output line of these tests wraps.
        HUD::console.setFinalRegion(0, 0, 1000, 1);
        HUD::console.setRelativeTextArea(VynConsoleIdent::body, 0, 0, 1, 1);
        HUD::console.lines.clear();
        HUD::console.history.clear();
        HUD::console.focus();

        std::filesystem::create_directory(scratch.folder / "scripts");
    }

    void TearDown() override
    {
        HUD::console.killFocus();
        vynKeyboard.flushInput();
    }

    // Typed and entered with Return, as the user does it.
    void type(std::string const& line)
    {
        vynKeyboard.fillInput(line.c_str());
        VynConsole::fetchInput(0);
    }

    // What the lines typed print.
    std::vector<std::string> typed(std::vector<std::string> const& lines)
    {
        unsigned int const from = HUD::console.lines.count();
        for (std::string const& line : lines)
            type(line);
        return linesOf(HUD::console.lines, from);
    }

    static std::string value(char const* name)
    {
        Lists::CExtendedStringKey const* const v = HUD::parser.findVar(name);
        return v ? v->value.c_str() : "<missing>";
    }

    TestSupport::ScratchWorkingFolder scratch;
};

}  // namespace ConsoleTest
