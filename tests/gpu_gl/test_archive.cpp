// The engine archive against our archive.qra, the builder's cube fixture and
// small archives of its own, with the textures it makes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "include/image/archive_writer.h"
#include "include/image/image_record.h"
#include "include/vyn/vyn_archive.h"
#include "tests/files/riff_test_support.h"
#include "platform/message_box.h"
#include "tests/gpu_gl/gpu_gl_test.h"
#include "tests/images/image_test_support.h"
#include "tests/support/expect_exception.h"
#include "tests/support/texture_record.h"
#include "tools/archive_fixtures.h"

namespace {

using Archive = VynArchive<VynOpenGL>;

// Builds the bytes of one raw 8 x 8 record. Byte i holds i * 5 + seed modulo 256, so records of
// the same shape but different seeds differ in each byte: with seed 0, byte 52 is 260 - 256 = 4,
// with seed 1 it is 5. A failed compose is reported with EXPECT, since ASSERT cannot be used in a
// function that returns a value.
std::vector<unsigned char> record(unsigned char channels, bool normalMap, unsigned char seed)
{
    CImage image(8, 8, channels);
    for (unsigned int i = 0; i < image.size(); ++i)
        image.getData()[i] = static_cast<unsigned char>(i * 5 + seed);
    image.setNormalMap(normalMap);
    std::vector<unsigned char> bytes;
    EXPECT_TRUE(ImageRecord::compose(image, ImageRecord::Raw, bytes));
    return bytes;
}

// Compares the renderer's texture count before and after each test. A texture made through
// texture() is released by the fixture; one made another way must be released by the test itself,
// or the count at the end is off.
class ArchiveGLTest : public GpuTest::GpuGLTest {
protected:
    void setUpWithContext() override
    {
        GpuGLTest::setUpWithContext();
        // The baseline is taken after the base set-up, so whatever that creates is not counted
        // against the test.
        texturesBefore = VynOpenGL::texture_table().count;
    }

    void tearDownWithContext() override
    {
        // The list can hold empty handles and the same GL texture more than once, as when "color"
        // is fetched twice, and the count must still come out right. The discards run before the
        // base teardown, which resets the GL entry points.
        for (VynGLTextureObject& texture : made)
            VynOpenGL::discardObject(texture);
        EXPECT_EQ(VynOpenGL::texture_table().count, texturesBefore) << "textures left behind";
        GpuGLTest::tearDownWithContext();
    }

    // The texture of `name`, released after the test.
    VynGLTextureObject texture(Archive& archive, char const* name)
    {
        // The handle is recorded even when the lookup found nothing, so tests can check for
        // absence through the same call.
        made.push_back(archive.getTexture(name));
        return made.back();
    }

    RiffTest::ScratchFolder scratch;
    std::vector<VynGLTextureObject> made;
    unsigned int texturesBefore = 0;
};

TEST_F(ArchiveGLTest, EntriesOfTheRunArchiveBecomeTextures)
{
    Archive archive;
    ASSERT_TRUE(archive.open(GD_RUN_FOLDER "/archive.qra"));
    EXPECT_TRUE(texture(archive, "color").isEmpty()) << "planet entries live in their folder";
    EXPECT_FALSE(texture(archive, "text").isEmpty());
    EXPECT_TRUE(texture(archive, "nothing").isEmpty());

    // Entering a folder moves the lookup there: "color", not found before, now resolves, and
    // "text", found before, no longer does.
    ASSERT_TRUE(archive.enter(str2name("native")));
    const VynGLTextureObject color = texture(archive, "color");
    ASSERT_FALSE(color.isEmpty());
    EXPECT_EQ(color.kind, VynGLTextureObject::kind2D);
    EXPECT_TRUE(glIsTexture(color.getHandle()));
    EXPECT_FALSE(archive.isCube());
    EXPECT_FALSE(archive.isNormalMap());
    EXPECT_FALSE(texture(archive, "color") != color) << "asked twice, one GL texture";
    EXPECT_TRUE(texture(archive, "text").isEmpty()) << "only the current folder is searched";

    EXPECT_FALSE(texture(archive, "waves").isEmpty());
    // The flag follows the texture fetched last: it was false after "color" and is true after
    // "waves".
    EXPECT_TRUE(archive.isNormalMap());
}

TEST_F(ArchiveGLTest, SixFacesMakeACubeMap)
{
    ASSERT_TRUE(ArchiveFixtures::write("cube.qra", scratch.path("cube.qra")));
    Archive archive;
    ASSERT_TRUE(archive.open(scratch.path("cube.qra").c_str()));
    const VynGLTextureObject cube = texture(archive, "cube");
    ASSERT_FALSE(cube.isEmpty());
    EXPECT_EQ(cube.kind, VynGLTextureObject::kindCube);
    EXPECT_TRUE(archive.isCube());
    EXPECT_FALSE(archive.isNormalMap()) << "one face of six is a normal map";

    // Fetching a second entry from the same archive also shows that isCube goes back to false
    // after a cube.
    const VynGLTextureObject codecs = texture(archive, "codecs");
    EXPECT_EQ(codecs.kind, VynGLTextureObject::kind2D) << "three faces: face 0 alone";
    EXPECT_FALSE(archive.isCube());
}

TEST_F(ArchiveGLTest, NormalMapFlagAndRefusedImages)
{
    CArchiveWriter writer(CTextureArchive::Version);
    std::vector<std::vector<unsigned char>> five, six;
    // Face 2 of "five" is the one face not marked as a normal map; all six of "six" are marked.
    // The face number is also the seed, so no two faces of an entry are alike.
    for (unsigned char face = 0; face < 6; ++face) {
        five.push_back(record(3, face != 2, face));
        six.push_back(record(3, true, face));
    }
    writer.addEntry("five", five);
    writer.addEntry("six", six);
    // Five channels can be stored in a record, but the upload has no use for them, so this entry
    // is found and then refused.
    writer.addEntry("wide", {record(5, false, 1)});
    ASSERT_TRUE(writer.save(scratch.path("own.qra").c_str()));

    Archive archive;
    ASSERT_TRUE(archive.open(scratch.path("own.qra").c_str()));
    EXPECT_FALSE(texture(archive, "five").isEmpty());
    EXPECT_FALSE(archive.isNormalMap()) << "five normal faces of six";
    EXPECT_FALSE(texture(archive, "six").isEmpty());
    EXPECT_TRUE(archive.isNormalMap());
    EXPECT_TRUE(archive.isCube());
    // Fetched directly and not through texture(): the call throws, so there is no handle to
    // record.
    EXPECT_TRUE(throwsCException([&] { archive.getTexture("wide"); }, "texture found but language refuses to load", 68));
}

using Face = TestSupport::TextureFace;
using ModelTexture = TestSupport::TextureRecord;

// A face of no channels is an image without bytes, which no texture can be
// made of: the upload refuses it, and its callers report that refusal.
TEST_F(ArchiveGLTest, AFaceOfNoChannelsDecodesAndItsUploadIsRefused)
{
    std::vector<unsigned char> none(ImageRecord::HeaderSize, 0);
    none[4] = 3;  // 8 x 8, no channels, raw: no payload
    none[5] = 3;
    // The checksum covers everything from byte 4 on, so it has to be computed after the size bytes
    // are set.
    ImageTest::reseal(none);
    CArchiveWriter writer(CTextureArchive::Version);
    writer.addEntry("none", {none});
    ASSERT_TRUE(writer.save(scratch.path("none.qra").c_str()));

    Archive archive;
    ASSERT_TRUE(archive.open(scratch.path("none.qra").c_str()));
    // The entry has to be selected first, because getData takes just a face number.
    ASSERT_TRUE(archive.select64(str2name("none")));
    Platform::ScopedMessageRecorder recorder;
    CImage const* image = archive.getData(0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getWidth(), 8u);
    EXPECT_EQ(image->getHeight(), 8u);
    EXPECT_EQ(image->getChannels(), 0);
    // Decoding such a record is not an error, so no message may have been raised up to here; the
    // refusal comes with the upload.
    EXPECT_TRUE(recorder.messages().empty());
    VynGLTextureObject direct;
    EXPECT_FALSE(VynOpenGL::textureObject(direct, image, 1, VisualEnum::texTrilinear));
    EXPECT_EQ(VynOpenGL::getErrorCode(), VynOpenGL::VYN_BAD_IMAGE);
    EXPECT_TRUE(direct.isEmpty());
    EXPECT_TRUE(throwsCException([&] { archive.getTexture("none"); }, "texture found but language refuses to load", 68));

    Face face{none.data(), unsigned(none.size())};
    ModelTexture flat;
    flat.faceCount = 1;
    flat.faces[0] = &face;
    VynTextureTable<VynOpenGL, ModelTexture> table;
    // The table answers a refused upload with an empty texture instead of throwing as the archive
    // does. The discard that follows must leave no entry behind.
    EXPECT_TRUE(table.retrieve(&flat).isEmpty());
    table.discard(&flat);
    EXPECT_EQ(table.count(), 0u);
}

TEST_F(ArchiveGLTest, TheTextureTableUploadsOnceAndReleasesAtTheLastDiscard)
{
    std::vector<std::vector<unsigned char>> records;
    // Sized up front because the models keep pointers to its elements, which a growing vector
    // would move.
    std::vector<Face> faces(6);
    ModelTexture cube, flat;
    for (unsigned char i = 0; i < 6; ++i) {
        records.push_back(record(4, false, i));
        // The pointer stays good while records grows: the outer vector moves its inner vectors,
        // and a moved vector keeps its heap buffer.
        faces[i] = Face{records.back().data(), unsigned(records.back().size())};
        cube.faces[i] = &faces[i];
    }
    cube.faceCount = 6;
    flat.faceCount = 1;
    // The flat model shares face 3 with the cube but is a model of its own, so it gets a separate
    // 2D texture.
    flat.faces[0] = &faces[3];

    VynTextureTable<VynOpenGL, ModelTexture> table;
    const VynGLTextureObject first = table.retrieve(&cube);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(first.kind, VynGLTextureObject::kindCube);
    // Besides returning the same texture, this second retrieve adds a user, which is why the cube
    // needs two discards below.
    EXPECT_FALSE(table.retrieve(&cube) != first);
    const VynGLTextureObject plain = table.retrieve(&flat);
    EXPECT_EQ(plain.kind, VynGLTextureObject::kind2D);
    // The GL name is saved now so that it can still be queried after the table has let the texture
    // go.
    const unsigned int name = first.getHandle();
    table.discard(&cube);
    EXPECT_TRUE(glIsTexture(name));
    table.discard(&cube);
    EXPECT_FALSE(glIsTexture(name)) << "released with its last user";
    table.discard(&flat);
    EXPECT_EQ(table.count(), 0u);
}

}  // namespace
