/*
 * Checks the generated archive content twice over: against the archive file as built, and on its
 * own for what the textures must fulfil. The tests share one list of entries, built on first use,
 * and look entries up in it by folder and name. From there they read pixels directly: channel
 * counts and normal map flags, the length and tilt of the wave normals, the step across the edges
 * of tiled textures, and the place and orientation of the glyphs in the font atlas.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "include/general/names.h"
#include "include/image/texture_archive.h"
#include "tools/archive_content.h"
#include "tools/font_glyphs.h"

namespace {

// Built once and kept until the program ends, so the pointers that find returns into it stay valid
// across tests.
std::vector<ArchiveContent::SEntry> const& content()
{
    static std::vector<ArchiveContent::SEntry> const entries = ArchiveContent::build();
    return entries;
}

// Returns null for an unknown entry. Several tests below dereference the result without a check,
// so renaming an entry in the content makes them crash rather than fail.
ArchiveContent::SEntry const* find(std::string const& folder, std::string const& name)
{
    for (auto const& entry : content())
        if (entry.folder == folder && entry.name == name)
            return &entry;
    return nullptr;
}

// Mean absolute difference between two columns (or rows) of an image.
double lineDifference(CImage const& image, bool rows, unsigned int a, unsigned int b)
{
    // Walking along a row takes as many steps as the image is wide, along a column as many as it
    // is high. The result is in byte levels per channel: 0 for equal lines, 255 at most.
    unsigned int const length = rows ? image.getWidth() : image.getHeight();
    double sum = 0;
    for (unsigned int i = 0; i < length; ++i) {
        unsigned char const* p = rows ? image.getVerified(i, a) : image.getVerified(a, i);
        unsigned char const* q = rows ? image.getVerified(i, b) : image.getVerified(b, i);
        for (unsigned char k = 0; k < image.getChannels(); ++k)
            sum += std::abs(int{p[k]} - int{q[k]});
    }
    return sum / (length * image.getChannels());
}

TEST(ArchiveContentTest, TheBuiltArchiveHoldsExactlyTheContent)
{
    // verify returns its findings as texts, so comparing with an empty list prints each of them
    // when the test fails.
    EXPECT_EQ(ArchiveContent::verify(content(), GD_RUN_ARCHIVE), std::vector<std::string>{});
}

TEST(ArchiveContentTest, EveryTextureTheClientFetchesFitsItsUse)
{
    struct Use {
        char const* name;
        unsigned char channels;
        bool normalMap;
    };
    std::vector<Use> const planet = {{"color", 3, false},  {"desert", 3, false}, {"bump", 3, false},
                                     {"waves", 3, true},   {"tree_l", 4, false}, {"tree_s", 4, false},
                                     {"clouds", 4, false}};
    for (char const* folder : {"native", "moon"})
        for (Use const& use : planet) {
            ArchiveContent::SEntry const* entry = find(folder, use.name);
            ASSERT_TRUE(entry) << folder << "/" << use.name;
            EXPECT_EQ(entry->image.getChannels(), use.channels) << use.name;
            EXPECT_EQ(entry->image.isNormalMap(), use.normalMap) << use.name;
            EXPECT_GE(entry->image.getHeight(), 2u) << use.name;
        }
    for (char const* name : {"text", "head", "head_li", "body", "foot", "foot_li"}) {
        ArchiveContent::SEntry const* entry = find("", name);
        ASSERT_TRUE(entry) << name;
        EXPECT_EQ(entry->image.getChannels(), 4) << name;
    }
    // Two folders of 7 and 6 more make 20. As each of these was found above, the count shows that
    // there are no further entries.
    EXPECT_EQ(content().size(), 2 * planet.size() + 6);
}

TEST(ArchiveContentTest, WavesAreUnitNormalsThatTiltBothWays)
{
    CImage const& waves = find("native", "waves")->image;
    // Starting from the opposite ends of the range lets the first normal replace both values.
    float lowest[2] = {1, 1}, highest[2] = {-1, -1};
    for (unsigned int y = 0; y < waves.getHeight(); ++y)
        for (unsigned int x = 0; x < waves.getWidth(); ++x) {
            float normal[3];
            waves.getNormal(x, y, normal);
            // This is the squared length; the tolerance leaves room for rounding in the 8-bit
            // channels.
            EXPECT_NEAR(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2], 1.0f, 0.03f);
            for (int k = 0; k < 2; ++k) {
                lowest[k] = std::min(lowest[k], normal[k]);
                highest[k] = std::max(highest[k], normal[k]);
            }
        }
    for (int k = 0; k < 2; ++k) {
        EXPECT_LT(lowest[k], -0.2f);
        EXPECT_GT(highest[k], 0.2f);
    }
}

TEST(ArchiveContentTest, TiledTexturesHaveNoSeam)
{
    for (char const* folder : {"native", "moon"})
        for (char const* name : {"desert", "waves", "tree_l", "tree_s", "clouds", "bump"}) {
            CImage const& image = find(folder, name)->image;
            unsigned int const w = image.getWidth();
            unsigned int const h = image.getHeight();
            // Across the wrap the step is no larger than a step inside.
            double const inside = std::max(lineDifference(image, false, w / 2, w / 2 + 1), 0.5);
            // The last and the first column are neighbours when the texture repeats. The inside
            // step is taken in the middle of the image and raised to at least 0.5, so a nearly
            // flat texture still has a limit of 1.5 and not 0.
            EXPECT_LE(lineDifference(image, false, w - 1, 0), 3 * inside) << folder << "/" << name;
            // For "bump" just the columns are compared, not the top and bottom rows.
            if (std::string(name) != "bump") {
                double const insideRows = std::max(lineDifference(image, true, h / 2, h / 2 + 1), 0.5);
                EXPECT_LE(lineDifference(image, true, h - 1, 0), 3 * insideRows) << folder << "/" << name;
            }
        }
}

TEST(ArchiveContentTest, FontAtlasPutsEachGlyphInItsCell)
{
    CImage const& atlas = find("", "text")->image;
    // Coverage inside glyph i's quad, in the font's texture coordinates
    // (t = 0 is the first row).
    auto covered = [&](unsigned int i) {
        // Fifteen glyphs to a row: glyph 16 has k = 1 and r = 1, which gives columns 16 to 31 and
        // rows 180 to 209.
        unsigned int const k = i % 15, r = i / 15;
        auto const left = static_cast<unsigned int>(k / 15.8 * 256), right = static_cast<unsigned int>((k + 1) / 15.8 * 256);
        // The row is flipped by 1 - t, so the larger t gives the lower image row. Quads of
        // neighbouring rows do not overlap, and a quad's right edge is the next one's left edge,
        // so no pixel is counted twice.
        auto const bottom = static_cast<unsigned int>((1 - (r + 1.3) / 7.85) * 256);
        auto const top = static_cast<unsigned int>((1 - (r + 0.4) / 7.85) * 256);
        unsigned int count = 0;
        for (unsigned int y = bottom; y < top; ++y)
            for (unsigned int x = left; x < right; ++x)
                count += atlas.getVerified(x, y)[3] != 0;
        return count;
    };
    unsigned int total = 0;
    for (unsigned int i = 0; i < FontGlyphs::Count; ++i) {
        if (FontGlyphs::glyph(i).code == ' ')
            EXPECT_EQ(covered(i), 0u);
        else
            EXPECT_GT(covered(i), 0u) << FontGlyphs::glyph(i).code;
        total += covered(i);
    }
    // Nothing lies outside the quads.
    unsigned int all = 0;
    for (unsigned int i = 0; i < 256 * 256; ++i)
        all += atlas.getVerified(i % 256, i / 256)[3] != 0;
    // Equal sums prove that no pixel is covered outside the quads, since each quad pixel went into
    // total exactly once.
    EXPECT_EQ(all, total);
    // Upright after the flip: the bar of "T" is its highest row in t, the stem its lowest.
    unsigned int const t = 26 + 19;
    // Guards the index: 45 is the first glyph of row 3, and the shape checked below is that of a
    // T.
    ASSERT_EQ(FontGlyphs::glyph(t).code, 'T');
    auto const left = static_cast<unsigned int>((t % 15) / 15.8 * 256);
    auto rowCoverage = [&](unsigned int y) {
        unsigned int count = 0;
        for (unsigned int x = left; x < left + 16; ++x)
            count += atlas.getVerified(x, y)[3] != 0;
        return count;
    };
    auto const bottom = static_cast<unsigned int>((1 - (t / 15 + 1.3) / 7.85) * 256);
    auto const top = static_cast<unsigned int>((1 - (t / 15 + 0.4) / 7.85) * 256);
    // Both start at the wrong end so that the loop can narrow them. Without any covered row,
    // highest would stay at bottom and the width check would fail.
    unsigned int lowest = top, highest = bottom;
    for (unsigned int y = bottom; y < top; ++y)
        if (rowCoverage(y) != 0) {
            lowest = std::min(lowest, y);
            highest = std::max(highest, y);
        }
    // The bar is 10 pixels wide and the stem 2; a glyph stored upside down would swap the two
    // numbers.
    EXPECT_EQ(rowCoverage(highest), 10u);
    EXPECT_EQ(rowCoverage(lowest), 2u);
}

}  // namespace
