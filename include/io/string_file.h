// Line-oriented text file.
//
// Reads lines ending in CR, LF or CR LF (also when a CR LF pair is split
// across two read blocks), optionally strips "//" and "/* ... */" comments
// (block comments span lines) and skips empty lines. Writes texts, numbers
// and CR LF line breaks. Holds at most one read block and one unfinished
// line. Failures are results; nothing is thrown.
#pragma once

#include <cstdio>
#include <string>

#include "include/general/str_stream.h"
#include "include/string/str_class.h"
#include "platform/file_kind.h"

namespace StringFile {

class CStringFile {
public:
    // Option flags.
    static constexpr unsigned STRIP_LINE_COMMENTS = 1;   // "//" to the end of the line
    static constexpr unsigned STRIP_BLOCK_COMMENTS = 2;  // "/*" to "*/", across lines
    static constexpr unsigned KEEP_EMPTY_LINES = 8;

    static constexpr unsigned BLOCK_SIZE = 4095;

    explicit CStringFile(unsigned int flags);
    CStringFile(CString const& name, unsigned int flags);
    virtual ~CStringFile();

    CStringFile(CStringFile const&) = delete;
    CStringFile& operator=(CStringFile const&) = delete;

    // Opens a regular file for reading ("rb") and rewinds as reset() does.
    bool open(CString const& name);
    // Why the last open() failed: a missing name, or the system's reason.
    Platform::SOpenFailure const& openFailure() const { return failure; }
    // Opens for writing: truncated ("wb") or appended to ("ab").
    bool create(CString const& name);
    bool append(CString const& name);
    // Opens a new file for writing; fails when anything has the name already.
    bool createNew(CString const& name);
    void close();
    bool isActive() const { return active; }
    // Back to the start of a file opened for reading; false otherwise.
    bool reset();

    // The next line (comments stripped, empty lines skipped unless kept);
    // false when no line is left or the file is not open for reading.
    bool operator>>(CString& line);

    // Writers do nothing unless the file is open for writing.
    CStringFile& operator<<(char const* text);
    CStringFile& operator<<(CString const& text);
    CStringFile& operator<<(StrStream::TNewLine const&);  // CR LF
    CStringFile& operator<<(char c);                      // the byte itself
    CStringFile& operator<<(unsigned char value);         // its number
    CStringFile& operator<<(short value);
    CStringFile& operator<<(unsigned short value);
    CStringFile& operator<<(int value);
    CStringFile& operator<<(unsigned int value);
    CStringFile& operator<<(long value);
    CStringFile& operator<<(unsigned long value);
    CStringFile& operator<<(long long value);
    CStringFile& operator<<(unsigned long long value);
    CStringFile& operator<<(float value);
    CStringFile& operator<<(double value);

    // Line ends consumed since the file was opened for reading or reset (a
    // CR LF pair counts once, skipped lines count too): after a line that
    // ended with a break, its 1-based number.
    unsigned int lineCount = 0;
    // The 1-based number of the line last returned, also for a last line
    // that ends without a line break (lineCount does not count that one).
    unsigned int lineNumber() const { return returnedLine; }

private:
    bool openStream(CString const& name, char const* mode);
    void write(char const* text, unsigned int length);
    bool refill();
    // Makes `line` of pending, its comments stripped, and empties pending.
    void takeLine(CString& line);
    void stripComments(std::string& line);

    bool active = false;
    bool writable = false;
    bool readable = false;
    bool inBlockComment = false;
    bool lastWasCR = false;
    std::FILE* file = nullptr;
    Platform::SOpenFailure failure;
    unsigned int returnedLine = 0;
    // Grows geometrically: a line of many blocks costs in proportion to its length.
    std::string pending;
    char block[BLOCK_SIZE + 1];
    char* readPosition = block;
    char* readEnd = block;
    CString lineComment = "//";
    CString blockCommentOpen = "/*";
    CString blockCommentClose = "*/";
    unsigned char flags;
};

}  // namespace StringFile
