// The configuration reader on the shapes of input that once cost far more than
// their size, each at n and 8n bytes: import and the error listing the client
// shows. The file is served from memory, so that the disk does not weigh on
// the larger size. A reader in proportion to its input shows a ratio of about 8.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bench/shape_ratio.h"
#include "include/io/config.h"
#include "platform/file_kind.h"
#include "tests/files/config_shapes.h"

namespace {

std::string_view served;

std::FILE* openServed(char const*, Platform::SOpenFailure& failure)
{
    failure.missing = false;
    return fmemopen(const_cast<char*>(served.data()), served.size(), "rb");
}

void importText(std::string const& text)
{
    served = text;
    Platform::RegularFileOpener const system = Platform::setRegularFileOpener(openServed);
    {
        CConfigFile config;
        config.import("shape.cfg");
        benchmark::DoNotOptimize(config.listErrors());
    }
    Platform::setRegularFileOpener(system);
}

ShapeRatio::Shape shape(char const* name, std::size_t n)
{
    for (ConfigShapes::Shape const& known : ConfigShapes::all())
        if (std::string_view(known.name) == name)
            return {name, n, known.make, importText};
    std::abort();
}

// The sizes at which the costly readers took about a second or more.
[[maybe_unused]] bool const registered = [] {
    ShapeRatio::add({
        shape("many_errors", 20000),
        shape("group_errors", 16000),
        shape("nested_definitions", 515),
        shape("many_sections", 128000),
        shape("block_comments", 128000),
        shape("long_line", 1 << 20),
    });
    return true;
}();

}  // namespace
