// Chunk files read in place: `CRiffFile` keeps a cursor on one chunk inside
// one container, steps among siblings, enters containers and climbs back,
// reads data whole or streams it value by value, and edits chunks on disk
// keeping every enclosing header true. The whole-file tree is `CRiffChunk`.
//
// Files are outside input. The cursor stands only on a chunk whose whole
// header lies inside its container and inside the file; its data may run past
// both, as a cut or lying file says. Reads never go past the file: `get`
// gives 0 and a stream read fails where the file does not hold the bytes.
// Steps only go forward, and nesting deeper than the container stack is
// refused. After opening, the reader reads at most
// `RiffFormat::headerBound(size())` chunk headers; past that every further
// header is missing, as at the end of a cut file, so every walk over
// overlapping containers ends with what it has read.
//
// Misuse while a stream is open (or streaming without one) throws a
// `CException`; everything else is reported by results. One thread uses a
// reader at a time.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "include/io/file.h"
#include "include/io/riff_chunk.h"
#include "include/io/riff_format.h"

// Where a chunk lies: `offset` is the file offset of its data; the header
// lies 8 bytes before it (at 0 for a root with a form type).
struct SRiffChunk {
    unsigned int id;
    unsigned int size;
    unsigned int offset;
    unsigned int index;  // among its siblings; all bits set when unknown

    unsigned int blockEnd() const { return offset + size; }
    unsigned int root() const { return offset - RiffFormat::HEADER_SIZE; }
};

class CRiffFile : public CFile {
public:
    CRiffFile();
    explicit CRiffFile(char const* name);
    ~CRiffFile() override = default;

    // Opening positions the cursor on the root's first child (depth 1). A
    // file that is not a chunk file opens too: its callers miss its chunks.
    bool open(char const* name);
    bool reopen();
    // Serves the caller's buffer (at most 4 GiB - 1 bytes), not owned.
    bool assign(unsigned char* data, unsigned long size);
    // Creates an empty "RIFF" file, ready for the editors.
    bool create(char const* name);
    void close();

    // Navigation; none reads data.
    bool first();
    bool next();
    bool findFirst(char const* id);
    bool findFirst(unsigned int id);
    bool findNext(char const* id);
    bool findNext(unsigned int id);
    bool select(unsigned int index);
    // Makes a chunk that a walk of the current container read current again,
    // without reading its header. The record is taken as given; false,
    // nothing changed, when its header does not lie inside the current
    // container and the file.
    bool revisit(SRiffChunk const& chunk);
    // Below the root only "LIST" and "RIFF" chunks are entered; false also
    // when 255 containers are open already.
    bool enter();
    bool dropBack();
    bool exit();
    // Throws when 255 marks are pending already.
    void mark();
    void recall();
    void forget();

    SRiffChunk getChunk() const { return current; }
    // The shared id text: each of getID, mainID and subID overwrites it.
    char const* getID();
    unsigned int getSize() const { return current.size; }
    unsigned int getAddr() const { return current.offset; }
    unsigned int getIndex() const { return current.index; }
    // Whether the current chunk is the current container's first, as after
    // `enter` or `first`: a walk of the container goes on from it.
    bool onFirst() const;
    bool isID(unsigned int id) const { return current.id == id; }
    bool isID(char const* id) const { return current.id == RiffFormat::idOf(id); }
    bool multipleOf(unsigned int n) const;
    char const* mainID();
    unsigned int mainSize() const { return containers[0].size; }
    // The form type; "RIFF" for a "RIFF" root without one; "" otherwise.
    char const* subID();
    char const* getFileName() const { return fileName(); }
    unsigned int tell() const { return streamPosition; }
    // The chunk headers every reader of the calling thread has read: the
    // fuzzers hold a whole walk to the bound with it, however many readers
    // the walk opens.
    static std::uint64_t headersReadOnThisThread();

    // Reads the current data; returns the data size, or 0 when the data
    // cannot be read.
    unsigned int get(void* dst);
    // Reads min(max, size) bytes; returns the data size, or 0 when they
    // cannot be read.
    unsigned int get(void* dst, unsigned int max);

    void openStream();
    bool skip(unsigned int n);
    bool streamPointer(void* dst, unsigned int n);
    void closeStream();
    template <class T>
    bool stream(T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        return streamPointer(&value, sizeof(T));
    }
    template <class T>
    bool stream(T* values, unsigned int count)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        std::uint64_t const bytes = std::uint64_t{count} * sizeof(T);
        if (bytes > RiffFormat::ALL_BITS)
            return streamTooLong();
        return streamPointer(values, static_cast<unsigned int>(bytes));
    }

    // Editors: the file must hold write access (after `create` or
    // `beginWrite`). Each keeps every enclosing header true. swapBlocks and
    // appendBlocks fail at a chunk whose data the file does not hold.
    bool appendBlock(unsigned int id, void const* data, unsigned int len);
    bool appendBlock(char const* id, void const* data, unsigned int len);
    bool insertBlock(unsigned int id, void const* data, unsigned int len);
    bool insertBlock(char const* id, void const* data, unsigned int len);
    bool dropBlock();
    bool overwrite(void const* data, unsigned int len);
    bool resizeBlock(unsigned int newLen);
    bool swapBlocks(unsigned int a, unsigned int b);
    bool appendBlocks(CRiffFile& other);

private:
    static constexpr unsigned int STACK_SIZE = 256;

    bool position();
    void reset();
    bool hasCurrent() const { return current.offset != 0; }
    SRiffChunk const& container() const { return containers[depth - 1]; }
    bool readChild(std::uint64_t at, unsigned int index, SRiffChunk& chunk);
    bool streamTooLong();
    void requireStream(char const* function, unsigned int line) const;
    void refuseStream(char const* function, unsigned int line, char const* message) const;

    // Editing helpers.
    bool currentEditable() const;
    bool containersCanChange(std::int64_t delta) const;
    bool rewriteContainers(std::int64_t delta);
    bool writeHeader(unsigned int at, unsigned int id, unsigned int size);
    bool insertChunk(unsigned int at, unsigned int id, void const* data, unsigned int len);
    // The current chunk's data, for the editors that copy chunks; false,
    // before anything is allocated, when the file does not hold it.
    bool copyCurrent(std::vector<unsigned char>& data);
    void restoreAfterSwap(SRiffChunk const& saved, bool rewritten);

    SRiffChunk marks[STACK_SIZE];
    unsigned char markCount = 0;
    SRiffChunk containers[STACK_SIZE];
    unsigned char depth = 0;
    SRiffChunk current{};
    char idBuffer[5] = {};
    bool streaming = false;
    unsigned int streamPosition = 0;
    unsigned int formType = 0;
    std::uint64_t headerCount = 0;
};
