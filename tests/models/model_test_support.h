// Model files for the tests: written from a description with the tree
// builder's writer into a file of the test's own, then loaded.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "include/general/exception.h"
#include "include/general/names.h"
#include "include/structure/model_writer.h"
#include "include/structure/structure.h"
#include "tests/support/scratch_folder.h"

namespace ModelTest {

// A file that lives as long as the object, in a folder of its own.
class CModelFile {
public:
    explicit CModelFile(ModelWriter::SModel const& model) : written(ModelWriter::save(model, path.c_str())) {}

    char const* c_str() const { return path.c_str(); }

    TestSupport::ScratchFolder const scratch;
    std::string const path = scratch.path("model.cgs");
    bool const written;
};

// What loading the model into the structure gives: "loaded", "false" (not
// taken) or the text of the CException it threw.
inline std::string load(CVStructure<CVStdDef>& structure, ModelWriter::SModel const& model)
{
    CModelFile const file(model);
    EXPECT_TRUE(file.written);
    try {
        return structure.loadFromFile(file.c_str()) ? "loaded" : "false";
    } catch (CException* thrown) {
        std::unique_ptr<CException> owned(thrown);
        return owned->message;
    }
}

// A chunk of raw data, without children.
inline ModelWriter::SChunk chunk(char const* id, std::vector<unsigned char> data)
{
    return {id, std::move(data), {}};
}

inline long long name(char const* text)
{
    return str2name(text);
}

// A render object of `vertices` vertices at 8 floats (position, normal, one
// pair of coordinates), every vertex at (i, 0, 0), with one level of detail.
inline ModelWriter::SRenderObject renderObject(char const* object, unsigned int vertices,
                                               std::vector<unsigned int> indices = {0, 1, 2})
{
    ModelWriter::SRenderObject out;
    out.object = object;
    out.vertexCount = vertices;
    for (unsigned int v = 0; v < vertices; ++v) {
        float const vertex[8] = {static_cast<float>(v), 0, 0, 0, 0, 1, 0, 0};
        out.vertices.insert(out.vertices.end(), vertex, vertex + 8);
    }
    out.levels.push_back({indices, {}});
    return out;
}

inline ModelWriter::SMesh triangleMesh(float scale = 1.0f)
{
    return {{{0, 0, 0, 1}, {scale, 0, 0, 1}, {0, scale, 0, 1}}, {{0, 1, 2, 0}}, {}};
}

inline ModelWriter::SObject object(char const* objectName, float x = 0, float y = 0, float z = 0)
{
    ModelWriter::SObject out;
    out.name = objectName;
    out.system[12] = x;
    out.system[13] = y;
    out.system[14] = z;
    out.meshes.push_back(triangleMesh());
    return out;
}

// A 4 x 4 raw image record.
std::vector<unsigned char> smallRecord(unsigned char shade = 100);

// One object "box" drawn by one material "paint" with one texture "paint".
ModelWriter::SModel oneBox();

}  // namespace ModelTest
