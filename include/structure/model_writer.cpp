/*
 * Turns a plain description of a model into a tree of RIFF chunks, and that tree into bytes or a
 * file. build() fills the root in a fixed order: version, info, the object, material and texture
 * blocks, the named blocks, then raw chunks. bytes() and save() both build a fresh tree and hand
 * it to the chunk class to lay out. Chunks are appended in file order, and that order carries
 * meaning, since a name belongs to the "LIST" right after it.
 */
#include "include/general/link_anchor.h"

#include "include/structure/model_writer.h"

#include <cstring>

#include "include/general/names.h"
#include "include/io/riff_chunk.h"
#include "include/io/riff_handler.h"

CRiffChunk* openBlock(CRiffChunk& parent, long long name)
{
    parent.appendBlock("DATA", &name, sizeof name);
    // The reader takes a block only when the "LIST" directly follows its "DATA", so nothing may be
    // appended to parent in between.
    return parent.appendBlock("LIST", nullptr, 0);
}

void closeBlock(CRiffFile& file)
{
    file.dropBack();
}

namespace ModelWriter {

namespace {

// Appends the bytes of a run of plain records.
template <class T>
void append(CRiffChunk& parent, char const* id, std::vector<T> const& records)
{
    // The records' memory goes out as it lies, so T must have exactly the layout of the format,
    // without padding.
    parent.appendBlock(id, records.data(), static_cast<unsigned int>(records.size() * sizeof(T)));
}

void appendName(CRiffChunk& parent, char const* id, std::string const& name)
{
    long long const value = str2name(name.c_str());
    parent.appendBlock(id, &value, sizeof value);
}

void writeChunk(CRiffChunk& parent, SChunk const& chunk)
{
    if (chunk.id == "LIST") {
        CRiffChunk& list = *parent.appendBlock("LIST", nullptr, 0);
        for (SChunk const& child : chunk.children)
            writeChunk(list, child);
    } else {
        append(parent, chunk.id.c_str(), chunk.data);
    }
}

void writeObject(CRiffChunk& list, SObject const& object)
{
    // 22 doubles, 176 bytes: the matrix fills 0 to 15, 16 to 20 stay zero and 21 is 1.0.
    double meta[22] = {};
    std::memcpy(meta, object.system.data(), sizeof(double) * 16);
    meta[21] = 1.0;
    list.appendBlock("META", meta, sizeof meta);
    for (SMesh const& mesh : object.meshes) {
        // Written even for a mesh without vertices, whereas empty faces and edges get no chunk.
        append(list, "VVTX", mesh.vertices);
        if (!mesh.faces.empty())
            append(list, "VFCE", mesh.faces);
        if (!mesh.edges.empty())
            append(list, "VEDG", mesh.edges);
    }
    // The vertices decide for the whole hull: without them its faces and edges are left out too.
    if (!object.hull.vertices.empty()) {
        append(list, "HVTX", object.hull.vertices);
        // A hull face takes 48 bytes, with its three 4-byte corners at bytes 32 to 43 and zeros
        // elsewhere.
        std::vector<std::array<unsigned char, 48>> faces(object.hull.faces.size());
        for (std::size_t f = 0; f < faces.size(); ++f) {
            faces[f].fill(0);
            std::memcpy(faces[f].data() + 32, object.hull.faces[f].data(), 12);
        }
        append(list, "HFCE", faces);
        append(list, "HEDG", object.hull.edges);
    }
    for (SChunk const& chunk : object.extra)
        writeChunk(list, chunk);
    for (SObject const& child : object.children) {
        appendName(list, "OBJ ", child.name);
        writeObject(*list.appendBlock("LIST", nullptr, 0), child);
    }
}

void writeMaterial(CRiffChunk& list, SMaterial const& material)
{
    // Packed by offset because the format puts emission before specular, unlike SMaterial: 4 + 4 *
    // 16 + 4 + 4 = 76 bytes.
    unsigned char record[76];
    std::memcpy(record, &material.flags, 4);
    std::memcpy(record + 4, material.ambient.data(), 16);
    std::memcpy(record + 20, material.diffuse.data(), 16);
    std::memcpy(record + 36, material.emission.data(), 16);
    std::memcpy(record + 52, material.specular.data(), 16);
    std::memcpy(record + 68, &material.shininess, 4);
    std::memcpy(record + 72, &material.alphaThreshold, 4);
    list.appendBlock("MATR", record, sizeof record);
    for (SLayer const& layer : material.layers) {
        unsigned char bytes[16];
        long long const name = str2name(layer.texture.c_str());
        std::memcpy(bytes, &layer.envMode, 4);
        std::memcpy(bytes + 4, &layer.flags, 4);
        std::memcpy(bytes + 8, &name, 8);
        list.appendBlock("TLYR", bytes, sizeof bytes);
    }
    // The reader computes the vertex size of all render objects in this material from these two
    // counts, so they must agree with "RVTX" for a readable file.
    unsigned int const layout[2] = {material.normalFloats, material.coordLayers};
    list.appendBlock("VINF", layout, sizeof layout);
    for (SRenderObject const& object : material.renderObjects) {
        CRiffChunk& body = *list.appendBlock("LIST", nullptr, 0);
        unsigned char head[16];
        long long const name = str2name(object.object.c_str());
        std::memcpy(head, &name, 8);
        std::memcpy(head + 8, &object.vertexCount, 4);
        std::memcpy(head + 12, &object.extraFloats, 4);
        body.appendBlock("ROBJ", head, sizeof head);
        append(body, "RVTX", object.vertices);
        for (SLevel const& level : object.levels) {
            // The reader looks for segments only in the chunk right after an "IOBJ", so the two
            // must stay adjacent.
            append(body, "IOBJ", level.indices);
            if (!level.segments.empty())
                append(body, "SOBJ", level.segments);
        }
    }
}

}  // namespace

std::vector<unsigned char> nameData(std::string const& name)
{
    long long const value = str2name(name.c_str());
    auto const* first = reinterpret_cast<unsigned char const*>(&value);
    return std::vector<unsigned char>(first, first + sizeof value);
}

void build(SModel const& model, CRiffChunk& root)
{
    root.clear();
    root.setID("RIFF");
    root.appendBlock("VERS", &model.version, sizeof model.version);
    // size() leaves out the terminating NUL, so the chunk holds the characters alone.
    if (!model.info.empty())
        root.appendBlock("INFO", model.info.data(), static_cast<unsigned int>(model.info.size()));
    if (!model.objects.empty()) {
        CRiffChunk& block = *openBlock(root, str2name("OBJECTS "));
        for (SObject const& object : model.objects) {
            appendName(block, "OBJ ", object.name);
            writeObject(*block.appendBlock("LIST", nullptr, 0), object);
        }
    }
    if (!model.materials.empty()) {
        CRiffChunk& block = *openBlock(root, str2name("MATERIAL"));
        for (SMaterial const& material : model.materials)
            writeMaterial(*block.appendBlock("LIST", nullptr, 0), material);
    }
    if (!model.textures.empty()) {
        CRiffChunk& block = *openBlock(root, str2name("TEXTURES"));
        for (STexture const& texture : model.textures) {
            appendName(block, "ID  ", texture.name);
            for (std::vector<unsigned char> const& face : texture.faces)
                append(block, "FACE", face);
        }
    }
    // Unlike the blocks above, a named block is written even when empty. One that repeats an
    // earlier name is written as well, but the structure loader reads only the first of a kind.
    for (auto const& [name, chunks] : model.blocks) {
        CRiffChunk& block = *openBlock(root, str2name(name.c_str()));
        for (SChunk const& chunk : chunks)
            writeChunk(block, chunk);
    }
    for (SChunk const& chunk : model.extra)
        writeChunk(root, chunk);
}

std::vector<unsigned char> bytes(SModel const& model)
{
    CRiffChunk root;
    build(model, root);
    std::vector<unsigned char> out(root.resolveSize(true));
    // A byte count other than the one resolved gives an empty result rather than a partial file.
    if (out.empty() || root.saveToData(out.data()) != out.size())
        out.clear();
    return out;
}

bool save(SModel const& model, char const* path)
{
    CRiffChunk root;
    build(model, root);
    return root.saveToFile(path);
}

}  // namespace ModelWriter
