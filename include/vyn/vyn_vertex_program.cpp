/*
 * Loads an assembly vertex program from a file into the driver and, on rejection, leaves a
 * readable report in programError. The file is read whole, handed over, and the driver's error
 * position is queried; a position of 0 or more is turned into a copy of the source with the
 * offending token marked.
 */
#include "include/general/link_anchor.h"
#include "include/vyn/vyn_vertex_program.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "include/vyn/vyn_extension.h"
#include "include/vyn/vyn_gl_pointers.h"
#include "platform/file_kind.h"
#include "platform/file_stream.h"

namespace {

bool endsToken(char c)
{
    return c == ',' || c == ';' || c == ' ' || c == '\n';
}

struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The whole file followed by a NUL; false when it is not an ordinary file,
// cannot be read whole, or is too long to hand to the driver.
bool readProgramFile(char const* path, std::vector<char>& text)
{
    if (!Platform::isRegularFile(path))
        return false;
    std::unique_ptr<std::FILE, CloseFile> const file(Platform::openFile(path, "rb"));
    std::uint64_t length = 0;
    // The length is later cast to GLsizei, a signed int, so it must stay below INT_MAX.
    if (!file || !Platform::fileLength(file.get(), length) || length >= static_cast<std::uint64_t>(INT_MAX))
        return false;
    text.assign(static_cast<std::size_t>(length) + 1, '\0');
    return std::fread(text.data(), 1, text.size() - 1, file.get()) == text.size() - 1;
}

}  // namespace

TProgramErrorMark markProgramError(CString const& source, unsigned int position)
{
    CString const text(source.c_str());
    unsigned int const length = text.Length();
    char const* const s = text.c_str();
    // The driver may place the error at or past the end of input.
    unsigned int const first = std::min(position, length);
    // Starting one past the error position keeps the token non-empty even when that position holds
    // a delimiter.
    unsigned int end = std::min(first + 1, length);
    while (end < length && !endsToken(s[end]))
        ++end;

    // For "ADD foo, b" and position 4, first is 4 and end 7: the token is "foo", the marked text
    // "ADD >foo<, b".
    TProgramErrorMark mark{text.SubString(static_cast<int>(first + 1), end - first), text};
    // The later mark goes in first, since inserting at first would shift end by one.
    mark.marked.Insert('<', end);
    mark.marked.Insert('>', first);
    return mark;
}

CString describeProgramError(CString const& driverText, TProgramErrorMark const& mark)
{
    return driverText + ": \"" + mark.token + "\"\n" + CString("---------------------------------------") + "\n" +
           mark.marked;
}

bool VynExtension::loadVertexProgram(unsigned int program, char const* path)
{
    if (!VynOpenGLPointer::glBindProgram || !VynOpenGLPointer::glProgramString)
        return false;
    // glProgramString loads into whichever program is bound; this one stays bound even when the
    // load fails.
    VynOpenGLPointer::glBindProgram(GL_VERTEX_PROGRAM_ARB, program);

    std::vector<char> text;
    if (!readProgramFile(path, text)) {
        ErrMessage("file not found");
        return false;
    }
    VynOpenGLPointer::glProgramString(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB,
                                      static_cast<GLsizei>(text.size() - 1), text.data());

    GLint position = -1;
    glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &position);
    // The driver reports -1 for an accepted program; 0 already means an error at the first
    // character.
    if (position < 0)
        return true;
    CString const driverText(reinterpret_cast<char const*>(glGetString(GL_PROGRAM_ERROR_STRING_ARB)));
    programError = describeProgramError(driverText, markProgramError(CString(text.data()),
                                                                     static_cast<unsigned int>(position)));
    return false;
}
