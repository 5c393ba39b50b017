/*
 * Reads a chunk tree from a file or memory, edits it through a cursor and writes it back. Loading
 * recurses through one routine that sees its input only as a Source, and saving does the same
 * through a Sink, so files and memory follow the same rules. Each node owns its first child and
 * its next sibling, which makes the children a singly linked list; the cursor, the child before it
 * and its index must change together. Container sizes go stale while editing and are computed
 * again before a save, so the sizes must be resolved before anything is written.
 */
#include "include/general/link_anchor.h"
#include "include/io/riff_chunk.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "include/io/riff_format.h"
#include "platform/file_stream.h"

using namespace RiffFormat;

// Where loading reads from; counts what it consumed.
struct CRiffChunk::Source {
    virtual ~Source() = default;
    virtual bool read(void* dst, unsigned int n) = 0;
    // Reads without consuming.
    virtual bool peek(void* dst, unsigned int n) = 0;
    virtual bool skip(unsigned int n) = 0;
    std::uint64_t position = 0;
    // Set when a read or skip failed: the input holds less than it was said to.
    bool ended = false;
};

// Where saving writes to.
struct CRiffChunk::Sink {
    virtual ~Sink() = default;
    virtual void write(void const* src, std::size_t n) = 0;
};

namespace {

// The first step in which a leaf's buffer grows as its data arrive.
constexpr std::size_t READ_STEP = 64 * 1024;

struct MemorySource final : CRiffChunk::Source {
    MemorySource(unsigned char const* bytes, unsigned int length) : bytes(bytes), length(length) {}
    bool peek(void* dst, unsigned int n) override
    {
        // The position never passes the length, because skip makes this same test before it
        // advances, so the difference cannot wrap.
        if (n > length - position)
            return false;
        if (n)
            std::memcpy(dst, bytes + position, n);
        return true;
    }
    bool read(void* dst, unsigned int n) override { return peek(dst, n) && skip(n); }
    bool skip(unsigned int n) override
    {
        if (n > length - position)
            return false;
        position += n;
        return true;
    }
    unsigned char const* bytes;
    std::uint64_t length;
};

struct FileSource final : CRiffChunk::Source {
    explicit FileSource(std::FILE* file) : file(file) {}
    bool read(void* dst, unsigned int n) override
    {
        if (n && std::fread(dst, n, 1, file) != 1)
            return false;
        position += n;
        return true;
    }
    bool peek(void* dst, unsigned int n) override
    {
        long const at = std::ftell(file);
        bool const read = at >= 0 && (n == 0 || std::fread(dst, n, 1, file) == 1);
        // The seek back runs even after a failed read, so a peek past the end still leaves the
        // file where it was.
        return std::fseek(file, at, SEEK_SET) == 0 && read;
    }
    bool skip(unsigned int n) override
    {
        if (n && std::fseek(file, static_cast<long>(n), SEEK_CUR) != 0)
            return false;
        position += n;
        return true;
    }
    std::FILE* file;
};

// What is left of a stream that cannot seek (a pipe), up to `limit` bytes:
// read in blocks of one step, so a size it claims asks for no memory, then
// joined into one buffer of exactly the bytes that arrived.
std::vector<unsigned char> readStream(std::FILE* file, unsigned int limit)
{
    std::vector<std::vector<unsigned char>> blocks;
    std::size_t total = 0;
    for (bool more = true; more && total < limit;) {
        std::vector<unsigned char> block(std::min<std::size_t>(limit - total, READ_STEP));
        std::size_t const arrived = std::fread(block.data(), 1, block.size(), file);
        // A short block means the stream ended or failed. A limit of 100000 asks for blocks of
        // 65536 and 34464 bytes.
        more = arrived == block.size();
        block.resize(arrived);
        total += arrived;
        blocks.push_back(std::move(block));
    }
    std::vector<unsigned char> whole;
    whole.reserve(total);
    for (std::vector<unsigned char>& block : blocks) {
        whole.insert(whole.end(), block.begin(), block.end());
        block = {};
    }
    return whole;
}

struct MemorySink final : CRiffChunk::Sink {
    explicit MemorySink(unsigned char* out) : out(out) {}
    void write(void const* src, std::size_t n) override
    {
        if (n)
            std::memcpy(out, src, n);
        out += n;
    }
    unsigned char* out;
};

struct FileSink final : CRiffChunk::Sink {
    explicit FileSink(std::FILE* file) : file(file) {}
    void write(void const* src, std::size_t n) override
    {
        if (n)
            std::fwrite(src, n, 1, file);
    }
    std::FILE* file;
};

}  // namespace

CRiffChunk::CRiffChunk() : id(RIFF) {}

CRiffChunk::CRiffChunk(CRiffChunk* parent) : parent(parent), id(RIFF) {}

// The buffer is zeroed at its padded length before the copy, so 5 bytes get a buffer of 6 with a
// zero pad while the size stays 5.
CRiffChunk::CRiffChunk(CRiffChunk* parent, unsigned int id, void const* src, unsigned int len)
    : data(std::size_t{len} + (len & 1u), 0), parent(parent), id(id), dataSize(len)
{
    if (src && len)
        std::memcpy(data.data(), src, len);
}

CRiffChunk::~CRiffChunk()
{
    // Siblings are freed one after the other: a long chain must not recurse.
    std::unique_ptr<CRiffChunk> sibling = std::move(nextSibling);
    // The assignment empties the node's own link before it deletes the node, so each destructor
    // run from here finds no sibling to follow.
    while (sibling)
        sibling = std::move(sibling->nextSibling);
}

// The id and the parent stay. The cursor is reset last because it would otherwise point at a
// deleted child.
void CRiffChunk::clear()
{
    firstChild.reset();
    data.clear();
    dataSize = 0;
    toStart();
}

bool CRiffChunk::holdsChildren(bool isRoot) const
{
    return isRoot || id == LIST;
}

// A loaded container has a size but an empty buffer, so this gives 0 for it and keeps the copying
// methods from reading data that is not there.
unsigned int CRiffChunk::heldBytes() const
{
    return static_cast<unsigned int>(std::min<std::size_t>(dataSize, data.size()));
}

// ---------------------------------------------------------------- loading

unsigned int CRiffChunk::load(Source& in, unsigned int available, bool isRoot, unsigned int depth)
{
    clear();
    if (available < HEADER_SIZE)
        return 0;
    std::uint64_t const start = in.position;
    unsigned char header[HEADER_SIZE];
    if (!in.read(header, HEADER_SIZE)) {
        in.ended = true;
        return 0;
    }
    id = readLE32(header);
    unsigned int const stored = readLE32(header + 4);
    // A chunk that claims more than its container holds keeps its id alone;
    // loading goes on with the bytes after its header.
    if (stored > available - HEADER_SIZE)
        return HEADER_SIZE;
    // Consumed: the padded length, but never more than is available (the
    // pad byte of a last odd chunk may be missing).
    unsigned int const consumed = static_cast<unsigned int>(std::min<std::uint64_t>(paddedLength(stored), available));
    unsigned int body = stored;
    // The test looks at the second four of the peeked bytes. When it passes, the first four are
    // dropped and the body shrinks, from 36 to 32 for example; otherwise nothing was consumed and
    // those bytes belong to the body.
    if (id == RIFF && stored >= 8) {
        unsigned char probe[8];
        if (in.peek(probe, 8) && isFormType(probe + 4)) {
            if (!in.skip(4))
                return endedInside(in);
            body -= 4;
        }
    }
    if (holdsChildren(isRoot)) {
        // Past the depth limit a container is kept without its children.
        unsigned int remaining = depth <= MAX_DEPTH ? body : 0;
        // A child reports at most the bytes it was offered, so the subtraction cannot wrap, and at
        // least 8 unless its header could not be read, so the loop ends. A child whose data ended
        // early is still linked before the loop stops.
        while (remaining >= HEADER_SIZE && !in.ended) {
            auto child = std::make_unique<CRiffChunk>(this);
            unsigned int const used = child->load(in, remaining, false, depth + 1);
            if (used == 0)
                break;
            // While loading, `previous` is the last linked child; clear() left it null, so the
            // first child goes into `firstChild`.
            std::unique_ptr<CRiffChunk>& owner = previous ? previous->nextSibling : firstChild;
            owner = std::move(child);
            previous = owner.get();
            remaining -= used;
        }
    } else {
        std::uint64_t const afterHeader = in.position - start;
        // With a stored size of 5 and 13 bytes available, 5 are readable after the header, not 6;
        // the missing pad byte is then filled in by readData.
        unsigned int const readable = static_cast<unsigned int>(
            std::min<std::uint64_t>(std::uint64_t{body} + (body & 1u), consumed - afterHeader));
        if (!readData(in, readable, std::size_t{body} + (body & 1u)))
            return endedInside(in);
    }
    dataSize = body;
    // Bytes can be left over: a tail too short for a header, a pad byte, or the body of a
    // container past the depth limit. A body of 17 with one 12-byte child has taken 20 of 26
    // bytes, so 6 are skipped and the parent's next child starts in the right place.
    std::uint64_t const taken = in.position - start;
    // Input that ends early ends the load; what was read is kept.
    if (!in.ended && taken < consumed && !in.skip(static_cast<unsigned int>(consumed - taken)))
        in.ended = true;
    toStart();
    return consumed;
}

bool CRiffChunk::readData(Source& in, unsigned int length, std::size_t padded)
{
    data.clear();
    while (data.size() < length) {
        std::size_t const arrived = data.size();
        // A body of 300000 bytes arrives in steps of 65536, 65536, 131072 and 37856.
        std::size_t const step = std::min<std::size_t>(length - arrived, std::max(arrived, READ_STEP));
        // Exactly what the next read fills; the last read's buffer holds the
        // pad byte too, so adding it asks for no second buffer.
        data.reserve(arrived + step < length ? arrived + step : padded);
        data.resize(arrived + step);
        if (!in.read(data.data() + arrived, static_cast<unsigned int>(step)))
            return false;
    }
    // A pad byte the input lacks is zero.
    data.resize(padded);
    return true;
}

// The input may already stand past the 8 bytes reported here. That does no harm because `ended`
// stops every enclosing loop and its final skip.
unsigned int CRiffChunk::endedInside(Source& in)
{
    in.ended = true;
    clear();
    return HEADER_SIZE;
}

unsigned int CRiffChunk::fromFile(std::FILE* file, unsigned int available, bool isRoot)
{
    if (!file) {
        clear();
        return 0;
    }
    if (std::ftell(file) < 0) {
        // A stream that cannot seek can neither look ahead for a form type
        // nor skip a pad byte: what it holds of the node is read first.
        std::vector<unsigned char> const bytes = readStream(file, available);
        MemorySource in(bytes.data(), static_cast<unsigned int>(bytes.size()));
        // The limit passed on is `available`, not the count that arrived, so a short stream ends
        // inside a chunk just as a short file does.
        return load(in, available, isRoot, 1);
    }
    FileSource in(file);
    return load(in, available, isRoot, 1);
}

unsigned int CRiffChunk::fromData(unsigned char const* bytes, unsigned int available, bool isRoot)
{
    // With nothing available, load clears the node and returns 0 without touching the null
    // pointer.
    if (!bytes)
        available = 0;
    MemorySource in(bytes, available);
    return load(in, available, isRoot, 1);
}

unsigned int CRiffChunk::loadFromData(void const* bytes, unsigned int len)
{
    clear();
    return fromData(static_cast<unsigned char const*>(bytes), len, true);
}

bool CRiffChunk::loadFromFile(char const* path)
{
    // Clearing before the open leaves an empty tree when the file cannot be opened.
    clear();
    std::FILE* file = Platform::openFile(path, "rb");
    if (!file)
        return false;
    // A root cannot claim more than 4 GiB: what lies beyond is not read.
    std::uint64_t length = 0;
    if (Platform::fileLength(file, length)) {
        fromFile(file, static_cast<unsigned int>(std::min<std::uint64_t>(length, UINT_MAX)), true);
    } else {
        // A file whose length cannot be told (a pipe) is read whole and
        // loaded as a file of that length.
        std::vector<unsigned char> const bytes = readStream(file, UINT_MAX);
        fromData(bytes.data(), static_cast<unsigned int>(bytes.size()), true);
    }
    std::fclose(file);
    return true;
}

// ----------------------------------------------------------------- saving

std::uint64_t CRiffChunk::resolveLength(bool isRoot)
{
    // Works from the leaves up. Leaves of 5 and 4 bytes count 14 and 12, so their container gets
    // size 26 and returns 34. The sum is kept in 64 bits so that the savers can detect a tree too
    // large for a 32-bit size.
    if (!holdsChildren(isRoot))
        return paddedLength(dataSize);
    std::uint64_t sum = 0;
    for (CRiffChunk* child = firstChild.get(); child; child = child->nextSibling.get())
        sum += child->resolveLength(false);
    dataSize = static_cast<unsigned int>(sum);
    return sum + HEADER_SIZE;
}

unsigned int CRiffChunk::resolveSize(bool isRoot)
{
    return static_cast<unsigned int>(resolveLength(isRoot));
}

// Writes the sizes as they stand. After an edit, callers of toFile and toData must run resolveSize
// first; saveToFile and saveToData resolve them on their own.
void CRiffChunk::save(Sink& out, bool isRoot) const
{
    unsigned char header[HEADER_SIZE];
    writeLE32(header, id);
    writeLE32(header + 4, dataSize);
    out.write(header, HEADER_SIZE);
    if (holdsChildren(isRoot)) {
        for (CRiffChunk const* child = firstChild.get(); child; child = child->nextSibling.get())
            child->save(out, false);
        return;
    }
    // Exactly the declared size and pad, whatever the buffer holds.
    std::size_t const padded = std::size_t{dataSize} + (dataSize & 1u);
    // The buffer can be shorter than the size: a loaded LIST given another id by setID becomes a
    // leaf with a size but no data, and is written as zeros.
    std::size_t const held = std::min(padded, data.size());
    out.write(data.data(), held);
    static unsigned char const zeros[256] = {};
    for (std::size_t missing = padded - held; missing;) {
        std::size_t const step = std::min(missing, sizeof zeros);
        out.write(zeros, step);
        missing -= step;
    }
}

void CRiffChunk::toFile(std::FILE* file, bool isRoot)
{
    FileSink out(file);
    save(out, isRoot);
}

void CRiffChunk::toData(unsigned char* out, bool isRoot)
{
    MemorySink sink(out);
    save(sink, isRoot);
}

bool CRiffChunk::saveToFile(char const* path)
{
    // Checked before the open, since opening for writing would empty an existing file.
    if (resolveLength(true) > ALL_BITS)
        return false;
    std::FILE* file = Platform::openFile(path, "wb");
    if (!file)
        return false;
    toFile(file, true);
    bool const written = !std::ferror(file);
    // fclose comes first in the test so that the file is closed even after a write error; it also
    // flushes, so it can fail by itself.
    return std::fclose(file) == 0 && written;
}

unsigned int CRiffChunk::saveToData(void* out)
{
    std::uint64_t const length = resolveLength(true);
    if (length > ALL_BITS || !out)
        return 0;
    toData(static_cast<unsigned char*>(out), true);
    return static_cast<unsigned int>(length);
}

// ----------------------------------------------------------------- cursor

void CRiffChunk::toStart()
{
    cursor = firstChild.get();
    previous = nullptr;
    index = 0;
}

// Leaves `previous` on the last child and the index at the child count, which is where appendBlock
// links its node.
void CRiffChunk::toEnd()
{
    while (cursor)
        next();
}

// The link that owns the cursor's child, or the empty link after the last child. Editing goes
// through it, so the first child needs no special case.
std::unique_ptr<CRiffChunk>& CRiffChunk::cursorOwner()
{
    return previous ? previous->nextSibling : firstChild;
}

CRiffChunk* CRiffChunk::first()
{
    toStart();
    return cursor;
}

CRiffChunk* CRiffChunk::next()
{
    // Staying put at the end keeps the index from growing past the child count.
    if (!cursor)
        return nullptr;
    previous = cursor;
    cursor = cursor->nextSibling.get();
    ++index;
    return cursor;
}

CRiffChunk* CRiffChunk::skipTo(unsigned int wanted)
{
    while (cursor && cursor->id != wanted)
        next();
    return cursor;
}

CRiffChunk* CRiffChunk::findFirst(unsigned int wanted)
{
    first();
    return skipTo(wanted);
}

CRiffChunk* CRiffChunk::findFirst(char const* wanted)
{
    return findFirst(idOf(wanted));
}

CRiffChunk* CRiffChunk::findNext(unsigned int wanted)
{
    if (!cursor)
        return nullptr;
    next();
    return skipTo(wanted);
}

CRiffChunk* CRiffChunk::findNext(char const* wanted)
{
    return findNext(idOf(wanted));
}

CRiffChunk* CRiffChunk::select(unsigned int wanted)
{
    // Siblings link forward only, so going back restarts at the first child. With 3 children,
    // select(5) stops at index 3 and returns null.
    if (wanted < index)
        first();
    while (cursor && index < wanted)
        next();
    return index == wanted ? cursor : nullptr;
}

// ---------------------------------------------------------------- editing

CRiffChunk* CRiffChunk::appendBlock(unsigned int newID, void const* src, unsigned int len)
{
    toEnd();
    std::unique_ptr<CRiffChunk>& owner = cursorOwner();
    owner = std::make_unique<CRiffChunk>(this, newID, src, len);
    cursor = owner.get();
    return cursor;
}

CRiffChunk* CRiffChunk::appendBlock(char const* newID, void const* src, unsigned int len)
{
    return appendBlock(idOf(newID), src, len);
}

CRiffChunk* CRiffChunk::insertBlock(unsigned int newID, void const* src, unsigned int len)
{
    if (!cursor)
        return appendBlock(newID, src, len);
    auto node = std::make_unique<CRiffChunk>(this, newID, src, len);
    std::unique_ptr<CRiffChunk>& owner = cursorOwner();
    // The old child must move into the new node before its link is overwritten, or it would be
    // deleted. The new child takes over the current index and the old one follows it.
    node->nextSibling = std::move(owner);
    owner = std::move(node);
    cursor = owner.get();
    return cursor;
}

CRiffChunk* CRiffChunk::insertBlock(char const* newID, void const* src, unsigned int len)
{
    return insertBlock(idOf(newID), src, len);
}

bool CRiffChunk::eraseCurrent()
{
    if (!cursor)
        return false;
    std::unique_ptr<CRiffChunk>& owner = cursorOwner();
    // The next sibling is released from the node before the node is deleted, so only this child
    // and its own children go. The cursor lands on the following child at the same index, or on
    // null.
    owner = std::move(owner->nextSibling);
    cursor = owner.get();
    return true;
}

bool CRiffChunk::resizeCurrent(unsigned int len)
{
    if (!cursor)
        return false;
    if (len == cursor->dataSize)
        return true;
    // Growing from 5 to 8 keeps five bytes and adds three zeros; the old pad byte is not counted
    // as held, so it never turns into data.
    std::vector<unsigned char> resized(std::size_t{len} + (len & 1u), 0);
    unsigned int const kept = std::min(cursor->heldBytes(), len);
    if (kept)
        std::memcpy(resized.data(), cursor->data.data(), kept);
    cursor->data = std::move(resized);
    cursor->dataSize = len;
    return true;
}

// -------------------------------------------------------- the node's chunk

void CRiffChunk::setID(char const* newID)
{
    id = idOf(newID);
}

bool CRiffChunk::isID(char const* other) const
{
    return id == idOf(other);
}

bool CRiffChunk::multipleOf(unsigned int n) const
{
    // An empty chunk is a multiple of nothing here, and n of 0 is refused before the division.
    return n != 0 && dataSize != 0 && dataSize % n == 0;
}

unsigned int CRiffChunk::get(void* dst) const
{
    return get(dst, dataSize);
}

unsigned int CRiffChunk::get(void* dst, unsigned int max) const
{
    unsigned int const count = std::min(heldBytes(), max);
    if (count)
        std::memcpy(dst, data.data(), count);
    return count;
}

bool CRiffChunk::overwrite(void const* src, unsigned int len)
{
    // The held count also refuses a container, which has a size but no buffer to write into.
    if (len != dataSize || len > heldBytes() || (len && !src))
        return false;
    if (len)
        std::memcpy(data.data(), src, len);
    return true;
}

void CRiffChunk::openStream()
{
    streamPos = 0;
    streaming = true;
}

bool CRiffChunk::streamPointer(void* dst, unsigned int n)
{
    unsigned int const held = heldBytes();
    // All or nothing: with 10 bytes held and the position at 8, asking for 4 fails and the
    // position stays. The first test guards the subtraction when the data were made shorter after
    // earlier reads.
    if (streamPos > held || n > held - streamPos)
        return false;
    if (n)
        std::memcpy(dst, data.data() + streamPos, n);
    streamPos += n;
    return true;
}

void CRiffChunk::closeStream()
{
    // The position is kept; it is openStream that rewinds it.
    streaming = false;
}
