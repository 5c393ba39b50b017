#include "include/general/link_anchor.h"

#include "include/structure/structure_reader.h"

#include <algorithm>
#include <cstdint>

#include "include/general/exception.h"
#include "include/general/names.h"
#include "include/string/str_class.h"
#include "include/structure/structure_locations.h"

namespace StructureReader {

// Leaves whose data the file does not hold are left out, so that no size
// read from the model asks for more than the file holds; containers are
// listed, their children are listed when entered.
CChunkList::CChunkList(CRiffFile& file) : file(file)
{
    // A list made as the reader enters its container starts from the chunk
    // entering read: each header of a list is read once.
    for (bool more = file.onFirst() || file.first(); more; more = file.next()) {
        SRiffChunk const chunk = file.getChunk();
        bool const container = chunk.id == RiffFormat::LIST || chunk.id == RiffFormat::RIFF;
        if (container || std::uint64_t{chunk.offset} + chunk.size <= file.size())
            chunks.push_back(chunk);
    }
    byId.reserve(chunks.size());
    for (std::size_t i = 0; i < chunks.size(); ++i)
        byId.emplace_back(chunks[i].id, i);
    std::sort(byId.begin(), byId.end());
}

std::size_t CChunkList::findNext(unsigned int chunkId, std::size_t after) const
{
    std::pair const from{chunkId, after == none ? std::size_t{0} : after + 1};
    auto const found = std::lower_bound(byId.begin(), byId.end(), from);
    return found != byId.end() && found->first == chunkId ? found->second : none;
}

std::size_t CChunkList::count(unsigned int chunkId) const
{
    auto const first = std::lower_bound(byId.begin(), byId.end(), std::pair{chunkId, std::size_t{0}});
    auto const last = std::upper_bound(first, byId.end(), std::pair{chunkId, none});
    return static_cast<std::size_t>(last - first);
}

// Without a walk to it: a load that takes the lists of a list in any order
// reads no header twice.
bool CChunkList::select(std::size_t i) const
{
    return i < chunks.size() && file.revisit(chunks[i]);
}

// Data is read at the listed chunk's offset, without moving the reader: a
// listed leaf lies wholly inside the file.
std::vector<unsigned char> CChunkList::data(std::size_t i) const
{
    std::vector<unsigned char> bytes;
    if (i >= chunks.size() || chunks[i].size == 0 || !CDataBudget::take(chunks[i].size))
        return bytes;
    bytes.resize(chunks[i].size);
    if (!file.extract(chunks[i].offset, bytes.data(), chunks[i].size))
        bytes.clear();
    return bytes;
}

unsigned int CChunkList::read(std::size_t i, void* out, unsigned int max) const
{
    if (i >= chunks.size())
        return 0;
    unsigned int const count = chunks[i].size < max ? chunks[i].size : max;
    return count != 0 && CDataBudget::take(count) && file.extract(chunks[i].offset, out, count) ? count : 0;
}

namespace {

// Four times the file: a file without overlaps reads at most three (a wheel
// of no data takes two animator names of 8 bytes each), and a constant for
// the smallest files.
constexpr std::uint64_t DATA_PER_FILE_BYTE = 4;
constexpr std::uint64_t DATA_SLACK = 4096;

thread_local CDataBudget* innermost = nullptr;

}  // namespace

CDataBudget::CDataBudget(std::uint64_t fileSize)
    : left(DATA_PER_FILE_BYTE * fileSize + DATA_SLACK), outer(innermost)
{
    innermost = this;
}

CDataBudget::~CDataBudget()
{
    innermost = outer;
}

bool CDataBudget::take(std::uint64_t bytes)
{
    if (!innermost)
        return true;
    if (bytes > innermost->left)
        return false;
    innermost->left -= bytes;
    return true;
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
