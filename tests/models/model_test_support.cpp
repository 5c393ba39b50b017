/*
 * Builds the small complete model that tests start from and then change: an object, a material and
 * a texture. The parts refer to each other by name, "box" for the object and "paint" for the
 * texture, so renaming one alone breaks a link.
 */
#include "tests/models/model_test_support.h"

#include "include/image/image.h"
#include "include/image/image_record.h"

namespace ModelTest {

std::vector<unsigned char> smallRecord(unsigned char shade)
{
    CImage image(4, 4, 3);
    for (unsigned int y = 0; y < 4; ++y)
        for (unsigned int x = 0; x < 4; ++x) {
            unsigned char const rgb[3] = {shade, static_cast<unsigned char>(x * 50), static_cast<unsigned char>(y * 50)};
            image.set(x, y, rgb, 3);
        }
    std::vector<unsigned char> record;
    ImageRecord::compose(image, ImageRecord::Raw, record);
    return record;
}

ModelWriter::SModel oneBox()
{
    ModelWriter::SModel model;
    model.objects.push_back(object("box"));
    ModelWriter::SMaterial paint;
    paint.layers.push_back({0x2100, 0, "paint"});
    // With the position's three floats these settings make the 8 floats per vertex that
    // renderObject writes.
    paint.normalFloats = 3;
    paint.coordLayers = 1;
    paint.renderObjects.push_back(renderObject("box", 3));
    model.materials.push_back(paint);
    model.textures.push_back({"paint", {smallRecord()}});
    return model;
}

}  // namespace ModelTest
