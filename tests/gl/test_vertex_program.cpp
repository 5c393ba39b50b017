// Vertex programs loaded from files into a real GL context (Xvfb).
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "include/vyn/vyn_extension.h"
#include "include/vyn/vyn_gl_pointers.h"
#include "platform/message_box.h"
#include "tests/support/gl_window_test.h"
#include "tests/support/scratch_folder.h"

namespace {

// Writes small vertex programs to a scratch file, loads them through the extension registry and
// checks the return value, the stored error text and the message boxes. Set-up makes one GL
// program name, which load passes on together with a file path. A program the driver refuses is
// reported in programError, while a file that can't be read is reported in a message box. The
// registry is shared between tests, so programError is cleared before each one.
class VertexProgramTest : public TestX11::GLWindowTest {
protected:
    VertexProgramTest() : GLWindowTest(32, 32, "vertex program test") {}

    void setUpWithContext() override
    {
        vynExtension.initialize(window);
        vynExtension.init(VynExtensionGroup::VERTEX_PROGRAM);
        // The skip returns at once, so program keeps its 0 and tearDownWithContext makes no call
        // through a pointer that may not have been loaded.
        if (!vynExtension.available("GL_ARB_vertex_program"))
            GTEST_SKIP() << "no vertex programs";
        ASSERT_NE(VynOpenGLPointer::glGenPrograms, nullptr);
        VynOpenGLPointer::glGenPrograms(1, &program);
        registry().programError = "";
    }
    void tearDownWithContext() override
    {
        if (program)
            VynOpenGLPointer::glDeletePrograms(1, &program);
    }

    static VynExtension& registry() { return vynExtension.registry(); }

    // Writes `text` to this test's program file.
    void write(std::string const& text)
    {
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before load reads it. Binary mode keeps the line ends as given.
        std::ofstream(path, std::ios::binary) << text;
    }
    bool load(std::string const& name) { return registry().loadVertexProgram(program, name.c_str()); }
    std::string error() const { return registry().programError.c_str(); }

    // Members are initialised in the order they are declared, so scratch must stay above path,
    // which is built from it.
    TestSupport::ScratchFolder const scratch;
    std::string const path = scratch.path("program.txt");
    GLuint program = 0;
};

std::string const rule(39, '-');
std::string const passThrough = "!!ARBvp1.0\nMOV result.position, vertex.position;\nEND\n";

TEST_F(VertexProgramTest, ValidProgramLoadsAndKeepsTheOldError)
{
    write(passThrough);
    // Success leaves programError as it was, so callers must go by the return value and not by
    // whether the text is empty.
    registry().programError = "earlier";
    EXPECT_TRUE(load(path));
    EXPECT_EQ(error(), "earlier");
    GLint native = 0;
    // The query concerns the program bound to the target, so it relies on loadVertexProgram
    // leaving its program bound.
    VynOpenGLPointer::glGetProgramiv(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_UNDER_NATIVE_LIMITS_ARB, &native);
    EXPECT_EQ(native, GL_TRUE);
}

TEST_F(VertexProgramTest, PathWithBackslashesLoads)
{
    write(passThrough);
    std::string backslashed = path;
    // Turning each slash round gives a path that this system wouldn't open as it stands, so the
    // loader has to convert it.
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    EXPECT_TRUE(load(backslashed));
}

TEST_F(VertexProgramTest, RejectedProgramMarksTheTokenUnderTheDriversText)
{
    // The misspelt attribute name makes the driver refuse the program.
    std::string const source = "!!ARBvp1.0\nMOV result.position, vertex.positon;\nEND\n";
    write(source);
    ASSERT_FALSE(load(path));

    std::string const driver = reinterpret_cast<char const*>(glGetString(GL_PROGRAM_ERROR_STRING_ARB));
    std::string const text = error();
    // The error text is the driver's message, a colon, a space, the quoted token, a line of dashes
    // and the marked source. The 3 is the length of the colon, space and opening quote.
    ASSERT_EQ(text.compare(0, driver.size() + 3, driver + ": \""), 0) << text;
    std::size_t const close = text.find("\"\n" + rule + "\n");
    ASSERT_NE(close, std::string::npos) << text;
    std::string const token = text.substr(driver.size() + 3, close - driver.size() - 3);
    // Skips the closing quote and newline (2), the 39 dashes and the newline after them (1).
    std::string const marked = text.substr(close + 2 + rule.size() + 1);

    // The marked source is the source with the quoted token between ">" and "<".
    std::size_t const open = marked.find('>');
    ASSERT_NE(open, std::string::npos);
    EXPECT_EQ(marked.substr(open, token.size() + 2), ">" + token + "<");
    std::string unmarked = marked;
    // The later mark goes first so that the earlier index stays right. With open at 10 and a token
    // of 3 characters, "<" stands at 14 and ">" at 10.
    unmarked.erase(open + 1 + token.size(), 1);
    unmarked.erase(open, 1);
    EXPECT_EQ(unmarked, source);
    EXPECT_FALSE(token.empty());
    EXPECT_NE(source.find(token), std::string::npos);
}

TEST_F(VertexProgramTest, MissingFileShowsFileNotFound)
{
    // The recorder collects the message boxes, so the test can count and read them.
    Platform::ScopedMessageRecorder recorder;
    registry().programError = "";
    EXPECT_FALSE(load(path + ".missing"));
    EXPECT_FALSE(load(scratch.folder.string()));  // a folder is no program file
    ASSERT_EQ(recorder.messages().size(), 2u);
    for (auto const& message : recorder.messages()) {
        EXPECT_EQ(message.caption, "error");
        EXPECT_EQ(message.text, "file not found");
    }
    // A file that can't be read leaves programError empty, which keeps the two kinds of failure
    // apart.
    EXPECT_EQ(error(), "");
}

}  // namespace
