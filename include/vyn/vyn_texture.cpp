/*
 * Shares GL textures between handles that hold the same pixels. The textureObject forms lead to
 * build, which looks the pixels up in a table and either takes the entry found or uploads a new
 * texture and files its name; release gives an entry back and may delete the GL texture. The table
 * works on a selected entry: one call selects it and the next acts on it, so vs_mutex must be held
 * across both. The remaining functions bind textures, measure them or read them back, and need a
 * current GL context.
 */
#include "include/general/link_anchor.h"
#include "include/vyn/vyn_texture.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <memory>
#include <vector>

#include "include/general/exception.h"
#include "include/vyn/vyn_opengl.h"
#include "include/vyn/vyn_packed_rows.h"
#include "include/vyn/vyn_texture_locations.h"

// Passed to the table when a handle lets go of its entry; the GL texture is deleted when the table
// then answers true.
bool vynEraseUnusedTextures = true;

namespace {

// Also the largest number of images a set may have.
constexpr unsigned int faceCount = 6;

// Six images make a cube map whatever their height; otherwise the first image alone decides. A 3-D
// kind does not come from here.
unsigned int kindOf(CImage const* first, unsigned int count)
{
    if (count == faceCount)
        return VynGLTextureObject::kindCube;
    return first->getHeight() == 1 ? VynGLTextureObject::kind1D : VynGLTextureObject::kind2D;
}

GLenum targetOf(unsigned int kind)
{
    switch (kind) {
    case VynGLTextureObject::kind1D:
        return GL_TEXTURE_1D;
    case VynGLTextureObject::kind3D:
        return GL_TEXTURE_3D;
    case VynGLTextureObject::kindCube:
        return GL_TEXTURE_CUBE_MAP;
    default:
        return GL_TEXTURE_2D;
    }
}

// Bytes per texel and the read-back format for an internal format. Formats
// not listed count as RGBA, so an existing texture never measures 0.
struct TTexelLayout {
    // Must agree with format at one byte per component, because getContent places the faces by the
    // one and reads with the other.
    unsigned int bytes;
    GLenum format;
};

// The plain numbers 1 to 3 are component counts, which GL also takes as internal formats.
TTexelLayout layoutOf(GLint internalFormat)
{
    switch (internalFormat) {
    case 1: case GL_INTENSITY: case GL_INTENSITY8: case GL_LUMINANCE: case GL_LUMINANCE8: case GL_ALPHA8:
        return {1, GL_LUMINANCE};
    case 2: case GL_INTENSITY16: case GL_LUMINANCE_ALPHA: case GL_LUMINANCE8_ALPHA8:
        return {2, GL_LUMINANCE_ALPHA};
    case 3: case GL_RGB: case GL_RGB8:
        return {3, GL_RGB};
    default:
        return {4, GL_RGBA};
    }
}

// Level 0 of every face of a texture: its face targets and bytes per face.
struct TFaces {
    std::vector<GLenum> targets;
    std::vector<unsigned int> bytes;
    std::vector<GLenum> formats;
};

// Leaves the texture bound, so callers save and restore the texture state around it.
TFaces measure(VynGLTextureObject const& texture)
{
    TFaces faces;
    const GLenum target = targetOf(texture.kind);
    glBindTexture(target, texture.getHandle());
    if (target == GL_TEXTURE_CUBE_MAP)
        for (unsigned int f = 0; f < faceCount; ++f)
            faces.targets.push_back(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f);
    else
        faces.targets.push_back(target);
    for (GLenum face : faces.targets) {
        // Depth starts at 1 so that it drops out of the product for textures that are not 3-D. A
        // 64 by 32 RGB8 texture gives 64 * 32 * 1 * 3 = 6144 bytes.
        GLint w = 0, h = 0, d = 1, format = 0;
        glGetTexLevelParameteriv(face, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(face, 0, GL_TEXTURE_HEIGHT, &h);
        if (target == GL_TEXTURE_3D)
            glGetTexLevelParameteriv(face, 0, GL_TEXTURE_DEPTH, &d);
        glGetTexLevelParameteriv(face, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        const TTexelLayout layout = layoutOf(format);
        faces.bytes.push_back(static_cast<unsigned int>(w) * static_cast<unsigned int>(h) *
                              static_cast<unsigned int>(d) * layout.bytes);
        faces.formats.push_back(layout.format);
    }
    return faces;
}

// Must run before build touches an image. The channel limits match the cases of resolveSpecs.
bool refused(CImage const* const* images, unsigned int count)
{
    if (!images || count == 0 || count > faceCount)
        return true;
    // Only the faces of a cube map are all uploaded; every other set uploads its first.
    const unsigned int uploaded = count == faceCount ? faceCount : 1;
    for (unsigned int i = 0; i < uploaded; ++i)
        if (!images[i] || images[i]->getChannels() == 0 || images[i]->getChannels() > 4 ||
            !images[i]->getData())
            return true;
    // These are not uploaded, but build reads their data and size for the key, so the pointers
    // must not be null.
    for (unsigned int i = uploaded; i < count; ++i)
        if (!images[i])
            return true;
    return false;
}

}  // namespace

CModularDataTable<unsigned int>& VynGLTextures::texture_table()
{
    // Made on first use, so it is there even for code that runs during static initialisation.
    static CModularDataTable<unsigned int> table;
    return table;
}

// Gives up the handle's share and leaves it empty. build calls this while holding vs_mutex, so the
// mutex must let one thread lock it again.
void VynGLTextures::release(VynGLTextureObject& texture)
{
    if (texture.isEmpty())
        return;
    System::CMutexGuard guard(VynVisualInterface::vs_mutex());
    CModularDataTable<unsigned int>& table = texture_table();
    // Taken before the entry is discarded, as the deletion still needs it.
    const GLuint name = texture.getHandle();
    if (table.lookupIdent(name) && table.discard(vynEraseUnusedTextures))
        glDeleteTextures(1, &name);
    texture.entry = nullptr;
}

// Fills the handle from a set of images and reports through error_code. Refused images leave the
// handle empty rather than with its old texture. The images must stay unchanged until the call
// returns, since the key points at their pixels.
bool VynGLTextures::build(VynGLTextureObject& texture, CImage const* const* images, unsigned int count,
                          VisualEnum::eTextureMode mode)
{
    System::CMutexGuard guard(VynVisualInterface::vs_mutex());
    CModularDataTable<unsigned int>& table = texture_table();
    if (refused(images, count)) {
        release(texture);
        VynOpenGL::error_code = VynOpenGL::VYN_BAD_IMAGE;
        return false;
    }
    // The key is made of the images in order, including those that are not uploaded, so two sets
    // that differ in their second image get separate textures.
    table.initSequence();
    for (unsigned int i = 0; i < count; ++i)
        table.next(images[i]->getData(), images[i]->size());
    if (table.find()) {
        // Saved now, because release selects an entry of its own in the table.
        CDataModule<unsigned int>* found = table.result();
        // A handle that already holds this content keeps its one count.
        if (found == texture.entry)
            table.discard(false);
        else
            release(texture);
        texture.entry = found;
        texture.kind = kindOf(images[0], count);
        // GL does not give out 0 as a texture name, so such an entry cannot be bound.
        if (found->ident == 0)
            throw new CException(VynTextureLocation::file, VynTextureLocation::textureObjectFunction,
                                 VynTextureLocation::badEntryLine, "bad table entry");
        VynOpenGL::error_code = VynOpenGL::VYN_TABLE_ENTRY;
        return true;
    }
    // New content: the held entry keys other pixels, so it is let go first.
    // Its key pieces still point at the caller's images, which stay unchanged.
    release(texture);
    GLuint name = 0;
    glGenTextures(1, &name);

    const unsigned int kind = kindOf(images[0], count);
    const GLenum target = targetOf(kind);
    // Owns the aligned copies. faces points into them, so they must live until the uploads are
    // done.
    std::vector<std::unique_ptr<CImage>> aligned;
    // Sets that are not cube maps upload their first image alone.
    std::vector<CImage const*> faces(images, images + (kind == VynGLTextureObject::kindCube ? faceCount : 1));
    // Alignment works on copies because the caller's images are const and still serve as the key
    // when the new entry is filed.
    if (kind == VynGLTextureObject::kindCube && alignableImages(faces.data(), faceCount)) {
        std::vector<CImage*> copies;
        for (CImage const* face : faces) {
            aligned.emplace_back(face->duplicate());
            copies.push_back(aligned.back().get());
        }
        alignImages(copies.data(), faceCount);
        faces.assign(copies.begin(), copies.end());
    }
    glBindTexture(target, name);
    // Clamping to the edge keeps filtering at a face's border from wrapping round to its opposite
    // side.
    const GLint wrap = kind == VynGLTextureObject::kindCube ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    glTexParameteri(target, GL_TEXTURE_WRAP_S, wrap);
    if (kind != VynGLTextureObject::kind1D)
        glTexParameteri(target, GL_TEXTURE_WRAP_T, wrap);
    if (kind == VynGLTextureObject::kindCube)
        glTexParameteri(target, GL_TEXTURE_WRAP_R, wrap);

    unsigned int internalFormat = 0, format = 0;
    // The first face's layout is used for the whole set. The internal format is not needed here,
    // as upload works it out again.
    resolveSpecs(faces[0]->getChannels(), internalFormat, format);
    setMode(mode, target);
    // This mode minifies with GL_LINEAR, which reads level 0 alone. The others, the GL default
    // included, need the smaller levels.
    const bool mipmaps = mode != VisualEnum::texNearestLinear;
    if (kind == VynGLTextureObject::kindCube)
        for (unsigned char f = 0; f < faceCount; ++f)
            loadTexture(*faces[f], mipmaps, format, f);
    else
        loadTexture(faces[0], mipmaps, format);

    if (name == 0)
        throw new CException(VynTextureLocation::file, VynTextureLocation::textureObjectFunction,
                             VynTextureLocation::badGenerationLine, "bad texture generation");
    texture.entry = table.insertSelection(name);
    texture.kind = kind;
    // Unbinding keeps later parameter calls on these targets from changing the new texture.
    glBindTexture(GL_TEXTURE_1D, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    if (!texture.entry) {
        // The name is still filed for a texture of a context that is gone.
        glDeleteTextures(1, &name);
        VynOpenGL::error_code = VynOpenGL::VYN_GENERAL_FAULT;
        return false;
    }
    VynOpenGL::error_code = VynOpenGL::VYN_NO_ERROR;
    return true;
}

// Turns an array of images into the pointer form that build takes.
bool VynGLTextures::textureObject(VynGLTextureObject& texture, CImage const* images, unsigned int count,
                                  VisualEnum::eTextureMode mode)
{
    std::vector<CImage const*> pointers;
    // Stops after seven pointers however large count is. The true count still goes to build, which
    // refuses more than six before reading the pointers.
    for (unsigned int i = 0; images && i < count && i <= faceCount; ++i)
        pointers.push_back(images + i);
    return build(texture, images ? pointers.data() : nullptr, count, mode);
}

// An empty handle comes back on failure, with the reason in error_code.
VynGLTextureObject VynGLTextures::textureObject(CImage const* images, unsigned int count,
                                                VisualEnum::eTextureMode mode)
{
    VynGLTextureObject texture;
    textureObject(texture, images, count, mode);
    return texture;
}

// Unlike the array form, this puts error_code back, so the result is the caller's sign of failure.
bool VynGLTextures::textureObject(VynGLTextureObject& texture, CImage const** images, unsigned int count,
                                  VisualEnum::eTextureMode mode)
{
    // Image pointers come from decoders of outside data: checked like the array form.
    const int code = VynOpenGL::error_code;
    const bool built = build(texture, images, count, mode);
    VynOpenGL::error_code = code;
    return built;
}

VynGLTextureObject VynGLTextures::textureObject(CImage const** images, unsigned int count,
                                                VisualEnum::eTextureMode mode)
{
    VynGLTextureObject texture;
    textureObject(texture, images, count, mode);
    return texture;
}

// Adds a share for a copied handle, to be balanced by a discardObject. Without it, the first of
// the two to let go could delete the texture under the other.
void VynGLTextures::duplicateTexture(VynGLTextureObject const& texture)
{
    if (texture.isEmpty())
        return;
    System::CMutexGuard guard(VynVisualInterface::vs_mutex());
    if (texture_table().lookupIdent(texture.getHandle()))
        texture_table().increase();
}

void VynGLTextures::discardObject(VynGLTextureObject& texture)
{
    release(texture);
}

// An empty handle counts as valid.
bool VynGLTextures::isValid(VynGLTextureObject const& texture)
{
    return texture.isEmpty() || glIsTexture(texture.getHandle());
}

// Returns false when texturing was switched off for an empty handle. It may not be called while
// layers are in use.
bool VynGLTextures::useTexture(VynGLTextureObject const& texture, bool clamp)
{
    if (VynOpenGL::state.layerCount != 0)
        throw new CException(VynTextureLocation::file, VynTextureLocation::useTextureFunction,
                             VynTextureLocation::illegalOperationLine, "illegal operation");
    // Indexed by the texture's kind, so the order must follow the kind constants.
    const GLenum targets[4] = {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP};
    if (texture.isEmpty()) {
        for (GLenum target : targets)
            glDisable(target);
        return false;
    }
    if (texture.kind > VynGLTextureObject::kindCube)
        return true;
    // Fixed-function GL prefers cube over 3-D over 2-D over 1-D when several are enabled, so a
    // target left on could hide this one.
    for (unsigned int k = 0; k < 4; ++k)
        if (k != texture.kind)
            glDisable(targets[k]);
    const GLenum target = targets[texture.kind];
    glEnable(target);
    glBindTexture(target, texture.getHandle());
    // Cube maps keep the clamping that build gave them, whatever `clamp` says.
    if (texture.kind == VynGLTextureObject::kindCube)
        return true;
    const GLint wrap = clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    const GLenum coordinates[3] = {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R};
    // The kind is also the index of the last coordinate: S for 1-D, S and T for 2-D, S, T and R
    // for 3-D. Wrapping is stored in the shared GL texture, so it is set again on each use.
    for (unsigned int c = 0; c <= texture.kind; ++c)
        glTexParameteri(target, coordinates[c], wrap);
    return true;
}

// A null pointer acts as an empty handle and switches texturing off.
bool VynGLTextures::useTexture(VynGLTextureObject const* texture, bool clamp)
{
    return useTexture(texture ? *texture : VynGLTextureObject{}, clamp);
}

// Counts level 0 without the mipmaps: a cube map of 128 by 128 RGBA faces gives 6 * 65536 =
// 393216.
unsigned int VynGLTextures::resolveObjectSize(VynGLTextureObject const& texture)
{
    if (texture.isEmpty())
        return 0;
    glPushAttrib(GL_TEXTURE_BIT);
    const TFaces faces = measure(texture);
    glPopAttrib();
    unsigned int total = 0;
    for (unsigned int bytes : faces.bytes)
        total += bytes;
    return total;
}

// Copies level 0 of the faces one after another. Returns the bytes written, 0 for an empty handle,
// or -1 with nothing written when `data` is null or too short.
int VynGLTextures::getContent(VynGLTextureObject const& texture, unsigned char* data, unsigned int length)
{
    if (texture.isEmpty())
        return 0;
    glPushAttrib(GL_TEXTURE_BIT);
    const TFaces faces = measure(texture);
    unsigned long long total = 0;
    for (unsigned int bytes : faces.bytes)
        total += bytes;
    // The sum is held in 64 bits so that adding faces cannot wrap, and it must also fit the int
    // returned.
    if (total > length || total > 0x7FFFFFFFull || !data) {
        glPopAttrib();
        return -1;
    }
    // Read in the layout that was measured, so the bytes written are exactly `total`.
    VynPackedRows packed;
    unsigned int offset = 0;
    for (std::size_t f = 0; f < faces.targets.size(); ++f) {
        glGetTexImage(faces.targets[f], 0, faces.formats[f], GL_UNSIGNED_BYTE, data + offset);
        offset += faces.bytes[f];
    }
    glPopAttrib();
    return static_cast<int>(total);
}

CString VynGLTextures::status()
{
    return CString(texture_table().count) + " textures loaded";
}

namespace {

// Uploads one image into `target` (a 1-D, 2-D or cube-face target). Normal
// maps go up as RGBA, level by level while halving still changes the copy;
// other images get the GLU mipmap chain.
void upload(GLenum target, CImage const& image, bool mipmaps, unsigned int format)
{
    VynPackedRows packed;
    const bool oneD = target == GL_TEXTURE_1D;
    if (image.isNormalMap()) {
        // The halving below works in place, so it needs a copy of its own.
        CImage copy(image);
        if (copy.getChannels() != 4) {
            copy.setChannels(4, CImage::appendRepeat);
            // Makes the added alpha channel opaque.
            copy.setChannel(3, 255);
        }
        for (GLint level = 0;; ++level) {
            if (oneD)
                glTexImage1D(target, level, GL_RGBA, copy.getWidth(), 0, GL_RGBA, GL_UNSIGNED_BYTE, copy.getData());
            else
                glTexImage2D(target, level, GL_RGBA, copy.getWidth(), copy.getHeight(), 0, GL_RGBA,
                             GL_UNSIGNED_BYTE, copy.getData());
            if (!mipmaps)
                break;
            // Both calls are made before the test, since joining them with || would skip the
            // second. A 4 by 2 map gives levels of 4 by 2, 2 by 1 and 1 by 1.
            const bool narrower = copy.scaleXHalf();
            const bool lower = copy.scaleYHalf();
            if (!narrower && !lower)
                break;
        }
        return;
    }
    unsigned int internalFormat = 0, unused = 0;
    VynGLTextures::resolveSpecs(image.getChannels(), internalFormat, unused);
    // GLU scales sizes that are not powers of two and builds the whole chain, so `mipmaps` makes
    // no difference on this path.
    if (oneD)
        gluBuild1DMipmaps(target, internalFormat, image.getWidth(), format, GL_UNSIGNED_BYTE, image.getData());
    else
        gluBuild2DMipmaps(target, internalFormat, image.getWidth(), image.getHeight(), format, GL_UNSIGNED_BYTE,
                          image.getData());
}

}  // namespace

// Loads into the texture bound to the target, so the caller binds first. The height test must
// agree with kindOf, or the image would go to another target than the one bound.
void VynGLTextures::loadTexture(CImage const* image, bool mipmaps, unsigned int format)
{
    if (image && image->getData())
        upload(image->getHeight() == 1 ? GL_TEXTURE_1D : GL_TEXTURE_2D, *image, mipmaps, format);
}

// Faces count from 0 in GL's order: +X, -X, +Y, -Y, +Z, -Z. A higher number or an image without
// data is ignored.
void VynGLTextures::loadTexture(CImage const& image, bool mipmaps, unsigned int format, unsigned char face)
{
    if (image.getData() && face < faceCount)
        upload(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, image, mipmaps, format);
}

// Sets the filters of the texture bound to `target`, so it must be bound beforehand.
void VynGLTextures::setMode(VisualEnum::eTextureMode mode, unsigned int target)
{
    GLint magnification = 0, minification = 0;
    switch (mode) {
    case VisualEnum::texNearestLinear:
        magnification = GL_NEAREST;
        minification = GL_LINEAR;
        break;
    case VisualEnum::texNearestMipmap:
        magnification = GL_NEAREST;
        minification = GL_NEAREST_MIPMAP_LINEAR;
        break;
    case VisualEnum::texLinearNearestMipmap:
        magnification = GL_LINEAR;
        minification = GL_NEAREST_MIPMAP_LINEAR;
        break;
    case VisualEnum::texTrilinear:
        magnification = GL_LINEAR;
        minification = GL_LINEAR_MIPMAP_LINEAR;
        break;
    default:
        return;  // the GL defaults stay
    }
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, magnification);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, minification);
}

// Other channel counts leave both results as the caller set them.
void VynGLTextures::resolveSpecs(unsigned char channels, unsigned int& internalFormat, unsigned int& format)
{
    // One- and two-channel data go up as luminance(-alpha), the layouts the
    // builders accept, into intensity textures.
    switch (channels) {
    case 1:
        internalFormat = GL_INTENSITY8;
        format = GL_LUMINANCE;
        break;
    case 2:
        internalFormat = GL_INTENSITY16;
        format = GL_LUMINANCE_ALPHA;
        break;
    case 3:
        internalFormat = GL_RGB8;
        format = GL_RGB;
        break;
    case 4:
        internalFormat = GL_RGBA8;
        format = GL_RGBA;
        break;
    default:
        break;
    }
}
