/*
 * Walks a chunk file through a single current-chunk record and a stack of open containers, and
 * edits the file beneath that cursor. Opening reads the root header into the bottom of the stack;
 * stepping, entering and climbing then replace the current record, with headers coming through one
 * bounded routine. Reads and streams take their offset and size from that record, so navigation
 * must come first. Edits check that the enclosing sizes can change, move the bytes, then rewrite
 * the headers of the open containers. A small stack of marks lets searches and streams put the
 * cursor back.
 */
#include "include/general/link_anchor.h"
#include "include/io/riff_handler.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "include/general/exception.h"
#include "include/io/riff_locations.h"

using namespace RiffFormat;

namespace {

// Shared by the readers of one thread and not cleared by reset, so the total keeps growing as
// files are opened and closed.
thread_local std::uint64_t threadHeaderCount = 0;

}  // namespace

CRiffFile::CRiffFile()
{
    reset();
}

CRiffFile::CRiffFile(char const* name)
{
    // The result of open is dropped here. After a failed open the container depth stays 0, which
    // makes navigation and the editors return false.
    reset();
    open(name);
}

// ---------------------------------------------------------------- opening

void CRiffFile::reset()
{
    streaming = false;
    streamPosition = 0;
    markCount = 0;
    depth = 0;
    current = SRiffChunk{};
    // Only the bottom entry needs clearing: depth says which entries are live, but mainID and
    // mainSize read this one without looking at depth.
    containers[0] = SRiffChunk{};
    formType = 0;
    headerCount = 0;
}

bool CRiffFile::position()
{
    reset();
    if (!isActive())
        return false;
    // If the header cannot be read, this empty root stays. With offset 8 and size 0 it has no room
    // for a child, so the file opens without a current chunk.
    SRiffChunk root{0, 0, HEADER_SIZE, 0};
    unsigned char header[HEADER_SIZE];
    if (extract(0, header, HEADER_SIZE)) {
        root.id = readLE32(header);
        root.size = readLE32(header + 4);
    }
    if (root.id == RIFF && root.size >= 8) {
        unsigned char probe[4];
        if (extract(12, probe, 4) && isFormType(probe) && extract(8, probe, 4)) {
            formType = readLE32(probe);
            // The form type is taken out of the root's data so that children start after it. A
            // stored size of 100 becomes size 96 at offset 12; the end stays at 108.
            root.size -= 4;
            root.offset += 4;
        } else {
            formType = RIFF;
        }
    }
    containers[0] = root;
    // Must precede readChild, which takes its limits from the container at depth - 1.
    depth = 1;
    if (!readChild(root.offset, 0, current))
        current = SRiffChunk{};
    return true;
}

bool CRiffFile::open(char const* name)
{
    // Closing comes first, so an open stream throws before anything changes, and a failed open
    // leaves a closed reader rather than the previous file.
    close();
    if (!CFile::open(name, Direct))
        return false;
    return position();
}

bool CRiffFile::reopen()
{
    close();
    if (!CFile::reopen(Direct))
        return false;
    return position();
}

bool CRiffFile::assign(unsigned char* data, unsigned long size)
{
    close();
    // Offsets and sizes are held in 32 bits. The previous file is already closed when a larger
    // buffer is refused.
    if (size > ALL_BITS)
        return false;
    CFile::assign(data, static_cast<unsigned int>(size));
    return position();
}

bool CRiffFile::create(char const* name)
{
    close();
    if (!CFile::create(name, Direct))
        return false;
    unsigned char header[HEADER_SIZE] = {'R', 'I', 'F', 'F', 0, 0, 0, 0};
    if (!append(header, HEADER_SIZE))
        return false;
    // Sets depth to 1 with an empty root, which appendBlock needs before it can add the first
    // chunk.
    position();
    return true;
}

void CRiffFile::close()
{
    refuseStream("close", RiffLocation::CLOSE, "closing in stream");
    CFile::close();
    reset();
}

// ------------------------------------------------------------- navigation

bool CRiffFile::readChild(std::uint64_t at, unsigned int index, SRiffChunk& chunk)
{
    // A child is a whole header inside its container's data; its data may
    // run past the container and the file. A header the file does not hold
    // has no id or size to read, and neither has one past the reader's share
    // of headers. The share follows the file's size, which the editors change.
    SRiffChunk const& parent = container();
    // Summed in 64 bits because both values come from the file: offset 20 with size 0xFFFFFFFF
    // would wrap to a small end in 32 bits.
    std::uint64_t const end = std::uint64_t{parent.offset} + parent.size;
    if (at < parent.offset || at + HEADER_SIZE > end || at + HEADER_SIZE > size())
        return false;
    // A file of 800 bytes allows 800 / 8 + 64 = 164 headers. Repeated walks draw on the same
    // count, which starts again only when the reader is reset.
    if (headerCount >= headerBound(size()))
        return false;
    ++headerCount;
    ++threadHeaderCount;
    unsigned char header[HEADER_SIZE];
    if (!extract(static_cast<unsigned int>(at), header, HEADER_SIZE))
        return false;
    // The chunk is written only on success, so callers can keep their old cursor when a read
    // fails. The casts lose nothing, since the header was checked to end within the file.
    chunk = SRiffChunk{readLE32(header), readLE32(header + 4), static_cast<unsigned int>(at + HEADER_SIZE), index};
    return true;
}

std::uint64_t CRiffFile::headersReadOnThisThread()
{
    return threadHeaderCount;
}

bool CRiffFile::first()
{
    refuseStream("first", RiffLocation::FIRST, "seeking first while streaming");
    // A failure leaves the current chunk as it was, so an empty container has to be recognised by
    // the result, not by the cursor.
    if (!isActive() || depth == 0 || container().size == 0)
        return false;
    SRiffChunk chunk;
    if (!readChild(container().offset, 0, chunk))
        return false;
    current = chunk;
    return true;
}

bool CRiffFile::next()
{
    if (!hasCurrent() || depth == 0)
        return false;
    // Chunks start on even distances from each other: data at 20 with size 5 ends at 25, and the
    // next header is at 26.
    std::uint64_t const at = std::uint64_t{current.offset} + current.size + (current.size & 1u);
    SRiffChunk chunk;
    if (!readChild(at, current.index + 1, chunk))
        return false;
    current = chunk;
    return true;
}

bool CRiffFile::findFirst(unsigned int id)
{
    refuseStream("first", RiffLocation::FIRST, "seeking first while streaming");
    // The mark puts the cursor back when nothing matches. A match drops the mark instead, so both
    // ways out leave the mark stack balanced.
    mark();
    if (first()) {
        do {
            if (current.id == id) {
                forget();
                return true;
            }
        } while (next());
    }
    recall();
    return false;
}

bool CRiffFile::findFirst(char const* id)
{
    // A short text is filled up with zero bytes, not blanks: "abc" does not match a chunk whose id
    // is "abc ".
    return findFirst(idOf(id));
}

bool CRiffFile::findNext(unsigned int id)
{
    // The search starts after the current chunk, so a match on the current chunk itself is not
    // reported.
    mark();
    while (next()) {
        if (current.id == id) {
            forget();
            return true;
        }
    }
    recall();
    return false;
}

bool CRiffFile::findNext(char const* id)
{
    return findNext(idOf(id));
}

bool CRiffFile::select(unsigned int index)
{
    // Steps only go forward, so a lower index starts over at the first chunk. From index 2,
    // select(5) reads three headers and select(1) reads two. An unknown index is all bits set and
    // so also starts over. If the walk runs out, the cursor stays on the last chunk reached.
    if (!hasCurrent() || index < current.index) {
        if (!first())
            return false;
    }
    while (current.index < index)
        if (!next())
            return false;
    return current.index == index;
}

bool CRiffFile::revisit(SRiffChunk const& chunk)
{
    // The offset test keeps the subtraction below from wrapping.
    if (!isActive() || depth == 0 || chunk.offset < HEADER_SIZE)
        return false;
    std::uint64_t const header = chunk.offset - HEADER_SIZE;
    std::uint64_t const end = std::uint64_t{container().offset} + container().size;
    if (header < container().offset || header + HEADER_SIZE > end || header + HEADER_SIZE > size())
        return false;
    current = chunk;
    return true;
}

bool CRiffFile::onFirst() const
{
    // Compares offsets, not indexes, so it also holds for a chunk just appended to an empty
    // container, whose index is unknown.
    return depth != 0 && hasCurrent() && current.offset == std::uint64_t{container().offset} + HEADER_SIZE;
}

bool CRiffFile::enter()
{
    refuseStream("enter", RiffLocation::ENTER, "trying to enter while streaming");
    if (!hasCurrent() || depth == 0 || (current.id != LIST && current.id != RIFF))
        return false;
    // The depth is kept in an unsigned char, so this limit also keeps the increment below from
    // wrapping to 0.
    if (depth >= MAX_DEPTH)
        return false;
    containers[depth++] = current;
    SRiffChunk chunk;
    // The new container is already on the stack, so the child is checked against it. Children
    // start right at its data. An empty container is still entered, without a current chunk.
    current = readChild(current.offset, 0, chunk) ? chunk : SRiffChunk{};
    return true;
}

bool CRiffFile::dropBack()
{
    refuseStream("dropBack", RiffLocation::DROP_BACK, "trying to drop back while streaming");
    if (depth <= 1)
        return false;
    // The cursor returns to the container chunk itself. Its stack entry carries any size change
    // made by edits inside, so next finds the right sibling.
    current = containers[--depth];
    return true;
}

bool CRiffFile::exit()
{
    refuseStream("exit", RiffLocation::EXIT, "trying to drop back while streaming");
    return dropBack();
}

void CRiffFile::mark()
{
    // Thrown as a pointer, so handlers must catch CException*. A mark holds the chunk but not the
    // depth; recall it in the container where it was made.
    if (markCount >= MAX_DEPTH)
        throw new CException(RiffLocation::FILE_NAME, "mark", RiffLocation::MARK, "too many marks pending");
    marks[markCount++] = current;
}

void CRiffFile::recall()
{
    if (markCount)
        current = marks[--markCount];
}

void CRiffFile::forget()
{
    if (markCount)
        --markCount;
}

// ---------------------------------------------------------------- queries

char const* CRiffFile::getID()
{
    idText(current.id, idBuffer);
    return idBuffer;
}

char const* CRiffFile::mainID()
{
    idText(containers[0].id, idBuffer);
    return idBuffer;
}

char const* CRiffFile::subID()
{
    idText(formType, idBuffer);
    return idBuffer;
}

bool CRiffFile::multipleOf(unsigned int n) const
{
    // An empty chunk counts as a multiple of nothing, and n = 0 is turned away before the
    // division.
    return n != 0 && current.size != 0 && current.size % n == 0;
}

// ---------------------------------------------------------------- reading

unsigned int CRiffFile::get(void* dst)
{
    // The size is the file's claim, so the destination must have room for getSize() bytes.
    return get(dst, current.size);
}

unsigned int CRiffFile::get(void* dst, unsigned int max)
{
    refuseStream("get", RiffLocation::GET, "get does not work during streaming-operation");
    if (!hasCurrent())
        return 0;
    unsigned int const count = std::min(max, current.size);
    if (count && !extract(current.offset, dst, count))
        return 0;
    // The full size comes back even when max cut the copy: size 100 with max 16 copies 16 bytes
    // and returns 100. An empty chunk gives 0, just as a failed read does.
    return current.size;
}

void CRiffFile::openStream()
{
    refuseStream("openStream", RiffLocation::OPEN_STREAM, "already streaming");
    // Matched by the recall in closeStream. Marks made while streaming must be removed before
    // closing, or that recall takes the wrong one.
    mark();
    streamPosition = 0;
    streaming = true;
}

bool CRiffFile::skip(unsigned int n)
{
    requireStream("skip", RiffLocation::SKIP);
    // The position may lie past a chunk that became current while streaming.
    if (streamPosition > current.size || n > current.size - streamPosition)
        return false;
    streamPosition += n;
    return true;
}

bool CRiffFile::streamPointer(void* dst, unsigned int n)
{
    requireStream("streamPointer", RiffLocation::STREAM_POINTER);
    // The first test keeps the subtraction from wrapping. At position 10 of 16 bytes, n may be at
    // most 6.
    if (streamPosition > current.size || n > current.size - streamPosition)
        return false;
    if (n == 0)
        return true;
    // The data may run past the file, and so past 4 GiB.
    std::uint64_t const at = std::uint64_t{current.offset} + streamPosition;
    if (!hasCurrent() || at > ALL_BITS || !extract(static_cast<unsigned int>(at), dst, n))
        return false;
    // Moves only after a successful read, so a failed one leaves the position unchanged.
    streamPosition += n;
    return true;
}

bool CRiffFile::streamTooLong()
{
    // A count this large exceeds any 32-bit chunk size, but without an open stream the call must
    // still throw rather than return false.
    requireStream("stream", RiffLocation::STREAM);
    return false;
}

void CRiffFile::closeStream()
{
    if (!streaming)
        throw new CException(RiffLocation::FILE_NAME, "closeStream", RiffLocation::CLOSE_STREAM,
                             "trying to close non-existing stream");
    streaming = false;
    recall();
}

void CRiffFile::requireStream(char const* function, unsigned int line) const
{
    if (!streaming)
        throw new CException(RiffLocation::FILE_NAME, function, line, "no stream open");
}

void CRiffFile::refuseStream(char const* function, unsigned int line, char const* message) const
{
    if (streaming)
        throw new CException(RiffLocation::FILE_NAME, function, line, message);
}

// ---------------------------------------------------------------- editing

bool CRiffFile::currentEditable() const
{
    if (!isActive() || !hasCurrent() || depth == 0)
        return false;
    SRiffChunk const& parent = container();
    std::uint64_t const end = std::uint64_t{parent.offset} + parent.size;
    // The data must end inside its container; otherwise an edit would move bytes beyond the
    // container whose size is being adjusted.
    return current.offset >= parent.offset + HEADER_SIZE && std::uint64_t{current.offset} + current.size <= end;
}

bool CRiffFile::containersCanChange(std::int64_t delta) const
{
    // Tested before any byte moves, because the edits have no way to undo a half-made change.
    std::int64_t const file = std::int64_t{size()} + delta;
    if (file < 0 || file > std::int64_t{ALL_BITS})
        return false;
    for (unsigned int i = 0; i < depth; ++i) {
        // The root's stored size also counts its form type.
        std::uint64_t const extra = i == 0 ? containers[0].offset - HEADER_SIZE : 0;
        std::int64_t const stored = static_cast<std::int64_t>(containers[i].size + extra) + delta;
        if (stored < 0 || stored > std::int64_t{ALL_BITS})
            return false;
    }
    return true;
}

bool CRiffFile::writeHeader(unsigned int at, unsigned int id, unsigned int dataSize)
{
    unsigned char header[HEADER_SIZE];
    writeLE32(header, id);
    writeLE32(header + 4, dataSize);
    // The base version is named because this class's own overwrite takes only data of exactly the
    // current chunk's size.
    return CFile::overwrite(at, header, HEADER_SIZE);
}

bool CRiffFile::rewriteContainers(std::int64_t delta)
{
    for (unsigned int i = 0; i < depth; ++i) {
        SRiffChunk& entry = containers[i];
        entry.size = static_cast<unsigned int>(entry.size + delta);
        unsigned int const extra = i == 0 ? entry.offset - HEADER_SIZE : 0;
        // With a form type the root's data offset is 12, so root() would give 4, while its header
        // is at 0. Container offsets themselves stay put, as edits happen after the headers of the
        // open containers.
        unsigned int const at = i == 0 ? 0 : entry.root();
        if (!writeHeader(at, entry.id, entry.size + extra))
            return false;
    }
    return true;
}

bool CRiffFile::insertChunk(unsigned int at, unsigned int id, void const* data, unsigned int len)
{
    if (len && !data)
        return false;
    std::uint64_t const total = paddedLength(len);
    if (total > ALL_BITS || !containersCanChange(static_cast<std::int64_t>(total)))
        return false;
    // Header, data and pad go in with one insert; the zero fill supplies the pad. Five bytes of
    // data make 8 + 5 + 1 = 14.
    std::vector<unsigned char> bytes(total, 0);
    writeLE32(bytes.data(), id);
    writeLE32(bytes.data() + 4, len);
    if (len)
        std::memcpy(bytes.data() + HEADER_SIZE, data, len);
    if (!CFile::insert(at, bytes.data(), static_cast<unsigned int>(total)))
        return false;
    return rewriteContainers(static_cast<std::int64_t>(total));
}

bool CRiffFile::appendBlock(unsigned int id, void const* data, unsigned int len)
{
    if (!isActive() || depth == 0)
        return false;
    SRiffChunk const& parent = container();
    std::uint64_t const end = std::uint64_t{parent.offset} + parent.size;
    if (end > size() || !insertChunk(static_cast<unsigned int>(end), id, data, len))
        return false;
    // The siblings were not counted, so the index is marked unknown and a later select walks from
    // the first chunk.
    current = SRiffChunk{id, len, static_cast<unsigned int>(end) + HEADER_SIZE, ALL_BITS};
    return true;
}

bool CRiffFile::appendBlock(char const* id, void const* data, unsigned int len)
{
    return appendBlock(idOf(id), data, len);
}

bool CRiffFile::insertBlock(unsigned int id, void const* data, unsigned int len)
{
    if (!hasCurrent())
        return appendBlock(id, data, len);
    unsigned int const at = current.root();
    if (!currentEditable() || !insertChunk(at, id, data, len))
        return false;
    // The new chunk takes the place and index of the old current one, which now follows it.
    current = SRiffChunk{id, len, at + HEADER_SIZE, current.index};
    return true;
}

bool CRiffFile::insertBlock(char const* id, void const* data, unsigned int len)
{
    return insertBlock(idOf(id), data, len);
}

bool CRiffFile::dropBlock()
{
    if (streaming || !currentEditable())
        return false;
    // A last chunk of odd size may lack its pad byte at the end of the file.
    std::uint64_t const end = std::min<std::uint64_t>(std::uint64_t{current.offset} + current.size + (current.size & 1u), size());
    std::int64_t const length = static_cast<std::int64_t>(end - current.root());
    if (!containersCanChange(-length) || !CFile::erase(current.root(), static_cast<unsigned int>(length)) ||
        !rewriteContainers(-length))
        return false;
    // The record describes erased bytes, and first leaves it alone when it fails, so it is cleared
    // beforehand. If the last remaining chunk was dropped, there is no current chunk.
    current = SRiffChunk{};
    first();
    return true;
}

bool CRiffFile::overwrite(void const* data, unsigned int len)
{
    if (!isActive() || streaming || !hasCurrent() || len != current.size)
        return false;
    return CFile::overwrite(current.offset, data, len);
}

bool CRiffFile::resizeBlock(unsigned int newLen)
{
    if (!currentEditable())
        return false;
    // Only the padded lengths decide how many bytes move. Going from 5 to 6 moves none, as the old
    // pad becomes data; going from 6 to 7 inserts two, one for data and one for the pad.
    std::uint64_t const oldPadded = std::uint64_t{current.size} + (current.size & 1u);
    std::uint64_t const newPadded = std::uint64_t{newLen} + (newLen & 1u);
    if (current.offset + oldPadded > size())
        return false;
    std::int64_t const delta = static_cast<std::int64_t>(newPadded) - static_cast<std::int64_t>(oldPadded);
    if (!containersCanChange(delta))
        return false;
    if (delta > 0 && !CFile::insert(static_cast<unsigned int>(current.offset + oldPadded), static_cast<unsigned char>(0),
                                    static_cast<unsigned int>(delta)))
        return false;
    if (delta < 0 && !CFile::erase(static_cast<unsigned int>(current.offset + newPadded),
                                   static_cast<unsigned int>(-delta)))
        return false;
    // The pad byte is written as zero.
    if ((newLen & 1u) && !CFile::overwrite(current.offset + newLen, static_cast<unsigned char>(0), 1))
        return false;
    if (!writeHeader(current.root(), current.id, newLen) || !rewriteContainers(delta))
        return false;
    current.size = newLen;
    return true;
}

bool CRiffFile::copyCurrent(std::vector<unsigned char>& data)
{
    // Sized only by data the file holds: the size may claim 4 GiB.
    if (std::uint64_t{current.offset} + current.size > size())
        return false;
    data.resize(current.size);
    // For an empty chunk get returns 0, which equals its size, so the copy succeeds with no bytes.
    return get(data.data()) == current.size;
}

void CRiffFile::restoreAfterSwap(SRiffChunk const& saved, bool rewritten)
{
    // Once the chunks are rewritten, offsets between them have moved: a chunk
    // of known index is found again rather than restored from a stale record.
    // Before, the record holds, and restoring it reads no header.
    if (rewritten && saved.offset != 0 && saved.index != ALL_BITS) {
        // The mark is dropped unused to keep the stack balanced. The cursor goes back to the same
        // index, which may now hold the other chunk's contents.
        forget();
        if (!select(saved.index))
            current = SRiffChunk{};
    } else {
        recall();
    }
}

bool CRiffFile::swapBlocks(unsigned int a, unsigned int b)
{
    refuseStream("first", RiffLocation::FIRST, "seeking first while streaming");
    if (a > b)
        std::swap(a, b);
    SRiffChunk const saved = current;
    mark();
    bool rewritten = false;
    auto replaceCurrent = [this, &rewritten](SRiffChunk const& by, std::vector<unsigned char> const& data) {
        // Resizing comes first so that the new data fits exactly and the enclosing sizes are
        // right. It writes the old id, hence the second header write.
        if (!resizeBlock(by.size))
            return false;
        rewritten = true;
        if (!writeHeader(current.root(), by.id, by.size) ||
            !CFile::overwrite(current.offset, data.data(), by.size))
            return false;
        current.id = by.id;
        return true;
    };
    std::vector<unsigned char> dataA, dataB;
    bool done = select(a) && copyCurrent(dataA);
    SRiffChunk const chunkA = current;
    done = done && select(b) && copyCurrent(dataB);
    SRiffChunk const chunkB = current;
    // The cursor is on b, so b is replaced first; select(a) then walks again from the start. Both
    // contents are already in memory, so overwriting one loses nothing. Equal indexes succeed
    // without a write.
    if (done && a != b)
        done = replaceCurrent(chunkA, dataA) && select(a) && replaceCurrent(chunkB, dataB);
    restoreAfterSwap(saved, rewritten);
    return done;
}

bool CRiffFile::appendBlocks(CRiffFile& other)
{
    refuseStream("first", RiffLocation::FIRST, "seeking first while streaming");
    other.refuseStream("first", RiffLocation::FIRST, "seeking first while streaming");
    other.mark();
    mark();
    // Counted first, so that appending a container to itself ends.
    unsigned int count = 0;
    if (other.first()) {
        do
            ++count;
        while (other.next());
    }
    bool done = true;
    std::vector<unsigned char> data;
    for (unsigned int i = 0; done && i < count; ++i) {
        // When a container is appended to itself, each append leaves the cursor at an unknown
        // index, so this starts again from the first chunk.
        done = other.select(i);
        if (!done)
            break;
        // Copied out before appending, which replaces the current record when both readers are the
        // same object.
        unsigned int const id = other.current.id;
        unsigned int const len = other.current.size;
        done = other.copyCurrent(data) && appendBlock(id, data.data(), len);
    }
    // Recalled in the reverse order of marking, which matters when both marks are on one stack.
    // Appending at the container's end does not move the marked chunks.
    recall();
    other.recall();
    return done;
}
