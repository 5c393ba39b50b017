// The model loader on arbitrary files: load as the client does (version
// check, then the whole structure), then use what was loaded: an instance
// linked and moved, the box and radius, the vertices the render objects
// draw, their content order. A refused file must leave the structure empty;
// nothing may be read past the file or the arrays it was read into, the
// load reads no more chunk headers than the file has room for, and what it
// allocates stays in proportion to the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/cost_bound.h"
#include "fuzz/header_bound.h"
#include "include/general/exception.h"
#include "include/io/riff_handler.h"
#include "include/structure/structure.h"
#include "include/structure/structure_instance.h"
#include "platform/message_box.h"

namespace {

class SilentSink : public Platform::MessageSink {
public:
    int show(char const*, char const*, Platform::MessageIcon) override { return Platform::MESSAGE_OK; }
};

// Reads every vertex the render object's chunks draw, as a batch would:
// the loader lets no segment run past its indices and no drawn index past
// the vertices.
void drawVertices(CVRenderObject<CVStdDef> const& object)
{
    float sum = 0;
    for (unsigned int c = 0; c < object.chunkCount; ++c) {
        CVIndexChunk<CVStdDef> const& chunk = object.chunks[c];
        std::uint64_t drawn = chunk.segmentCount ? 0 : chunk.indexCount;
        for (unsigned int s = 0; s < chunk.segmentCount; ++s)
            drawn += chunk.segments[s];
        if (drawn > chunk.indexCount)
            std::abort();
        for (std::uint64_t i = 0; i < drawn; ++i) {
            if (chunk.indices[i] >= object.pool.vertexCount)
                std::abort();
            sum += object.pool.data[std::size_t(chunk.indices[i]) * object.pool.vsize()];
        }
    }
    volatile float const kept = sum;
    (void)kept;
}

void use(CVStructure<CVStdDef>& structure)
{
    CVStructureInstance<CVStdDef>* instance = structure.createInstance();
    instance->placement[12] = 3.0;
    instance->update();
    instance->link();
    delete instance;
    float box[6];
    structure.extractDimensions(box);
    for (unsigned int m = 0; m < structure.materialCount; ++m) {
        CVMaterial<CVStdDef> const& material = structure.materials[m];
        material.countCoordLayers();
        material.similar(structure.materials[0]);
        (void)(material == structure.materials[0]);
        for (unsigned int r = 0; r < material.renderObjectCount; ++r) {
            drawVertices(material.renderObjects[r]);
            if (r > 0)
                material.renderObjects[r].compare(material.renderObjects[r - 1]);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    static SilentSink sink;
    static bool const installed = (Platform::setMessageSink(&sink), true);
    (void)installed;

    std::vector<unsigned char> bytes(data, data + size);
    CHeaderBound const bound(size);
    CRiffFile file;
    if (!file.assign(bytes.data(), bytes.size()))
        return 0;
    unsigned int version = 0;
    if (!file.findFirst("VERS") || file.getSize() != 4 || file.get(&version) != 4 ||
        version != CVStructure<CVStdDef>::VERSION)
        return 0;
    file.first();
    CVStructure<CVStdDef> structure;
    bool refused = false;
    // Nothing the loader holds is sized by a number the file declares
    // beyond its own bytes, so all of it counts.
    CostBound::hold("model_loader", size, {96, 80, 64 * 1024}, [&] {
        try {
            structure.loadFromRiff(file);
        } catch (CException* refusal) {
            delete refusal;
            refused = true;
        }
    });
    if (refused) {
        if (structure.objectCount != 0 || structure.materialCount != 0 || structure.textures.countEntries() != 0)
            std::abort();
        return 0;
    }
    use(structure);
    return 0;
}
