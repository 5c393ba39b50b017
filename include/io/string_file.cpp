/*
 * Reads a text file line by line through a fixed block buffer, and writes text and numbers to one.
 * A read scans the block for line ends and collects the text in pending, which carries an
 * unfinished line over to the next block; the finished line then has its comments stripped.
 * Whether a block comment is open and whether the last byte was a CR are remembered between reads,
 * and reset clears both. Opening in any mode closes the previous file first, so an object is
 * either reading or writing. The number writers turn their value into a CString and share one path
 * to the file.
 */
#include "include/general/link_anchor.h"
#include "include/io/string_file.h"

#include <cstring>
#include <string_view>

#include "include/io/marker_search.h"
#include "platform/file_stream.h"

namespace StringFile {

CStringFile::CStringFile(unsigned int options) : flags((unsigned char)(options)) { block[0] = 0; }

CStringFile::CStringFile(CString const& name, unsigned int options) : CStringFile(options) { open(name); }

CStringFile::~CStringFile() { close(); }

// Sets active but not writable: close clears that flag here, so the callers set it from the result
// afterwards.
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
    // readable has to be set before reset, which refuses to work without it.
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
    // Nulling the pointer makes a second close harmless, as happens when the destructor follows an
    // explicit close.
    file = nullptr;
    active = writable = readable = false;
}

bool CStringFile::reset()
{
    if (!readable)
        return false;
    std::rewind(file);
    // Equal pointers mean an empty block, so the next read starts with a refill.
    readPosition = readEnd = block;
    pending.clear();
    inBlockComment = false;
    lastWasCR = false;
    lineCount = 0;
    returnedLine = 0;
    return true;
}

bool CStringFile::refill()
{
    std::size_t const count = std::fread(block, 1, BLOCK_SIZE, file);
    // The buffer has one byte more than BLOCK_SIZE for this 0; it ends the text when the rest of a
    // block is appended to pending as a C string.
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
            // End of file: pending holds a last line without a break, if there was one. An empty
            // result here means the end even with KEEP_EMPTY_LINES, so "a\n" gives one line, not
            // two.
            takeLine(line);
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
                // Moves the start past the LF, so it does not become the first character of the
                // next line.
                start = p + 1;
                continue;
            }
            lastWasCR = c == '\r';
            // Counted before the line is looked at, so lines that are skipped as empty still
            // advance the number.
            ++lineCount;
            *p = 0;  // ends the line's text; a NUL before it ends it sooner
            pending += start;
            readPosition = p + 1;
            takeLine(line);
            returnedLine = lineCount;
            if (line.Length() != 0 || (flags & KEEP_EMPTY_LINES))
                return true;
            // The line was skipped; the scan goes on in the same block just after its break.
            start = readPosition;
        }
        // The block ended inside a line: its tail is kept, and the next refill may overwrite the
        // block.
        pending += start;
        readPosition = readEnd;
    }
}

void CStringFile::takeLine(CString& line)
{
    if (!pending.empty())
        stripComments(pending);
    line = pending.c_str();
    pending.clear();
}

// One pass over the line: the kept parts are copied out once, and every
// marker is searched for once.
void CStringFile::stripComments(std::string& line)
{
    bool const lineComments = flags & STRIP_LINE_COMMENTS;
    bool const blockComments = flags & STRIP_BLOCK_COMMENTS;
    if (!lineComments && !blockComments)
        return;
    std::string_view const text(line);
    constexpr std::size_t none = std::string_view::npos;
    TMarkerSearch lineCommentAt(text, lineComment.c_str());
    TMarkerSearch blockOpenAt(text, blockCommentOpen.c_str());
    TMarkerSearch blockCloseAt(text, blockCommentClose.c_str());
    std::string kept;
    std::size_t start = 0;
    for (;;) {
        if (blockComments && inBlockComment) {
            std::size_t const close = blockCloseAt.from(start);
            // Nothing after start is kept. inBlockComment stays true, so the next line begins by
            // looking for the close.
            if (close == none)
                break;  // the comment stays open
            start = close + blockCommentClose.Length();
            inBlockComment = false;
        }
        std::size_t const lineAt = lineComments ? lineCommentAt.from(start) : none;
        std::size_t const openAt = blockComments ? blockOpenAt.from(start) : none;
        if (lineAt == none && openAt == none) {
            kept.append(text.substr(start));
            break;
        }
        if (lineAt != none && (openAt == none || lineAt < openAt)) {
            kept.append(text.substr(start, lineAt - start));
            break;
        }
        kept.append(text.substr(start, openAt - start));
        // The close is looked for from the opening "/*" on, so "/*/" is a whole comment.
        inBlockComment = true;
        start = openAt;
    }
    line = std::move(kept);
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
    // Both bytes are written out, since the file is opened in binary mode and no platform adds the
    // CR.
    write("\r\n", 2);
    return *this;
}

CStringFile& CStringFile::operator<<(char c)
{
    write(&c, 1);
    return *this;
}

// The cast to int selects the number: 65 is written as "65", whereas the char overload writes the
// byte "A".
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
