/*
 * Checks how an error position is turned into a marked copy of the program source and a readable
 * message, and that loading returns false without a message when the entry points are missing.
 */
#include <gtest/gtest.h>

#include <string>

#include "include/vyn/vyn_extension.h"
#include "include/vyn/vyn_gl_pointers.h"
#include "include/vyn/vyn_vertex_program.h"
#include "platform/message_box.h"
#include "tests/support/test_names.h"

namespace {

struct MarkCase {
    char const* name;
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

// Positions are counted from 0 through line feeds: in LastTokenWithoutSeparator the 7 lands on the
// E after "MOV r;" and its line feed. Spaces, commas, semicolons and line feeds end a token, tabs
// do not. A comma at the position is itself the token, and a position past the end is brought back
// to the end, where the token is empty.
INSTANTIATE_TEST_SUITE_P(
    Positions, ProgramErrorMark,
    ::testing::Values(MarkCase{"InsideALine", "MOV r, v.pos;\nEND", 7, "v.pos", "MOV r, >v.pos<;\nEND"},
                      MarkCase{"FirstCharacter", "FOO r;", 0, "FOO", ">FOO< r;"},
                      MarkCase{"LastTokenWithoutSeparator", "MOV r;\nENDX", 7, "ENDX", "MOV r;\n>ENDX<"},
                      MarkCase{"LineFeedEndsAToken", "ADD r0\nEND", 4, "r0", "ADD >r0<\nEND"},
                      MarkCase{"TabDoesNotEndAToken", "A\tB C", 0, "A\tB", ">A\tB< C"},
                      MarkCase{"SeparatorIsOneCharacter", "A, B", 1, ",", "A>,< B"},
                      MarkCase{"EndOfInput", "A B", 3, "", "A B><"},
                      MarkCase{"PastTheEnd", "A B", 1000, "", "A B><"},
                      MarkCase{"EmptySource", "", 0, "", "><"}),
    TestSupport::caseName);

TEST(ProgramErrorText, DriverTextTokenRuleAndMarkedSource)
{
    TProgramErrorMark const mark = markProgramError(CString("MOV x;"), 4);
    EXPECT_EQ(std::string(describeProgramError(CString("bad register"), mark).c_str()),
              "bad register: \"x\"\n" + std::string(39, '-') + "\nMOV >x<;");
}

TEST(VertexProgramLoad, WithoutTheEntryPointsRefusesBeforeTouchingFileOrDriver)
{
    // The pointers are class-wide, so an earlier test may have filled them.
    VynOpenGLPointer::reset();
    Platform::ScopedMessageRecorder recorder;
    EXPECT_FALSE(vynExtension.registry().loadVertexProgram(1, "no such program"));
    EXPECT_TRUE(recorder.messages().empty());
}

}  // namespace
