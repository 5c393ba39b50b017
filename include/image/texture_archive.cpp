/*
 * Scans texture chunks into entries and decodes a face's pixels only when asked. handleChunk keeps
 * the current entry in selected between calls and notes where each face's record lies and what its
 * header says. getData works on that same entry, reads the record through getRaw and hands its
 * payload to ImageRecord::decode. The image then stays in the face, so later requests skip both
 * steps.
 */
#include "include/general/link_anchor.h"

#include "include/image/texture_archive.h"

#include "include/image/image_record.h"
#include "include/io/bzip2.h"

namespace {

// Rebuilds the decoder's header from the fields kept at scan time, so getData need not parse the
// header bytes again.
SImageRecordHeader headerOf(STAface const& face)
{
    SImageRecordHeader header;
    header.width = face.width;
    header.height = face.height;
    header.channels = face.channels;
    header.codec = face.codec;
    header.normalMap = face.normalMap != 0;
    return header;
}

void reportFault(ImageRecord::Decoded fault, unsigned char codec)
{
    switch (fault) {
    case ImageRecord::Decoded::SizeOutOfRange:
        ErrMessage("TextureArchive: face size out of range");
        break;
    case ImageRecord::Decoded::UnknownCodec:
        ErrMessage(CString("TextureArchive: unexpected codec: ") + IntToStr(codec));
        break;
    case ImageRecord::Decoded::PayloadTooShort:
        ErrMessage("TextureArchive: face record shorter than its pixels");
        break;
    case ImageRecord::Decoded::Bzip2Fault:
        ErrMessage(CString("TextureArchive: BZ2-decompression failed (") + bz2::errorStr() + ")");
        break;
    case ImageRecord::Decoded::Ok:
        break;
    }
}

}  // namespace

CTextureArchive::CTextureArchive() : CArchive<STAentry>(Version) {}

CTextureArchive::CTextureArchive(CString const& path) : CTextureArchive()
{
    open(path);
}

bool CTextureArchive::handleChunk(CRiffFile& riff, Folder* folder)
{
    if (riff.isID("ID  ")) {
        long long id = 0;
        NameRead const read = readName(riff, id);
        // The face list and its counter are emptied together to stay in step; any other read
        // result leaves the earlier selection in place.
        if (read == NameRead::Read) {
            selected = entryOf(folder, id);
            selected->faces.clear();
            selected->faceCount = 0;
        }
        return read != NameRead::Short;
    }
    // Other chunks, and faces that come before any entry is selected, are skipped without refusing
    // the file.
    if (!riff.isID("FACE") || !selected)
        return true;
    // Testing the count before adding keeps faceCount, an unsigned char, from wrapping past 255;
    // the size test keeps the payload length computed in getData from going below zero.
    if (selected->faceCount >= STAentry::MaxFaces || riff.getSize() < ImageRecord::HeaderSize)
        return false;
    // A record the file does not hold keeps a header of zeros; reading the
    // record fails all the same when its face is asked for.
    unsigned char header[ImageRecord::HeaderSize] = {};
    riff.get(header, ImageRecord::HeaderSize);
    SImageRecordHeader const fields = ImageRecord::readHeader(header);
    STAface& face = selected->faces.emplace_back();
    ++selected->faceCount;
    face.recordSize = riff.getSize();
    face.recordOffset = riff.getAddr();
    face.width = fields.width;
    face.height = fields.height;
    face.channels = fields.channels;
    face.codec = fields.codec;
    face.normalMap = fields.normalMap ? 1 : 0;
    return true;
}

// The caller borrows the image: it dies when a later chunk with the same id clears the entry's
// faces.
CImage* CTextureArchive::getData(unsigned char n)
{
    if (!selected || n >= selected->faceCount)
        return nullptr;
    STAface& face = selected->faces[n];
    if (face.image)
        return face.image.get();
    // A record the file does not hold is told as such, whatever its header
    // says.
    std::unique_ptr<unsigned char[]> record(getRaw(face));
    if (!record) {
        ErrMessage("TextureArchive: face record cannot be read");
        return nullptr;
    }
    SImageRecordHeader const header = headerOf(face);
    unsigned int const payloadLength = face.recordSize - ImageRecord::HeaderSize;
    auto image = std::make_unique<CImage>();
    ImageRecord::Decoded const result =
        ImageRecord::decode(header, record.get() + ImageRecord::HeaderSize, payloadLength, *image);
    if (result != ImageRecord::Decoded::Ok) {
        reportFault(result, face.codec);
        return nullptr;
    }
    face.image = std::move(image);
    return face.image.get();
}

unsigned int CTextureArchive::getFaces() const
{
    return selected ? selected->faceCount : 0;
}

// The array needs room for getFaces() pointers. The result counts slots written, not images
// decoded: with three faces and an undecodable second one it returns 3 and images[1] is null.
unsigned int CTextureArchive::getAll(CImage const** images)
{
    unsigned int const count = getFaces();
    for (unsigned int i = 0; i < count; ++i)
        images[i] = getData(static_cast<unsigned char>(i));
    return count;
}

unsigned char* CTextureArchive::getRaw(STAface& face)
{
    return extract(face.recordOffset, face.recordSize);
}
