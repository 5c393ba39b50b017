#include "include/general/link_anchor.h"
#include "include/io/string_file.h"

#include <cstring>

#include "platform/file_stream.h"

namespace StringFile {

namespace {

// 1-based position of the first `marker` at or after position `start`, 0 when none.
unsigned findFrom(CString const& text, CString const& marker, unsigned start)
{
    if (start < 1 || start > text.Length())
        return 0;
    char const* const found = std::strstr(text.c_str() + start - 1, marker.c_str());
    return found ? unsigned(found - text.c_str()) + 1 : 0;
}

}  // namespace

CStringFile::CStringFile(unsigned int options) : flags((unsigned char)(options)) { block[0] = 0; }

CStringFile::CStringFile(CString const& name, unsigned int options) : CStringFile(options) { open(name); }

CStringFile::~CStringFile() { close(); }

bool CStringFile::openStream(CString const& name, char const* mode)
{
    close();
    file = Platform::openFile(name.c_str(), mode);
    active = file != nullptr;
    return active;
}

// Only regular files are read: a FIFO or a device could block or never end.
bool CStringFile::open(CString const& name)
{
    close();
    file = Platform::openRegularFile(name.c_str(), failure);
    active = readable = file != nullptr;
    return readable && reset();
}

bool CStringFile::create(CString const& name)
{
    writable = openStream(name, "wb");
    return writable;
}

bool CStringFile::append(CString const& name)
{
    writable = openStream(name, "ab");
    return writable;
}

bool CStringFile::createNew(CString const& name)
{
    writable = openStream(name, "wbx");
    return writable;
}

void CStringFile::close()
{
    if (file)
        std::fclose(file);
    file = nullptr;
    active = writable = readable = false;
}

bool CStringFile::reset()
{
    if (!readable)
        return false;
    std::rewind(file);
    readPosition = readEnd = block;
    pending = CString();
    inBlockComment = false;
    lastWasCR = false;
    lineCount = 0;
    returnedLine = 0;
    return true;
}

bool CStringFile::refill()
{
    std::size_t const count = std::fread(block, 1, BLOCK_SIZE, file);
    block[count] = 0;
    readPosition = block;
    readEnd = block + count;
    return count != 0;
}

bool CStringFile::operator>>(CString& line)
{
    if (!readable)
        return false;
    for (;;) {
        if (readPosition == readEnd && !refill()) {
            line = pending;
            pending = CString();
            if (line.Length() != 0)
                stripComments(line);
            returnedLine = lineCount + 1;
            return line.Length() != 0;
        }
        char* start = readPosition;
        for (char* p = start; p != readEnd; ++p) {
            char const c = *p;
            if (c != '\r' && c != '\n') {
                lastWasCR = false;
                continue;
            }
            if (c == '\n' && lastWasCR) {
                // The LF of a CR LF pair, possibly at the start of a block.
                lastWasCR = false;
                start = p + 1;
                continue;
            }
            lastWasCR = c == '\r';
            ++lineCount;
            *p = 0;  // ends the line's text; a NUL before it ends it sooner
            line = pending;
            line += start;
            pending = CString();
            readPosition = p + 1;
            if (line.Length() != 0)
                stripComments(line);
            returnedLine = lineCount;
            if (line.Length() != 0 || (flags & KEEP_EMPTY_LINES))
                return true;
            start = readPosition;
        }
        pending += start;
        readPosition = readEnd;
    }
}

void CStringFile::stripComments(CString& line)
{
    bool const lineComments = flags & STRIP_LINE_COMMENTS;
    bool const blockComments = flags & STRIP_BLOCK_COMMENTS;
    unsigned start = 1;
    for (;;) {
        if (blockComments && inBlockComment) {
            unsigned const close = findFrom(line, blockCommentClose, start);
            if (close == 0) {
                line.Delete(start, 0xFFFFFFFF);
                return;
            }
            line.Delete(start, close + blockCommentClose.Length() - start);
            inBlockComment = false;
        }
        unsigned const lineCommentAt = lineComments ? findFrom(line, lineComment, start) : 0;
        unsigned const blockOpenAt = blockComments ? findFrom(line, blockCommentOpen, start) : 0;
        if (lineCommentAt == 0 && blockOpenAt == 0)
            return;
        if (lineCommentAt != 0 && (blockOpenAt == 0 || lineCommentAt < blockOpenAt)) {
            line.Delete(lineCommentAt, 0xFFFFFFFF);
            return;
        }
        inBlockComment = true;
        start = blockOpenAt;
    }
}

void CStringFile::write(char const* text, unsigned int length)
{
    if (writable && length != 0)
        std::fwrite(text, 1, length, file);
}

CStringFile& CStringFile::operator<<(char const* text)
{
    if (text)
        write(text, unsigned(std::strlen(text)));
    return *this;
}

CStringFile& CStringFile::operator<<(CString const& text)
{
    write(text.c_str(), text.Length());
    return *this;
}

CStringFile& CStringFile::operator<<(StrStream::TNewLine const&)
{
    write("\r\n", 2);
    return *this;
}

CStringFile& CStringFile::operator<<(char c)
{
    write(&c, 1);
    return *this;
}

CStringFile& CStringFile::operator<<(unsigned char value) { return *this << CString(int(value)); }
CStringFile& CStringFile::operator<<(short value) { return *this << CString(value); }
CStringFile& CStringFile::operator<<(unsigned short value) { return *this << CString(value); }
CStringFile& CStringFile::operator<<(int value) { return *this << CString(value); }
CStringFile& CStringFile::operator<<(unsigned int value) { return *this << CString(value); }
CStringFile& CStringFile::operator<<(long value) { return *this << CString(value); }
CStringFile& CStringFile::operator<<(unsigned long value) { return *this << CString(value); }
CStringFile& CStringFile::operator<<(long long value) { return *this << CString(value); }
CStringFile& CStringFile::operator<<(unsigned long long value) { return *this << CString(value); }
CStringFile& CStringFile::operator<<(float value) { return *this << CString(value); }
CStringFile& CStringFile::operator<<(double value) { return *this << CString(value); }

}  // namespace StringFile
