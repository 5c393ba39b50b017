// Shader objects against Mesa: our ground and water shaders with every
// uniform the client looks up, and the failures that must leave no program.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <string>
#include <vector>

#include "include/vyn/vyn_shader.h"
#include "platform/message_box.h"
#include "tests/gpu_gl/gpu_gl_test.h"
#include "tests/support/text.h"

namespace {

using TestSupport::text;

// Tells whether a handle still names a program. For a deleted one the query raises an error and
// leaves type at 0, and either is enough for false.
bool isProgramObject(unsigned int handle)
{
    // Takes an earlier error off first, so that the check after the query does not mistake it for
    // the query's own.
    glGetError();
    GLint type = 0;
    VynOpenGLPointer::glGetObjectParameteriv(handle, GL_OBJECT_TYPE_ARB, &type);
    return glGetError() == GL_NO_ERROR && type == GL_PROGRAM_OBJECT_ARB;
}

// The smallest source that loads. The fragment part really uses tint; a uniform that is not used
// may be dropped by the linker and would then have no location.
const char* const minimal =
    "[vertex]\nvoid main() { gl_Position = ftransform(); }\n"
    "[fragment]\nuniform vec4 tint;\nvoid main() { gl_FragColor = tint; }\n";

class ShaderGLTest : public GpuTest::GpuGLTest {
protected:
    void setUpWithContext() override
    {
        GpuGLTest::setUpWithContext();
        if (!VynOpenGLPointer::glCreateShaderObject)
            GTEST_SKIP() << "no shader objects";
    }

    void tearDownWithContext() override
    {
        // Must come before the base teardown, which resets the entry points that taking the
        // program out of use needs.
        VynGLShaderObject::deInstall();
        GpuGLTest::tearDownWithContext();
    }

    // Records message boxes for the length of a test, so a failed lookup can be counted and its
    // text read.
    Platform::ScopedMessageRecorder boxes;
};

// The order of the uniforms matters: a sampler's place in the list becomes its texture unit.
struct ClientShader {
    char const* file;
    std::vector<char const*> uniforms;
};

TEST_F(ShaderGLTest, OurShadersLoadWithEveryUniformTheClientLooksUp)
{
    for (ClientShader const& shader : {ClientShader{"ground.gls", {"color_texture", "detail_texture", "bump_texture"}},
                                       ClientShader{"water.gls", {"water0", "water1", "water2", "water3", "esx", "esy"}}}) {
        SCOPED_TRACE(shader.file);
        const CString path = CString(GD_RUN_FOLDER "/") + shader.file;
        // A fresh object for each shader, so that the report holds the text of this load alone.
        VynGLShaderObject object;
        ASSERT_TRUE(object.loadFromFile(path)) << text(object.report());
        // The comparison is exact, so even a mere warning from the driver fails the test.
        EXPECT_EQ(text(object.report()), text(CString("Compiling content of '") + path + "'...\n"))
            << "the driver had something to say";
        for (char const* name : shader.uniforms)
            EXPECT_NE(object.locate(name), -1) << name;
        EXPECT_TRUE(boxes.messages().empty()) << boxes.messages().front().text;
        // glUniform1i acts on the program in use, so the install has to precede the unit
        // assignment.
        ASSERT_TRUE(object.install());
        EXPECT_EQ(text(object.report()), "No Error");
        // The client's unit assignment, then a validation against it.
        for (unsigned int unit = 0; unit < shader.uniforms.size() && unit < 4; ++unit)
            if (std::string(shader.uniforms[unit]).rfind("es", 0) != 0)
                VynOpenGLPointer::glUniform1i(object.locate(shader.uniforms[unit]), int(unit));
        // Validation judges the program against the current GL state, so the samplers have their
        // units by now: water0 to water3 use 0 to 3. Names starting with "es" are plain values and
        // get no unit.
        EXPECT_TRUE(object.validate()) << text(object.report());
        VynGLShaderObject::deInstall();
    }
}

TEST_F(ShaderGLTest, UniformsReadBackAndUnknownOnesAreReported)
{
    VynGLShaderObject object;
    ASSERT_TRUE(object.load(minimal)) << text(object.report());
    ASSERT_TRUE(object.install());
    const int tint = object.locate("tint");
    ASSERT_NE(tint, -1);
    VynOpenGLPointer::glUniform4f(tint, 0.25f, 0.5f, 0.75f, 1.0f);
    float values[4] = {};
    EXPECT_TRUE(object.getContent(tint, values));
    EXPECT_FLOAT_EQ(values[2], 0.75f);
    // Location -1, which locate returns for an unknown name, is refused and noted in the log,
    // without a box.
    EXPECT_FALSE(object.getContent(-1, values));
    EXPECT_EQ(text(object.report()), "No variable");

    EXPECT_EQ(object.locate("absent"), -1);
    // ASSERT, since the next line reads the first message.
    ASSERT_EQ(boxes.messages().size(), 1u);
    EXPECT_EQ(boxes.messages()[0].text, "unable to locate uniform variable 'absent'");
    // From here a failed lookup goes to the log instead of a box. The log then holds the sentence
    // once, so the boxed failure before it was not logged as well.
    object.disableFailureWarning();
    EXPECT_EQ(object.locate("absent"), -1);
    EXPECT_EQ(boxes.messages().size(), 1u);
    EXPECT_EQ(text(object.report()), "\nunable to locate uniform variable 'absent'");
}

TEST_F(ShaderGLTest, FailuresLeaveNoProgramAndSayWhy)
{
    struct Case {
        char const* name;
        char const* text;
        std::vector<char const*> logged;
    };
    // Each case lists fragments of the log, since the driver's own wording may stand between them.
    // In the compile error the section line is printed as an empty line (1), so the numbering
    // matches the source text. In the link error both parts compile, but other() has no body.
    const std::vector<Case> cases{
        {"fragment only", "[fragment]\nvoid main() { gl_FragColor = vec4(1.0); }\n",
         {"(shader-fragment(s) not set)\n"}},
        {"compile error",
         "[vertex]\nvoid main() {\n  gl_Position = oops;\n}\n[fragment]\nvoid main() { gl_FragColor = vec4(1.0); }\n",
         {"internal error: shader did not compile\n\noriginal source was:\n--------------------------------\n(1) \n(2) "
          "void main() {\n(3)   gl_Position = oops;\n(4) }\n--------------------------------\n",
          "(shader-fragment(s) not set)\n"}},
        {"link error",
         "[vertex]\nvoid main() { gl_Position = ftransform(); }\n"
         "[fragment]\nvarying vec4 never;\nvoid other();\nvoid main() { other(); gl_FragColor = never; }\n",
         {"program link failed\n"}},
    };
    VynGLShaderObject object;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // A working program is loaded before each case, so that the failing load has something to
        // delete.
        ASSERT_TRUE(object.load(minimal));
        // Saved now, because the object is empty after the failure and can no longer name the
        // program.
        const unsigned int before = object.programHandle();
        EXPECT_FALSE(object.load(c.text));
        EXPECT_TRUE(object.isEmpty());
        EXPECT_FALSE(isProgramObject(before)) << "the earlier program was deleted";
        const std::string log = text(object.report());
        for (char const* part : c.logged)
            EXPECT_NE(log.find(part), std::string::npos) << "missing \"" << part << "\" in:\n" << log;
        EXPECT_FALSE(object.install());
    }
}

TEST_F(ShaderGLTest, AnEmptyObjectAnswersWithoutBoxes)
{
    VynGLShaderObject object;
    object.disableFailureWarning();
    EXPECT_EQ(object.locate("anything"), -1);
    // Reading the report also empties it, which is why the next report, after install, is an empty
    // text.
    EXPECT_EQ(text(object.report()), "No object");
    EXPECT_TRUE(boxes.messages().empty());
    EXPECT_FALSE(object.install());
    EXPECT_EQ(text(object.report()), "") << "install leaves the log alone";
    EXPECT_FALSE(object.validate());
    EXPECT_EQ(text(object.report()), "validating program...\nno program present");
}

TEST_F(ShaderGLTest, ClearingTheCurrentProgramLeavesIt)
{
    VynGLShaderObject object;
    ASSERT_TRUE(object.load(minimal));
    ASSERT_TRUE(object.install());
    object.clear();
    // GL keeps a deleted program alive while it is in use, so clear has to take it out of use for
    // the current handle to be 0.
    EXPECT_EQ(VynOpenGLPointer::glGetHandle(GL_PROGRAM_OBJECT_ARB), 0u);
    EXPECT_TRUE(object.isEmpty());
}

}  // namespace
