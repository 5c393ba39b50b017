// The sectioned shader text and the numbered listing of a source that did not compile,
// and what splitting and listing allocate against the text.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "include/vyn/vyn_shader.h"
#include "platform/meter/allocation_meter.h"
#include "tests/support/test_names.h"

namespace {

// One row of the splitting table: the input and the exact text expected for each of the two
// sections. The name only labels the test, through caseName.
struct SplitCase {
    char const* name;
    char const* text;
    char const* vertex;
    char const* fragment;
};

class ShaderSectionsTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ShaderSectionsTest, SplitsAsTheMarkersSay)
{
    SplitCase const& c = GetParam();
    // Both start with text that no row expects, so a section without a marker has to be emptied by
    // the call and not merely left alone.
    CString vertex("unset"), fragment("unset");
    VynGLShaderObject::splitSections(c.text, vertex, fragment);
    EXPECT_EQ(std::string(vertex.c_str()), c.vertex);
    EXPECT_EQ(std::string(fragment.c_str()), c.fragment);
}

// A section runs from just behind its marker to the next marker, line breaks included, which is
// why "[vertex]\nV\n" yields "\nV\n". A repeated kind replaces what came before: A, F, B under
// vertex, fragment, vertex leaves B, not AB.
INSTANTIATE_TEST_SUITE_P(
    Table, ShaderSectionsTest,
    ::testing::Values(
        SplitCase{"both sections", "[vertex]\nV\n[fragment]\nF\n", "\nV\n", "\nF\n"},
        SplitCase{"fragment only", "[fragment]\nF", "", "\nF"},
        SplitCase{"text before the first marker is dropped", "// note\n[vertex]V[fragment]F", "V", "F"},
        SplitCase{"the last section of a kind wins", "[vertex]A[fragment]F[vertex]B", "B", "F"},
        SplitCase{"object sections are dropped", "[object]O[vertex]V[object]P[fragment]F", "V", "F"},
        SplitCase{"markers are case-sensitive", "[vertex]A[Vertex]B[fragment]F", "A[Vertex]B", "F"},
        SplitCase{"a marker inside a comment starts a section", "[vertex]V // see [fragment]\nrest", "V // see ",
                  "\nrest"},
        SplitCase{"carriage returns stay", "[vertex]\r\nV\r\n[fragment]\r\nF\r\n", "\r\nV\r\n", "\r\nF\r\n"},
        SplitCase{"no marker at all", "plain text", "", ""},
        SplitCase{"empty text", "", "", ""},
        SplitCase{"markers back to back", "[vertex][fragment]", "", ""}),
    TestSupport::caseName);

struct ListingCase {
    char const* name;
    char const* source;
    char const* listing;
};

class ShaderListingTest : public ::testing::TestWithParam<ListingCase> {};

TEST_P(ShaderListingTest, NumbersEveryLineFromOne)
{
    // Each entry starts with a line feed instead of ending in one. A final line feed therefore
    // opens no further entry, and "a\nb\n" lists like "a\nb". An empty source gives no entry at
    // all, while an empty first line still gets its "(1) ".
    EXPECT_EQ(std::string(VynGLShaderObject::numberedListing(GetParam().source).c_str()), GetParam().listing);
}

INSTANTIATE_TEST_SUITE_P(Table, ShaderListingTest,
                         ::testing::Values(ListingCase{"two lines ending in a line feed", "a\nb\n", "\n(1) a\n(2) b"},
                                           ListingCase{"last line without a line feed", "a\nb", "\n(1) a\n(2) b"},
                                           ListingCase{"empty source", "", ""},
                                           ListingCase{"empty first line", "\nx", "\n(1) \n(2) x"},
                                           ListingCase{"blank lines inside", "a\n\n\nb", "\n(1) a\n(2) \n(3) \n(4) b"}),
                         TestSupport::caseName);

// One row of the cost table: a builder for the source, and the bytes that may be allocated for
// each byte of it, once summed over the whole run and once as the most held at a time.
struct TextCostCase {
    char const* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    std::string (*text)(std::size_t size);
    std::size_t totalPerByte;
    std::size_t peakPerByte;
};

// Adds whole units until the size is reached, so the result can be longer by up to one unit less a
// byte. The unit must not be empty, or the loop would not end.
std::string repeated(std::string const& unit, std::size_t size)
{
    std::string text;
    while (text.size() < size)
        text += unit;
    return text;
}

class ShaderTextCost : public ::testing::TestWithParam<TextCostCase> {};

// The text is read once, whatever it holds; each piece is copied a fixed
// number of times on its way out.
TEST_P(ShaderTextCost, AllocatesInProportionToTheText)
{
    if (!AllocationMeter::available())
        GTEST_SKIP() << "this build cannot watch its allocations";
    TextCostCase const& c = GetParam();
    // Built outside the measured call, so the 16384 bytes or so of the source itself are not
    // counted.
    CString const text(c.text(16u << 10).c_str());
    CString vertex, fragment, listing;
    std::optional<AllocationMeter::Usage> const usage = AllocationMeter::measure([&] {
        VynGLShaderObject::splitSections(text, vertex, fragment);
        // The listing is made from the vertex section just split off, as for a source that failed.
        // In the row of object markers that section is empty, so the row measures splitting alone.
        listing = VynGLShaderObject::numberedListing(vertex);
    });
    ASSERT_TRUE(usage);
    // The 256 bytes cover costs that do not grow with the text. For 2048 object markers, 16384
    // bytes, the limit is 4 * 16384 + 256 = 65792.
    EXPECT_LE(usage->total, c.totalPerByte * text.Length() + 256);
    EXPECT_LE(usage->peak, c.peakPerByte * text.Length() + 256);
}

// The limits follow the growth per source byte. "x\n" is 2 bytes and lists as up to 9, but an
// empty line is 1 byte and can also list as 9, so the last row is allowed twice as much.
INSTANTIATE_TEST_SUITE_P(
    Table, ShaderTextCost,
    ::testing::Values(TextCostCase{"object markers repeated", [](std::size_t size) { return repeated("[object]", size); },
                                   4, 4},
                      // A line feed is listed as "\n(N) ", up to 9 bytes here, in a
                      // buffer that doubles (about twice that in all) and copied once.
                      TextCostCase{"a failed source of many lines",
                                   [](std::size_t size) { return "[vertex]" + repeated("x\n", size) + "@\n"; }, 32, 16},
                      TextCostCase{"a failed source of empty lines",
                                   [](std::size_t size) { return "[vertex]" + repeated("\n", size); }, 64, 32}),
    TestSupport::caseName);

TEST(ShaderObjectTest, WithoutTheExtensionNothingIsBuilt)
{
    // No context and no entry points: both shaders are refused, nothing throws.
    VynGLShaderObject shader;
    EXPECT_FALSE(shader.load("[vertex]\nvoid main(){}\n[fragment]\nvoid main(){}\n"));
    EXPECT_TRUE(shader.isEmpty());
    // Each of the two shaders adds its own refusal, and the closing line tells that the pair is
    // incomplete.
    EXPECT_EQ(std::string(shader.report().c_str()), "extension not loaded!\nextension not loaded!\n(shader-fragment(s) not set)\n");
    EXPECT_EQ(std::string(shader.report().c_str()), "") << "report empties the log";
    EXPECT_FALSE(shader.install());
}

TEST(ShaderObjectTest, AMissingFileIsReportedByName)
{
    VynGLShaderObject shader;
    EXPECT_FALSE(shader.loadFromFile("no/such/file.gls"));
    EXPECT_EQ(std::string(shader.report().c_str()),
              "Compiling content of 'no/such/file.gls'...\nUnable to read from 'no/such/file.gls'\n");
    // The vertex file is read first and its failure ends the load, so the fragment file appears
    // only in the heading. The earlier report() emptied the log, which keeps the first failure out
    // of this text.
    EXPECT_FALSE(shader.loadFromFile("no/vertex.txt", "no/fragment.txt"));
    EXPECT_EQ(std::string(shader.report().c_str()),
              "Compiling contents of  'no/vertex.txt' and 'no/fragment.txt'...\nUnable to read from 'no/vertex.txt'\n");
    EXPECT_TRUE(shader.isEmpty());
}

}  // namespace
