// Texture objects: images uploaded as 1-D, 2-D or cube-map textures and shared
// by pixel content through a counted content table.
#pragma once

#include "include/image/image.h"
#include "include/vyn/vyn_objects.h"

namespace VisualEnum {

// The filters a new texture gets; every mode but 0 asks for mipmaps.
enum eTextureMode : unsigned int {
    texNearestLinear = 0,
    texDefault1 = 1,
    texDefault2 = 2,
    texDefault3 = 3,
    texNearestMipmap = 4,
    texLinearNearestMipmap = 5,
    texTrilinear = 6
};

}  // namespace VisualEnum

// When the last user of a texture lets go: delete it (true) or keep it with no
// users for a later identical request (false).
extern bool vynEraseUnusedTextures;

class VynGLTextures {
public:
    // The content table: ident = GL texture name, references = users.
    static CModularDataTable<unsigned int>& texture_table();

    // Builds or shares the texture of `count` consecutive images (six make a
    // cube map). Code VYN_TABLE_ENTRY when shared, VYN_NO_ERROR when uploaded,
    // VYN_BAD_IMAGE (false, handle empty) when refused.
    static bool textureObject(VynGLTextureObject& texture, CImage const* images, unsigned int count,
                              VisualEnum::eTextureMode mode);
    static VynGLTextureObject textureObject(CImage const* images, unsigned int count,
                                            VisualEnum::eTextureMode mode);
    // The same from image pointers; more than five make a cube map.
    static bool textureObject(VynGLTextureObject& texture, CImage const** images, unsigned int count,
                              VisualEnum::eTextureMode mode);
    static VynGLTextureObject textureObject(CImage const** images, unsigned int count,
                                            VisualEnum::eTextureMode mode);

    static void duplicateTexture(VynGLTextureObject const& texture);
    static void discardObject(VynGLTextureObject& texture);
    static bool isValid(VynGLTextureObject const& texture);

    static bool useTexture(VynGLTextureObject const& texture, bool clamp);
    static bool useTexture(VynGLTextureObject const* texture, bool clamp);

    // Bytes of level 0 (all faces of a cube map); 0 only for an empty handle.
    static unsigned int resolveObjectSize(VynGLTextureObject const& texture);
    // Level 0 read back into `data`: the byte count, -1 when `length` is too small, 0 when empty.
    static int getContent(VynGLTextureObject const& texture, unsigned char* data, unsigned int length);
    static CString status();

    static void loadTexture(CImage const* image, bool mipmaps, unsigned int format);
    static void loadTexture(CImage const& image, bool mipmaps, unsigned int format, unsigned char face);
    static void setMode(VisualEnum::eTextureMode mode, unsigned int target);
    static void resolveSpecs(unsigned char channels, unsigned int& internalFormat, unsigned int& format);

private:
    static bool build(VynGLTextureObject& texture, CImage const* const* images, unsigned int count,
                      VisualEnum::eTextureMode mode);
    static void release(VynGLTextureObject& texture);
};
