#include "include/general/link_anchor.h"

#include "include/structure/structure_reader.h"

#include "include/general/exception.h"
#include "include/general/names.h"
#include "include/string/str_class.h"
#include "include/structure/structure_locations.h"

namespace StructureReader {

CChunkList::CChunkList(CRiffFile& file) : file(file)
{
    for (bool more = file.first(); more; more = file.next())
        chunks.push_back(file.getChunk());
}

std::size_t CChunkList::findNext(unsigned int chunkId, std::size_t after) const
{
    for (std::size_t i = after == none ? 0 : after + 1; i < chunks.size(); ++i)
        if (chunks[i].id == chunkId)
            return i;
    return none;
}

std::size_t CChunkList::count(unsigned int chunkId) const
{
    std::size_t n = 0;
    for (SRiffChunk const& chunk : chunks)
        n += chunk.id == chunkId;
    return n;
}

bool CChunkList::select(std::size_t i) const
{
    return i < chunks.size() && file.select(chunks[i].index);
}

std::vector<unsigned char> CChunkList::data(std::size_t i) const
{
    std::vector<unsigned char> bytes;
    if (!select(i))
        return bytes;
    bytes.resize(chunks[i].size);
    if (!bytes.empty() && file.get(bytes.data()) != chunks[i].size)
        bytes.clear();
    return bytes;
}

unsigned int CChunkList::read(std::size_t i, void* out, unsigned int max) const
{
    if (!select(i))
        return 0;
    unsigned int const size = file.get(out, max);
    return size < max ? size : max;
}

bool CChunkList::enter(std::size_t i) const
{
    return select(i) && file.enter();
}

void refuse(CString const& text)
{
    throw new CException(StructureLocation::file, StructureLocation::loadEmbeddedFunction,
                         StructureLocation::refusedFileLine, text);
}

CString quoted(long long name)
{
    return CString("'") + name2str(name) + "'";
}

}  // namespace StructureReader
