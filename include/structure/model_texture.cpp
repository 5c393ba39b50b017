/*
 * Owns the textures of a structure and builds them from a chunk list in two passes: the first
 * assigns each face chunk to a texture and checks the counts, the second fills the records.
 * Textures sit in one array with a sorted name table pointing into it, so whatever replaces the
 * array must rebuild the table. Growing or clearing the array also invalidates texture pointers
 * handed out before.
 */
#include "include/general/link_anchor.h"

#include "include/structure/model_texture.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "include/string/str_class.h"
#include "include/structure/structure_reader.h"

using namespace StructureReader;

SVFace::~SVFace()
{
    delete[] record;
}

SVTexture::~SVTexture()
{
    dropFaces();
}

bool SVTexture::appendFace(unsigned char const* data, unsigned int size)
{
    // faceCount is an unsigned char, so a 256th face would wrap it to 0.
    if (faceCount >= MAX_FACES)
        return false;
    // The unique_ptr frees the face if allocating the record or growing the vector throws; it lets
    // go only once the vector holds the pointer.
    auto face = std::make_unique<SVFace>();
    if (size != 0) {
        face->record = new unsigned char[size];
        std::memcpy(face->record, data, size);
    }
    face->size = size;
    faces.push_back(face.get());
    face.release();
    ++faceCount;
    return true;
}

void SVTexture::copyFrom(SVTexture const& other)
{
    // The faces go first, so `other` must be a different texture or there would be nothing left to
    // copy.
    dropFaces();
    tableLink = link = nullptr;
    name = other.name;
    for (unsigned int i = 0; i < other.faceCount; ++i)
        appendFace(other.faces[i]->record, other.faces[i]->size);
}

void SVTexture::dropFaces()
{
    for (SVFace* face : faces)
        delete face;
    faces.clear();
    faceCount = 0;
}

SVTexture* cloneTexture(SVTexture* texture)
{
    auto* copy = new SVTexture;
    copy->copyFrom(*texture);
    return copy;
}

CVLocalTexResource::CVLocalTexResource(CVLocalTexResource const& other)
{
    copyEntries(other);
}

CVLocalTexResource& CVLocalTexResource::operator=(CVLocalTexResource const& other)
{
    // Without this test, self-assignment would clear the very entries it is about to copy.
    if (this != &other) {
        clear();
        copyEntries(other);
    }
    return *this;
}

CVLocalTexResource::~CVLocalTexResource()
{
    clear();
}

SVTexture* CVLocalTexResource::retrieve(long long const& name)
{
    return named.find(name);
}

void CVLocalTexResource::clear()
{
    delete[] entries;
    entries = nullptr;
    entryCount = 0;
    // The table holds pointers into the deleted array, so it is emptied along with it.
    named.clear();
}

void CVLocalTexResource::indexNames()
{
    named.clear();
    // Adding in array order makes the lowest index win when two textures share a name.
    for (unsigned int i = 0; i < entryCount; ++i)
        named.add(entries[i].name, entries + i);
    named.seal();
}

void CVLocalTexResource::copyEntries(CVLocalTexResource const& other)
{
    // Both callers arrive with an empty resource, so returning here leaves it empty.
    if (other.entryCount == 0)
        return;
    entries = new SVTexture[other.entryCount];
    entryCount = other.entryCount;
    for (unsigned int i = 0; i < entryCount; ++i)
        entries[i].copyFrom(other.entries[i]);
    indexNames();
}

namespace {

// The record each chunk of the list feeds: "ID  " chunks of 8 bytes select
// the next record; "FACE" chunks belong to the record selected last, and
// those before the first "ID  " to none.
std::vector<std::size_t> faceOwners(CChunkList const& list, unsigned int& textureCount)
{
    // For the chunks ID, FACE, FACE, ID, FACE the owners become none, 0, 0, none, 1 and the face
    // counts 2 and 1.
    std::vector<std::size_t> owners(list.size(), none);
    std::vector<unsigned int> faces;
    std::size_t selected = none;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list.is(i, id("ID  "), NAME_SIZE)) {
            selected = faces.size();
            faces.push_back(0);
        } else if (list.is(i, id("FACE")) && selected != none) {
            owners[i] = selected;
            ++faces[selected];
        }
    }
    // Checked before load touches its entries, so a refusal leaves them unchanged and appendFace
    // cannot run out of room later.
    for (std::size_t t = 0; t < faces.size(); ++t)
        if (faces[t] > SVTexture::MAX_FACES)
            refuse(CString("texture ") + CString(static_cast<unsigned int>(t)) + " has " + CString(faces[t]) +
                   " faces, more than " + CString(SVTexture::MAX_FACES));
    textureCount = static_cast<unsigned int>(faces.size());
    return owners;
}

}  // namespace

void CVLocalTexResource::load(CRiffFile& file)
{
    CChunkList const list(file);
    unsigned int added = 0;
    std::vector<std::size_t> const owners = faceOwners(list, added);
    if (added == 0)
        return;
    // The textures held so far move to the front of the grown array.
    auto* grown = new SVTexture[entryCount + added];
    // Swapping the face vectors hands the images over without copying and leaves the old records
    // empty, so clear() below does not free them.
    for (unsigned int i = 0; i < entryCount; ++i) {
        std::swap(grown[i].faces, entries[i].faces);
        std::swap(grown[i].faceCount, entries[i].faceCount);
        grown[i].name = entries[i].name;
        grown[i].tableLink = entries[i].tableLink;
        grown[i].link = entries[i].link;
    }
    // Saved now because clear() sets entryCount to 0.
    unsigned int const first = entryCount;
    clear();
    entries = grown;
    entryCount = first + added;

    // Owners count from the first new texture: with 2 held and 3 added, first is 2, the names go
    // to entries 2 to 4, and a face of owner 1 goes to entry 3.
    unsigned int next = first;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list.is(i, id("ID  "), NAME_SIZE)) {
            list.read(i, &entries[next++].name, NAME_SIZE);
        } else if (owners[i] != none) {
            std::vector<unsigned char> const record = list.data(i);
            entries[first + owners[i]].appendFace(record.data(), static_cast<unsigned int>(record.size()));
        }
    }
    // Runs last, since the table sorts by the names just read.
    indexNames();
}
