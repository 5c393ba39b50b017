// Stored images turned into renderer textures.
//
// VynArchive<VynOpenGL>: the engine's texture archive, which gives for an
// eight-character entry name of its current folder a texture object: a cube
// map for an entry of six faces, else a texture of face 0; an empty texture
// object for a name it does not hold or a face that does not decode.
//
// VynTextureTable<VynOpenGL>: the counted map from the texture records of
// loaded models to renderer textures. The first retrieve of a record decodes
// and uploads it, later ones count; discard counts down and releases the
// texture at zero. The records' two back-link fields point at the table and
// at the record's link in it, so that the next call finds it without a search.
//
// Neither takes a lock of its own: the archive is the main thread's, and the
// table's caller (the scenery) holds its own mutex around every call.
#pragma once

#include <map>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "include/general/exception.h"
#include "include/general/names.h"
#include "include/image/image.h"
#include "include/image/image_record.h"
#include "include/image/texture_archive.h"
#include "include/structure/model_texture.h"
#include "include/vyn/vyn_archive_locations.h"
#include "include/vyn/vyn_texture.h"

template <class Renderer>
class VynArchive : public CTextureArchive {
public:
    VynArchive() = default;

    // The texture of the entry of that name in the current folder.
    VynGLTextureObject getTexture(CString const& name)
    {
        if (!select64(str2name(name)))
            return VynGLTextureObject();
        return getTexture();
    }

    // The texture of the selected entry; throws when the renderer refuses its images.
    VynGLTextureObject getTexture()
    {
        VynGLTextureObject texture;
        const unsigned int faces = getFaces();
        cube = faces == 6;
        const unsigned int used = cube ? 6 : 1;
        CImage const* images[6] = {};
        bool allNormal = true;
        for (unsigned int i = 0; i < used; ++i) {
            images[i] = getData(static_cast<unsigned char>(i));
            // A face that does not decode never reaches the renderer.
            if (!images[i])
                return VynGLTextureObject();
            allNormal = allNormal && images[i]->isNormalMap();
        }
        normalMap = allNormal;
        if (!Renderer::textureObject(texture, images, used, textureMode))
            throw new CException(VynArchiveLocation::archiveFile, VynArchiveLocation::getTextureFunction,
                                 VynArchiveLocation::refusedLine, "texture found but language refuses to load");
        return texture;
    }

    // Of the texture returned last: all its faces are normal maps; it is a cube map.
    bool isNormalMap() const { return normalMap; }
    bool isCube() const { return cube; }

    VisualEnum::eTextureMode textureMode = VisualEnum::texTrilinear;

private:
    bool normalMap = false;
    bool cube = false;
};

// The marker bases a texture record's back-links name: the table derives
// from the one its `tableLink` points to, the link from the one its `link` does.
template <class Texture>
using VynTableMarkerOf = std::remove_pointer_t<decltype(std::declval<Texture&>().tableLink)>;
template <class Texture>
using VynLinkMarkerOf = std::remove_pointer_t<decltype(std::declval<Texture&>().link)>;

template <class Renderer, class Texture>
struct VynTextureLink : VynLinkMarkerOf<Texture> {
    VynGLTextureObject texture;
    Texture* key = nullptr;
    int references = 0;
};

// Texture is the model's texture record (SVTexture).
template <class Renderer, class Texture = SVTexture>
class VynTextureTable : public VynTableMarkerOf<Texture> {
public:
    using Link = VynTextureLink<Renderer, Texture>;

    VynTextureTable() = default;
    // The links go; textures they still hold stay with the renderer.
    virtual ~VynTextureTable() = default;
    VynTextureTable(VynTextureTable const&) = delete;
    VynTextureTable& operator=(VynTextureTable const&) = delete;

    // The record's texture (a copy of the handle), counted once more; made on
    // first use. Empty, and not registered, for a null record or one without faces.
    VynGLTextureObject retrieve(Texture* record)
    {
        if (!record || record->faceCount == 0)
            return VynGLTextureObject();
        if (Link* link = linkOf(record)) {
            ++link->references;
            remember(record, link);
            return link->texture;
        }
        Link& link = links[record];
        link.key = record;
        link.references = 1;
        link.texture = upload(*record);
        remember(record, &link);
        return link.texture;
    }

    // One reference less; at none the texture is released and the link goes.
    // Throws for a record the table does not hold.
    void discard(Texture* record)
    {
        if (!record)
            return;
        Link* link = linkOf(record);
        if (!link)
            throw new CException(VynArchiveLocation::tableFile, VynArchiveLocation::discardFunction,
                                 VynArchiveLocation::notAllocatedLine, "trying to erase non-allocated texture");
        if (--link->references > 0) {
            remember(record, link);
            return;
        }
        record->link = nullptr;
        Renderer::discardObject(link->texture);
        links.erase(record);
    }

    unsigned int count() const { return static_cast<unsigned int>(links.size()); }
    // The number of references to the record; 0 when the table does not hold it.
    int references(Texture const* record) const
    {
        auto found = links.find(const_cast<Texture*>(record));
        return found == links.end() ? 0 : found->second.references;
    }

private:
    Link* linkOf(Texture* record)
    {
        if (record->tableLink == this && record->link)
            return static_cast<Link*>(record->link);
        auto found = links.find(record);
        return found == links.end() ? nullptr : &found->second;
    }

    void remember(Texture* record, Link* link)
    {
        record->tableLink = this;
        record->link = link;
    }

    // Six faces make a cube map, any other count a texture of face 0. A face
    // that fails its check or decoding leaves the texture empty.
    static VynGLTextureObject upload(Texture const& record)
    {
        const unsigned int used = record.faceCount == 6 ? 6 : 1;
        std::vector<std::unique_ptr<CImage>> decoded;
        CImage const* images[6] = {};
        for (unsigned int i = 0; i < used; ++i) {
            auto const& face = *record.faces[i];
            decoded.emplace_back(ImageExtractor::extractImage(face.record, face.size));
            images[i] = decoded.back().get();
            if (!images[i])
                return VynGLTextureObject();
        }
        return Renderer::textureObject(images, used, VisualEnum::texTrilinear);
    }

    std::map<Texture*, Link> links;
};
