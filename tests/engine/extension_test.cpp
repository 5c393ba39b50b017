/*
 * Checks how extension names are split, sorted and looked up, and how groups of GL entry points
 * are loaded from a fake driver. The loading tests set the driver's lists, limits and refusals
 * first, because initialize reads them, and then call init with a mask of groups. The result is
 * read in three places: the recorded lookups show what was asked for, the static pointers what was
 * stored, and the captured message boxes what the user was shown.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "include/vyn/vyn_extension.h"

TEST(VynExtCont, DividesAtBlanksAndSorts)
{
    struct Case {
        char const* text;
        std::vector<std::string> names;
    };
    // Only a space ends a name. Tabs and line ends are skipped ahead of a name but stay part of
    // one that has begun, so "GL_a\r\n" keeps its tail. Sorting goes by character code, which puts
    // X_Y before x_y, and duplicates are kept.
    Case const cases[] = {
        {"", {}},
        {"   ", {}},
        {"b a ", {"a", "b"}},
        {"  GL_b   GL_a \t\n  GL_c", {"GL_a", "GL_b", "GL_c"}},
        {"GL_a\r\n GL_b", {"GL_a\r\n", "GL_b"}},
        {"a\tb c", {"a\tb", "c"}},
        {"x_y X_Y x_y", {"X_Y", "x_y", "x_y"}},
    };
    for (Case const& c : cases) {
        VynExtCont list;
        list.divide(c.text);
        std::vector<std::string> names;
        for (unsigned int i = 0; i < list.count(); ++i)
            names.emplace_back(list[i].c_str());
        EXPECT_EQ(names, c.names) << "text \"" << c.text << "\"";
    }
}

TEST(VynExtCont, LooksUpWholeCaseSensitiveNames)
{
    VynExtCont list;
    // The multitexture name appears here only with a longer tail and in lower case, so a prefix
    // match or a comparison that ignores case would wrongly find it.
    list.divide("GL_ARB_multitexture_extra GL_arb_multitexture GL_EXT_bgra GL_ARB_vertex_buffer_object");
    EXPECT_FALSE(list.lookUp("GL_ARB_multitexture"));
    EXPECT_TRUE(list.lookUp("GL_EXT_bgra"));
    EXPECT_TRUE(list.lookUp("GL_ARB_vertex_buffer_object"));
    EXPECT_FALSE(list.lookUp(""));
    VynExtCont copy = list;
    EXPECT_TRUE(copy.lookUp("GL_arb_multitexture"));
    VynExtCont empty;
    EXPECT_FALSE(empty.lookUp("GL_EXT_bgra"));
}

class VynExtensionTest : public EngineTest {
protected:
    // A current context, as initialize needs one; no lookups recorded yet.
    void initialize()
    {
        openContext();
        // Opening the context may itself ask for entry points, which would spoil the exact counts
        // in the tests.
        gl.lookups.clear();
    }

    // The one box shown: "not found: " and the name, captioned "error".
    void expectNotFoundBox(char const* name) const
    {
        ASSERT_EQ(boxes.messages().size(), 1u);
        EXPECT_EQ(boxes.messages()[0].caption, "error");
        EXPECT_EQ(boxes.messages()[0].text, std::string("not found: ") + name);
    }

    unsigned int lookupsEndingWith(char const* suffix) const
    {
        std::string const end(suffix);
        return static_cast<unsigned int>(std::count_if(gl.lookups.begin(), gl.lookups.end(), [&](std::string const& n) {
            // The size is tested first because the subtraction is unsigned and would wrap for a
            // name shorter than the suffix.
            return n.size() > end.size() && n.compare(n.size() - end.size(), end.size(), end) == 0;
        }));
    }
};

TEST_F(VynExtensionTest, InitializeReadsBothLists)
{
    gl.gl = "GL_b GL_a";
    gl.glx = "GLX_EXT_swap_control GLX_ARB_multisample";
    initialize();
    VynExtension const& registry = vynExtension.registry();
    EXPECT_STREQ(registry.suffix.c_str(), "ARB");
    // The GLX names are not counted in this list, yet available finds names from both.
    EXPECT_EQ(registry.glExtensions.count(), 2u);
    EXPECT_TRUE(vynExtension.available("GL_a"));
    EXPECT_TRUE(vynExtension.available("GLX_ARB_multisample"));
    EXPECT_NE(VynOpenGLPointer::wglGetExtensionsString, nullptr);
}

TEST_F(VynExtensionTest, InitializeReadsTheLimitsTheDriverReports)
{
    gl.integers = {{GL_MAX_TEXTURE_UNITS_ARB, 4}, {GL_MAX_CUBE_MAP_TEXTURE_SIZE_ARB, 2048}};
    // A stale value: the failed query has to overwrite it with 0 rather than leave 7 standing.
    vynExtension.registry().maxGeneralCombiners = 7;
    initialize();
    VynExtension const& registry = vynExtension.registry();
    EXPECT_EQ(registry.maxTextureUnits, 4);
    EXPECT_EQ(registry.maxCubeMapSize, 2048);
    EXPECT_EQ(registry.maxGeneralCombiners, 0);  // a query the driver does not know
}

TEST_F(VynExtensionTest, PixelFormatGroupWithoutSwapControl)
{
    initialize();
    // Swap control is optional within this group. Without it init still succeeds, and the two
    // interval pointers stay null while the pixel format ones are set.
    EXPECT_TRUE(vynExtension.init(VynExtensionGroup::PIXEL_FORMAT));
    EXPECT_EQ(VynOpenGLPointer::wglSwapInterval, nullptr);
    EXPECT_EQ(VynOpenGLPointer::wglGetSwapInterval, nullptr);
    EXPECT_NE(VynOpenGLPointer::wglChoosePixelFormat, nullptr);
    EXPECT_NE(VynOpenGLPointer::wglGetPixelFormatAttribiv, nullptr);
    EXPECT_TRUE(boxes.messages().empty());
    EXPECT_TRUE(gl.lookups.empty());  // stand-ins, never the driver
    EXPECT_STREQ(vynExtension.registry().suffix.c_str(), "ARB");
}

TEST_F(VynExtensionTest, PixelFormatGroupWithSwapControl)
{
    gl.glx = "GLX_MESA_swap_control";
    // Both the name in the GLX list and this switch are set before initialize. The interval entry
    // is then present, and calling it with no window returns false.
    gl.swapControl = true;
    initialize();
    EXPECT_TRUE(vynExtension.init(VynExtensionGroup::PIXEL_FORMAT));
    ASSERT_NE(VynOpenGLPointer::wglSwapInterval, nullptr);
    EXPECT_FALSE(VynOpenGLPointer::wglSwapInterval(1));  // no window bound
}

TEST_F(VynExtensionTest, MissingGroupIsSkippedAndReported)
{
    gl.gl = "GL_ARB_shader_objects";
    initialize();
    // One present and one missing group. The miss turns the result to false but does not stop the
    // other group, whose 39 entry points are all looked up with the ARB suffix.
    EXPECT_FALSE(vynExtension.init(VynExtensionGroup::SHADER_OBJECTS | VynExtensionGroup::MULTITEXTURE));
    EXPECT_EQ(gl.lookups.size(), 39u);
    EXPECT_EQ(lookupsEndingWith("ARB"), 39u);
    EXPECT_EQ(gl.lookups.front(), "glDeleteObjectARB");
    EXPECT_NE(VynOpenGLPointer::glGetShaderSource, nullptr);
    EXPECT_EQ(VynOpenGLPointer::glActiveTexture, nullptr);
    // A missing group is told by the return value alone; a box is kept for a missing entry point.
    EXPECT_TRUE(boxes.messages().empty());
}

TEST_F(VynExtensionTest, GroupsLoadUnderTheirSuffixes)
{
    gl.gl = "GL_NV_register_combiners GL_EXT_compiled_vertex_array GL_ARB_occlusion_query";
    initialize();
    EXPECT_TRUE(vynExtension.init(VynExtensionGroup::REGISTER_COMBINERS | VynExtensionGroup::COMPILED_VERTEX_ARRAY |
                                  VynExtensionGroup::OCCLUSION_QUERY));
    // The 23 lookups split by group: 13 for the register combiners, 2 for the compiled vertex
    // arrays and 8 for the occlusion queries.
    EXPECT_EQ(lookupsEndingWith("NV"), 13u);
    EXPECT_EQ(lookupsEndingWith("EXT"), 2u);
    EXPECT_EQ(lookupsEndingWith("ARB"), 8u);
    EXPECT_EQ(gl.lookups.back(), "glGetQueryObjectuivARB");
    // The suffix has to read ARB again after groups that used NV and EXT names.
    EXPECT_STREQ(vynExtension.registry().suffix.c_str(), "ARB");
}

TEST_F(VynExtensionTest, WindowSystemGroupsNeedTheirNames)
{
    gl.gl = "GL_ARB_multitexture WGL_ARB_pbuffer";  // in the GL list only counts too
    initialize();
    EXPECT_TRUE(vynExtension.init(VynExtensionGroup::PBUFFER));
    // The list is read again by the second initialize. The pbuffer name is now gone, so the same
    // request fails.
    gl.gl = "GL_ARB_multitexture";
    initialize();
    EXPECT_FALSE(vynExtension.init(VynExtensionGroup::PBUFFER));
    EXPECT_FALSE(vynExtension.init(VynExtensionGroup::RENDER_TEXTURE));
    EXPECT_FALSE(vynExtension.init(VynExtensionGroup::MAKE_CURRENT_READ));
    // No known group is asked for, so none can be missing and the result is true.
    EXPECT_TRUE(vynExtension.init(0x800));  // bits above 0x400 are ignored
}

TEST_F(VynExtensionTest, ReadShowsANameTheDriverHasNoEntryPointFor)
{
    gl.refused = {"glLockArraysEXT"};
    initialize();
    PFNGLLOCKARRAYSEXTPROC entry = nullptr;
    VynExtension::read(entry, "glUnlockArraysEXT");
    EXPECT_NE(entry, nullptr);
    EXPECT_TRUE(boxes.messages().empty());

    // The pointer still holds the address from the read above, so null afterwards shows that a
    // failed lookup overwrites it.
    VynExtension::read(entry, "glLockArraysEXT");
    EXPECT_EQ(entry, nullptr);
    expectNotFoundBox("glLockArraysEXT");

    VynExtension::readSilent(entry, "glLockArraysEXT");
    EXPECT_EQ(entry, nullptr);
    EXPECT_EQ(boxes.messages().size(), 1u);
    // The name goes to the driver as given, with no suffix added, and a repeated name is asked for
    // again.
    EXPECT_EQ(gl.lookups, (std::vector<std::string>{"glUnlockArraysEXT", "glLockArraysEXT", "glLockArraysEXT"}));
}

TEST_F(VynExtensionTest, AnEntryPointMissingFromAPresentGroupIsShownAndLoadingGoesOn)
{
    gl.gl = "GL_ARB_occlusion_query";
    gl.refused = {"glGetQueryivARB"};
    initialize();
    // The result speaks for the group, not for its entry points: it is true although glGetQueryiv
    // stays null. Code that uses a loaded group can therefore still meet a null pointer.
    EXPECT_TRUE(vynExtension.init(VynExtensionGroup::OCCLUSION_QUERY));
    EXPECT_EQ(VynOpenGLPointer::glGetQueryiv, nullptr);
    EXPECT_NE(VynOpenGLPointer::glEndQuery, nullptr);
    EXPECT_NE(VynOpenGLPointer::glGetQueryObjectiv, nullptr);
    EXPECT_NE(VynOpenGLPointer::glGetQueryObjectuiv, nullptr);
    EXPECT_EQ(gl.lookups.size(), 8u);
    expectNotFoundBox("glGetQueryivARB");
}
