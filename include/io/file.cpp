/*
 * Serves a file's bytes by offset, either through an open stdio stream or from a buffer that holds
 * the whole content and is written out on update or close. Opening goes through releaseAndRename
 * to reopen, which picks the mode and sets the size. Writers end in writeBytes, and those that
 * change the length call resize before they write. They share fileSize, which bounds in-memory
 * ranges, writeHeld, which gates writing, and modified, which triggers the write-back. An alias
 * borrows a stream or buffer, so close leaves it alone and release merely forgets it.
 */
#include "include/general/link_anchor.h"
#include "include/io/file.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/file_stream.h"

namespace {

constexpr unsigned int BLOCK_SIZE = 256;
constexpr unsigned int FILL_CHUNK = 4096;

}  // namespace

CFile::~CFile()
{
    close();
}

bool CFile::setName(char const* newName)
{
    if (!newName)
        return false;
    std::size_t const length = std::strlen(newName);
    if (length == 0 || length > MAX_NAME_LENGTH)
        return false;
    // memmove, because the new name may lie in this object's own name array, and overlapping
    // ranges are undefined for memcpy.
    std::memmove(name, newName, length);
    name[length] = '\0';
    return true;
}

void CFile::release()
{
    // close skips an alias, so its borrowed pointers are dropped below without closing or freeing
    // anything. An owned buffer stays allocated with its block count, for applyBufferSize to
    // reuse.
    close();
    if (alias) {
        stream = nullptr;
        buffer = nullptr;
        blocks = 0;
        alias = false;
        active = false;
        writeHeld = false;
        fileSize = 0;
    }
}

bool CFile::releaseAndRename(char const* newName)
{
    // release may still write the old file back under its name, and the new
    // name may point into that very buffer: keep a copy until then.
    char kept[sizeof name];
    // An empty name passes this test and is refused by setName. The current file is released
    // either way, so a failed open leaves nothing open.
    bool const valid = newName && std::strlen(newName) <= MAX_NAME_LENGTH;
    if (valid)
        std::strcpy(kept, newName);
    release();
    return valid && setName(kept);
}

bool CFile::open(char const* newName, OpenMode newMode)
{
    if (!releaseAndRename(newName))
        return false;
    return reopen(newMode);
}

bool CFile::create(char const* newName, OpenMode newMode)
{
    if (!releaseAndRename(newName))
        return false;
    std::FILE* truncated = Platform::openFile(name, "wb");
    if (!truncated)
        return false;
    std::fclose(truncated);
    return reopen(newMode);
}

bool CFile::reopen(OpenMode newMode)
{
    // Closing first writes pending in-memory changes back, so the read below sees them.
    if (active && !alias)
        close();
    modified = false;
    if (alias) {
        stream = nullptr;
        buffer = nullptr;
        blocks = 0;
        alias = false;
    }
    mode = newMode;
    active = false;
    writeHeld = false;
    std::uint64_t length = 0;
    switch (mode) {
    case Direct:
        ownBuffer.reset();
        buffer = nullptr;
        blocks = 0;
        fileSize = 0;
        // Offsets are 32-bit: a file of 4 GiB or more cannot be addressed.
        if (!openStream(false) || !Platform::fileLength(stream, length) || length > UINT_MAX)
            break;
        fileSize = static_cast<unsigned int>(length);
        active = true;
        return true;
    case InMemory: {
        if (!openStream(false) || !Platform::fileLength(stream, length) || length > UINT_MAX)
            break;
        // With the size at 0, applyBufferSize copies nothing of the previous content. The old
        // buffer is reused when the block count matches: 500 bytes before and 300 now both take 2
        // blocks.
        fileSize = 0;
        applyBufferSize(static_cast<unsigned int>(length));
        // The whole content is one fread item, so a short read counts as failure. An empty file is
        // excepted because fread returns 0 for an item size of 0.
        bool const read = length == 0 || std::fread(buffer, fileSize, 1, stream) == 1;
        std::fclose(stream);
        stream = nullptr;
        if (!read)
            break;
        active = true;
        return true;
    }
    default:
        return false;
    }
    if (stream)
        std::fclose(stream);
    stream = nullptr;
    fileSize = 0;
    return false;
}

bool CFile::recreate(OpenMode newMode)
{
    if (!name[0])
        return false;
    // Pending writes would land in the truncated file when the stream closes.
    if (stream)
        std::fflush(stream);
    std::FILE* truncated = Platform::openFile(name, "wb");
    if (!truncated)
        return false;
    std::fclose(truncated);
    // The old content is gone: nothing is to be written back over it.
    modified = false;
    return reopen(newMode);
}

void CFile::close()
{
    if (!active || alias)
        return;
    writeBack();
    if (stream)
        std::fclose(stream);
    stream = nullptr;
    active = false;
    writeHeld = false;
}

bool CFile::update()
{
    if (!modified)
        return writeHeld;
    if (mode == InMemory)
        return writeBack() && writeHeld;
    modified = false;
    if (stream)
        std::fflush(stream);
    return false;
}

bool CFile::writeBack()
{
    if (!modified)
        return true;
    modified = false;
    if (mode != InMemory)
        return true;
    // When the writable open is refused, openStream may still return a read-only stream, hence the
    // extra test of writeHeld before writing.
    bool written = openStream(true) && writeHeld &&
                   (fileSize == 0 || std::fwrite(buffer, fileSize, 1, stream) == 1);
    if (stream) {
        // fclose flushes what stdio still buffers, so its result counts too. It stands first in
        // the expression so that the stream is closed even after a failed write.
        written = std::fclose(stream) == 0 && written;
        stream = nullptr;
    }
    return written;
}

bool CFile::openStream(bool forWriting)
{
    if (stream)
        std::fclose(stream);
    if (forWriting) {
        stream = Platform::openFile(name, "w+b");
        writeHeld = writeObtainable = stream != nullptr;
        if (!stream)
            stream = Platform::openFile(name, "rb");
        return stream != nullptr;
    }
    stream = Platform::openFile(name, "rb");
    writeHeld = false;
    // Assumed until tried: beginWrite finds out whether the file can be written.
    writeObtainable = true;
    return stream != nullptr;
}

// Copies the pointers and the size as they stand now. The alias must not be used once the other
// object has closed that stream or replaced that buffer.
void CFile::assign(CFile const& other)
{
    if (&other == this)
        return;
    release();
    ownBuffer.reset();
    stream = other.stream;
    buffer = other.buffer;
    // Reopening would close the stream the other object still uses.
    writeHeld = other.mode == Direct && other.writeHeld;
    writeObtainable = false;
    active = other.active;
    modified = false;
    alias = true;
    fileSize = other.fileSize;
    blocks = other.blocks;
    mode = other.mode;
    std::memcpy(name, other.name, sizeof name);
}

void CFile::assign(unsigned char* data, unsigned int dataSize)
{
    release();
    ownBuffer.reset();
    stream = nullptr;
    buffer = data;
    writeHeld = writeObtainable = false;
    active = true;
    modified = false;
    // Makes close, and with it the destructor, leave the caller's array alone: it is neither
    // written to a file nor freed.
    alias = true;
    fileSize = dataSize;
    blocks = 0;
    mode = InMemory;
    name[0] = '\0';
}

bool CFile::beginWrite()
{
    if (writeHeld)
        return true;
    if (!writeObtainable || !active || alias)
        return false;
    if (mode == InMemory) {
        // No stream is kept: write access means the write-back will be able
        // to replace the file.
        std::FILE* probe = Platform::openFile(name, "r+b");
        if (!probe)
            return false;
        std::fclose(probe);
        writeHeld = true;
        return true;
    }
    if (!stream)
        return false;
    // The stream is closed and opened again with "r+b", which keeps the content where "w+b" would
    // truncate it. If that is refused, "rb" restores reading; active goes false when even this
    // fails.
    std::fclose(stream);
    stream = Platform::openFile(name, "r+b");
    writeHeld = writeObtainable = stream != nullptr;
    if (!stream)
        stream = Platform::openFile(name, "rb");
    active = stream != nullptr;
    return writeHeld;
}

void CFile::applyBufferSize(unsigned int newSize)
{
    // Rounds up to whole blocks: 256 bytes need 1, 257 need 2, 0 need none. The sum is 64-bit
    // because a size near UINT_MAX would wrap.
    unsigned int const needed = static_cast<unsigned int>((std::uint64_t{newSize} + BLOCK_SIZE - 1) / BLOCK_SIZE);
    if (needed != blocks) {
        std::unique_ptr<unsigned char[]> grown;
        if (needed)
            grown.reset(new unsigned char[std::size_t{needed} * BLOCK_SIZE]);
        unsigned int const kept = std::min(fileSize, newSize);
        if (kept)
            std::memcpy(grown.get(), buffer, kept);
        ownBuffer = std::move(grown);
        buffer = ownBuffer.get();
        blocks = needed;
    }
    // A block can still hold bytes from before a shrink, so added bytes are cleared even without a
    // new buffer: 100 to 200 stays in 1 block and zeroes offsets 100 to 199.
    if (newSize > fileSize)
        std::memset(buffer + fileSize, 0, newSize - fileSize);
    fileSize = newSize;
}

bool CFile::inFile(unsigned int offset, unsigned int len) const
{
    // Subtracting keeps large values from wrapping. With a size of 100, length 10 allows offsets
    // up to 90; as a sum, 0xFFFFFFF0 + 0x20 would wrap to 0x10 and seem to fit.
    return len <= fileSize && offset <= fileSize - len;
}

bool CFile::extract(unsigned int offset, void* dst, unsigned int len)
{
    if (!active || (len && !dst))
        return false;
    if (mode == InMemory) {
        if (!inFile(offset, len))
            return false;
        if (len)
            std::memcpy(dst, buffer + offset, len);
        return true;
    }
    // A read past the end comes back short and fails the count of 1. Seeking each time also gives
    // stdio the repositioning it requires between a write and a read.
    return stream && len && Platform::seekFile(stream, offset) && std::fread(dst, len, 1, stream) == 1;
}

unsigned char* CFile::extract(unsigned int offset, unsigned int len)
{
    // The range is checked before allocating: a length taken from a file
    // must not make us allocate what the file does not hold.
    if (!active || len == 0 || !inFile(offset, len))
        return nullptr;
    auto copy = std::make_unique<unsigned char[]>(len);
    if (!extract(offset, copy.get(), len))
        return nullptr;
    return copy.release();
}

bool CFile::writeStream(unsigned int offset, void const* src, unsigned int len)
{
    return stream && Platform::seekFile(stream, offset) && std::fwrite(src, len, 1, stream) == 1;
}

bool CFile::fillStream(unsigned int offset, unsigned char value, unsigned int count)
{
    if (!stream || !Platform::seekFile(stream, offset))
        return false;
    unsigned char chunk[FILL_CHUNK];
    // One chunk serves all steps: a count of 10000 goes out as 4096, 4096 and 1808 bytes.
    std::memset(chunk, value, std::min(count, FILL_CHUNK));
    while (count) {
        unsigned int const step = std::min(count, FILL_CHUNK);
        if (std::fwrite(chunk, step, 1, stream) != 1)
            return false;
        count -= step;
    }
    return true;
}

bool CFile::writeBytes(unsigned int offset, unsigned char const* src, unsigned char value, unsigned int len)
{
    if (!writeHeld)
        return false;
    modified = true;
    if (len == 0)
        return true;
    if (mode == Direct)
        return src ? writeStream(offset, src, len) : fillStream(offset, value, len);
    // The buffer is not grown here; callers that lengthen the file call resize first so that the
    // range fits.
    if (!inFile(offset, len))
        return false;
    if (src)
        std::memcpy(buffer + offset, src, len);
    else
        std::memset(buffer + offset, value, len);
    return true;
}

bool CFile::appendBytes(unsigned char const* src, unsigned char value, unsigned int len)
{
    if (len > UINT_MAX - fileSize)
        return false;
    unsigned int const end = fileSize;
    return resize(end + len) && writeBytes(end, src, value, len);
}

bool CFile::overwrite(unsigned int offset, void const* src, unsigned int len)
{
    // writeBytes takes a null source as a request to fill, so a missing one is refused here;
    // otherwise zeros would be written.
    if (len && !src)
        return false;
    return writeBytes(offset, static_cast<unsigned char const*>(src), 0, len);
}

bool CFile::overwrite(unsigned int offset, unsigned char value, unsigned int count)
{
    return writeBytes(offset, nullptr, value, count);
}

bool CFile::append(void const* src, unsigned int len)
{
    if (len && !src)
        return false;
    return appendBytes(static_cast<unsigned char const*>(src), 0, len);
}

bool CFile::append(unsigned char value, unsigned int count)
{
    return appendBytes(nullptr, value, count);
}

bool CFile::insertBytes(unsigned int offset, unsigned char const* src, unsigned int len)
{
    if (!writeHeld || len > UINT_MAX - fileSize)
        return false;
    modified = true;
    if (len == 0)
        return true;
    if (offset >= fileSize) {
        unsigned int const end = fileSize;
        return resize(end + len) && overwrite(end, src, len);
    }
    // The tail is saved before anything moves. Inserting 2 bytes at offset 2 of 6 saves 4 bytes,
    // grows the file to 8, writes the tail at 4 and the new bytes at 2.
    std::vector<unsigned char> tail(fileSize - offset);
    if (!extract(offset, tail.data(), static_cast<unsigned int>(tail.size())))
        return false;
    return resize(fileSize + len) &&
           overwrite(offset + len, tail.data(), static_cast<unsigned int>(tail.size())) &&
           overwrite(offset, src, len);
}

bool CFile::insert(unsigned int offset, void const* src, unsigned int len)
{
    if (len && !src)
        return false;
    return insertBytes(offset, static_cast<unsigned char const*>(src), len);
}

bool CFile::insert(unsigned int offset, unsigned char value, unsigned int count)
{
    if (!writeHeld)
        return false;
    std::vector<unsigned char> fill(count, value);
    return insertBytes(offset, fill.data(), count);
}

bool CFile::erase(unsigned int offset, unsigned int count)
{
    if (!writeHeld || !inFile(offset, count))
        return false;
    modified = true;
    if (count == 0)
        return true;
    // Erasing 3 bytes at offset 2 of 10 saves the 5 bytes from offset 5, shrinks the file to 7 and
    // writes them at 2, ending exactly at the new end.
    std::vector<unsigned char> tail(fileSize - offset - count);
    unsigned int const tailSize = static_cast<unsigned int>(tail.size());
    // An empty tail skips the read, because extracting 0 bytes is false in direct mode.
    if (tailSize && !extract(offset + count, tail.data(), tailSize))
        return false;
    return resize(fileSize - count) && overwrite(offset, tail.data(), tailSize);
}

bool CFile::resize(unsigned int newSize)
{
    // The other writers do not call beginWrite themselves; append obtains its access through this
    // call.
    if (!beginWrite())
        return false;
    modified = true;
    if (newSize == fileSize)
        return true;
    switch (mode) {
    case InMemory:
        applyBufferSize(newSize);
        return true;
    case Direct:
        // One call both grows (with zeros) and shrinks in place: the kept
        // bytes are never at risk, unlike a truncate-and-rewrite.
        if (!Platform::truncateFile(stream, newSize))
            return false;
        fileSize = newSize;
        return true;
    default:
        return false;
    }
}
