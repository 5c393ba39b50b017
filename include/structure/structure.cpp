/*
 * Loads a structure from a chunk file and joins its parts by name. loadFromFile, loadFromRiff and
 * loadEmbedded all end in read(), which lists the top level, empties the structure, reads the info
 * and the blocks, indexes names, links, and then computes the radius. Render objects hold only the
 * name of their object until all blocks are read, so materials may stand before objects in the
 * file. The name indexes and links point into the loaded arrays, so these must not be replaced
 * once indexed. Unusable chunks are mostly skipped, while contradictory index data refuses the
 * whole load and leaves the structure empty.
 */
#include "include/general/link_anchor.h"

#include "include/structure/structure.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "include/io/file.h"
#include "include/io/riff_handler.h"
#include "include/list/alloc.h"
#include "include/math/matrix.h"
#include "include/structure/structure_instance.h"
#include "include/structure/structure_reader.h"

using namespace StructureReader;

namespace {

// Record sizes in bytes as they stand in the file; a chunk of another size is not taken for a
// material, layer, layout or render object head.
constexpr unsigned int MATERIAL_SIZE = 76;
constexpr unsigned int LAYER_SIZE = 16;
constexpr unsigned int LAYOUT_SIZE = 8;
constexpr unsigned int RENDER_OBJECT_SIZE = 16;
constexpr unsigned int CONNECTOR_SIZE = 72;
// Floats per vertex beyond which no layout is taken: far above any model,
// low enough that no count of them can wrap.
constexpr std::uint64_t MAX_VERTEX_FLOATS = 0xFFFF;
constexpr char const* OUT_OF_MEMORY = "the model does not fit into the memory left";

// Packs eight characters with the first in the lowest byte, as a name chunk reads into a long long
// on a little-endian machine. For "OBJECTS " the 'O' (0x4F) lands in bits 0 to 7 and the final
// space (0x20) in bits 56 to 63. The array type demands exactly eight characters plus the NUL, so
// shorter names need padding.
constexpr long long blockName(char const (&text)[9])
{
    unsigned long long name = 0;
    for (int i = 0; i < 8; ++i)
        name |= static_cast<unsigned long long>(static_cast<unsigned char>(text[i])) << (8 * i);
    return static_cast<long long>(name);
}

// The enumerators index blockNames, so both must keep the same order. blockKinds is the count and
// also the result for an unknown name.
enum eBlock { objectsBlock, materialBlock, texturesBlock, animatorBlock, connectorBlock, blockKinds };
constexpr long long blockNames[blockKinds] = {blockName("OBJECTS "), blockName("MATERIAL"), blockName("TEXTURES"),
                                              blockName("ANIMATOR"), blockName("CONNECTR")};

std::string infoText(std::vector<unsigned char> const& bytes)
{
    std::string text(bytes.begin(), bytes.end());
    // The caller passes the text on through c_str(), which would end at the first NUL; line feeds
    // keep the later strings.
    std::replace(text.begin(), text.end(), '\0', '\n');
    return text;
}

// The first of the NUL-terminated strings and, when there are more, a line
// feed and the last; bytes after the last NUL do not count.
std::string identificationText(std::vector<unsigned char> const& bytes)
{
    std::vector<std::string> strings;
    std::string pending;
    for (unsigned char c : bytes) {
        if (c == 0) {
            strings.push_back(pending);
            pending.clear();
        } else {
            pending += static_cast<char>(c);
        }
    }
    // Without a single NUL the text is empty, however many bytes there are. The bytes a, NUL, b,
    // NUL, c give "a", a line feed and "b"; the c is dropped.
    if (strings.empty())
        return {};
    return strings.size() == 1 ? strings.front() : strings.front() + "\n" + strings.back();
}

// Filled straight from the chunk's bytes, so the order and width of the fields are the file
// format. Emission comes before specular here.
struct SMaterialRecord {
    unsigned int flags;
    float ambient[4];
    float diffuse[4];
    float emission[4];
    float specular[4];
    float shininess;
    float alphaThreshold;
};
static_assert(sizeof(SMaterialRecord) == MATERIAL_SIZE);

// The two 4-byte words put the name at offset 8, where its alignment needs no padding.
struct SLayerRecord {
    unsigned int envMode;
    unsigned int flags;
    long long textureName;
};
static_assert(sizeof(SLayerRecord) == LAYER_SIZE);

struct SRenderObjectRecord {
    long long objectName;
    unsigned int vertexCount;
    unsigned int extraFloats;
};
static_assert(sizeof(SRenderObjectRecord) == RENDER_OBJECT_SIZE);

constexpr unsigned int LAYER_REFLECTION = 0x2;
constexpr unsigned int LAYER_CLAMP_S = 0x4;
constexpr unsigned int LAYER_CLAMP_T = 0x8;

template <class T>
T readRecord(CChunkList const& list, std::size_t i)
{
    // Starts zeroed, so fields that the read does not fill are 0 rather than undefined. Callers
    // check the chunk size beforehand.
    T record{};
    list.read(i, &record, sizeof record);
    return record;
}

std::vector<unsigned int> readWords(CChunkList const& list, std::size_t i)
{
    return readRecords<unsigned int>(list, i, 4);
}

bool wordChunk(CChunkList const& list, std::size_t i, unsigned int chunkId)
{
    // Counts on is() answering false past the end of the list, before list[i] is evaluated:
    // readChunk asks about the chunk after an "IOBJ", which may be the last one.
    return list.is(i, chunkId) && list[i].size % 4 == 0;
}

// One level of detail: an "IOBJ" and the "SOBJ" directly after it. Its
// segments may cover fewer indices than it holds (the rest is not drawn), not
// more; the indices drawn must name vertices of the render object.
void readChunk(CChunkList const& list, std::size_t at, CVRenderObject<CVStdDef>& object, CVIndexChunk<CVStdDef>& chunk)
{
    // The object's name and its pool's vertex count must already be set, since the checks below
    // use both. Without a usable "SOBJ" next to it, the level becomes one segment over all its
    // indices.
    std::vector<unsigned int> const indices = readWords(list, at);
    std::vector<unsigned int> segments;
    if (wordChunk(list, at + 1, id("SOBJ")))
        segments = readWords(list, at + 1);
    else
        segments.push_back(static_cast<unsigned int>(indices.size()));
    // Summed in 64 bits, because lengths of 4294967295 and 2 would wrap to 1 in 32 bits and pass
    // the check below.
    std::uint64_t covered = 0;
    for (unsigned int length : segments)
        covered += length;
    CString const which = CString("render object ") + quoted(object.objectName);
    if (covered > indices.size())
        refuse(CString("segments of ") + which + " cover " + CString(static_cast<unsigned long long>(covered)) +
               " indices, more than its " + CString(static_cast<unsigned int>(indices.size())));
    // A chunk without segments is drawn whole.
    std::size_t const drawn = segments.empty() ? indices.size() : static_cast<std::size_t>(covered);
    // Only drawn indices are checked: with 10 indices and segments of 3 and 4, the first 7 must be
    // in range and the last 3 may hold anything.
    for (std::size_t i = 0; i < drawn; ++i)
        if (indices[i] >= object.pool.vertexCount)
            refuse(CString("index ") + CString(indices[i]) + " of " + which + " is beyond its " +
                   CString(object.pool.vertexCount) + " vertices");
    chunk.resize(static_cast<unsigned int>(indices.size()), static_cast<unsigned int>(segments.size()));
    std::copy(indices.begin(), indices.end(), chunk.indices);
    std::copy(segments.begin(), segments.end(), chunk.segments);
}

// A render object list: "ROBJ" and an "RVTX" of exactly the size its layout
// asks for are required (false: dropped); then every "IOBJ" in order.
bool readRenderObject(CChunkList const& list, unsigned int normals, unsigned int layers,
                      CVRenderObject<CVStdDef>& object)
{
    std::size_t const head = list.findNext(id("ROBJ"));
    std::size_t const vertices = list.findNext(id("RVTX"));
    if (!list.is(head, id("ROBJ"), RENDER_OBJECT_SIZE) || vertices == none)
        return false;
    auto const record = readRecord<SRenderObjectRecord>(list, head);
    // Three floats of position, the normal, two per coordinate layer and the extras. With 3 normal
    // floats, one layer and no extras that is 8 floats or 32 bytes, so 100 vertices need an "RVTX"
    // of exactly 3200 bytes. Each term is widened before adding, and the limit is tested before
    // the product so that it cannot wrap either.
    std::uint64_t const floats = 3 + std::uint64_t{normals} + 2 * std::uint64_t{layers} + record.extraFloats;
    if (floats > MAX_VERTEX_FLOATS || floats * 4 * record.vertexCount != list[vertices].size)
        return false;
    object.objectName = record.objectName;
    object.pool.resize(record.vertexCount, normals, layers, record.extraFloats);
    // Zero vertices with an empty "RVTX" pass the size check and leave nothing to read.
    if (object.pool.vlen() != 0)
        list.read(vertices, object.pool.data, object.pool.vlen() * 4);
    object.pool.updateCRC();

    // The levels are gathered first because the object is sized once for all of them. An "IOBJ"
    // whose size is no multiple of 4 is left out, and later levels move up.
    std::vector<std::size_t> levels;
    for (std::size_t i = list.findNext(id("IOBJ")); i != none; i = list.findNext(id("IOBJ"), i))
        if (wordChunk(list, i, id("IOBJ")))
            levels.push_back(i);
    object.resize(static_cast<unsigned int>(levels.size()));
    for (std::size_t level = 0; level < levels.size(); ++level)
        readChunk(list, levels[level], object, object.chunks[level]);
    return true;
}

// The records read from each "LIST" of the list by `read`, which tells
// whether the list holds one.
template <class Record, class Read>
std::vector<std::unique_ptr<Record>> readLists(CChunkList const& list, Read read)
{
    // Held by pointer, so a growing vector moves only the pointers; copying a record itself would
    // share its buffers between two owners.
    std::vector<std::unique_ptr<Record>> records;
    for (std::size_t i = list.findNext(RiffFormat::LIST); i != none; i = list.findNext(RiffFormat::LIST, i)) {
        // Entering moves the file into the "LIST" for as long as body lives, and the CChunkList
        // made below lists the place where the file then stands. body must therefore outlive the
        // call to read.
        CEnteredList const body(list, i);
        if (!body)
            continue;
        auto record = std::make_unique<Record>();
        // A record that read turns down is freed with its pointer at the end of the round.
        if (read(CChunkList(list.file), *record))
            records.push_back(std::move(record));
    }
    return records;
}

// Moves the records into an array of their number: a shallow copy each, the
// source abandoned.
template <class Record>
void moveInto(std::vector<std::unique_ptr<Record>>& records, Record* array)
{
    for (std::size_t i = 0; i < records.size(); ++i) {
        // After the copy both records refer to the same buffers. abandon() makes the source give
        // them up; without it, destroying records would free what the array now owns.
        array[i] = *records[i];
        records[i]->abandon();
    }
}

// A material list; false when it has no "MATR" of 76 bytes.
bool readMaterial(CChunkList const& list, CVMaterial<CVStdDef>& material)
{
    std::size_t const head = list.findNext(id("MATR"));
    if (!list.is(head, id("MATR"), MATERIAL_SIZE))
        return false;
    auto const record = readRecord<SMaterialRecord>(list, head);
    material.alphaTest = (record.flags & 1) != 0;
    std::copy(record.ambient, record.ambient + 4, material.ambient);
    std::copy(record.diffuse, record.diffuse + 4, material.diffuse);
    std::copy(record.specular, record.specular + 4, material.specular);
    std::copy(record.emission, record.emission + 4, material.emission);
    material.shininess = record.shininess;
    material.alphaThreshold = record.alphaThreshold;

    // Collected before sizing so that layers of a wrong size leave no gap in the material.
    std::vector<SLayerRecord> layers;
    for (std::size_t i = list.findNext(id("TLYR")); i != none; i = list.findNext(id("TLYR"), i))
        if (list[i].size == LAYER_SIZE)
            layers.push_back(readRecord<SLayerRecord>(list, i));
    // The qualified name picks one of the two inherited resize functions: this one sizes the
    // layers, the other one further down the render objects.
    material.CVMaterialInfo<CVStdDef>::resize(static_cast<unsigned int>(layers.size()));
    for (std::size_t i = 0; i < layers.size(); ++i) {
        SVLayer& layer = material.layers[i];
        layer.envMode = layers[i].envMode;
        layer.reflection = (layers[i].flags & LAYER_REFLECTION) != 0;
        layer.clampS = (layers[i].flags & LAYER_CLAMP_S) != 0;
        layer.clampT = (layers[i].flags & LAYER_CLAMP_T) != 0;
        layer.textureName = layers[i].textureName;
    }

    std::size_t const layout = list.findNext(id("VINF"));
    // Without a layout no vertex data can be interpreted, so the material is kept with its layers
    // but gets no render objects.
    if (!list.is(layout, id("VINF"), LAYOUT_SIZE))
        return true;
    unsigned int counts[2] = {};
    list.read(layout, counts, LAYOUT_SIZE);
    material.normalFloats = counts[0];
    material.coordLayers = counts[1];

    // All render objects of a material share the counts of its "VINF". The lambda holds them by
    // reference, which is fine because readLists calls it only before returning.
    auto objects = readLists<CVRenderObject<CVStdDef>>(list, [&counts](CChunkList const& body, auto& object) {
        return readRenderObject(body, counts[0], counts[1], object);
    });
    material.CVMaterialData<CVStdDef>::resize(static_cast<unsigned int>(objects.size()));
    moveInto(objects, material.renderObjects);
    return true;
}

}  // namespace

// placement starts out at the structure's own matrix, set to the identity here. clear() points it
// back there but does not rewrite the values.
CVStructure<CVStdDef>::CVStructure() : placement(ownPlacement)
{
    MatrixMath::__eye4(ownPlacement);
}

CVStructure<CVStdDef>::~CVStructure()
{
    clear();
}

// Can be called repeatedly, as read(), its failure path and the destructor do, because each
// pointer is nulled after its delete. The indexes are emptied along with the arrays they point
// into. Textures and radius are not touched; read() resets those itself.
void CVStructure<CVStdDef>::clear()
{
    delete[] objects;
    objects = nullptr;
    objectCount = 0;
    delete[] materials;
    materials = nullptr;
    materialCount = 0;
    delete[] animators;
    animators = nullptr;
    animatorCount = 0;
    delete[] connectors;
    connectors = nullptr;
    connectorCount = 0;
    objectNamed.clear();
    wheelNamed.clear();
    acceleratorNamed.clear();
    info = CString("");
    placement = ownPlacement;
}

bool CVStructure<CVStdDef>::loadFromFile(char const* path)
{
    // The reader visits every chunk, most of them more than once: it reads
    // from one copy of the file in memory rather than seeking in it.
    CFile source;
    if (!source.open(path, CFile::Direct) || source.size() == 0)
        return false;
    std::vector<unsigned char> bytes;
    try {
        // The resize allocates for the whole file and is the one step guarded here; read() deals
        // with running out of memory during parsing.
        bytes.resize(source.size());
    } catch (std::bad_alloc const&) {
        refuse(OUT_OF_MEMORY);
    }
    // Declared after bytes and so destroyed before it, which keeps the memory in place for as long
    // as the reader exists.
    CRiffFile file;
    if (!source.extract(0, bytes.data(), source.size()) || !file.assign(bytes.data(), bytes.size()))
        return false;
    source.close();
    // The only caller that asks for the version check; embedded structures are read without it.
    return read(file, nullptr, true);
}

void CVStructure<CVStdDef>::loadFromRiff(CRiffFile& file)
{
    loadEmbedded(file, nullptr);
}

void CVStructure<CVStdDef>::loadEmbedded(CRiffFile& file, CVTextureResource* resource)
{
    // The result can be dropped: with versioned false, read() either returns true or throws.
    read(file, resource, false);
}

// The top level is listed once, for the version as for the rest: a file
// whose chunks do not overlap has its headers read once each, and so is read
// whole within what its size has room for.
bool CVStructure<CVStdDef>::read(CRiffFile& file, CVTextureResource* resource, bool versioned)
{
    // Used on each failure that may leave a partial model; clear() alone would keep the textures
    // and the radius.
    auto const discard = [this] {
        clear();
        textures.clear();
        radius = 0.0f;
    };
    // On the heap so that the list can be built inside the try and still be used after it. The
    // handler relies on refuse() not returning, since listed is null there.
    std::unique_ptr<CChunkList const> listed;
    try {
        listed = std::make_unique<CChunkList const>(file);
    } catch (std::bad_alloc const&) {
        discard();
        refuse(OUT_OF_MEMORY);
    }
    CChunkList const& top = *listed;
    if (versioned) {
        std::size_t const versionChunk = top.findNext(id("VERS"));
        unsigned int version = 0;
        // Returns before anything is cleared, so a file with a missing or different version leaves
        // the earlier model as it was.
        if (!top.is(versionChunk, id("VERS"), 4) || top.read(versionChunk, &version, 4) != 4 || version != VERSION)
            return false;
    }
    clear();
    // Textures of an earlier load would shadow this file's of the same name.
    textures.clear();
    try {
        // A named object, so that it lasts until the end of the try block and spans all the
        // loading below.
        CDataBudget const budget(file.size());
        readInfo(top);
        readBlocks(top);
        // Must come after the blocks, when the object arrays are final, and before link(), which
        // finds the objects of render objects through the index.
        indexNames();
        link(resource);
        for (unsigned int a = 0; a < animatorCount; ++a)
            linkAnimator(animators[a], this);
        double identity[16];
        MatrixMath::__eye4(identity);
        // Top-level objects have no parent, so their systems start from the identity. The radius
        // is taken last, after the systems are set.
        for (unsigned int o = 0; o < objectCount; ++o) {
            objects[o].linkAnimators(this);
            objects[o].setSystemRec(identity);
        }
        updateRadius();
    } catch (std::bad_alloc const&) {
        // What the file asks to hold stays in proportion to its size; only
        // a file too large for the memory left ends here.
        discard();
        // An exception thrown from this handler does not reach the catch (...) beside it, which is
        // why discard() is called here as well.
        refuse(OUT_OF_MEMORY);
    } catch (...) {
        discard();
        throw;
    }
    return true;
}

void CVStructure<CVStdDef>::readInfo(CChunkList const& list)
{
    // "INFO" wins over "IDNT", but an empty one counts as missing. With neither, info keeps the
    // empty text set by clear().
    std::size_t const text = list.findNext(id("INFO"));
    if (text != none && list[text].size != 0) {
        info = CString(infoText(list.data(text)).c_str());
        return;
    }
    std::size_t const identification = list.findNext(id("IDNT"));
    if (identification != none)
        info = CString(identificationText(list.data(identification)).c_str());
}

void CVStructure<CVStdDef>::readBlocks(CChunkList const& list)
{
    CRiffFile& file = list.file;
    bool read[blockKinds] = {};
    for (std::size_t i = list.findNext(id("DATA")); i != none; i = list.findNext(id("DATA"), i)) {
        if (list[i].size != NAME_SIZE || !list.is(i + 1, RiffFormat::LIST))
            continue;
        long long name = 0;
        list.read(i, &name, NAME_SIZE);
        // The position in blockNames is the kind: "TEXTURES" gives 2, and an unknown name gives 5,
        // which is blockKinds.
        auto const kind = std::find(std::begin(blockNames), std::end(blockNames), name) - std::begin(blockNames);
        // A file holds one block of each kind; a repeated one is not read.
        if (kind == blockKinds || read[kind])
            continue;
        // Marked before the list is entered, so a block that cannot be entered still uses up its
        // kind and a later one of the same name is ignored.
        read[kind] = true;
        // Stays in scope through the switch because the loaders list whatever place the file
        // stands in.
        CEnteredList const block(list, i + 1);
        if (!block)
            continue;
        switch (kind) {
            case objectsBlock: loadObjects(file); break;
            case materialBlock: loadMaterials(file); break;
            case texturesBlock: loadTextures(file); break;
            case animatorBlock: loadAnimators(file); break;
            case connectorBlock: loadConnectors(file); break;
        }
    }
}

void CVStructure<CVStdDef>::loadObjects(CRiffFile& file)
{
    CChunkList const list(file);
    // Pairs are counted before the array is made, so objects get their final addresses at once. A
    // name without a "LIST" directly after it yields no object.
    std::vector<std::size_t> pairs;
    for (std::size_t i = list.findNext(id("OBJ ")); i != none; i = list.findNext(id("OBJ "), i))
        if (list[i].size == NAME_SIZE && list.is(i + 1, RiffFormat::LIST))
            pairs.push_back(i);
    delete[] objects;
    objectCount = 0;
    objects = AllocTemplates::alloc<CVObject<CVStdDef>>(static_cast<unsigned int>(pairs.size()));
    objectCount = static_cast<unsigned int>(pairs.size());
    for (unsigned int o = 0; o < objectCount; ++o) {
        // The name lies outside the object's own list, so it is set here. An object whose list
        // cannot be entered stays in the array with nothing but its name.
        list.read(pairs[o], &objects[o].name, NAME_SIZE);
        CEnteredList const body(list, pairs[o] + 1);
        if (body)
            objects[o].loadFromRiff(textures, file);
    }
}

void CVStructure<CVStdDef>::loadMaterials(CRiffFile& file)
{
    CChunkList const list(file);
    // readMaterial decides which lists count; those it turns down take no place in the array.
    auto read = readLists<CVMaterial<CVStdDef>>(list, readMaterial);
    delete[] materials;
    materialCount = 0;
    materials = AllocTemplates::alloc<CVMaterial<CVStdDef>>(static_cast<unsigned int>(read.size()));
    materialCount = static_cast<unsigned int>(read.size());
    moveInto(read, materials);
}

void CVStructure<CVStdDef>::loadTextures(CRiffFile& file)
{
    textures.load(file);
}

void CVStructure<CVStdDef>::loadAnimators(CRiffFile& file)
{
    CChunkList const list(file);
    delete[] animators;
    animatorCount = 0;
    std::vector<std::size_t> entries;
    // Each "ANIM" gets an animator, whatever its size, so the animator at index a belongs to the
    // a-th such chunk.
    for (std::size_t i = list.findNext(id("ANIM")); i != none; i = list.findNext(id("ANIM"), i))
        entries.push_back(i);
    animators = AllocTemplates::alloc<CVAnimator<CVStdDef>>(static_cast<unsigned int>(entries.size()));
    animatorCount = static_cast<unsigned int>(entries.size());
    CAnimatorEntries read(list);
    for (unsigned int a = 0; a < animatorCount; ++a)
        read.load(entries[a], animators[a]);
}

void CVStructure<CVStdDef>::loadConnectors(CRiffFile& file)
{
    CChunkList const list(file);
    // Only the first "CNCT" is read, and it holds all connectors back to back.
    std::size_t const first = list.findNext(id("CNCT"));
    if (first == none)
        return;
    std::vector<unsigned char> const bytes = list.data(first);
    delete[] connectors;
    connectorCount = 0;
    // Rounds down to whole connectors: 150 bytes give 2, and the last 6 bytes are dropped.
    connectors = AllocTemplates::alloc<SVConnector<CVStdDef>>(static_cast<unsigned int>(bytes.size() / CONNECTOR_SIZE));
    connectorCount = static_cast<unsigned int>(bytes.size() / CONNECTOR_SIZE);
    for (unsigned int c = 0; c < connectorCount; ++c)
        std::memcpy(connectors[c].bytes, bytes.data() + c * CONNECTOR_SIZE, CONNECTOR_SIZE);
}

void CVStructure<CVStdDef>::link(CVTextureResource* resource)
{
    // A resource handed in replaces the structure's own textures for every name; the two are not
    // combined.
    CVTextureResource* const names = resource ? resource : &textures;
    // A layer whose name resolves to no texture keeps a null one: batches
    // leave that layer undrawn.
    for (unsigned int m = 0; m < materialCount; ++m) {
        materials[m].linkTextures(names);
        linkRenderObjects(materials[m]);
    }
}

// Resolves and counts in a first pass, so the usual case of all objects found needs no new array.
// Otherwise a second pass compacts: of 5 render objects with 2 unknown names, 3 remain. This
// changes the addresses of render objects, so pointers to them may be taken only afterwards.
void CVStructure<CVStdDef>::linkRenderObjects(CVMaterial<CVStdDef>& material)
{
    unsigned int kept = 0;
    for (unsigned int r = 0; r < material.renderObjectCount; ++r) {
        CVRenderObject<CVStdDef>& object = material.renderObjects[r];
        object.object = lookupObject(object.objectName);
        kept += object.object != nullptr;
    }
    if (kept == material.renderObjectCount)
        return;
    // The linked ones move, in order; the others are freed with the old array.
    auto* survivors = AllocTemplates::alloc<CVRenderObject<CVStdDef>>(kept);
    unsigned int next = 0;
    for (unsigned int r = 0; r < material.renderObjectCount; ++r) {
        CVRenderObject<CVStdDef>& object = material.renderObjects[r];
        if (object.object == nullptr)
            continue;
        // The same shallow handover as in moveInto: the source must give up its buffers before the
        // old array is deleted, or the survivor would lose them.
        survivors[next++] = object;
        object.abandon();
    }
    delete[] material.renderObjects;
    material.renderObjects = survivors;
    material.renderObjectCount = kept;
}

void CVStructure<CVStdDef>::indexNames()
{
    for (unsigned int o = 0; o < objectCount; ++o)
        indexNames(objects[o]);
    // Sealed once all names from the whole tree are in, and before the first lookup.
    objectNamed.seal();
    wheelNamed.seal();
    acceleratorNamed.seal();
}

// In the order of the searches: each object, its wheels and accelerators,
// then its children's subtrees in order.
void CVStructure<CVStdDef>::indexNames(CVObject<CVStdDef>& object)
{
    // The index keeps the address and not a copy, so it is valid only while the object arrays
    // stand; clear() drops both together.
    objectNamed.add(object.name, &object);
    for (unsigned int w = 0; w < object.wheelCount; ++w)
        wheelNamed.add(object.wheels[w].name, object.wheels + w);
    for (unsigned int a = 0; a < object.acceleratorCount; ++a)
        acceleratorNamed.add(object.accelerators[a].name, object.accelerators + a);
    for (unsigned int c = 0; c < object.childCount; ++c)
        indexNames(object.children[c]);
}

CVObject<CVStdDef>* CVStructure<CVStdDef>::lookupObject(long long const& wanted)
{
    // linkRenderObjects takes a null result to mean that no object has this name.
    return objectNamed.find(wanted);
}

SVWheel<CVStdDef>* CVStructure<CVStdDef>::lookupWheel(long long const& wanted)
{
    return wheelNamed.find(wanted);
}

SVAccelerator<CVStdDef>* CVStructure<CVStdDef>::lookupAccelerator(long long const& wanted)
{
    return acceleratorNamed.find(wanted);
}

void CVStructure<CVStdDef>::updateRadius()
{
    extractRadius(radius);
}

void CVStructure<CVStdDef>::extractRadius(float& out) const
{
    float const origin[3] = {0.0f, 0.0f, 0.0f};
    out = extractRadiusAround(origin);
}

float CVStructure<CVStdDef>::extractRadiusAround(float const* centre) const
{
    // The objects widen one squared distance, so a single root at the end is enough. Without
    // objects the radius is 0.
    float squared = 0.0f;
    for (unsigned int o = 0; o < objectCount; ++o)
        objects[o].extractRadiusRec(centre, squared);
    return std::sqrt(squared);
}

bool CVStructure<CVStdDef>::extractDimensions(float* box) const
{
    double identity[16];
    MatrixMath::__eye4(identity);
    CVDimensionParser<float> parser;
    bool any = false;
    // The call stands left of the || so that it runs for each object; the other way round, the
    // first hit would keep later objects out of the box.
    for (unsigned int o = 0; o < objectCount; ++o)
        any = objects[o].extractDimensions(identity, parser) || any;
    // Copied even when nothing was found; box then holds the parser's starting values, so callers
    // should test the result first.
    std::copy(parser.box, parser.box + 6, box);
    return any;
}

// The caller receives the only pointer to the instance and has to free it. The instance points
// back to this structure, which must therefore outlive it.
CVStructureInstance<CVStdDef>* CVStructure<CVStdDef>::createInstance()
{
    auto* instance = new CVStructureInstance<CVStdDef>;
    instance->structure = this;
    instance->resize(objectCount);
    for (unsigned int o = 0; o < objectCount; ++o)
        objects[o].toInstance(instance->objectInstances[o]);
    // Comes after all object instances are filled, one for each top-level object.
    instance->update();
    return instance;
}
