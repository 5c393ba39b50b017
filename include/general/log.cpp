/*
 * Appends text to a file through CLog and its locked variant CMutexLog, beside helpers for binary
 * stdio records and string ends. Opening, creating and clearing all lead to openPath, which
 * replaces the current handle; a null handle means an inactive log, and the logging methods test
 * for it before they call write. An entry goes out as stamp, text and flush. CMutexLog::log makes
 * those writes under one lock, so entries that threads log through it do not interleave.
 * writeString and readString share one layout: four length bytes, lowest first, then the
 * characters.
 */
#include "include/general/link_anchor.h"
#include "include/general/log.h"

#include <cstring>

#include "platform/clock.h"
#include "platform/file_stream.h"

namespace {

constexpr char const* TIME_FORMAT = "[%Y %B %d. %H:%M:%S] ";

// Longest record readString accepts, and the length from which it warns.
constexpr unsigned int LONGEST_STRING = 65536;
constexpr unsigned int WARNED_LENGTH = 256;

// The blanks an indent writes from (at most 255 of them).
constexpr char const* blanks()
{
    return "                                                                "
           "                                                                "
           "                                                                "
           "                                                                ";
}

// Builds the number from four bytes, lowest first: 2C 01 00 00 gives 0x2C + 1 * 256 = 300. On a
// short read `length` keeps its old value.
bool readLength(FILE* f, unsigned int& length)
{
    unsigned char bytes[4];
    if (std::fread(bytes, 1, 4, f) != 4)
        return false;
    // The top byte is made unsigned before the shift, because a byte from 128 on would shift into
    // the sign bit of an int.
    length = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<unsigned int>(bytes[3]) << 24;
    return true;
}

}  // namespace

SLogIndent indent(unsigned char n)
{
    return SLogIndent{n};
}

// ---------------------------------------------------------------- CLog

CLog::CLog() : timeFormat(TIME_FORMAT) {}

CLog::CLog(CString const& path, bool truncate) : path(path), timeFormat(TIME_FORMAT)
{
    openPath(truncate);
}

CLog::~CLog()
{
    close();
}

void CLog::close()
{
    if (file)
        std::fclose(file);
    file = nullptr;
}

bool CLog::openPath(bool truncate)
{
    // The old file is closed even when the new one then fails to open, which leaves the log
    // inactive.
    close();
    // Binary mode keeps a line feed a single byte on Windows as well.
    file = Platform::openFile(path.c_str(), truncate ? "wb" : "ab");
    return file != nullptr;
}

bool CLog::open(CString const& newPath, bool truncate)
{
    path = newPath;
    return openPath(truncate);
}

bool CLog::create(CString const& newPath)
{
    return open(newPath, true);
}

void CLog::clear()
{
    openPath(true);
}

unsigned int CLog::formatStamp(char (&buffer)[STAMP_SIZE]) const
{
    return static_cast<unsigned int>(Platform::formatLocalTime(timeFormat.c_str(), buffer, STAMP_SIZE));
}

// Callers check `file` first. A zero length skips fwrite, so a null text passed with length 0 is
// never read.
void CLog::write(char const* text, unsigned int length)
{
    if (length != 0)
        std::fwrite(text, 1, length, file);
}

int CLog::timeStamp()
{
    if (!file)
        return 0;
    char stamp[STAMP_SIZE];
    unsigned int const length = formatStamp(stamp);
    // The stamp is written as one item, so success gives 1, not the number of characters.
    return length ? static_cast<int>(std::fwrite(stamp, length, 1, file)) : 0;
}

bool CLog::log(char const* text, bool stamp)
{
    if (!file)
        return false;
    if (stamp)
        timeStamp();
    write(text, text ? static_cast<unsigned int>(std::strlen(text)) : 0);
    std::fflush(file);
    return true;
}

bool CLog::log(CString const& text, bool stamp)
{
    if (!file)
        return false;
    if (stamp)
        timeStamp();
    write(text.c_str(), text.Length());
    std::fflush(file);
    return true;
}

CLog& CLog::operator<<(char const* text)
{
    if (file) {
        write(text, text ? static_cast<unsigned int>(std::strlen(text)) : 0);
        std::fflush(file);
    }
    return *this;
}

CLog& CLog::operator<<(CString const& text)
{
    if (file) {
        write(text.c_str(), text.Length());
        std::fflush(file);
    }
    return *this;
}

CLog& CLog::operator<<(StrStream::TNewLine const&)
{
    if (file) {
        std::fputc('\n', file);
        std::fflush(file);
    }
    return *this;
}

CLog& CLog::operator<<(SLogIndent const& indent)
{
    if (file) {
        write(blanks(), indent.count);
        std::fflush(file);
    }
    return *this;
}

// ---------------------------------------------------------------- CMutexLog

CMutexLog::CMutexLog(CString const& path, bool truncate)
{
    System::CMutexGuard guard(mutex);
    // The path is kept so that clear() can reopen the file.
    this->path = path;
    openPath(truncate);
}

CMutexLog::~CMutexLog()
{
    System::CMutexGuard guard(mutex);
    close();
}

// Formats the stamp before taking the lock, which is then held only for the file work; entries may
// therefore land in another order than their stamps. Without a stamp the zero length keeps write
// from reading stampText.
bool CMutexLog::logLocked(char const* text, unsigned int length, bool stamp)
{
    char stampText[STAMP_SIZE];
    unsigned int const stampLength = stamp ? formatStamp(stampText) : 0;
    System::CMutexGuard guard(mutex);
    if (!file)
        return false;
    write(stampText, stampLength);
    write(text, length);
    std::fflush(file);
    return true;
}

bool CMutexLog::log(char const* text, bool stamp)
{
    return logLocked(text, text ? static_cast<unsigned int>(std::strlen(text)) : 0, stamp);
}

bool CMutexLog::log(CString const& text, bool stamp)
{
    return logLocked(text.c_str(), text.Length(), stamp);
}

// ---------------------------------------------------------------- stdio utilities

int writeString(CString const& text, FILE* f)
{
    unsigned int const length = text.Length();
    unsigned char const bytes[4] = {static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
                                    static_cast<unsigned char>(length >> 16),
                                    static_cast<unsigned char>(length >> 24)};
    int const lengthWritten = static_cast<int>(std::fwrite(bytes, 4, 1, f));
    if (length == 0)
        return lengthWritten;
    return static_cast<int>(std::fwrite(text.c_str(), 1, length, f));
}

bool readString(CString& text, FILE* f)
{
    unsigned int length = 0;
    if (!readLength(f, length))
        return false;
    // The warning comes before the refusal: 256 passes silently, 300 is warned about and read,
    // 70000 is warned about and refused.
    if (length > WARNED_LENGTH)
        ErrMessage(CString("Warning! String might be too long: sizeof ") + IntToStr(static_cast<int>(length)));
    if (length > LONGEST_STRING)
        return false;
    // Reads into a string of its own, so that a short read leaves the caller's `text` as it was.
    CString read;
    read.SetLength(length);
    if (length != 0 && std::fread(read.c_str(), 1, length, f) != length)
        return false;
    text = read;
    return true;
}

int writeStrZ(CString const& text, FILE* f)
{
    if (text.Length() == 0)
        return 0;
    return static_cast<int>(std::fwrite(text.c_str(), 1, text.Length(), f));
}

int writeZero(FILE* f)
{
    unsigned char const zero[4] = {0, 0, 0, 0};
    return static_cast<int>(std::fwrite(zero, 4, 1, f));
}

// Finds the size by seeking to the end and back, so the stream must be seekable.
long fsize(FILE* f)
{
    long const position = std::ftell(f);
    std::fseek(f, 0, SEEK_END);
    long const size = std::ftell(f);
    std::fseek(f, position, SEEK_SET);
    return size;
}

long fremain(FILE* f)
{
    return fsize(f) - std::ftell(f);
}

void swapInt(int& a, int& b)
{
    int const kept = a;
    a = b;
    b = kept;
}

bool beginsWith(CString const& a, CString const& b)
{
    unsigned int const shorter = a.Length() < b.Length() ? a.Length() : b.Length();
    return std::memcmp(a.c_str(), b.c_str(), shorter) == 0;
}

bool endsWith(CString const& a, CString const& b)
{
    // For "log.txt" and ".txt" `shorter` is 4, so the comparison starts at offset 3 of the first
    // and 0 of the second. An empty text matches everything.
    unsigned int const shorter = a.Length() < b.Length() ? a.Length() : b.Length();
    return std::memcmp(a.c_str() + a.Length() - shorter, b.c_str() + b.Length() - shorter, shorter) == 0;
}
