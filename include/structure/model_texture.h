// The textures a model file embeds: each a name and up to 255 image records
// (faces) kept exactly as stored; six faces make a cube map, any other count
// a 2-D texture drawn from face 0. Materials find them by name through a
// texture resource.
#pragma once

#include <vector>

#include "include/structure/model_names.h"
#include "include/structure/structure_types.h"

class CRiffFile;

struct SVFace {
    SVFace() = default;
    SVFace(SVFace const&) = delete;
    SVFace& operator=(SVFace const&) = delete;
    virtual ~SVFace();

    unsigned char* record = nullptr;  // one image record, owned
    unsigned int size = 0;
};

struct SVTexture : SVTextureObject {
    static constexpr unsigned int MAX_FACES = 255;
    static constexpr unsigned int CUBE_FACES = 6;

    SVTexture() = default;
    SVTexture(SVTexture const&) = delete;
    SVTexture& operator=(SVTexture const&) = delete;
    virtual ~SVTexture();

    bool isCube() const { return faceCount == CUBE_FACES; }
    // Adds a copy of `size` bytes as the next face; false (nothing added)
    // when the texture holds MAX_FACES already.
    bool appendFace(unsigned char const* data, unsigned int size);
    // Drops the faces and takes copies of the other's; links stay null.
    void copyFrom(SVTexture const& other);

    // Written by the texture table that uploads the record, which derives
    // from the marker as its links do.
    SVTextureObject* tableLink = nullptr;  // the table
    SVTextureObject* link = nullptr;       // the record's link in it
    long long name = 0;
    unsigned char faceCount = 0;
    // Owned, exactly faceCount of them: a texture holds the faces its file
    // gave it.
    std::vector<SVFace*> faces;

private:
    void dropFaces();
};

// A new record with copies of the faces; the caller owns it.
SVTexture* cloneTexture(SVTexture* texture);

// How materials resolve texture names; the base knows none.
class CVTextureResource {
public:
    virtual unsigned int countEntries() { return 0; }
    // The first texture of that name, or null.
    virtual SVTexture* retrieve(long long const&) { return nullptr; }
    virtual SVTexture* entry(unsigned int) { return nullptr; }

protected:
    ~CVTextureResource() = default;
};

// The textures of one structure, owned.
class CVLocalTexResource : public CVTextureResource {
public:
    CVLocalTexResource() = default;
    CVLocalTexResource(CVLocalTexResource const& other);
    CVLocalTexResource& operator=(CVLocalTexResource const& other);
    virtual ~CVLocalTexResource();

    unsigned int countEntries() override { return entryCount; }
    SVTexture* retrieve(long long const& name) override;
    SVTexture* entry(unsigned int i) override { return entries + i; }

    // Drops every texture.
    void clear();
    // Reads the list of a TEXTURES block (the reader stands in it) and
    // appends its textures. A texture of more than 255 faces refuses the
    // file (CException) before anything is appended.
    void load(CRiffFile& file);

    unsigned int entryCount = 0;
    SVTexture* entries = nullptr;

private:
    void copyEntries(CVLocalTexResource const& other);
    void indexNames();

    // The entries in array order, for retrieve; kept in step with them.
    CVNameTable<SVTexture> named;
};
