/*
 * Generates a set of textures procedurally, writes them into a texture archive and checks that
 * archive against the images in memory. Two colour styles feed the noise and wave painters to give
 * a folder of images each, and the font atlas and console panels go to the root. The entry list
 * that build returns drives both write and verify, so verify compares what it reads back with the
 * same pixels that write composed. Entries of one folder must stand together in that list, because
 * write opens and closes folders as the name changes.
 */
#include "tools/archive_content.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "include/general/names.h"
#include "include/general/random.h"
#include "include/image/archive_writer.h"
#include "include/image/image_record.h"
#include "include/image/img_generators.h"
#include "include/image/texture_archive.h"
#include "tools/font_glyphs.h"

namespace {

constexpr double Pi = 3.141592653589793;

// Clamps v's position between the edges to 0..1, then eases it so the slope is zero at both ends.
// The edges must differ, since their distance is the divisor.
float smoothstep(float edge0, float edge1, float v)
{
    float const t = std::clamp((v - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

unsigned char toByte(float v)
{
    // Clamping comes before rounding, so painters may overshoot 0..1 without wrapping a byte: 1.3
    // gives 255, and 0.5 gives 127.5, rounded to 128.
    return static_cast<unsigned char>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// Value noise on a lattice that wraps after `periodX` by `periodY` cells, so
// that an image sampled over one period tiles without a seam.
class CPeriodicNoise {
public:
    // Fills the lattice row by row from one generator seeded here, so the seed and both periods
    // together decide the pattern. Both periods must be at least 1, as they are divisors later.
    CPeriodicNoise(unsigned int periodX, unsigned int periodY, unsigned int seed)
        : px(periodX), py(periodY), values(std::size_t{periodX} * periodY)
    {
        CRandom random(seed);
        for (float& v : values)
            v = random.getFloat();
    }

    // At (u, v) in periods: [0, 1) covers the lattice once.
    float at(double u, double v) const
    {
        // Blends the four lattice values around the point, with eased weights so that cell borders
        // show no crease. With px = 8 and u = 0.95, fx is 7.6: the cell is 7, sx is 0.6 and wx is
        // 0.36 * 1.8 = 0.648. Coordinates should not be negative, as the remainder would then be
        // negative before its cast to unsigned.
        double const fx = u * px;
        double const fy = v * py;
        double const ix = std::floor(fx);
        double const iy = std::floor(fy);
        auto const sx = static_cast<float>(fx - ix);
        auto const sy = static_cast<float>(fy - iy);
        auto const x0 = static_cast<unsigned int>(static_cast<long long>(ix) % px);
        auto const y0 = static_cast<unsigned int>(static_cast<long long>(iy) % py);
        float const wx = sx * sx * (3 - 2 * sx);
        float const wy = sy * sy * (3 - 2 * sy);
        float const top = lattice(x0, y0) + wx * (lattice(x0 + 1, y0) - lattice(x0, y0));
        float const bottom = lattice(x0, y0 + 1) + wx * (lattice(x0 + 1, y0 + 1) - lattice(x0, y0 + 1));
        return top + wy * (bottom - top);
    }

private:
    // The remainder here makes the noise periodic: the neighbour x0 + 1 of the last column is
    // column 0, so callers need not wrap it themselves.
    float lattice(unsigned int x, unsigned int y) const { return values[(x % px) + std::size_t{y % py} * px]; }

    unsigned int px, py;
    std::vector<float> values;
};

// Octaves of periodic noise, each twice as fine and half as strong; 0 to 1.
class CFractalNoise {
public:
    CFractalNoise(unsigned int periodX, unsigned int periodY, unsigned int octaves, unsigned int seed)
    {
        // Doubling the period keeps each octave whole over the same image, so the sum tiles as
        // well. The seed times 31 plus the octave gives every layer its own lattice, also between
        // neighbouring seeds as long as there are at most 31 octaves.
        for (unsigned int i = 0; i < octaves; ++i)
            layers.emplace_back(periodX << i, periodY << i, seed * 31 + i);
    }

    float at(double u, double v) const
    {
        float sum = 0, weight = 0, amplitude = 1;
        for (CPeriodicNoise const& layer : layers) {
            sum += amplitude * layer.at(u, v);
            weight += amplitude;
            amplitude *= 0.5f;
        }
        // Dividing by the summed amplitudes keeps the result in the range of a single layer; five
        // octaves weigh 1.9375 in all. At least one octave is needed, or this divides zero by
        // zero.
        return sum / weight;
    }

private:
    std::vector<CPeriodicNoise> layers;
};

// The painters add 1 to 6 to the seed, a different number for each image, so the images of one
// planet do not share a noise pattern.
struct SPlanetStyle {
    unsigned int seed;
    float warm[3];     // detail tint
    float canopy[3];   // vegetation colour
    float ramp[3][3];  // low, middle, high ground of the colour ramp
};

SPlanetStyle const Native = {11, {1.0f, 0.94f, 0.82f}, {0.22f, 0.5f, 0.16f},
                             {{0.85f, 0.78f, 0.55f}, {0.3f, 0.55f, 0.2f}, {0.55f, 0.5f, 0.45f}}};
SPlanetStyle const Moon = {23, {0.93f, 0.93f, 0.95f}, {0.45f, 0.46f, 0.48f},
                           {{0.6f, 0.6f, 0.62f}, {0.45f, 0.45f, 0.47f}, {0.75f, 0.75f, 0.76f}}};

// Calls paint for each pixel with u and v from 0 up to but not including 1, which is one full
// noise period, and converts its floats to bytes. There can be at most 4 channels, the size of
// both buffers. The values carry over from pixel to pixel, so paint has to set every channel in
// use.
template <class Paint>
CImage painted(unsigned int w, unsigned int h, unsigned char channels, Paint paint)
{
    CImage image(w, h, channels);
    float values[4] = {};
    for (unsigned int y = 0; y < h; ++y)
        for (unsigned int x = 0; x < w; ++x) {
            paint(static_cast<double>(x) / w, static_cast<double>(y) / h, values);
            unsigned char bytes[4];
            for (unsigned char k = 0; k < channels; ++k)
                bytes[k] = toByte(values[k]);
            image.set(x, y, bytes, channels);
        }
    return image;
}

// Sand, vegetation and rock from the first row to the last, in 16 steps.
CImage colourRamp(SPlanetStyle const& style)
{
    return painted(64, 64, 3, [&](double, double v, float* out) {
        // Dividing by 15 rather than 16 lets the last step reach t = 1, the pure high colour. Each
        // step is 4 of the 64 rows. Step 5 has t = 0.333 and s = 0.667 between low and middle;
        // step 8 has t = 0.533 and s = 0.067 between middle and high.
        float const t = static_cast<float>(std::floor(v * 16) / 15);
        float const* a = t < 0.5f ? style.ramp[0] : style.ramp[1];
        float const* b = t < 0.5f ? style.ramp[1] : style.ramp[2];
        float const s = t < 0.5f ? t * 2 : t * 2 - 1;
        for (int k = 0; k < 3; ++k)
            out[k] = a[k] + s * (b[k] - a[k]);
    });
}

// Light detail, so that modulating the ground does not darken it.
CImage detail(SPlanetStyle const& style)
{
    CFractalNoise const noise(8, 8, 5, style.seed + 1);
    return painted(256, 256, 3, [&](double u, double v, float* out) {
        // With noise from 0 to 1 the light stays between 0.65 and 1, so the tint is never
        // exceeded.
        float const light = 0.65f + 0.35f * noise.at(u, v);
        for (int k = 0; k < 3; ++k)
            out[k] = style.warm[k] * light;
    });
}

// Macro variation around the sphere, even towards the poles.
CImage bump(SPlanetStyle const& style)
{
    CFractalNoise const noise(8, 4, 4, style.seed + 2);
    return painted(512, 256, 3, [&](double u, double v, float* out) {
        // The half row samples the sine at row centres, which makes the fade symmetric between the
        // first and last of the 256 rows. At the equator grey spans 0.7 to 1; at the poles it
        // settles close to 0.85, hiding the pinched noise there.
        auto const pole = static_cast<float>(std::sin(Pi * (v + 0.5 / 256)));
        float const grey = 0.85f + (noise.at(u, v) - 0.5f) * 0.3f * pole;
        out[0] = out[1] = out[2] = grey;
    });
}

// Unit normals of a sum of sines with whole wave numbers (so the height
// field wraps), from wrapped central differences.
CImage waves(SPlanetStyle const& style)
{
    constexpr unsigned int Side = 256;
    struct Wave {
        int kx, ky;
        double amplitude;
    };
    CRandom random(style.seed + 3);
    std::vector<Wave> set;
    // Braces evaluate their items from left to right, so kx is always drawn before ky. As function
    // arguments the two draws could swap and change the pattern.
    for (int i = 0; i < 10; ++i)
        set.push_back({random.get(-8, 8), random.get(-8, 8), 1.0 / (i + 2)});
    auto height = [&](int x, int y) {
        double h = 0;
        // The index i doubles as the phase in radians, so the waves do not all cross zero at the
        // origin.
        for (unsigned int i = 0; i < set.size(); ++i)
            h += set[i].amplitude * std::sin(2 * Pi * (set[i].kx * x + set[i].ky * y) / Side + i);
        return h;
    };
    CImage image(Side, Side, 3);
    image.setNormalMap(true);
    // Slopes of up to about 0.6: ripples, not cliffs.
    constexpr double Steepness = 0.01;
    for (int y = 0; y < static_cast<int>(Side); ++y)
        for (int x = 0; x < static_cast<int>(Side); ++x) {
            // Side is added first because the remainder of a negative number is negative: -1
            // becomes 255, and 256 becomes 0.
            auto wrap = [](int c) { return (c + static_cast<int>(Side)) % static_cast<int>(Side); };
            double const dx = (height(wrap(x + 1), y) - height(wrap(x - 1), y)) * Steepness * Side;
            double const dy = (height(x, wrap(y + 1)) - height(x, wrap(y - 1))) * Steepness * Side;
            double const length = std::sqrt(dx * dx + dy * dy + 1);
            // The normal of a height field is (-dx, -dy, 1) scaled to unit length, so z is always
            // positive and flat ground gives (0, 0, 1).
            float const normal[3] = {static_cast<float>(-dx / length), static_cast<float>(-dy / length),
                                     static_cast<float>(1 / length)};
            image.setNormal(static_cast<unsigned int>(x), static_cast<unsigned int>(y), normal);
        }
    return image;
}

// Canopy blobs: colour from the noise, alpha a steep threshold of it.
CImage trees(SPlanetStyle const& style, unsigned int side, unsigned int period, unsigned int seed)
{
    // The period is in cells across the image, so side / period sets the size of the blobs: 256 /
    // 8 gives cells of 32 pixels, 128 / 16 cells of 8. The colour factor runs from 0.7 to 1.3.
    CFractalNoise const noise(period, period, 3, style.seed + seed);
    return painted(side, side, 4, [&](double u, double v, float* out) {
        float const n = noise.at(u, v);
        for (int k = 0; k < 3; ++k)
            out[k] = style.canopy[k] * (0.7f + 0.6f * n);
        out[3] = smoothstep(0.48f, 0.58f, n);
    });
}

CImage clouds(SPlanetStyle const& style)
{
    // Six cells by three on an image twice as wide as high keeps the cells square. Only alpha
    // varies: noise below 0.45 is clear sky, above 0.75 solid cloud.
    CFractalNoise const noise(6, 3, 5, style.seed + 6);
    return painted(512, 256, 4, [&](double u, double v, float* out) {
        out[0] = out[1] = out[2] = 1.0f;
        out[3] = smoothstep(0.45f, 0.75f, noise.at(u, v));
    });
}

// The texture font's atlas: glyph i in column i mod 15 and row i div 15 of a
// grid of 15.8 by 7.85 cells, its quad from 0.4 to 1.3 cells below the row's
// top; white, alpha = coverage. Drawn from the top and flipped, since the
// font's texture coordinate 0 is the image's first row.
CImage fontAtlas()
{
    constexpr unsigned int Side = 256;
    constexpr unsigned int CellWidth = 2;   // pixels per glyph column
    constexpr unsigned int CellHeight = 3;  // pixels per glyph row
    CImage atlas(Side, Side, 4);
    // Clear pixels are white too, so filtering at a glyph's edge blends only alpha and brings in
    // no dark fringe.
    for (unsigned int i = 0; i < Side * Side; ++i)
        atlas.set(i % Side, i / Side, 255, 255, 255, 0);
    for (unsigned int i = 0; i < FontGlyphs::Count; ++i) {
        FontGlyphs::SGlyph const& glyph = FontGlyphs::glyph(i);
        // Glyph 16 is in column 1 and row 1: left is round(16.2) + 3 = 19 and top is round(45.66)
        // + 1 = 47. The row i / 15 is meant to be an integer division, while the rest is computed
        // in floating point.
        auto const left = static_cast<unsigned int>(std::lround((i % 15) / 15.8 * Side)) + 3;
        auto const top = static_cast<unsigned int>(std::lround(((i / 15) + 0.4) / 7.85 * Side)) + 1;
        for (unsigned int row = 0; row < FontGlyphs::Rows; ++row)
            for (unsigned int column = 0; column < FontGlyphs::Columns; ++column) {
                if (glyph.rows[row][column] != '#')
                    continue;
                for (unsigned int py = 0; py < CellHeight; ++py)
                    for (unsigned int px = 0; px < CellWidth; ++px)
                        atlas.setChannel(left + column * CellWidth + px, top + row * CellHeight + py, 3, 255);
            }
    }
    atlas.flipVertical();
    return atlas;
}

CGColor const Clear(1, 1, 1, 0);

// A console bar: a vertical gradient in a 2-pixel border.
CImage panelBar(CGColor const& top, CGColor const& middle, CGColor const& bottom)
{
    // The unique_ptr frees the generated image once the return has copied it. The border is
    // painted over the gradient and is opaque, whatever alpha the colours have.
    std::unique_ptr<CImage> bar(igVertical(512, 64, bottom, middle, top, true));
    for (unsigned int y = 0; y < 64; ++y)
        for (unsigned int x = 0; x < 512; ++x) {
            bool const edge = x < 2 || y < 2 || x >= 510 || y >= 62;
            if (edge)
                bar->set(x, y, 110, 130, 170, 255);
        }
    return *bar;
}

// A soft highlight line across the middle of a bar, clear elsewhere.
CImage highlight()
{
    CImage line(512, 64, 4);
    for (unsigned int i = 0; i < 512 * 64; ++i)
        line.set(i % 512, i / 512, 255, 255, 255, 0);
    std::unique_ptr<CImage> glow(igVertical(512, 16, Clear, CGColor(0.85f, 0.9f, 1, 0.8f), Clear, true));
    // Placing 16 rows at offset 24 leaves 24 rows free on either side of the 64.
    line.draw(glow.get(), 0, 24, CImage::combineCopy);
    return line;
}

// The console's text area: a dark translucent panel in a light border.
CImage body()
{
    CImage panel(256, 256, 4);
    for (unsigned int y = 0; y < 256; ++y)
        for (unsigned int x = 0; x < 256; ++x) {
            bool const edge = x < 2 || y < 2 || x >= 254 || y >= 254;
            if (edge)
                panel.set(x, y, 110, 130, 170, 230);
            else
                panel.set(x, y, 12, 18, 30, 180);
        }
    return panel;
}

// Adds the same seven names for each planet, told apart only by folder, and keeps them adjacent as
// write requires.
void addPlanet(std::vector<ArchiveContent::SEntry>& entries, char const* folder, SPlanetStyle const& style)
{
    entries.push_back({folder, "color", ImageRecord::PaletteQuadtree, colourRamp(style)});
    entries.push_back({folder, "desert", ImageRecord::Bzip2, detail(style)});
    entries.push_back({folder, "bump", ImageRecord::Bzip2, bump(style)});
    entries.push_back({folder, "waves", ImageRecord::Raw, waves(style)});
    entries.push_back({folder, "tree_l", ImageRecord::Bzip2, trees(style, 256, 8, 4)});
    entries.push_back({folder, "tree_s", ImageRecord::Bzip2, trees(style, 128, 16, 5)});
    entries.push_back({folder, "clouds", ImageRecord::Bzip2, clouds(style)});
}

// Lists one line per entry, with the folder and a slash before the name unless the entry is in the
// root, such as "native/color: ".
CString contentsText(std::vector<ArchiveContent::SEntry> const& entries)
{
    CString text("Glimmerdeep texture archive, written by gd_mkarchive 1\n");
    for (auto const& entry : entries) {
        text += CString((entry.folder.empty() ? "" : entry.folder + "/").c_str()) + entry.name.c_str() + ": " +
                entry.image.toString() + " codec " + IntToStr(entry.codec) + "\n";
    }
    return text;
}

}  // namespace

namespace ArchiveContent {

std::vector<SEntry> build()
{
    std::vector<SEntry> entries;
    // Root entries follow the planets; their empty folder name makes write close the last planet's
    // folder. The foot bar takes the head's colours in reverse order, so the two mirror each
    // other.
    addPlanet(entries, "native", Native);
    addPlanet(entries, "moon", Moon);
    CGColor const deep(0.05f, 0.07f, 0.14f, 0.85f), mid(0.14f, 0.18f, 0.3f, 0.85f), light(0.22f, 0.28f, 0.42f, 0.85f);
    entries.push_back({"", "text", ImageRecord::PaletteQuadtree, fontAtlas()});
    entries.push_back({"", "head", ImageRecord::Bzip2, panelBar(light, mid, deep)});
    entries.push_back({"", "head_li", ImageRecord::Bzip2, highlight()});
    entries.push_back({"", "body", ImageRecord::PaletteQuadtree, body()});
    entries.push_back({"", "foot", ImageRecord::Bzip2, panelBar(deep, mid, light)});
    entries.push_back({"", "foot_li", ImageRecord::Bzip2, highlight()});
    return entries;
}

// Returns false if an image cannot be composed, before anything is saved, or else the result of
// the save.
bool write(std::vector<SEntry> const& entries, std::string const& path)
{
    CArchiveWriter writer(CTextureArchive::Version);
    writer.addContents(contentsText(entries).c_str());
    std::string open;
    for (SEntry const& entry : entries) {
        // A changed name closes the folder that is open, if any, and opens the new one. An empty
        // name stands for the root, which is neither opened nor closed.
        if (entry.folder != open) {
            if (!open.empty())
                writer.endFolder();
            if (!entry.folder.empty())
                writer.beginFolder(entry.folder.c_str());
            open = entry.folder;
        }
        std::vector<unsigned char> record;
        if (!ImageRecord::compose(entry.image, entry.codec, record))
            return false;
        // Each entry gets a single record, which is why verify expects exactly one face.
        writer.addEntry(entry.name.c_str(), {record});
    }
    if (!open.empty())
        writer.endFolder();
    return writer.save(path.c_str());
}

// Returns one message per mismatch, so an empty result means every entry matched. A failed open
// ends the check at once; later faults are collected and the loop goes on.
std::vector<std::string> verify(std::vector<SEntry> const& entries, std::string const& path)
{
    std::vector<std::string> faults;
    CTextureArchive archive;
    if (!archive.open(CString(path.c_str())))
        return {path + ": " + archive.errorStr()};
    // Pixels are compared byte for byte, so a codec that loses anything is reported. The null and
    // size checks must come first, because std::equal reads as many bytes from the decoded image
    // as the source has.
    auto same = [](CImage const* decoded, CImage const& source) {
        return decoded && decoded->getWidth() == source.getWidth() && decoded->getHeight() == source.getHeight() &&
               decoded->getChannels() == source.getChannels() && decoded->isNormalMap() == source.isNormalMap() &&
               std::equal(source.getData(), source.getData() + source.size(), decoded->getData());
    };
    for (SEntry const& entry : entries) {
        std::string const name = (entry.folder.empty() ? "" : entry.folder + "/") + entry.name;
        if (!entry.folder.empty() && !archive.enter(str2name(entry.folder.c_str()))) {
            faults.push_back(name + ": folder missing");
            // The folder was not entered, so skipping the dropBack at the loop's end is right
            // here.
            continue;
        }
        STAentry* found = archive.select64(str2name(entry.name.c_str()));
        if (!found || found->faceCount != 1) {
            faults.push_back(name + ": entry missing or not one face");
        } else {
            if (!same(archive.getData(0), entry.image))
                faults.push_back(name + ": texture path differs");
            // Decodes the entry a second time from its raw record, apart from the texture path
            // above, so a fault can be traced to one of the two readers. A null record becomes a
            // null image, which same reports as different.
            std::unique_ptr<unsigned char[]> raw(archive.getRaw(found->faces[0]));
            std::unique_ptr<CImage> extracted(
                raw ? ImageExtractor::extractImage(raw.get(), found->faces[0].recordSize) : nullptr);
            if (!same(extracted.get(), entry.image))
                faults.push_back(name + ": extraction differs");
        }
        // Goes back to the root, since the next entry's folder is entered from there.
        if (!entry.folder.empty())
            archive.dropBack();
    }
    return faults;
}

}  // namespace ArchiveContent
