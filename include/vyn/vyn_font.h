// A font drawn from one texture holding a grid of glyphs, one display list
// per character; every character is half as wide as it is high.
#pragma once

struct VynFontColor {
    float red = 1, green = 1, blue = 1, alpha = 1;

    bool operator==(VynFontColor const&) const = default;
};

struct VynFontState {
    VynFontColor colour;
    float originX = 0, originY = 1;  // top edge of line 0
    float scaleX = 1, scaleY = 1;    // cell width / 0.5 and cell height
    unsigned int line = 0;           // line n is drawn n cell heights below the origin
};

class VynGLTextureFont {
public:
    VynGLTextureFont() = default;
    virtual ~VynGLTextureFont();
    VynGLTextureFont(VynGLTextureFont const&) = delete;
    VynGLTextureFont& operator=(VynGLTextureFont const&) = delete;

    // Stores the texture; builds the lists on the first call only.
    void make(unsigned int fontTexture);

    static float getWidth(char const* text);
    static float getWidth(char const*, unsigned int n) { return static_cast<float>(n) * 0.5f; }
    static float getWidth(char) { return 0.5f; }

    void begin(VynFontState const& state) const;
    static void alterColor(VynFontColor const& colour);
    void write(char const* text) const;
    void write(char const* text, unsigned int n) const;
    static void end();

    // The glyphs in their order in the texture, 15 to a row.
    static constexpr char const glyphs[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\"$!?();,.:_- "
        "\xF6\xE4\xFC#+*'/&%=[]{}\\\xDF<>|";
    static constexpr unsigned int glyphCount = sizeof(glyphs) - 1;
    static constexpr unsigned int glyphColumns = 15;

    unsigned int listBase = 0;  // first of 256 lists; 0 = not made
    unsigned int texture = 0;
};
