// Log files and small stdio utilities.
//
// A log appends text entries to a file, each optionally preceded by a local
// time stamp "[%Y %B %d. %H:%M:%S] " (English month names), and flushes the
// file after every write, so that the file is complete whenever the program
// stops.
#pragma once

#include <cstdio>

#include "include/general/str_stream.h"
#include "include/general/system.h"
#include "include/string/str_class.h"

// A run of blanks written to a log; made by indent().
struct SLogIndent {
    unsigned char count;
};

SLogIndent indent(unsigned char n);

class CLog {
public:
    CLog();
    // Opens `path` binary, emptied when `truncate`, else appended to; a file
    // that cannot be opened leaves the log inactive.
    CLog(CString const& path, bool truncate);
    virtual ~CLog();
    CLog(CLog const&) = delete;
    CLog& operator=(CLog const&) = delete;

    bool isActive() const { return file != nullptr; }
    void close();
    // Closes any open file and opens `path` as the constructor does.
    bool open(CString const& path, bool truncate);
    bool create(CString const& path);
    // Empties the file and keeps writing to it.
    void clear();
    // Writes the stamp of the current time (unflushed); 1, or 0 without a file.
    int timeStamp();
    // Writes the entry, stamped when asked, and flushes; false without a file.
    // No line end is added.
    bool log(char const* text, bool stamp);
    bool log(CString const& text, bool stamp);

    CLog& operator<<(char const* text);
    CLog& operator<<(CString const& text);
    // A line feed.
    CLog& operator<<(StrStream::TNewLine const&);
    CLog& operator<<(SLogIndent const& indent);

protected:
    // Room for one formatted stamp.
    static constexpr unsigned int STAMP_SIZE = 256;

    // Formats the current time into `buffer`; returns its length.
    unsigned int formatStamp(char (&buffer)[STAMP_SIZE]) const;
    // Opens `path`; whether a file is open.
    bool openPath(bool truncate);
    void write(char const* text, unsigned int length);

    FILE* file = nullptr;
    CString path;
    CString timeFormat;
};

// A log shared by threads: entries, opening at construction and closing at
// destruction are mutually exclusive.
class CMutexLog : public CLog {
public:
    CMutexLog() = default;
    CMutexLog(CString const& path, bool truncate);
    ~CMutexLog() override;

    bool log(char const* text, bool stamp);
    bool log(CString const& text, bool stamp);

private:
    bool logLocked(char const* text, unsigned int length, bool stamp);

    System::CMutex mutex;
};

// Length-prefixed string: unsigned 32-bit little-endian length, then the
// characters without terminator. Returns the length write's item count for
// an empty text, else the number of characters written.
int writeString(CString const& text, FILE* f);
// Reads one length-prefixed string. Lengths from 257 on are warned about;
// lengths over 65536 are refused (the position stays after the length).
// False, with `text` unchanged, for a refused or incomplete record.
bool readString(CString& text, FILE* f);
// The characters only; returns the number written.
int writeStrZ(CString const& text, FILE* f);
// One 32-bit zero; returns the item count.
int writeZero(FILE* f);
// Size in bytes; the position is kept.
long fsize(FILE* f);
// Bytes from the position to the end.
long fremain(FILE* f);
void swapInt(int& a, int& b);
// The shorter text is a prefix (suffix) of the longer one, whichever it is.
bool beginsWith(CString const& a, CString const& b);
bool endsWith(CString const& a, CString const& b);
