// Texture objects against a real GL context (Xvfb).
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "include/vyn/vyn_opengl.h"
#include "include/vyn/vyn_texture.h"
#include "platform/x11/x11_system.h"
#include "tests/support/gl_window_test.h"

using namespace Platform;

namespace {

// Builds images with a repeating byte pattern, turns them into textures and compares size, kind,
// content and GL state with what was put in. The seed shifts the pattern, which matters because
// the renderer keeps a table of textures and gives equal images one shared, counted entry. Tests
// therefore use different seeds for separate textures and equal images to force sharing. The table
// outlives a handle, so each test must discard what it made; the fixture compares the table's
// count before and after.
CImage patterned(unsigned int w, unsigned int h, unsigned char c, unsigned char seed)
{
    CImage image(w, h, c);
    for (unsigned int i = 0; i < image.size(); ++i)
        image.getData()[i] = static_cast<unsigned char>(i * 13 + seed);
    return image;
}

class TextureTest : public TestX11::GLWindowTest {
protected:
    TextureTest() : GLWindowTest(64, 64, "texture test") {}

    // The table may already hold entries, so later checks work from this count instead of from
    // zero.
    void setUpWithContext() override { tableBefore = VynOpenGL::texture_table().count; }

    void tearDownWithContext() override
    {
        EXPECT_EQ(VynOpenGL::texture_table().count, tableBefore) << "a test left textures behind";
        // One test turns this global flag off. Setting it here covers the case where that test
        // stops early.
        vynEraseUnusedTextures = true;
    }

    // GL reports width 0 for a level that doesn't exist, which lets callers test for missing
    // mipmaps. The 2D binding is left at 0.
    static GLint levelWidth(VynGLTextureObject const& texture, GLint level)
    {
        GLint width = 0;
        glBindTexture(GL_TEXTURE_2D, texture.getHandle());
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
        glBindTexture(GL_TEXTURE_2D, 0);
        return width;
    }

    unsigned int tableBefore = 0;
};

TEST_F(TextureTest, UploadAndReadBack)
{
    for (unsigned char channels : {1, 3, 4}) {
        SCOPED_TRACE(int(channels));
        // Two pixels take 2, 6 or 8 bytes for 1, 3 or 4 channels. Under GL's default four-byte row
        // alignment the first two would be padded, so a wrong alignment would shift the rows.
        const CImage image = patterned(2, 4, channels, channels);  // rows not a multiple of 4 bytes
        VynGLTextureObject texture = VynOpenGL::textureObject(&image, 1, VisualEnum::texTrilinear);
        ASSERT_FALSE(texture.isEmpty());
        EXPECT_EQ(VynOpenGL::getErrorCode(), VynOpenGL::VYN_NO_ERROR);
        EXPECT_EQ(texture.kind, VynGLTextureObject::kind2D);
        EXPECT_TRUE(VynOpenGL::isValid(texture));
        EXPECT_EQ(VynOpenGL::resolveObjectSize(texture), image.size());

        // The eight extra bytes of 0xEE are guards that show a write past the end.
        std::vector<unsigned char> back(image.size() + 8, 0xEE);
        // A buffer one byte too short gives -1 and must stay untouched, which the first guard
        // value confirms. With enough room the result is the number of bytes written.
        EXPECT_EQ(VynOpenGL::getContent(texture, back.data(), image.size() - 1), -1);
        EXPECT_EQ(back[0], 0xEE);
        EXPECT_EQ(VynOpenGL::getContent(texture, back.data(), image.size()), int(image.size()));
        EXPECT_EQ(std::vector<unsigned char>(back.begin(), back.begin() + image.size()),
                  std::vector<unsigned char>(image.getData(), image.getData() + image.size()));
        EXPECT_EQ(back[image.size()], 0xEE);  // nothing past the counted bytes
        VynOpenGL::discardObject(texture);
        EXPECT_TRUE(texture.isEmpty());
    }
}

TEST_F(TextureTest, IdenticalImagesShareOneTexture)
{
    const CImage a = patterned(8, 8, 3, 1);
    // A second image object with equal content: sharing must not need the same object.
    const CImage b(a);
    VynGLTextureObject first = VynOpenGL::textureObject(&a, 1, VisualEnum::texTrilinear);
    VynGLTextureObject second = VynOpenGL::textureObject(&b, 1, VisualEnum::texTrilinear);
    // This code tells the caller that the texture came from the table and wasn't uploaded anew.
    EXPECT_EQ(VynOpenGL::getErrorCode(), VynOpenGL::VYN_TABLE_ENTRY);
    EXPECT_FALSE(first != second);
    EXPECT_EQ(first.getHandle(), second.getHandle());
    EXPECT_EQ(first.entry->references, 2u);
    EXPECT_EQ(VynOpenGL::texture_table().count, tableBefore + 1);

    // The handle already holds this entry, so asking again must neither add a reference nor lose
    // one.
    ASSERT_TRUE(VynOpenGL::textureObject(second, &b, 1, VisualEnum::texTrilinear));
    EXPECT_EQ(first.entry->references, 2u);  // the same content again: still one count

    // The name is saved while the handle holds it, so GL can be asked about the texture after both
    // discards. It must survive the first and go with the second, when the count falls from 2 to
    // 0.
    const GLuint name = first.getHandle();
    VynOpenGL::discardObject(first);
    EXPECT_TRUE(glIsTexture(name));
    VynOpenGL::discardObject(second);
    EXPECT_FALSE(glIsTexture(name));
}

TEST_F(TextureTest, UnusedTextureKeptWhenAsked)
{
    // With the flag off, a texture without references stays in GL and in the table, so the same
    // image later gets the same name back with no upload.
    vynEraseUnusedTextures = false;
    const CImage image = patterned(4, 4, 4, 9);
    VynGLTextureObject texture = VynOpenGL::textureObject(&image, 1, VisualEnum::texTrilinear);
    const GLuint name = texture.getHandle();
    VynOpenGL::discardObject(texture);
    EXPECT_TRUE(glIsTexture(name));
    texture = VynOpenGL::textureObject(&image, 1, VisualEnum::texTrilinear);
    EXPECT_EQ(VynOpenGL::getErrorCode(), VynOpenGL::VYN_TABLE_ENTRY);
    EXPECT_EQ(texture.getHandle(), name);
    // The flag must be on again before the last discard, or the texture would stay and the count
    // check in tearDownWithContext would fail.
    vynEraseUnusedTextures = true;
    VynOpenGL::discardObject(texture);
    EXPECT_FALSE(glIsTexture(name));
}

TEST_F(TextureTest, BadImagesAreRefused)
{
    const CImage five = patterned(4, 4, 5, 0);
    const CImage none(4, 4, 0);
    const CImage seven[7] = {patterned(2, 2, 3, 0), patterned(2, 2, 3, 1), patterned(2, 2, 3, 2), patterned(2, 2, 3, 3),
                             patterned(2, 2, 3, 4), patterned(2, 2, 3, 5), patterned(2, 2, 3, 6)};
    // The cases are five channels, no channels, a null image pointer and seven images.
    struct {
        CImage const* images;
        unsigned int count;
    } const cases[] = {{&five, 1}, {&none, 1}, {nullptr, 1}, {seven, 7}};
    for (auto const& c : cases) {
        // A fresh texture is held for each case to show that a refused request still releases what
        // the handle had, instead of leaving the old image in use.
        const CImage held = patterned(2, 2, 3, 77);
        VynGLTextureObject texture = VynOpenGL::textureObject(&held, 1, VisualEnum::texTrilinear);
        EXPECT_FALSE(VynOpenGL::textureObject(texture, c.images, c.count, VisualEnum::texTrilinear));
        EXPECT_EQ(VynOpenGL::getErrorCode(), VynOpenGL::VYN_BAD_IMAGE);
        EXPECT_TRUE(texture.isEmpty());  // the held texture was released
    }
    // The overload taking an array of pointers must check each pointer: the first is good, the
    // second null.
    CImage const* pointers[2] = {&seven[0], nullptr};
    VynGLTextureObject texture;
    EXPECT_FALSE(VynOpenGL::textureObject(texture, pointers, 2, VisualEnum::texTrilinear));
    EXPECT_TRUE(texture.isEmpty());
}

TEST_F(TextureTest, KindsFromTheImages)
{
    // Height 1 makes a texture one-dimensional; width 1 doesn't, so the column stays 2D.
    const CImage row = patterned(256, 1, 3, 0);
    const CImage column = patterned(1, 256, 3, 0);
    VynGLTextureObject a = VynOpenGL::textureObject(&row, 1, VisualEnum::texTrilinear);
    VynGLTextureObject b = VynOpenGL::textureObject(&column, 1, VisualEnum::texTrilinear);
    EXPECT_EQ(a.kind, VynGLTextureObject::kind1D);
    EXPECT_EQ(b.kind, VynGLTextureObject::kind2D);
    EXPECT_EQ(VynOpenGL::resolveObjectSize(a), 256u * 3u);
    VynOpenGL::discardObject(a);
    VynOpenGL::discardObject(b);

    // The first face is 64 wide and the others 128. All six end up at 128, giving 6 * 128 * 128 *
    // 3 = 294912 bytes.
    CImage faces[6] = {patterned(64, 64, 3, 0), patterned(128, 128, 3, 1), patterned(128, 128, 3, 2),
                       patterned(128, 128, 3, 3), patterned(128, 128, 3, 4), patterned(128, 128, 3, 5)};
    VynGLTextureObject cube = VynOpenGL::textureObject(faces, 6, VisualEnum::texTrilinear);
    EXPECT_EQ(cube.kind, VynGLTextureObject::kindCube);
    EXPECT_EQ(faces[0].getWidth(), 64u);  // the caller's images stay as they were
    EXPECT_EQ(VynOpenGL::resolveObjectSize(cube), 6u * 128u * 128u * 3u);
    std::vector<unsigned char> back(6u * 128u * 128u * 3u);
    ASSERT_EQ(VynOpenGL::getContent(cube, back.data(), static_cast<unsigned int>(back.size())), int(back.size()));
    // Face 1 starts after one full face, at byte 128 * 128 * 3 = 49152. It is compared because it
    // kept its size, whereas face 0 was rescaled and no longer matches its source.
    EXPECT_EQ(std::memcmp(back.data() + 128u * 128u * 3u, faces[1].getData(), faces[1].size()), 0);

    // The same images passed through pointers must lead to the same table entry as the plain array
    // did.
    CImage const* pointers[6] = {&faces[0], &faces[1], &faces[2], &faces[3], &faces[4], &faces[5]};
    VynGLTextureObject shared = VynOpenGL::textureObject(pointers, 6, VisualEnum::texTrilinear);
    EXPECT_FALSE(shared != cube);
    EXPECT_EQ(shared.kind, VynGLTextureObject::kindCube);
    VynOpenGL::discardObject(shared);
    VynOpenGL::discardObject(cube);
}

TEST_F(TextureTest, NormalMapLevels)
{
    CImage map = patterned(256, 64, 3, 0);
    map.setNormalMap(true);
    // This filter uses no mipmaps, so level 0 exists and level 1 reads as width 0.
    VynGLTextureObject plain = VynOpenGL::textureObject(&map, 1, VisualEnum::texNearestLinear);
    EXPECT_EQ(levelWidth(plain, 0), 256);
    EXPECT_EQ(levelWidth(plain, 1), 0);
    VynOpenGL::discardObject(plain);

    CImage other = patterned(256, 64, 3, 1);
    other.setNormalMap(true);
    VynGLTextureObject mipmapped = VynOpenGL::textureObject(&other, 1, VisualEnum::texTrilinear);
    // Halving 256 eight times gives 1, so level 8 is the last one and its presence shows a full
    // chain.
    EXPECT_EQ(levelWidth(mipmapped, 8), 1);
    // The size counts four bytes a pixel although the image has three channels, and leaves out the
    // smaller levels: 256 * 64 * 4 = 65536.
    EXPECT_EQ(VynOpenGL::resolveObjectSize(mipmapped), 256u * 64u * 4u);
    VynOpenGL::discardObject(mipmapped);
}

TEST_F(TextureTest, UseTextureAndStatus)
{
    // The cast picks the pointer overload. A null texture gives false and leaves texturing off.
    EXPECT_FALSE(VynOpenGL::useTexture(static_cast<VynGLTextureObject const*>(nullptr), false));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    const CImage image = patterned(4, 4, 3, 3);
    VynGLTextureObject texture = VynOpenGL::textureObject(&image, 1, VisualEnum::texTrilinear);
    EXPECT_TRUE(VynOpenGL::useTexture(texture, true));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    GLint wrap = 0;
    // This reads whichever texture is bound, so it relies on useTexture leaving its texture bound.
    // Passing true is what asks for clamping here.
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap);
    EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
    EXPECT_STREQ(VynOpenGL::status().c_str(),
                 (std::to_string(tableBefore + 1) + " textures loaded").c_str());
    // An empty handle ends the use of the texture before it is discarded.
    VynOpenGL::useTexture(VynGLTextureObject{}, false);
    VynOpenGL::discardObject(texture);
}

}  // namespace
