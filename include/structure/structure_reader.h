// How the model reader walks a chunk list: the children of the container it
// stands in, listed once, so that the file's pairing rules ("directly
// followed by", "the next ... after it") are index arithmetic on that list,
// and the data of one listed chunk read on demand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "include/io/riff_format.h"
#include "include/io/riff_handler.h"

class CString;

namespace StructureReader {

inline constexpr std::size_t none = static_cast<std::size_t>(-1);
// An eight-character name: names of objects, textures, animators, blocks.
inline constexpr unsigned int NAME_SIZE = 8;

constexpr unsigned int id(char const (&text)[5])
{
    return unsigned{static_cast<unsigned char>(text[0])} | unsigned{static_cast<unsigned char>(text[1])} << 8 |
           unsigned{static_cast<unsigned char>(text[2])} << 16 | unsigned{static_cast<unsigned char>(text[3])} << 24;
}

class CChunkList {
public:
    // The children of the container the reader stands in.
    explicit CChunkList(CRiffFile& file);

    std::size_t size() const { return chunks.size(); }
    SRiffChunk const& operator[](std::size_t i) const { return chunks[i]; }
    bool is(std::size_t i, unsigned int chunkId) const { return i < chunks.size() && chunks[i].id == chunkId; }
    bool is(std::size_t i, unsigned int chunkId, unsigned int chunkSize) const
    {
        return is(i, chunkId) && chunks[i].size == chunkSize;
    }
    // The first chunk of that id after position `after` (none: from the
    // start), or `none`.
    std::size_t findNext(unsigned int chunkId, std::size_t after = none) const;
    std::size_t count(unsigned int chunkId) const;

    // Puts the reader on chunk i.
    bool select(std::size_t i) const;
    // Chunk i's data; empty when it cannot be read. Reading leaves the
    // reader where it stands.
    std::vector<unsigned char> data(std::size_t i) const;
    // Up to `max` bytes of chunk i into `out`; the bytes read.
    unsigned int read(std::size_t i, void* out, unsigned int max) const;
    // Enters chunk i (a "LIST"); the caller drops back.
    bool enter(std::size_t i) const;

    CRiffFile& file;

private:
    std::vector<SRiffChunk> chunks;
    // Every chunk's id and position, in that order: the next chunk of an id
    // is a binary search away, not a walk to the end of the list.
    std::vector<std::pair<unsigned int, std::size_t>> byId;
};

// The chunk data a load reads, held to a multiple of its file's size. Lists
// may overlap (a child is not checked against its container's end), so a
// file can list one chunk many times over, each listing reading its data
// again and building from it; the header bound keeps the listings in
// proportion to the file, not the bytes they read. A file without overlaps
// reads each chunk's data a few times at most; past the budget data reads
// as missing, as in a cut file. The budget of the thread's innermost load
// counts; without one nothing is held back.
class CDataBudget {
public:
    explicit CDataBudget(std::uint64_t fileSize);
    ~CDataBudget();
    CDataBudget(CDataBudget const&) = delete;
    CDataBudget& operator=(CDataBudget const&) = delete;

    // Takes `bytes` from the thread's budget; false when it has not that many left.
    static bool take(std::uint64_t bytes);

private:
    std::uint64_t left;
    CDataBudget* const outer;
};

// Chunk i's data as records of `recordSize` bytes, each the start of one
// (a record may hold more than the type reads); a part record at the end is
// left out.
template <class Record>
std::vector<Record> readRecords(CChunkList const& list, std::size_t i, unsigned int recordSize)
{
    static_assert(std::is_trivially_copyable_v<Record>);
    std::vector<unsigned char> const bytes = list.data(i);
    std::vector<Record> out(bytes.size() / recordSize);
    for (std::size_t k = 0; k < out.size(); ++k)
        std::memcpy(&out[k], bytes.data() + k * recordSize, sizeof(Record));
    return out;
}

// Drops back out of an entered list when the scope ends.
class CEnteredList {
public:
    CEnteredList(CChunkList const& list, std::size_t i) : file(list.file), entered(list.enter(i)) {}
    ~CEnteredList()
    {
        if (entered)
            file.dropBack();
    }
    CEnteredList(CEnteredList const&) = delete;
    CEnteredList& operator=(CEnteredList const&) = delete;
    explicit operator bool() const { return entered; }

private:
    CRiffFile& file;
    bool entered;
};

// Refuses the file being read: throws a CException with the text.
[[noreturn]] void refuse(CString const& text);
// A name as the messages quote it: the eight characters between quotes.
CString quoted(long long name);

}  // namespace StructureReader
