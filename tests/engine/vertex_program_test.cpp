#include <gtest/gtest.h>

#include <string>

#include "include/vyn/vyn_extension.h"
#include "include/vyn/vyn_gl_pointers.h"
#include "include/vyn/vyn_vertex_program.h"
#include "platform/message_box.h"

namespace {

struct MarkCase {
    char const* source;
    unsigned int position;
    char const* token;
    char const* marked;
};

class ProgramErrorMark : public ::testing::TestWithParam<MarkCase> {};

TEST_P(ProgramErrorMark, MarksTheTokenAtThePosition)
{
    MarkCase const& c = GetParam();
    TProgramErrorMark const mark = markProgramError(CString(c.source), c.position);
    EXPECT_EQ(std::string(mark.token.c_str()), c.token);
    EXPECT_EQ(std::string(mark.marked.c_str()), c.marked);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, ProgramErrorMark,
    ::testing::Values(MarkCase{"MOV r, v.pos;\nEND", 7, "v.pos", "MOV r, >v.pos<;\nEND"},
                      MarkCase{"FOO r;", 0, "FOO", ">FOO< r;"},                      // first character
                      MarkCase{"MOV r;\nENDX", 7, "ENDX", "MOV r;\n>ENDX<"},          // last token, no separator
                      MarkCase{"ADD r0\nEND", 4, "r0", "ADD >r0<\nEND"},              // line feed ends a token
                      MarkCase{"A\tB C", 0, "A\tB", ">A\tB< C"},                      // a tab does not
                      MarkCase{"A, B", 1, ",", "A>,< B"},                             // at a separator: one character
                      MarkCase{"A B", 3, "", "A B><"},                                // the end of input
                      MarkCase{"A B", 1000, "", "A B><"},                             // past it
                      MarkCase{"", 0, "", "><"}));

TEST(ProgramErrorText, DriverTextTokenRuleAndMarkedSource)
{
    TProgramErrorMark const mark = markProgramError(CString("MOV x;"), 4);
    EXPECT_EQ(std::string(describeProgramError(CString("bad register"), mark).c_str()),
              "bad register: \"x\"\n" + std::string(39, '-') + "\nMOV >x<;");
}

TEST(VertexProgramLoad, WithoutTheEntryPointsRefusesBeforeTouchingFileOrDriver)
{
    VynOpenGLPointer::reset();
    Platform::ScopedMessageRecorder recorder;
    EXPECT_FALSE(vynExtension.registry().loadVertexProgram(1, "no such program"));
    EXPECT_TRUE(recorder.messages().empty());
}

}  // namespace
