/*
 * Builds a tree of chunks in memory and writes it to a file or a byte vector. The folder pointer
 * marks the list that takes new chunks: beginList moves it down into a new "LIST", endFolder moves
 * it back to the parent. The version and contents chunks go to the root, whatever folder is open.
 */
#include "include/general/link_anchor.h"

#include "include/image/archive_writer.h"

#include "include/general/names.h"

namespace {

constexpr unsigned int NameSize = 8;

}  // namespace

CArchiveWriter::CArchiveWriter(unsigned int version)
{
    // Low byte first: version 258 (0x0102) is stored as 2, 1, 0, 0 on any host.
    unsigned char const bytes[4] = {static_cast<unsigned char>(version), static_cast<unsigned char>(version >> 8),
                                    static_cast<unsigned char>(version >> 16),
                                    static_cast<unsigned char>(version >> 24)};
    root.appendBlock("VERS", bytes, sizeof bytes);
}

void CArchiveWriter::addContents(char const* text)
{
    std::vector<unsigned char> bytes;
    for (char const* p = text; *p; ++p)
        bytes.push_back(static_cast<unsigned char>(*p));
    // The terminating zero is not stored, so the chunk length is the text length.
    root.appendBlock("CONT", bytes.data(), static_cast<unsigned int>(bytes.size()));
}

void CArchiveWriter::addName(char const* id, char const* name)
{
    long long const packed = str2name(name);
    unsigned char bytes[NameSize];
    for (unsigned int i = 0; i < NameSize; ++i)
        bytes[i] = static_cast<unsigned char>(static_cast<unsigned long long>(packed) >> (8 * i));
    folder->appendBlock(id, bytes, NameSize);
}

void CArchiveWriter::beginFolder(char const* name)
{
    // The name goes into the current list before beginList moves the pointer, which makes "FLDR"
    // the sibling just ahead of its "LIST".
    addName("FLDR", name);
    beginList();
}

void CArchiveWriter::beginList()
{
    folder = folder->appendBlock("LIST", nullptr, 0);
}

bool CArchiveWriter::endFolder()
{
    // Stopping here keeps folder from ever following the root's parent.
    if (folder == &root)
        return false;
    folder = folder->getParent();
    return true;
}

void CArchiveWriter::addEntry(char const* id, std::vector<std::vector<unsigned char>> const& faces)
{
    addName("ID  ", id);
    for (auto const& face : faces)
        folder->appendBlock("FACE", face.data(), static_cast<unsigned int>(face.size()));
}

void CArchiveWriter::addChunk(char const* id, void const* data, unsigned int length)
{
    folder->appendBlock(id, data, length);
}

bool CArchiveWriter::save(char const* path)
{
    return root.saveToFile(path);
}

std::vector<unsigned char> CArchiveWriter::bytes()
{
    std::vector<unsigned char> out(root.resolveSize(true));
    root.saveToData(out.data());
    return out;
}
