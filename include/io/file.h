// Random-access binary file addressed by unsigned 32-bit offsets.
//
// Mode 0 (direct) keeps a stdio stream on the file and reads and writes
// through it; mode 1 (in memory) reads the whole file into a buffer when it
// opens and writes the buffer back on close when it was changed. Every
// failure is a result (false or null); nothing throws, nothing is printed.
// One thread uses an object at a time.
#pragma once

#include <cstdio>
#include <memory>

class CFile {
public:
    enum OpenMode : int { Direct = 0, InMemory = 1 };

    // Longest file name accepted, in characters.
    static constexpr unsigned int MAX_NAME_LENGTH = 153;

    CFile() = default;
    virtual ~CFile();

    CFile(CFile const&) = delete;
    CFile& operator=(CFile const&) = delete;

    // Closes what is open, then opens `name` (1 to 153 characters).
    bool open(char const* name, OpenMode mode);
    // As open, after creating or truncating the file.
    bool create(char const* name, OpenMode mode);
    // (Re)opens the file this object names.
    bool reopen(OpenMode mode);
    // Truncates the file this object names, then reopens it; unsaved
    // in-memory changes are dropped with the old content.
    bool recreate(OpenMode mode);
    // Writes a changed in-memory file back and closes the stream. An alias
    // is left untouched. The in-memory buffer is kept for the next opening.
    void close();
    // Writes pending in-memory changes back. Not modified: write access held.
    // Mode 1: whether the content is on disk and write access is held.
    // Mode 0: false (writes went to the stream directly).
    bool update();

    // Shares `other`'s stream or buffer without owning it. An alias never
    // reopens or closes the shared stream and so never obtains write access;
    // in mode 1 it holds none either.
    void assign(CFile const& other);
    // Serves the caller's buffer as an in-memory file of `size` bytes,
    // without write access. The buffer must outlive the alias.
    void assign(unsigned char* data, unsigned int size);

    bool isActive() const { return active; }
    unsigned int size() const { return fileSize; }
    // Write access held or obtainable.
    bool writeAccess() const { return writeHeld || writeObtainable; }
    // Obtains write access: mode 0 reopens the stream for reading and
    // writing, mode 1 checks that the named file can be written back.
    bool beginWrite();

    // Copies `len` bytes at `offset`; true only when all of them were read
    // (so `len` 0 is false in mode 0).
    bool extract(unsigned int offset, void* dst, unsigned int len);
    // A new array (free with delete[]) holding `len` bytes at `offset`; null
    // when `len` is 0, no file is open, the range passes the end of the file
    // or the read falls short.
    unsigned char* extract(unsigned int offset, unsigned int len);

    // Writers. overwrite, insert and erase need write access held; append
    // and resize obtain it. Writing 0 bytes succeeds without effect.
    bool overwrite(unsigned int offset, void const* src, unsigned int len);
    bool overwrite(unsigned int offset, unsigned char value, unsigned int count);
    bool append(void const* src, unsigned int len);
    bool append(unsigned char value, unsigned int count);
    // Inserts before `offset`; at or past the end: appends.
    bool insert(unsigned int offset, void const* src, unsigned int len);
    bool insert(unsigned int offset, unsigned char value, unsigned int count);
    // Removes `count` bytes at `offset`; the range must lie inside the file.
    bool erase(unsigned int offset, unsigned int count);
    // Sets the length; bytes added are zero.
    bool resize(unsigned int newSize);

protected:
    char const* fileName() const { return name; }

private:
    // Opens the named file: for writing "w+b" (falling back to "rb"), else "rb".
    bool openStream(bool forWriting);
    // Sets the size of an in-memory file and fits its buffer (256-byte blocks).
    void applyBufferSize(unsigned int newSize);
    // Mode 1: truncates the file and writes the buffer when modified.
    bool writeBack();
    // Leaves whatever is held: closes an owned file, forgets a shared one.
    void release();
    bool setName(char const* newName);
    // Closes and forgets the current file, then takes the new name; false
    // when the name is missing or too long.
    bool releaseAndRename(char const* newName);
    bool inFile(unsigned int offset, unsigned int len) const;
    bool writeStream(unsigned int offset, void const* src, unsigned int len);
    bool fillStream(unsigned int offset, unsigned char value, unsigned int count);
    // What the overwrite and append pairs share: `len` bytes from `src`, or
    // `len` times `value` when `src` is null.
    bool writeBytes(unsigned int offset, unsigned char const* src, unsigned char value, unsigned int len);
    bool appendBytes(unsigned char const* src, unsigned char value, unsigned int len);
    bool insertBytes(unsigned int offset, unsigned char const* src, unsigned int len);

    std::FILE* stream = nullptr;
    std::unique_ptr<unsigned char[]> ownBuffer;
    unsigned char* buffer = nullptr;  // ownBuffer, or the shared one of an alias
    bool writeHeld = false;
    bool writeObtainable = false;
    bool active = false;
    bool modified = false;
    bool alias = false;
    unsigned int fileSize = 0;
    unsigned int blocks = 0;
    OpenMode mode = Direct;
    char name[256] = {};
};
