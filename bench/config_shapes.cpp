// The configuration reader on the shapes of input that once cost far more than
// their size, each at n and 8n bytes: import and the error listing the client
// shows. The files are served from memory, so that the disk does not weigh on
// the larger size. A reader in proportion to its input shows a ratio of about 8.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "bench/shape_ratio.h"
#include "include/io/config.h"
#include "platform/file_kind.h"
#include "tests/files/config_shapes.h"

namespace {

std::vector<std::string> served;

std::FILE* openServed(char const* name, Platform::SOpenFailure& failure)
{
    for (std::size_t i = 0; i < served.size(); ++i)
        if (ConfigShapes::fileName(i) == name) {
            failure.missing = false;
            return fmemopen(served[i].data(), served[i].size(), "rb");
        }
    failure.missing = true;
    return nullptr;
}

void importText(std::string const& text)
{
    served = ConfigShapes::files(text);
    Platform::RegularFileOpener const system = Platform::setRegularFileOpener(openServed);
    {
        CConfigFile config;
        config.import(ConfigShapes::fileName(0).c_str());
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
        shape("colliding_sections", 135168),
        shape("far_definitions", 141000),
        shape("definitions_after_sections", 138000),
        shape("long_section_name", 32768),
        shape("include_diamond", 900),
    });
    return true;
}();

}  // namespace
