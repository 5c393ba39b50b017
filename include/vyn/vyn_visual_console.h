// The console as the user sees it: three textured sections that slide in and
// out in two stages, the newest output lines, the typed line with a pulsing
// caret, word-wrapped or cut output and a click test for the keyboard focus.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>

#include "include/general/exception.h"
#include "include/math/basic.h"
#include "include/vyn/vyn_console.h"
#include "include/vyn/vyn_immediate.h"
#include "include/vyn/vyn_keyboard.h"
#include "include/vyn/vyn_objects.h"
#include "include/vyn/vyn_text_locations.h"
#include "include/vyn/vyn_textout.h"
#include "include/vyn/vyn_timing.h"

namespace VynConsoleIdent {

// The sections, also bit masks for the translation setters.
enum eConsoleSection : unsigned int { head = 1, body = 2, foot = 4 };
// What a click resolves to and what execute accepts; unlike the section idents these are plain
// values, not bits to combine.
enum eConsoleAction : unsigned int { unfocus = 0, open = 1, close = 2, toggle = 3, focusAndOpen = 4 };

}  // namespace VynConsoleIdent

// Renderer has to supply static useTexture, segment and face. The setters place the sections,
// print fills the inherited `lines`, and render advances the slide and draws, so it is called once
// per frame.
template <class Renderer, class Font>
class VynVisualConsole : public VynConsole {
public:
    using eConsoleSection = VynConsoleIdent::eConsoleSection;
    using eConsoleAction = VynConsoleIdent::eConsoleAction;

    // The character that introduces colour escapes in the console's lines.
    static constexpr char escape = '\xA7';
    // The longest line kept by the cutting mode.
    static constexpr unsigned int maxLineLength = 255;

    // `relative` holds fractions of the console's region, `placed` the resulting resting
    // rectangle, and `current` that rectangle moved by `offset`, which is what gets drawn and
    // clicked.
    struct Section {
        BasicMath::TFloatRect relative{0, 0, 1, 1};
        BasicMath::TFloatRect placed{0, 0, 1, 1};
        BasicMath::TFloatRect current{0, 0, 1, 1};
        float primary[2] = {0, 0};
        float secondary[2] = {0, 0};
        float offset[2] = {0, 0};
        VynGLTextureObject texture;
        VynGLTextureObject overlay;

        // `area` is x, y, width, height: with x = 2 and width = 4, a relative left of 0.25 gives
        // 3. `current` is stale until updateState runs.
        void updateAbsolutePosition(float const* area)
        {
            placed = {area[0] + relative.left * area[2], area[1] + relative.top * area[3],
                      area[0] + area[2] * relative.right, area[1] + area[3] * relative.bottom};
        }
        // The first half of the slide removes the primary translation, the second half the
        // secondary one. With primary -1 and secondary -0.4 the offset is -1.4 at s = 0, -0.9 at
        // 0.25, -0.4 at 0.5, -0.2 at 0.75 and 0 at 1; both formulas agree at 0.5, so there is no
        // jump.
        void updateState(float s)
        {
            for (int k = 0; k < 2; ++k)
                offset[k] = s < 0.5f ? primary[k] * (1 - 2 * s) + secondary[k]
                                     : secondary[k] * (1 - 2 * (s - 0.5f));
            current = {placed.left + offset[0], placed.top + offset[1], placed.right + offset[0],
                       placed.bottom + offset[1]};
        }
    };

    VynVisualConsole()
    {
        textout.setScale(fontSizeX, fontSizeY);
        textout.locate(region[0], region[1] + region[3] * 1.05f);
    }

    // The region the sections fill when fully open. The slide keeps its value, so a moving console
    // goes on from where it was.
    void setFinalRegion(float x, float y, float width, float height)
    {
        region[0] = x;
        region[1] = y;
        region[2] = width;
        region[3] = height;
        updateSectionPositions();
    }
    // Takes exactly one section ident. The text rectangle is refreshed too, because this section
    // may be the one that carries the text.
    void setRelativeTextureArea(unsigned int section, float left, float top, float right, float bottom)
    {
        Section& s = getSec(section);
        s.relative = {left, top, right, bottom};
        s.updateAbsolutePosition(region);
        s.updateState(slide);
        updateTextRect();
    }
    // The area is given in fractions of the section, so the text moves and scales with it.
    void setRelativeTextArea(unsigned int section, float left, float top, float right, float bottom)
    {
        textSection = &getSec(section);
        textArea = {left, top, right, bottom};
        updateTextRect();
    }
    void setTexture(unsigned int section, VynGLTextureObject const& texture) { getSec(section).texture = texture; }
    void setTextures(unsigned int section, VynGLTextureObject const& texture, VynGLTextureObject const& overlay)
    {
        Section& s = getSec(section);
        s.texture = texture;
        s.overlay = overlay;
    }
    // The translation setters only store values; `current` follows at the next updateState, which
    // setState, setFinalRegion or a moving slide brings about.
    void setPrimaryTranslation(float x, float y, unsigned int mask) { translate(&Section::primary, x, y, mask); }
    void setSecondaryTranslation(float x, float y, unsigned int mask) { translate(&Section::secondary, x, y, mask); }
    // `textout` draws with this scale while textWidth measures with fontSizeX, so both have to
    // change together or wrapping and caret would miss the drawn text. visibleLines divides by y,
    // so it must not be zero.
    void setFontSize(float x, float y)
    {
        fontSizeX = x;
        fontSizeY = y;
        textout.setScale(x, y);
    }

    // Jumps straight to the end position, whereas setTarget lets render slide there.
    void setState(bool open)
    {
        setTarget(open);
        slide = open ? 1.0f : 0.0f;
        updateSectionPositions();
    }
    void setTarget(bool open)
    {
        opening = open;
        if (open)
            focus();
        else
            killFocus();
    }
    // Toggling reverses the target, not the position, so a console that is halfway open turns back
    // at once. Unknown actions do nothing.
    void execute(unsigned int action)
    {
        switch (action) {
        case VynConsoleIdent::unfocus: killFocus(); break;
        case VynConsoleIdent::open: setTarget(true); break;
        case VynConsoleIdent::close: setTarget(false); break;
        case VynConsoleIdent::toggle: setTarget(!opening); break;
        case VynConsoleIdent::focusAndOpen: setTarget(true); break;
        default: break;
        }
    }
    // Tests the rectangles at their present slide position. The head comes first, so where it
    // overlaps another section a click toggles. A point outside all three only takes the focus
    // away and leaves the console open.
    unsigned int resolve(float const* point) const
    {
        if (head.current.contains(point))
            return VynConsoleIdent::toggle;
        if (body.current.contains(point) || foot.current.contains(point))
            return VynConsoleIdent::focusAndOpen;
        return VynConsoleIdent::unfocus;
    }
    unsigned int resolveAndExecute(float const* point)
    {
        unsigned int const action = resolve(point);
        execute(action);
        return action;
    }
    // This function hides the base member of the same name, hence the qualified access.
    bool focused() const { return VynConsole::focused; }
    Font& getFont() { return textout.getFont(); }

    // Each line-feed-separated part is wrapped or cut into `lines`.
    void print(CString const& text, bool wrap)
    {
        forEachLine(text, [this, wrap](CString const& part) {
            if (wrap)
                printLine(part);
            else
                lines.add(trimDown(part));
        });
    }

    // Cut to at most 255 characters, then to the width of the text area.
    CString trimDown(CString const& line) const
    {
        // The length cap comes first and so bounds the loop, which measures the whole remainder
        // again for each character dropped. If not even one character fits, the result is empty,
        // while printLine keeps at least one.
        CString result = line;
        if (result.Length() > maxLineLength)
            result.SetLength(maxLineLength);
        while (result.Length() > 0 && textWidth(result) > areaWidth())
            result.SetLength(result.Length() - 1);
        return result;
    }

    // Word wrap: the longest run of leading words that fits makes a line. A
    // word wider than the area gets lines of its own, hard-wrapped, so that
    // every line takes at least one character and wrapping ends. The line is
    // filled in place, so a text is wrapped in time linear in its length.
    void printLine(CString const& line)
    {
        Lists::CStringList words(line);
        std::string run;
        for (unsigned int i = 0; i < words.count(); ++i) {
            CString const& word = words[i];
            if (!run.empty()) {
                // The word is appended on trial; `kept` allows it to be taken off again without
                // copying the run. With room for ten equally wide characters, "alpha beta gamma"
                // keeps "alpha beta", stores it as a line and starts the next run with "gamma".
                std::size_t const kept = run.size();
                run.append(" ").append(word.c_str(), word.Length());
                if (textWidth(run.data(), static_cast<unsigned int>(run.size())) <= areaWidth())
                    continue;
                run.resize(kept);
                lines.add(run.c_str());
                run.clear();
            }
            // The run is empty here. After a hard wrap it stays empty, so the next word starts a
            // new line instead of joining the last piece.
            if (textWidth(word) > areaWidth())
                hardWrap(word);
            else
                run.assign(word.c_str(), word.Length());
        }
        // Stores the last run; a line without words adds nothing.
        if (!run.empty())
            lines.add(run.c_str());
    }

    // Output lines that fit above the typed line.
    unsigned int visibleLines() const
    {
        // One row is reserved for the typed line: a height of 1 with fontSizeY 0.25 gives 4 - 1 =
        // 3. Clamping comes before the cast because converting a negative float to unsigned is
        // undefined.
        float const v = std::floor((textRect.bottom - textRect.top) / fontSizeY) - 1;
        return static_cast<unsigned int>(std::clamp(v, 0.0f, 1000.0f));
    }
    // How far the typed line is wider than the text area.
    float inputShift(CString const& typed) const
    {
        // Zero while the text fits. A text 1.3 wide in an area 1 wide gives 0.3; moved left by
        // that much, its end and the caret sit on the right edge.
        return std::clamp(textWidth(typed) - areaWidth(), 0.0f, 100000.0f);
    }

    void render()
    {
        // The slide changes by twice the frame's delta, and min and max make it land exactly on 1
        // or 0, after which the sections are no longer recomputed.
        float const before = slide;
        if (opening && slide < 1)
            slide = std::min(1.0f, slide + 2 * vynTiming.delta);
        else if (!opening && slide > 0)
            slide = std::max(0.0f, slide - 2 * vynTiming.delta);
        if (slide != before) {
            for (Section* s : {&head, &body, &foot})
                s->updateState(slide);
            updateTextRect();
        }
        // A fully closed console skips body and text, but foot and head below are still drawn, and
        // drawn last so that they cover the body and the text.
        if (slide > 0) {
            drawSection(body);
            unsigned int const n = std::min(visibleLines(), lines.count());
            // With 20 lines and n = 8 this is 12, so entries 12 to 19 are printed, the newest
            // last. As n never exceeds the count, the subtraction cannot wrap.
            unsigned int const oldest = lines.count() - n;
            // Starts n line heights above the typed line, which is located at one line height over
            // `top`.
            textout.locate(textRect.left, textRect.top + static_cast<float>(n + 1) * fontSizeY);
            for (unsigned int i = 0; i < n; ++i) {
                textout.line(i);
                textout.print(lines[oldest + i], escape);
            }
            CString const typed(vynKeyboard.getInput());
            float const shift = inputShift(typed);
            textout.locate(textRect.left - shift, textRect.top + fontSizeY);
            textout.line(0);
            textout.print(typed);
            if (focused()) {
                // The caret's vertices carry colour only, so an empty texture is selected first.
                Renderer::useTexture(VynGLTextureObject(), false);
                float const x = textRect.left - shift + textWidth(typed);
                // Pulses between 0.4 and 0.8, so the caret never vanishes while focused.
                float const alpha = 0.6f + 0.2f * std::cos(vynTiming.clock);
                Renderer::segment(VynColorVertex{{x, textRect.top + 0.1f * fontSizeY, 0, 1}, {1, 1, 1, alpha}},
                                  VynColorVertex{{x, textRect.top + 0.9f * fontSizeY, 0, 1}, {1, 1, 1, alpha}});
            }
        }
        drawSection(foot);
        drawSection(head);
    }

    VynTextout<Font> textout;
    // x, y, width, height, unlike the rectangles, which hold edges.
    float region[4] = {0, 0, 1, 1};
    // 0 is closed, 1 is open; `opening` tells which end render moves it towards.
    float slide = 0;
    float fontSizeX = 0.05f, fontSizeY = 0.1f;
    Section head, body, foot;
    bool opening = false;
    BasicMath::TFloatRect textArea{0, 0, 1, 1};
    // Derived from `textSection` and `textArea` by updateTextRect; it keeps this unit square until
    // a text section is set.
    BasicMath::TFloatRect textRect{0, 0, 1, 1};
    Section* textSection = nullptr;

private:
    // Combined masks such as 3 match no case and throw. The exception is thrown as a pointer, so
    // handlers have to catch a CException*.
    Section& getSec(unsigned int ident)
    {
        switch (ident) {
        case VynConsoleIdent::head: return head;
        case VynConsoleIdent::body: return body;
        case VynConsoleIdent::foot: return foot;
        default:
            throw new CException(VynTextLocation::consoleFile, VynTextLocation::getSecFunction,
                                 VynTextLocation::getSecLine, "illegal section-ident");
        }
    }
    // `field` selects the primary or secondary pair. Values are stored negated: callers give the
    // way a section travels while opening, so x = 0.5 starts it 0.5 further left. Mask 5 sets head
    // and foot but not the body.
    void translate(float (Section::*field)[2], float x, float y, unsigned int mask)
    {
        for (unsigned int ident : {VynConsoleIdent::head, VynConsoleIdent::body, VynConsoleIdent::foot})
            if (mask & ident) {
                (getSec(ident).*field)[0] = -x;
                (getSec(ident).*field)[1] = -y;
            }
    }
    // Each step reads the result of the one before: `placed`, then `current`, then the text
    // rectangle.
    void updateSectionPositions()
    {
        for (Section* s : {&body, &head, &foot}) {
            s->updateAbsolutePosition(region);
            s->updateState(slide);
        }
        updateTextRect();
    }
    // Uses `current` rather than `placed`, so that the text slides along with its section.
    void updateTextRect()
    {
        if (!textSection)
            return;
        BasicMath::TFloatRect const& c = textSection->current;
        float const w = c.right - c.left, h = c.bottom - c.top;
        textRect = {c.left + w * textArea.left, c.top + h * textArea.top, c.left + w * textArea.right,
                    c.top + h * textArea.bottom};
    }
    float textWidth(CString const& text) const { return textout.unscaledLength(text) * fontSizeX; }
    float textWidth(char const* text, unsigned int n) const { return textout.unscaledLength(text, n) * fontSizeX; }
    float areaWidth() const { return textRect.right - textRect.left; }

    // Lines of as many characters as fit, at least one each; a piece grows
    // from one character, so a word is cut in time linear in its length.
    void hardWrap(CString const& word)
    {
        // `start` counts from 0 but SubString from 1. The first character of a piece is taken
        // unmeasured, which guarantees progress. A word of 7 characters with room for 3 gives
        // pieces of 3, 3 and 1.
        char const* const text = word.c_str();
        unsigned int const length = word.Length();
        for (unsigned int start = 0; start < length;) {
            unsigned int n = 1;
            while (start + n < length && textWidth(text + start, n + 1) <= areaWidth())
                ++n;
            lines.add(word.SubString(static_cast<int>(start + 1), n));
            start += n;
        }
    }

    static void drawSection(Section const& s)
    {
        // Without a base texture the overlay is not drawn either.
        if (s.texture.isEmpty())
            return;
        // Shifts the wave per corner so that the shimmer runs across the section. Base and overlay
        // move in opposition: at cosine 1 their alphas are 0.05 and 1, at cosine -1 they are 0.55
        // and 0. A section without overlay stays opaque.
        constexpr float phase[4] = {0, 2, 3, 1};
        float alphas[4] = {1, 1, 1, 1};
        bool const layered = !s.overlay.isEmpty();
        if (layered)
            for (int k = 0; k < 4; ++k)
                alphas[k] = 0.3f - 0.25f * std::cos(vynTiming.clock + phase[k]);
        Renderer::useTexture(s.texture, false);
        drawQuad(s.current, alphas);
        if (layered && Renderer::useTexture(s.overlay, false)) {
            for (int k = 0; k < 4; ++k)
                alphas[k] = 0.5f + 0.5f * std::cos(vynTiming.clock + phase[k]);
            drawQuad(s.current, alphas);
        }
    }
    // A white quad over `rect` (lower edge `top`, upper edge `bottom`), one alpha per corner.
    static void drawQuad(BasicMath::TFloatRect const& r, float const* alphas)
    {
        Renderer::face(VynColorTextureVertex{{r.left, r.top, 0, 1}, {1, 1, 1, alphas[0]}, {0, 0}},
                       VynColorTextureVertex{{r.right, r.top, 0, 1}, {1, 1, 1, alphas[1]}, {1, 0}},
                       VynColorTextureVertex{{r.right, r.bottom, 0, 1}, {1, 1, 1, alphas[2]}, {1, 1}},
                       VynColorTextureVertex{{r.left, r.bottom, 0, 1}, {1, 1, 1, alphas[3]}, {0, 1}});
    }
};
