/*
 * Builds models in memory for a file writer and checks what the loader makes of a written one. The
 * drawn models start as render vertices and index lists, from which `meshOf` derives the meshes.
 * Others are chunk shapes sized by a byte budget or a count, which repeat small records so that
 * names, lists and references pile up. `seedModels` and `seedFiles` gather a selection under file
 * names, the latter as raw bytes. `verify` loads a file and compares it with the model passed
 * along, which must be the one it was written from.
 */
#include "include/general/link_anchor.h"

#include "tools/tree_content.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <cstring>
#include <numbers>
#include <string>
#include <unordered_map>
#include <utility>

#include "include/general/names.h"
#include "include/image/image.h"
#include "include/image/image_record.h"
#include "include/math/matrix.h"
#include "include/structure/structure.h"
#include "tools/riff_bytes.h"

using namespace ModelWriter;

namespace {

constexpr float pi = std::numbers::pi_v<float>;
// Fills the second face slot of an edge for as long as only one triangle uses it.
constexpr unsigned int NO_FACE = 0xFFFFFFFFu;
// The bit of a material's flags that `verify` expects back as the loaded material's alpha test.
constexpr unsigned int ALPHA_TEST = 1;

// Floats per render vertex: position, normal, one pair of coordinates.
constexpr unsigned int VERTEX_FLOATS = 8;

// The fields stand in the order in which `pushVertex` appends them, and `verticesOf` copies the
// eight floats back in one run. A field added or moved here has to change there and in
// `VERTEX_FLOATS` as well.
struct SVertex {
    float position[3];
    float normal[3];
    float uv[2];
};

// Whole-number hash noise in [0, 1): the textures repeat exactly on every run.
float noise(unsigned int x, unsigned int y, unsigned int seed)
{
    // Unsigned arithmetic wraps on overflow, which the mixing relies on. The low 16 bits divided
    // by 65536 give at most 65535 / 65536, so the result stays below 1.
    unsigned int h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65536.0f;
}

std::vector<unsigned char> record(CImage const& image, unsigned char codec)
{
    std::vector<unsigned char> bytes;
    ImageRecord::compose(image, codec, bytes);
    return bytes;
}

// Bark: dark brown furrows running up the trunk.
CImage barkImage()
{
    CImage image(128, 128, 3);
    for (unsigned int y = 0; y < 128; ++y)
        for (unsigned int x = 0; x < 128; ++x) {
            // `x / 8` and `y / 32` are whole-number divisions, so the noise shifts blocks of 8 by
            // 32 pixels as one, while `x / 16.0f` keeps its fraction and runs through 128 / 16 = 8
            // waves across the image.
            float const furrow = 0.5f + 0.5f * std::sin(2 * pi * (x / 16.0f + 0.15f * noise(x / 8, y / 32, 1)));
            float const grain = noise(x, y / 4, 2);
            // The weighted sum lies in [0, 1), so its floor after the factor 4 is 0 to 3 and
            // `level` is 0, 4, 8 or 12. The image thus has at most four colours, from (70, 48, 30)
            // to (94, 60, 36).
            auto const level = static_cast<unsigned char>(4 * std::floor(4 * (0.55f * furrow + 0.45f * grain)));
            unsigned char const rgb[3] = {static_cast<unsigned char>(70 + 2 * level),
                                          static_cast<unsigned char>(48 + level),
                                          static_cast<unsigned char>(30 + level / 2)};
            image.set(x, y, rgb, 3);
        }
    return image;
}

// Leaves: green clusters with transparent gaps between them.
CImage leavesImage()
{
    CImage image(256, 256, 4);
    for (unsigned int y = 0; y < 256; ++y)
        for (unsigned int x = 0; x < 256; ++x) {
            // The weights add up to 1, so the sum stays in [0, 1) and the threshold 0.42 works as
            // a share of that range. The whole-number divisions make the noise constant over
            // squares of 16 and of 6 pixels; the last term varies by pixel and frays the edges.
            float const cluster = 0.5f * noise(x / 16, y / 16, 3) + 0.3f * noise(x / 6, y / 6, 4) + 0.2f * noise(x, y, 5);
            bool const leaf = cluster > 0.42f;
            float const shade = 0.6f + 0.4f * noise(x / 3, y / 3, 6);
            // Alpha is either 0 or 255, so an alpha test at 0.5 splits the pixels without a
            // doubtful case. The gaps keep a leaf colour too, so filtering across an edge does not
            // blend in black.
            unsigned char const rgba[4] = {static_cast<unsigned char>(60 * shade), static_cast<unsigned char>(150 * shade),
                                           static_cast<unsigned char>(50 * shade), static_cast<unsigned char>(leaf ? 255 : 0)};
            image.set(x, y, rgba, 4);
        }
    return image;
}

void pushVertex(SRenderObject& object, SVertex const& v)
{
    // Appends eight floats and counts one vertex; `verticesOf` trusts the count to match the
    // floats, so vertices should be added through here only.
    object.vertices.insert(object.vertices.end(), v.position, v.position + 3);
    object.vertices.insert(object.vertices.end(), v.normal, v.normal + 3);
    object.vertices.insert(object.vertices.end(), v.uv, v.uv + 2);
    ++object.vertexCount;
}

// The mesh of a level of detail: the render vertices' positions and the
// triangles of the index list, with edges derived from the triangles.
SMesh meshOf(std::vector<SVertex> const& vertices, std::vector<unsigned int> const& triangles)
{
    SMesh mesh;
    std::map<unsigned int, unsigned int> renumbered;
    // The new number is the map's size before the insertion, so vertices are numbered in order of
    // first use: indices 7, 3, 9 become 0, 1, 2. A repeated index inserts nothing and adds no
    // vertex, and a render vertex that no triangle names is left out of the mesh.
    for (unsigned int index : triangles)
        if (renumbered.emplace(index, static_cast<unsigned int>(renumbered.size())).second)
            mesh.vertices.push_back({vertices[index].position[0], vertices[index].position[1],
                                     vertices[index].position[2], 1.0f});
    // Maps an edge, smaller vertex number first, to its place in `mesh.edges`, so that both
    // directions of travel find the same edge.
    std::map<std::pair<unsigned int, unsigned int>, std::size_t> edgeOf;
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
        auto const face = static_cast<unsigned int>(mesh.faces.size());
        unsigned int const corner[3] = {renumbered[triangles[t]], renumbered[triangles[t + 1]],
                                        renumbered[triangles[t + 2]]};
        mesh.faces.push_back({corner[0], corner[1], corner[2], 0});
        for (int k = 0; k < 3; ++k) {
            // std::minmax returns references into `corner`, which has to stay alive for as long as
            // `key` is used.
            auto const key = std::minmax(corner[k], corner[(k + 1) % 3]);
            // The first triangle on an edge creates it with one face, a later one fills the second
            // slot. Triangles {0, 1, 2} and {2, 1, 3} give five edges, of which 1-2 has faces 0
            // and 1 and the other four keep `NO_FACE`. A third triangle on an edge would replace
            // the second face.
            auto const [at, fresh] = edgeOf.emplace(key, mesh.edges.size());
            if (fresh)
                mesh.edges.push_back({key.first, key.second, face, NO_FACE});
            else
                mesh.edges[at->second][3] = face;
        }
    }
    return mesh;
}

// Triangles of strips and lists, as the renderer would draw them.
std::vector<unsigned int> triangleList(SLevel const& level)
{
    // Without segments the indices are a plain triangle list. With them, the first segment is the
    // length of such a list and each further one the length of a strip that follows it.
    if (level.segments.empty())
        return level.indices;
    std::vector<unsigned int> out;
    std::size_t at = 0;
    for (std::size_t s = 0; s < level.segments.size(); ++s) {
        unsigned int const length = level.segments[s];
        if (s == 0) {
            out.insert(out.end(), level.indices.begin(), level.indices.begin() + length);
        } else {
            // A strip of n indices gives n - 2 triangles, and the sum on the left keeps a length
            // below 2 from wrapping. Every odd triangle swaps its first two corners, since a
            // strip's winding alternates: 0, 1, 2, 3 becomes {0, 1, 2} and {2, 1, 3}.
            for (unsigned int k = 0; k + 2 < length; ++k) {
                unsigned int const a = level.indices[at + k], b = level.indices[at + k + 1], c = level.indices[at + k + 2];
                if (k % 2 == 0)
                    out.insert(out.end(), {a, b, c});
                else
                    out.insert(out.end(), {b, a, c});
            }
        }
        // Advances past the list as well as the strips. Indices beyond the last segment are never
        // read, but the lengths must not add up to more than there are.
        at += length;
    }
    return out;
}

std::vector<SVertex> verticesOf(SRenderObject const& object)
{
    std::vector<SVertex> out(object.vertexCount);
    // Undoes `pushVertex`: vertex v starts at float 8 * v.
    for (unsigned int v = 0; v < object.vertexCount; ++v)
        std::copy_n(object.vertices.data() + v * VERTEX_FLOATS, VERTEX_FLOATS, &out[v].position[0]);
    return out;
}

// An eight-sided trunk tapering from 0.45 to 0.15 over 7 units, in three
// rings; the coarse level skips the middle ring.
SRenderObject trunkGeometry()
{
    constexpr unsigned int sides = 8, rings = 3;
    constexpr float height = 7.0f, bottom = 0.45f, top = 0.15f;
    SRenderObject object;
    object.object = "trunk";
    for (unsigned int r = 0; r < rings; ++r) {
        // Runs over 0, 0.5 and 1, which gives the radii 0.45, 0.3 and 0.15.
        float const t = static_cast<float>(r) / (rings - 1);
        float const radius = bottom + (top - bottom) * t;
        for (unsigned int s = 0; s <= sides; ++s) {
            // A ring has nine vertices for its eight sides: the ninth repeats the first position
            // with u = 1 instead of 0, so that the texture does not run backwards over the last
            // side. The remainder gives it the angle 0 itself, which keeps the two positions
            // exactly equal.
            float const angle = 2 * pi * static_cast<float>(s % sides) / sides;
            float const c = std::cos(angle), n = std::sin(angle);
            // The normal leans upwards by about the slope of the taper, (0.45 - 0.15) / 7 = 0.043.
            // It is left unnormalised, about 0.1 % longer than 1.
            pushVertex(object, {{radius * c, height * t, radius * n}, {c, 0.04f, n}, {static_cast<float>(s) / sides, 2 * t}});
        }
    }
    auto band = [](unsigned int lower, unsigned int upper, std::vector<unsigned int>& out) {
        for (unsigned int s = 0; s < sides; ++s) {
            // `a` and `b` are neighbours on the lower ring, `c` and `d` the ones above them; the
            // factor is `sides + 1` because of the repeated ninth vertex. Both triangles are wound
            // counter-clockwise as seen from outside.
            unsigned int const a = lower * (sides + 1) + s, b = a + 1;
            unsigned int const c = upper * (sides + 1) + s, d = c + 1;
            out.insert(out.end(), {a, c, b, b, c, d});
        }
    };
    // Both levels index the same 27 vertices: the fine one draws 32 triangles, the coarse one 16.
    // `meshOf` drops the unused middle ring from the coarse mesh, leaving it 18 vertices.
    SLevel fine, coarse;
    band(0, 1, fine.indices);
    band(1, 2, fine.indices);
    band(0, 2, coarse.indices);
    object.levels = {fine, coarse};
    return object;
}

// Crossed leaf cards in three tiers around the crown's centre, normals
// pointing outwards for soft lighting; the top tier's cards are strips.
SRenderObject crownGeometry()
{
    struct STier {
        float y, radius, height;
    };
    constexpr STier tiers[3] = {{0.0f, 2.6f, 3.2f}, {2.0f, 2.0f, 3.0f}, {4.0f, 1.3f, 2.6f}};
    constexpr unsigned int cardsPerTier = 4;
    SRenderObject object;
    object.object = "crown";
    SLevel fine, coarse;
    // Segment 0 is the length of the triangle list and grows by 6 with each listed card, to 2 * 4
    // * 6 = 48. It has to exist before the loop and stay first, since `triangleList` takes segment
    // 0 for the list.
    fine.segments.push_back(0);
    for (unsigned int t = 0; t < 3; ++t)
        for (unsigned int k = 0; k < cardsPerTier; ++k) {
            // Half a turn is enough, because a card reaches from -`dx` to `dx` through the axis:
            // the four cards of a tier stand 45 degrees apart. Each tier is turned 18 degrees
            // further than the one below it.
            float const angle = pi * (static_cast<float>(k) / cardsPerTier + 0.1f * t);
            float const dx = tiers[t].radius * std::cos(angle), dz = tiers[t].radius * std::sin(angle);
            float const low = tiers[t].y - tiers[t].height / 2, high = tiers[t].y + tiers[t].height / 2;
            unsigned int const first = object.vertexCount;
            float const corners[4][3] = {{-dx, low, -dz}, {dx, low, dz}, {-dx, high, -dz}, {dx, high, dz}};
            float const uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
            for (int c = 0; c < 4; ++c) {
                // The direction from the crown's origin to the corner, scaled to length 1. The
                // length cannot be 0, as each tier has a radius above 0.
                float normal[3] = {corners[c][0], corners[c][1], corners[c][2]};
                float const length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
                for (float& component : normal)
                    component /= length;
                pushVertex(object, {{corners[c][0], corners[c][1], corners[c][2]},
                                    {normal[0], normal[1], normal[2]}, {uv[c][0], uv[c][1]}});
            }
            // The cards of tier 2 get vertices here but no list indices; the loop below draws them
            // as strips.
            if (t < 2) {
                fine.indices.insert(fine.indices.end(), {first, first + 1, first + 2, first + 2, first + 1, first + 3});
                fine.segments[0] += 6;
            }
            // The coarse level keeps every other card of each tier, 6 of the 12. It has no
            // segments, so all of its 36 indices are one list.
            if (k % 2 == 0)
                coarse.indices.insert(coarse.indices.end(),
                                      {first, first + 1, first + 2, first + 2, first + 1, first + 3});
        }
    // The top tier as one strip per card, after the list.
    for (unsigned int k = 0; k < cardsPerTier; ++k) {
        // The top tier's vertices come after the 2 * 4 cards of four vertices below it, so its
        // first card starts at 32 and its second at 36. Four indices as a strip give the same two
        // triangles as the six of a listed card.
        unsigned int const first = (2 * cardsPerTier + k) * 4;
        fine.indices.insert(fine.indices.end(), {first, first + 1, first + 2, first + 3});
        fine.segments.push_back(4);
    }
    object.levels = {fine, coarse};
    return object;
}

void addMeshes(SObject& object, SRenderObject const& geometry)
{
    // One mesh per level in the same order, so `meshes[0]` is the finest level, from which
    // `verify` measures the box and radius.
    std::vector<SVertex> const vertices = verticesOf(geometry);
    for (SLevel const& level : geometry.levels)
        object.meshes.push_back(meshOf(vertices, triangleList(level)));
}

SMaterial material(char const* texture, unsigned int flags, std::array<float, 4> ambient, std::array<float, 4> diffuse,
                   float shininess)
{
    SMaterial out;
    out.flags = flags;
    out.ambient = ambient;
    out.diffuse = diffuse;
    out.shininess = shininess;
    out.alphaThreshold = 0.5f;
    // The layer refers to its texture by name, so the model needs a texture of that name for the
    // layer to find one.
    out.layers.push_back({0x2100, 0, texture});
    // Together these describe the eight floats `pushVertex` writes: three of position, three of
    // normal, and one layer of two coordinates.
    out.normalFloats = 3;
    out.coordLayers = 1;
    return out;
}

// A model of one object drawn by one material with one texture.
SModel oneObjectModel(SRenderObject const& geometry, SMaterial material, STexture texture)
{
    SModel model;
    SObject object;
    // A render object refers to its object by name, so the two must agree.
    object.name = geometry.object;
    addMeshes(object, geometry);
    model.objects.push_back(object);
    material.renderObjects.push_back(geometry);
    model.materials.push_back(material);
    model.textures.push_back(std::move(texture));
    return model;
}

// A small model of one card: the base of the seeds.
SModel littleModel()
{
    SRenderObject quad;
    quad.object = "card";
    pushVertex(quad, {{0, 0, 0}, {0, 0, 1}, {0, 0}});
    pushVertex(quad, {{1, 0, 0}, {0, 0, 1}, {1, 0}});
    pushVertex(quad, {{0, 1, 0}, {0, 0, 1}, {0, 1}});
    pushVertex(quad, {{1, 1, 0}, {0, 0, 1}, {1, 1}});
    // Three list indices, then a strip of four. The list draws {0, 1, 2} and the strip {0, 1, 2}
    // and {2, 1, 3}, so one small level holds both kinds of segment and a triangle that occurs
    // twice.
    quad.levels = {SLevel{{0, 1, 2, 0, 1, 2, 3}, {3, 4}}};
    CImage image(4, 4, 3);
    for (unsigned int y = 0; y < 4; ++y)
        for (unsigned int x = 0; x < 4; ++x) {
            unsigned char const rgb[3] = {static_cast<unsigned char>(60 * x), static_cast<unsigned char>(60 * y), 128};
            image.set(x, y, rgb, 3);
        }
    return oneObjectModel(quad, material("paint", 0, {0.2f, 0.2f, 0.2f, 1}, {0.8f, 0.8f, 0.8f, 1}, 0.0f),
                          {"paint", {record(image, ImageRecord::Raw)}});
}

std::vector<unsigned char> doubles(std::vector<double> const& values)
{
    return dataOf(values);
}

// A trace chunk: the target's name, then steps of a duration and N values.
SChunk trace(char const* id, char const* target, std::vector<double> const& steps)
{
    // Without steps the chunk holds only the name, which is how the link shapes keep a reference
    // to 16 bytes.
    SChunk chunk{id, nameData(target), {}};
    std::vector<unsigned char> const values = doubles(steps);
    chunk.data.insert(chunk.data.end(), values.begin(), values.end());
    return chunk;
}

// A model of one object, "shape", with the given chunks after its hull.
SModel shapeObject(std::vector<SChunk> chunks)
{
    SModel model;
    model.objects.resize(1);
    model.objects[0].name = "shape";
    model.objects[0].extra = std::move(chunks);
    return model;
}

}  // namespace

namespace TreeContent {

SModel tree()
{
    SModel model;
    model.info = "Glimmerdeep tree";
    // The zero byte separates two texts within one string. It is appended on its own because a
    // literal assigned as a C string would end at it.
    model.info.push_back('\0');
    model.info += "written by gd_mktree";

    SRenderObject const trunk = trunkGeometry();
    SRenderObject const crown = crownGeometry();
    SObject trunkObject;
    trunkObject.name = "trunk";
    addMeshes(trunkObject, trunk);
    SObject crownObject;
    crownObject.name = "crown";
    // Places the crown 6 units up the trunk it is a child of. Its lowest cards begin at 6 - 1.6 =
    // 4.4, so the trunk's top at 7 is inside the crown.
    crownObject.system[13] = 6.0;
    addMeshes(crownObject, crown);
    // Copies the crown, so its name, system and meshes have to be complete by now; the same goes
    // for the trunk one line further on.
    trunkObject.children.push_back(crownObject);
    model.objects.push_back(trunkObject);

    SMaterial bark = material("bark", 0, {0.3f, 0.25f, 0.2f, 1}, {0.55f, 0.42f, 0.3f, 1}, 0.05f);
    bark.renderObjects.push_back(trunk);
    SMaterial leaves = material("leaves", ALPHA_TEST, {0.2f, 0.3f, 0.15f, 1}, {0.35f, 0.6f, 0.25f, 1}, 0.0f);
    leaves.renderObjects.push_back(crown);
    model.materials = {bark, leaves};
    model.textures.push_back({"bark", {record(barkImage(), ImageRecord::PaletteQuadtree)}});
    model.textures.push_back({"leaves", {record(leavesImage(), ImageRecord::Bzip2)}});
    return model;
}

SModel denseModel(unsigned int triangles)
{
    // A grid of `side` by `side` cells has 2 * side * side triangles, and rounding up gives at
    // least as many as asked for: 1000 leads to side 23 and 1058 triangles. `triangles` must be at
    // least 1, since `side` is a divisor below.
    auto const side = static_cast<unsigned int>(std::ceil(std::sqrt(triangles / 2.0)));
    SRenderObject grid;
    grid.object = "ground";
    for (unsigned int z = 0; z <= side; ++z)
        for (unsigned int x = 0; x <= side; ++x) {
            float const u = static_cast<float>(x) / side, v = static_cast<float>(z) / side;
            float const y = 0.5f * std::sin(7 * u) * std::cos(5 * v);
            // The waves are shallow, 0.5 high over 100 units, and every normal points straight up.
            // The coordinates run to 8, which repeats the texture eight times along each side.
            pushVertex(grid, {{100 * u, y, 100 * v}, {0, 1, 0}, {u * 8, v * 8}});
        }
    SLevel level;
    for (unsigned int z = 0; z < side; ++z)
        for (unsigned int x = 0; x < side; ++x) {
            // `c` is the vertex one row further than `a`, a row having `side + 1` vertices. The
            // order a, c, b turns the triangles' front upwards.
            unsigned int const a = z * (side + 1) + x, b = a + 1, c = a + side + 1, d = c + 1;
            level.indices.insert(level.indices.end(), {a, c, b, b, c, d});
        }
    grid.levels = {level};
    return oneObjectModel(grid, material("bark", 0, {0.3f, 0.25f, 0.2f, 1}, {0.55f, 0.42f, 0.3f, 1}, 0.0f),
                          {"bark", {record(barkImage(), ImageRecord::PaletteQuadtree)}});
}

SModel sharedTraceList(std::size_t size)
{
    // Half of the size goes to the animators' names and half to the traces, at 16 bytes each: a
    // header of 8 and 8 of data. 8192 bytes give 256 of both.
    std::size_t const entries = size / 2 / 16;
    SModel model = shapeObject({});
    // All names come first and a single list follows the last of them, unlike in `animatorsOf`,
    // where each animator has a list of its own.
    std::vector<SChunk> block(entries, SChunk{"ANIM", nameData("shared"), {}});
    block.push_back({"LIST", {}, std::vector<SChunk>(entries, SChunk{"OTRC", std::vector<unsigned char>(8, 0), {}})});
    model.blocks.push_back({"ANIMATOR", std::move(block)});
    return model;
}

SModel emptyChunks(char const* id, std::size_t size)
{
    // A chunk without data is just its header of 8 bytes, so 8192 bytes give 1024 chunks.
    return shapeObject(std::vector<SChunk>(size / 8, SChunk{id, {}, {}}));
}

SModel childListsAfterNames(std::size_t size)
{
    // A child costs 24 bytes: 16 for the chunk with its name and 8 for an empty list.
    std::size_t const children = size / 24;
    std::vector<SChunk> chunks(children, SChunk{"OBJ ", nameData("child"), {}});
    // `resize` fills only the added places, so the lists stand behind all the names instead of
    // each following its own.
    chunks.resize(2 * children, SChunk{"LIST", {}, {}});
    return shapeObject(std::move(chunks));
}

SModel texturesWithoutFaces(std::size_t size)
{
    SModel model = shapeObject({});
    // Each entry is a 16-byte chunk with the same name and nothing after it, so no texture here
    // has a face.
    model.blocks.push_back({"TEXTURES", std::vector<SChunk>(size / 16, SChunk{"ID  ", nameData("bare"), {}})});
    return model;
}

namespace {

// File bytes a record and its reference take in each link shape: the
// record's chunks, and the reference's chunk of a name and no steps.
constexpr std::size_t OBJECT_BYTES = 16 + 8 + 184;  // "OBJ ", "LIST", "META"
// A header of 8 bytes and a name of 8.
constexpr std::size_t NAME_CHUNK_BYTES = 16;
constexpr std::size_t RENDER_OBJECT_BYTES = 8 + 24 + 8;  // "LIST", "ROBJ", an empty "RVTX"
// A header of 8 bytes and the record of 40 that `tracedAccelerators` makes.
constexpr std::size_t ACCELERATOR_BYTES = 48;
// A header of 8 bytes and the 8 zero bytes that `layeredTextures` gives each face.
constexpr std::size_t FACE_BYTES = 16;
constexpr std::size_t LAYER_BYTES = 24;
// A header of 8 bytes and a record of 168.
constexpr std::size_t WHEEL_BYTES = 176;

// The i-th of a shape's names: a letter and seven digits.
std::string nameOf(char letter, std::size_t i)
{
    // The remainder keeps the number to seven digits, without which the padding's length would
    // wrap below zero. Each name is thus eight characters long, as in "o0000042", and names repeat
    // only from ten million on.
    std::string digits = std::to_string(i % 10000000);
    return letter + std::string(7 - digits.size(), '0') + digits;
}

// An animator block of one animator whose traces of that id name the
// records from the last to the first.
std::pair<std::string, std::vector<SChunk>> tracing(char const* id, char letter, std::size_t count)
{
    SChunk traces{"LIST", {}, {}};
    // Testing before the decrement lets the unsigned index run from `count - 1` down to 0 and
    // skips the loop when `count` is 0.
    for (std::size_t i = count; i-- > 0;)
        traces.children.push_back(trace(id, nameOf(letter, i).c_str(), {}));
    return {"ANIMATOR", {{"ANIM", nameData("links"), {}}, traces}};
}

SModel objectsNamed(std::size_t count)
{
    SModel model;
    model.objects.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        model.objects[i].name = nameOf('o', i);
    return model;
}

}  // namespace

SModel tracedObjects(std::size_t size)
{
    // An object and its trace take 208 + 16 = 224 bytes, so a size of 8192 gives 36 of each.
    std::size_t const count = size / (OBJECT_BYTES + NAME_CHUNK_BYTES);
    SModel model = objectsNamed(count);
    model.blocks.push_back(tracing("OTRC", 'o', count));
    return model;
}

SModel renderedObjects(std::size_t size)
{
    // An object and its render object take 208 + 40 = 248 bytes, so a size of 8192 gives 33 pairs.
    std::size_t const count = size / (OBJECT_BYTES + RENDER_OBJECT_BYTES);
    SModel model = objectsNamed(count);
    SMaterial drawn;
    // All render objects belong to one material and name the objects from last to first, like the
    // traces of `tracing`. They have neither vertices nor levels.
    for (std::size_t i = count; i-- > 0;) {
        SRenderObject object;
        object.object = nameOf('o', i);
        drawn.renderObjects.push_back(object);
    }
    model.materials.push_back(drawn);
    return model;
}

SModel tracedWheels(std::size_t size)
{
    // The wheels here are names without the rest of a record, so a wheel costs as little as its
    // trace: 32 bytes for the two, or 256 pairs in 8192 bytes.
    std::size_t const count = size / (2 * NAME_CHUNK_BYTES);
    std::vector<SChunk> wheels;
    for (std::size_t i = 0; i < count; ++i)
        wheels.push_back({"WHEL", nameData(nameOf('w', i)), {}});
    SModel model = shapeObject(std::move(wheels));
    model.blocks.push_back(tracing("WTRC", 'w', count));
    return model;
}

SModel tracedAccelerators(std::size_t size)
{
    std::size_t const count = size / (ACCELERATOR_BYTES + NAME_CHUNK_BYTES);
    std::vector<SChunk> accelerators;
    for (std::size_t i = 0; i < count; ++i) {
        std::vector<unsigned char> record = nameData(nameOf('a', i));
        // The name takes the first 8 bytes, and zeros fill the record up to 40, the length
        // `ACCELERATOR_BYTES` counts on.
        record.resize(40, 0);
        accelerators.push_back({"ACCL", record, {}});
    }
    SModel model = shapeObject(std::move(accelerators));
    model.blocks.push_back(tracing("ATRC", 'a', count));
    return model;
}

SModel layeredTextures(std::size_t size)
{
    // A texture's name, its face and the layer that uses it take 16 + 16 + 24 = 56 bytes, so a
    // size of 8192 gives 146 of each.
    std::size_t const count = size / (NAME_CHUNK_BYTES + FACE_BYTES + LAYER_BYTES);
    SModel model = shapeObject({});
    SMaterial layered;
    for (std::size_t i = 0; i < count; ++i) {
        model.textures.push_back({nameOf('t', i), {std::vector<unsigned char>(8, 0)}});
        // Layers name the textures backwards: the first layer uses the last texture, the last
        // layer the first.
        layered.layers.push_back({0x2100, 0, nameOf('t', count - 1 - i)});
    }
    model.materials.push_back(layered);
    return model;
}

SModel collidingWheels(std::size_t size)
{
    std::size_t const count = size / WHEEL_BYTES;
    // The buckets such a table ends with after taking that many names.
    std::unordered_map<long long, bool> table;
    for (std::size_t i = 0; i < count; ++i)
        table.emplace(static_cast<long long>(i), true);
    // Read after the insertions, because the table grows its buckets as it fills.
    auto const buckets = static_cast<long long>(table.bucket_count());
    // Each name is a multiple of the bucket count. Where an integer hashes to itself and its
    // remainder picks the bucket, as in libstdc++, all names share one bucket: with 59 buckets,
    // 59, 118 and 177 all leave 0. Adding 1 to `i` keeps 0 from being a name.
    auto const wheelName = [buckets](std::size_t i) { return static_cast<long long>(i + 1) * buckets; };
    std::vector<SChunk> wheels;
    for (std::size_t i = 0; i < count; ++i) {
        // The wheel's own name, then those of the next two wheels, wrapping round at the end: of
        // 46 wheels, the last names itself, the first and the second. With no wheels the loop does
        // not run, so nothing is divided by 0.
        long long const names[3] = {wheelName(i), wheelName((i + 1) % count), wheelName((i + 2) % count)};
        std::vector<unsigned char> record(168, 0);
        std::memcpy(record.data(), names, sizeof names);
        wheels.push_back({"WHEL", record, {}});
    }
    return shapeObject(std::move(wheels));
}

namespace {

std::string numbered(char letter, unsigned int i)
{
    return letter + std::to_string(i);
}

SChunk animatorEntry(std::string const& animator)
{
    return {"ANIM", nameData(animator), {}};
}

SChunk listOf(std::vector<SChunk> children = {})
{
    return {"LIST", {}, std::move(children)};
}

// Refers to the object that `bodyModel` makes, so the name must be the same in both; it has no
// steps.
SChunk bodyTrace()
{
    return {"OTRC", nameData("body"), {}};
}

// A wheel record of full length: its own name first, and zeros up to 168 bytes.
std::vector<unsigned char> wheelRecord(std::string const& wheel)
{
    std::vector<unsigned char> record = nameData(wheel);
    record.resize(168, 0);
    return record;
}

SModel bodyModel()
{
    SModel model;
    model.objects.resize(1);
    model.objects[0].name = "body";
    return model;
}

SModel animatorsOf(unsigned int k, std::vector<SChunk> const& traces)
{
    SModel model = bodyModel();
    std::vector<SChunk> block;
    // Each animator is directly followed by its own copy of the list, so `k` animators make 2 * k
    // chunks in the block.
    for (unsigned int i = 0; i < k; ++i)
        block.insert(block.end(), {animatorEntry(numbered('a', i)), listOf(traces)});
    model.blocks.push_back({"ANIMATOR", block});
    return model;
}

}  // namespace

SModel animatorsOfEmptyLists(unsigned int k)
{
    return animatorsOf(k, {});
}

SModel animatorsOfOneTrace(unsigned int k)
{
    return animatorsOf(k, {bodyTrace()});
}

SModel constructsWithAnimators(unsigned int k)
{
    SModel model = bodyModel();
    std::vector<SChunk>& chunks = model.objects[0].extra;
    // The wheel comes before the constructs, all of which name it.
    chunks.push_back({"WHEL", wheelRecord("hub"), {}});
    // Three chunks per round, in this order: the construct, its animator and that animator's list.
    for (unsigned int i = 0; i < k; ++i)
        chunks.insert(chunks.end(),
                      {{"CNST", nameData("hub"), {}}, animatorEntry(numbered('c', i)), listOf({bodyTrace()})});
    return model;
}

SModel wheelsWithAnimators(unsigned int k)
{
    SModel model = bodyModel();
    std::vector<SChunk>& chunks = model.objects[0].extra;
    // Five chunks per round: a wheel, then two animators, each followed by its list. The first
    // list is empty and the second holds one trace, so the lists differ if they are mixed up.
    for (unsigned int i = 0; i < k; ++i)
        chunks.insert(chunks.end(), {{"WHEL", wheelRecord(numbered('w', i)), {}}, animatorEntry(numbered('f', i)),
                                     listOf(), animatorEntry(numbered('s', i)), listOf({bodyTrace()})});
    // The object also has as many children as wheels, which puts child objects and animated wheels
    // together in one object.
    model.objects[0].children.resize(k);
    for (unsigned int i = 0; i < k; ++i)
        model.objects[0].children[i].name = numbered('k', i);
    return model;
}

SModel objectsOfOneChild(unsigned int k)
{
    SModel model;
    model.objects.resize(k);
    for (unsigned int i = 0; i < k; ++i) {
        model.objects[i].name = numbered('o', i);
        model.objects[i].children.resize(1);
        model.objects[i].children[0].name = numbered('k', i);
    }
    return model;
}

SModel materialsWithTextures(unsigned int k)
{
    SModel model = bodyModel();
    // Every round adds a material, its only layer, the texture that layer names and a render
    // object. All the render objects name the same object.
    for (unsigned int i = 0; i < k; ++i) {
        SMaterial layered;
        layered.layers.push_back({0x2100, 0, numbered('t', i)});
        layered.coordLayers = 1;
        SRenderObject drawn;
        drawn.object = "body";
        layered.renderObjects.push_back(drawn);
        model.materials.push_back(layered);
        model.textures.push_back({numbered('t', i), {std::vector<unsigned char>(8, 0)}});
    }
    return model;
}

SModel unknownListsThenAnimator(unsigned int k)
{
    SModel model = bodyModel();
    std::vector<SChunk> const unknown(k, listOf({{"NOTE", {}, {}}}));
    // The animator's block comes last, behind all the lists of "NOTE" chunks, so it is reached
    // only by a reader that gets past every one of them.
    model.blocks = {{"MATERIAL", unknown}, {"ANIMATOR", {animatorEntry("last"), listOf()}}};
    return model;
}

std::string overlappingObjectLists(unsigned int depth, std::string const& innermost)
{
    using namespace RiffBytes;
    // In the overlapping chain, a walk that enters both containers of a level visits the next
    // level twice, so visits double with each level: at depth 12 the last is visited 2^11 = 2048
    // times, though the chain takes only 12 * 48 = 576 bytes.
    std::string const objects = chunk("DATA", "OBJECTS ") + chunk("LIST", overlapChain("OBJ ", depth, true, innermost));
    // The version chunk stands before the objects' block.
    return chunk("RIFF", chunk("VERS", le32(CVStructure<CVStdDef>::VERSION)) + objects);
}

std::vector<std::pair<std::string, std::string>> seedFiles()
{
    // Kept as bytes, since overlapping containers have no form as an `SModel`. The second file
    // ends its chain with a chunk of 4096 data bytes, which both routes through the last level
    // reach.
    return {{"overlapping.cgs", overlappingObjectLists(12, "")},
            {"overlapping_data.cgs", overlappingObjectLists(12, RiffBytes::chunk("CNST", std::string(4096, 'c')))}};
}

std::vector<std::pair<std::string, SModel>> seedModels()
{
    std::vector<std::pair<std::string, SModel>> seeds{{"tree.cgs", tree()}, {"little.cgs", littleModel()}};
    // The cost shapes, at a small size.
    std::size_t const small = 8192;
    seeds.emplace_back("shared_traces.cgs", sharedTraceList(small));
    seeds.emplace_back("empty_constructs.cgs", emptyChunks("CNST", small));
    seeds.emplace_back("empty_wheels.cgs", emptyChunks("WHEL", small));
    seeds.emplace_back("child_lists.cgs", childListsAfterNames(small));
    seeds.emplace_back("bare_textures.cgs", texturesWithoutFaces(small));
    seeds.emplace_back("traced_objects.cgs", tracedObjects(small));
    seeds.emplace_back("rendered_objects.cgs", renderedObjects(small));
    seeds.emplace_back("traced_wheels.cgs", tracedWheels(small));
    seeds.emplace_back("traced_accelerators.cgs", tracedAccelerators(small));
    seeds.emplace_back("layered_textures.cgs", layeredTextures(small));
    seeds.emplace_back("colliding_wheels.cgs", collidingWheels(small));
    // Well-formed files read whole only when each header is read once.
    seeds.emplace_back("empty_trace_lists.cgs", animatorsOfEmptyLists(70));
    seeds.emplace_back("one_trace_animators.cgs", animatorsOfOneTrace(70));
    seeds.emplace_back("construct_animators.cgs", constructsWithAnimators(90));
    seeds.emplace_back("wheel_animators.cgs", wheelsWithAnimators(40));
    seeds.emplace_back("unknown_lists.cgs", unknownListsThenAnimator(90));

    // Movement data: a wheel with its two animators, a construct, an
    // accelerator, traces of every kind, a connector.
    SModel moving = littleModel();
    // A reference into `moving.objects`, so no object may be added while it is in use; the blocks
    // added below are a separate vector.
    SObject& card = moving.objects[0];
    std::vector<unsigned char> wheel = nameData("wheel");
    wheel.resize(168, 0);
    std::vector<unsigned char> accelerator = nameData("push");
    accelerator.resize(40, 0);
    // Each trace names a record of this model: the object "card", the accelerator "push" and the
    // wheel "wheel". One step follows each name, a duration and then four, one and two values.
    SChunk const animator{"LIST", {}, {trace("OTRC", "card", {1, 0, 0, 0, 1}), trace("ATRC", "push", {0.5, 2}),
                                       trace("WTRC", "wheel", {2, 1, 0})}};
    // An animator belongs to what precedes it: "spin" and "roll" to the wheel, "drive" to the
    // construct. Moving a chunk would give its animators to another owner.
    card.extra = {{"ACCL", accelerator, {}}, {"WHEL", wheel, {}}, {"ANIM", nameData("spin"), {}}, animator,
                  {"ANIM", nameData("roll"), {}}, animator, {"CNST", nameData("wheel"), {}},
                  {"ANIM", nameData("drive"), {}}, animator};
    moving.blocks.push_back({"ANIMATOR", {{"ANIM", nameData("sway"), {}}, animator}});
    moving.blocks.push_back({"CONNECTR", {{"CNCT", std::vector<unsigned char>(144, 7), {}}}});
    seeds.emplace_back("moving.cgs", moving);

    // A hull of one tetrahedron.
    SModel hulled = littleModel();
    SHull& hull = hulled.objects[0].hull;
    hull.vertices = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    hull.faces = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
    // Two vertices, then the two faces that share them: edge 0-1 occurs in face 0, {0, 2, 1}, and
    // in face 1, {0, 1, 3}. A change to the faces or their order has to be carried over by hand.
    hull.edges = {{0, 1, 0, 1}, {0, 2, 0, 2}, {0, 3, 1, 2}, {1, 2, 0, 3}, {1, 3, 1, 3}, {2, 3, 2, 3}};
    seeds.emplace_back("hull.cgs", hulled);

    // A cube-map texture and a layer that uses it.
    SModel cube = littleModel();
    // Keeps the face there is and adds five copies of it.
    cube.textures[0].faces.resize(6, cube.textures[0].faces[0]);
    cube.materials[0].coordLayers = 0;
    seeds.emplace_back("cube.cgs", cube);

    // A layer naming no texture of the file, and segments that draw only part
    // of their indices (the rest naming no vertex).
    SModel partial = littleModel();
    partial.materials[0].layers[0].texture = "missing";
    // The card has vertices 0 to 3, so the two indices 9 would be out of range if they were drawn,
    // but the only segment ends before them. The object's meshes were derived earlier and do not
    // change.
    partial.materials[0].renderObjects[0].levels[0] = {{0, 1, 2, 9, 9}, {3}};
    seeds.emplace_back("partial.cgs", partial);
    return seeds;
}

// Collects one text for each expectation that fails and goes on, so a single run reports all
// differences; an empty result means none was found. The loops stop at the smaller of the written
// and the loaded count, so a wrong count is reported without reading past either side.
std::vector<std::string> verify(SModel const& model, char const* path)
{
    std::vector<std::string> faults;
    auto expect = [&faults](bool holds, std::string const& what) {
        if (!holds)
            faults.push_back(what);
    };
    CVStructure<CVStdDef> structure;
    // Nothing can be compared without a loaded structure, so this is the one early return.
    if (!structure.loadFromFile(path))
        return {"the loader refuses the file's version or cannot open it"};

    // Box and radius of every level-0 vertex, placed by the objects' systems.
    float low[3] = {INFINITY, INFINITY, INFINITY}, high[3] = {-INFINITY, -INFINITY, -INFINITY};
    float radius = 0.0f;
    // Visits an object and its children together with their loaded counterparts. A lambda cannot
    // name itself, so it takes itself as `self`, and the return type is spelled out for the
    // recursive call.
    auto walk = [&](auto&& self, SObject const& object, CVObject<CVStdDef> const& loaded, double const* parent) -> void {
        expect(loaded.name == str2name(object.name.c_str()), "object " + object.name + ": another name");
        expect(loaded.meshCount == object.meshes.size(), "object " + object.name + ": levels of detail");
        expect(loaded.childCount == object.children.size(), "object " + object.name + ": children");
        double system[16];
        // Puts the object's system behind its parent's, so a child's vertices are measured where
        // the whole chain places them: the tree's crown counts from its place on the trunk.
        MatrixMath::__transformSystem(parent, object.system.data(), system);
        if (!object.meshes.empty())
            for (auto const& vertex : object.meshes[0].vertices) {
                float point[3];
                MatrixMath::__transform(system, vertex.data(), point);
                for (int k = 0; k < 3; ++k) {
                    low[k] = std::min(low[k], point[k]);
                    high[k] = std::max(high[k], point[k]);
                }
                // The distance is taken from the structure's origin, not from the centre of the
                // box.
                radius = std::max(radius, std::sqrt(point[0] * point[0] + point[1] * point[1] + point[2] * point[2]));
            }
        for (std::size_t c = 0; c < object.children.size() && c < loaded.childCount; ++c)
            self(self, object.children[c], loaded.children[c], system);
    };
    double identity[16];
    MatrixMath::__eye4(identity);
    expect(structure.objectCount == model.objects.size(), "objects");
    // Objects are paired by position, as are materials and textures below, so the loader has to
    // keep the order in which they were written.
    for (std::size_t o = 0; o < model.objects.size() && o < structure.objectCount; ++o)
        walk(walk, model.objects[o], structure.objects[o], identity);

    expect(structure.materialCount == model.materials.size(), "materials");
    for (std::size_t m = 0; m < model.materials.size() && m < structure.materialCount; ++m) {
        CVMaterial<CVStdDef> const& loaded = structure.materials[m];
        SMaterial const& written = model.materials[m];
        std::string const which = "material " + std::to_string(m) + ": ";
        expect(loaded.layerCount == written.layers.size(), which + "layers");
        expect(loaded.countCoordLayers() == written.coordLayers, which + "coordinate layers");
        expect(loaded.alphaTest == ((written.flags & ALPHA_TEST) != 0), which + "alpha test");
        expect(loaded.renderObjectCount == written.renderObjects.size(), which + "render objects");
        for (std::size_t r = 0; r < written.renderObjects.size() && r < loaded.renderObjectCount; ++r)
            expect(loaded.renderObjects[r].chunkCount == written.renderObjects[r].levels.size(),
                   which + "levels of render object " + std::to_string(r));
    }
    expect(structure.textures.countEntries() == model.textures.size(), "textures");
    for (unsigned int t = 0; t < structure.textures.countEntries() && t < model.textures.size(); ++t) {
        SVTexture const& texture = *structure.textures.entry(t);
        expect(texture.faceCount == model.textures[t].faces.size(), "faces of texture " + model.textures[t].name);
        for (unsigned int f = 0; f < texture.faceCount && f < model.textures[t].faces.size(); ++f) {
            // A palette-quadtree face decodes whatever its faults, so the
            // record itself must come back as written.
            std::vector<unsigned char> const& written = model.textures[t].faces[f];
            unsigned char const* loaded = texture.faces[f]->record;
            std::string const which = "face " + std::to_string(f) + " of texture " + model.textures[t].name;
            // The sizes are compared first: `std::equal` reads as many loaded bytes as were
            // written and must not run when the loaded record is shorter.
            expect(texture.faces[f]->size == written.size() && std::equal(written.begin(), written.end(), loaded),
                   which + " differs from the one written");
            CImage image;
            // Only success counts here; the decoded pixels are not compared with anything.
            expect(ImageExtractor::extractImage(texture.faces[f]->record, texture.faces[f]->size, image),
                   which + " does not decode");
        }
    }
    float box[6];
    expect(structure.extractDimensions(box), "no dimensions");
    // The box holds the three lower bounds and then the three upper ones. Each may differ by less
    // than 0.0001, an absolute tolerance.
    for (int k = 0; k < 3; ++k)
        expect(std::abs(box[k] - low[k]) < 1e-4f && std::abs(box[k + 3] - high[k]) < 1e-4f,
               "dimensions on axis " + std::to_string(k));
    // The tolerance is relative: a radius of 10 may be off by less than 0.001. A model needs a
    // level-0 vertex away from the origin to pass, as the radius measured here must be above 0.
    expect(radius > 0.0f && std::abs(structure.radius - radius) < 1e-4f * radius, "radius");
    return faults;
}

}  // namespace TreeContent
