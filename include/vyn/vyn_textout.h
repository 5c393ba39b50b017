// The text writer: a position, a scale, a line and a colour over a font, with
// multi-line printing and colour escapes (the escape character followed by
// "push", "pop" or RRGGBBAA). Texts from the network reach the escapes, so a
// "pop" on an empty stack and a "push" on a full one are ignored.
#pragma once

#include <cstring>

#include "include/string/str_class.h"
#include "include/vyn/vyn_font.h"

unsigned char hexChar(char c);
unsigned char hexStr(char const* p);

// Marks a run of text that escapes do not interpret.
inline constexpr int vynNoEscape = -1;

// Splits `length` characters of `text` into runs between line feeds and
// escapes; `run`(characters, count, colour, line) is called for every
// non-empty run, `line` counting the line feeds before it. Returns the
// number of line feeds.
template <class Run>
unsigned int forEachColorRun(char const* text, unsigned int length, int escape, VynFontColor colour, Run&& run)
{
    constexpr unsigned int stackSize = 256;
    VynFontColor stack[stackSize];
    unsigned int depth = 0;
    unsigned int line = 0;
    unsigned int start = 0;
    auto flush = [&](unsigned int stop) {
        if (stop > start)
            run(text + start, stop - start, colour, line);
    };
    auto keyword = [&](unsigned int at, char const* word, unsigned int n) {
        if (length - at < n)
            return false;
        for (unsigned int k = 0; k < n; ++k) {
            char c = text[at + k];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            if (c != word[k])
                return false;
        }
        return true;
    };
    unsigned int i = 0;
    while (i < length) {
        char const c = text[i];
        if (c == '\n') {
            flush(i);
            ++line;
            start = ++i;
        } else if (escape != vynNoEscape && c == static_cast<char>(escape)) {
            flush(i);
            unsigned int const at = i + 1;
            if (keyword(at, "push", 4)) {
                if (depth < stackSize)
                    stack[depth++] = colour;
                i = at + 4;
            } else if (keyword(at, "pop", 3)) {
                if (depth > 0)
                    colour = stack[--depth];
                i = at + 3;
            } else if (length - at >= 8) {
                colour = {hexStr(text + at) / 255.0f, hexStr(text + at + 2) / 255.0f,
                          hexStr(text + at + 4) / 255.0f, hexStr(text + at + 6) / 255.0f};
                i = at + 8;
            } else {
                i = at;
            }
            start = i;
        } else {
            ++i;
        }
    }
    flush(length);
    return line;
}

template <class Font>
class VynTextout : public Font {
public:
    VynTextout() = default;

    void locate(float x, float y)
    {
        fontState.originX = x;
        fontState.originY = y;
        fontState.line = 0;
    }
    void line(unsigned int n) { fontState.line = n; }
    void setScale(float x, float y)
    {
        fontState.scaleX = x;
        fontState.scaleY = y;
    }
    Font& getFont() { return *font; }

    float unscaledLength(char const* text) const { return font->getWidth(text); }
    float unscaledLength(CString const& text) const { return font->getWidth(text.c_str(), text.Length()); }
    float unscaledLength(char const* text, unsigned int n) const { return font->getWidth(text, n); }

    void print(char const* text) { draw(text, vynNoEscape); }
    void print(CString const& text) { draw(text.c_str(), text.Length(), vynNoEscape); }
    void print(char const* text, char escape) { draw(text, static_cast<unsigned char>(escape)); }
    void print(CString const& text, char escape)
    {
        draw(text.c_str(), text.Length(), static_cast<unsigned char>(escape));
    }

    Font* font = this;
    VynFontState fontState;

private:
    void draw(char const* text, int escape)
    {
        if (text)
            draw(text, static_cast<unsigned int>(std::strlen(text)), escape);
    }
    void draw(char const* text, unsigned int length, int escape)
    {
        if (!text)
            return;
        font->begin(fontState);
        unsigned int drawnLine = 0;
        VynFontColor current = fontState.colour;
        auto advanceTo = [&](unsigned int target) {
            while (drawnLine < target) {
                ++drawnLine;
                ++fontState.line;
                font->end();
                font->begin(fontState);
                font->alterColor(current);
            }
        };
        unsigned int const lines = forEachColorRun(
            text, length, escape, fontState.colour,
            [&](char const* run, unsigned int n, VynFontColor const& colour, unsigned int runLine) {
                advanceTo(runLine);
                if (!(colour == current)) {
                    current = colour;
                    font->alterColor(current);
                }
                font->write(run, n);
            });
        advanceTo(lines);
        font->end();
    }
};
