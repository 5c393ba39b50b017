// Arbitrary program text with an error position taken from the first four
// bytes (any 32-bit value, as a driver may report one past the text) through
// the marking of the rejected token and the error text built from it.
// Oracles: no crash; the marked source is the text with exactly ">" and "<"
// added, around the token.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "include/vyn/vyn_vertex_program.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size < 4)
        return 0;
    std::uint32_t position = 0;
    std::memcpy(&position, data, 4);
    std::string const text(reinterpret_cast<char const*>(data + 4), size - 4);
    CString const source(text.c_str());
    TProgramErrorMark const mark = markProgramError(source, position);
    if (mark.marked.Length() != source.Length() + 2)
        abort();
    std::string const marked(mark.marked.c_str());
    std::string const expectedToken = ">" + std::string(mark.token.c_str()) + "<";
    if (marked.find(expectedToken) == std::string::npos)
        abort();
    describeProgramError("syntax error", mark);
    return 0;
}
