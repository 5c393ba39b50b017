// The texture archive `archive.qra`: an archive (version 259) whose folders
// hold entries ("ID  " chunks, an eight-character id each) of up to 255 faces
// ("FACE" chunks, one image record each). An "ID  " chunk selects its entry,
// creating it when missing, and restarts its faces; a "FACE" chunk goes to the
// entry of the latest "ID  " chunk read, in whatever folder.
//
// Faces are decoded on first use and kept as images owned by the archive.
// This path takes the size and codec from the face header read at scan time
// and does not check the CRC. Decoding faults are shown; they give null, and
// a later request tries again, except in a palette-quadtree payload, whose
// decoder shows its faults and still gives the image, kept like any other.
#pragma once

#include <memory>
#include <vector>

#include "include/image/archive.h"
#include "include/image/image.h"

struct STAface {
    STAface() = default;
    STAface(STAface&&) = default;
    STAface& operator=(STAface&&) = default;
    virtual ~STAface() = default;

    unsigned int recordSize = 0;  // the whole image record, header included
    unsigned int recordOffset = 0;
    unsigned int width = 0;
    unsigned int height = 0;
    unsigned char channels = 0;
    unsigned char codec = 0;
    unsigned char normalMap = 0;
    std::unique_ptr<CImage> image;  // null until decoded
};

// An entry holds the faces its file gave it, no more: `faces` holds
// `faceCount` of them.
struct STAentry {
    static constexpr unsigned int MaxFaces = 255;

    long long id = 0;
    std::vector<STAface> faces;
    unsigned char faceCount = 0;
};

class CTextureArchive : public CArchive<STAentry> {
public:
    static constexpr unsigned int Version = 259;

    CTextureArchive();
    explicit CTextureArchive(CString const& path);

    // An "ID  " chunk shorter than its id, a "FACE" chunk shorter than a
    // record header and a 256th face of one entry refuse the file. A face
    // whose record reaches past the file's end is kept and gives no image.
    bool handleChunk(CRiffFile& riff, Folder* folder) override;

    CImage* getData(unsigned char n);
    unsigned int getFaces() const;
    unsigned int getAll(CImage const** images);
    // A new array (delete[]) with the face's whole record; null when the
    // file does not hold it.
    unsigned char* getRaw(STAface& face);
};
