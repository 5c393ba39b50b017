// The shader-file splitter and the numbered listing on arbitrary text (cut at
// the first 0 byte, as a file's text is handed to the compiler). Each section
// must be a piece of the text, and the listing must number as many lines as
// the source has. Splitting and listing allocate in proportion to the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/cost_bound.h"
#include "include/vyn/vyn_shader.h"

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<char const*>(data), size);
    const std::string text(bytes.c_str());
    const CString whole(text.c_str());
    CString vertex, fragment;
    // Each section is copied twice on its way out; the text is read once.
    CostBound::hold("shader sections", text.size(), {4, 4, 256},
                    [&] { VynGLShaderObject::splitSections(whole, vertex, fragment); });
    check(text.find(vertex.c_str()) != std::string::npos);
    check(text.find(fragment.c_str()) != std::string::npos);

    // An empty line, the most a byte can give, is listed as "\n(N) ", up to
    // 15 bytes; the listing is gathered in a buffer that doubles, held twice
    // while it grows, then copied once.
    CString listed;
    CostBound::hold("shader listing", vertex.Length(), {64, 48, 256},
                    [&] { listed = VynGLShaderObject::numberedListing(vertex); });
    const std::string listing = listed.c_str();
    const std::string source = vertex.c_str();
    std::size_t lines = 0;
    for (std::size_t at = 0; at < source.size(); ++lines) {
        const std::size_t end = source.find('\n', at);
        at = end == std::string::npos ? source.size() : end + 1;
    }
    check(listing.rfind("\n(" + std::to_string(lines) + ") ") != std::string::npos || lines == 0);
    check(lines != 0 || listing.empty());
    return 0;
}
