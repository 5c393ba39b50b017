// Writing model files (".cgs"): the block routines of the format, and a
// plain description of a model that is written chunk for chunk as it
// stands. The description is not checked, so tools and tests can write
// exactly the (possibly broken) file they mean.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

class CRiffChunk;
class CRiffFile;

// Appends a "DATA" chunk holding the 8-byte block name and an empty "LIST"
// to the tree node; returns the "LIST", which receives the block.
CRiffChunk* openBlock(CRiffChunk& parent, long long name);
// Leaves the block the reader stands in.
void closeBlock(CRiffFile& file);

namespace ModelWriter {

// Any chunk, written as it stands: a "LIST" holds its children, any other
// chunk its data.
struct SChunk {
    std::string id;
    std::vector<unsigned char> data;
    std::vector<SChunk> children;
};

// The data of plain values, for SChunk::data.
template <class T>
std::vector<unsigned char> dataOf(std::vector<T> const& values)
{
    auto const* first = reinterpret_cast<unsigned char const*>(values.data());
    return std::vector<unsigned char>(first, first + values.size() * sizeof(T));
}
// An 8-byte name, for SChunk::data.
std::vector<unsigned char> nameData(std::string const& name);

struct SMesh {
    std::vector<std::array<float, 4>> vertices;       // "VVTX": x, y, z, w
    std::vector<std::array<unsigned int, 4>> faces;   // "VFCE": three vertices, unused
    std::vector<std::array<unsigned int, 4>> edges;   // "VEDG": two vertices, two faces
};

struct SHull {
    std::vector<std::array<double, 4>> vertices;        // "HVTX"
    std::vector<std::array<unsigned int, 3>> faces;     // "HFCE" corners; values 0
    std::vector<std::array<unsigned int, 4>> edges;     // "HEDG"
};

struct SObject {
    std::string name;
    std::array<double, 16> system{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // "META"
    std::vector<SMesh> meshes;
    SHull hull;
    std::vector<SChunk> extra;  // after the hull: wheels, constructs, animator entries...
    std::vector<SObject> children;
};

struct SLevel {
    std::vector<unsigned int> indices;   // "IOBJ"
    std::vector<unsigned int> segments;  // "SOBJ" directly after; none when empty
};

struct SRenderObject {
    std::string object;
    unsigned int vertexCount = 0;  // "ROBJ" as given
    unsigned int extraFloats = 0;
    std::vector<float> vertices;   // "RVTX" as given
    std::vector<SLevel> levels;
};

struct SLayer {
    unsigned int envMode = 0x2100;  // GL_MODULATE
    unsigned int flags = 0;
    std::string texture;
};

struct SMaterial {
    unsigned int flags = 0;  // bit 0: alpha test
    std::array<float, 4> ambient{0.2f, 0.2f, 0.2f, 1.0f};
    std::array<float, 4> diffuse{0.8f, 0.8f, 0.8f, 1.0f};
    std::array<float, 4> specular{0, 0, 0, 1};
    std::array<float, 4> emission{0, 0, 0, 1};
    float shininess = 0.0f;
    float alphaThreshold = 0.5f;
    std::vector<SLayer> layers;
    unsigned int normalFloats = 3;  // "VINF"
    unsigned int coordLayers = 0;
    std::vector<SRenderObject> renderObjects;
};

struct STexture {
    std::string name;
    std::vector<std::vector<unsigned char>> faces;  // image records
};

struct SModel {
    unsigned int version = 256;
    std::string info;
    std::vector<SObject> objects;
    std::vector<SMaterial> materials;
    std::vector<STexture> textures;
    // Further data blocks ("ANIMATOR", "CONNECTR", ...) by name, then raw
    // top-level chunks.
    std::vector<std::pair<std::string, std::vector<SChunk>>> blocks;
    std::vector<SChunk> extra;
};

// The file's chunk tree under `root`.
void build(SModel const& model, CRiffChunk& root);
// The file's bytes; empty when it cannot be laid out.
std::vector<unsigned char> bytes(SModel const& model);
bool save(SModel const& model, char const* path);

}  // namespace ModelWriter
