// Arbitrary bytes as console text: through the colour-escape parser (with the
// exact length, NULs included) and, from a terminated copy, through the
// console's word wrap and cutting with a width taken from the first byte.
// Oracles: no crash, runs stay inside the text and in order, colours stay in
// 0 .. 1, every wrapped or cut line fits unless it is a single character.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "include/vyn/vyn_font.h"
#include "include/vyn/vyn_opengl.h"
#include "include/vyn/vyn_textout.h"
#include "include/vyn/vyn_visual_console.h"

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

bool unit(float v) { return v >= 0 && v <= 1; }

using Console = VynVisualConsole<VynOpenGL, VynGLTextureFont>;

Console& console()
{
    static Console instance;
    return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > 4096)
        return 0;
    char const* text = reinterpret_cast<char const*>(data);
    unsigned int const length = static_cast<unsigned int>(size);
    char const* previousEnd = text;
    unsigned int previousLine = 0;
    unsigned int const lineFeeds = forEachColorRun(
        text, length, 0xA7, VynFontColor{},
        [&](char const* run, unsigned int n, VynFontColor const& c, unsigned int line) {
            check(n > 0 && run >= previousEnd && run + n <= text + length);
            check(line >= previousLine);
            check(unit(c.red) && unit(c.green) && unit(c.blue) && unit(c.alpha));
            previousEnd = run + n;
            previousLine = line;
        });
    check(lineFeeds >= previousLine && lineFeeds <= length);

    if (size == 0)
        return 0;
    Console& c = console();
    float const width = static_cast<float>(data[0]) / 255.0f;
    c.setFinalRegion(0, 0, width, 1);
    c.setRelativeTextArea(VynConsoleIdent::body, 0, 0, 1, 1);
    std::string const terminated(text + 1, size - 1);
    for (bool wrap : {true, false}) {
        c.lines.clear();
        c.print(CString(terminated.c_str()), wrap);
        check(c.lines.count() <= size);
        for (unsigned int i = 0; i < c.lines.count(); ++i) {
            CString const& line = c.lines[i];
            check(line.Length() <= 255);
            check(line.Length() <= 1 || c.textout.unscaledLength(line) * c.fontSizeX <= width);
        }
    }
    return 0;
}
