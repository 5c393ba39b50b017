// The text writer and the visual console drawn into a real GL context (Xvfb),
// checked by reading pixels back.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdlib>
#include <memory>

#include "include/vyn/vyn_font.h"
#include "include/vyn/vyn_keyboard.h"
#include "include/vyn/vyn_opengl.h"
#include "include/vyn/vyn_textout.h"
#include "include/vyn/vyn_timing.h"
#include "include/vyn/vyn_visual_console.h"
#include "platform/x11/x11_system.h"
#include "tests/support/gl_window_test.h"

using namespace Platform;

namespace {

constexpr int consoleSide = 128;

struct Pixel {
    int r, g, b;
};

class ConsoleDrawing : public TestX11::GLWindowTest {
protected:
    ConsoleDrawing() : GLWindowTest(consoleSide, consoleSide, "console test") {}

    void setUpWithContext() override
    {
        viewUnitSquare();

        // A font texture that is white everywhere: every glyph fills its cell.
        unsigned char const texels[4 * 4 * 4] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                                255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                                255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                                255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                                255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                                255, 255, 255, 255};
        fontTexture = nearestTexture(4, 4, texels);
        vynKeyboard = VynKeyboard{};
        vynTiming.clock = 0;
        vynTiming.delta = 0;
    }

    void tearDownWithContext() override
    {
        if (fontTexture)
            glDeleteTextures(1, &fontTexture);
        vynKeyboard = VynKeyboard{};
    }

    // The pixel under a point of the unit view.
    static Pixel at(float x, float y)
    {
        glFinish();
        unsigned char p[4] = {};
        glReadPixels(static_cast<int>(x * consoleSide), static_cast<int>(y * consoleSide), 1, 1, GL_RGBA,
                     GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2]};
    }

    static ::testing::AssertionResult near(Pixel p, Pixel want)
    {
        constexpr int tolerance = 40;
        if (std::abs(p.r - want.r) <= tolerance && std::abs(p.g - want.g) <= tolerance &&
            std::abs(p.b - want.b) <= tolerance)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "pixel (" << p.r << "," << p.g << "," << p.b << ") wanted ("
                                             << want.r << "," << want.g << "," << want.b << ")";
    }

    unsigned int fontTexture = 0;
};

constexpr Pixel black{0, 0, 0}, white{255, 255, 255}, red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255};

TEST_F(ConsoleDrawing, ColouredRunsAndLines)
{
    VynTextout<VynGLTextureFont> textout;
    textout.getFont().make(fontTexture);
    textout.setScale(0.1f, 0.2f);  // cells 0.05 wide, 0.2 high
    textout.locate(0, 1);
    textout.print("a\xA7" "00FF00FFb\xA7pushc\xA7" "FF0000FF\nd\xA7pope\xA7pop", '\xA7');
    EXPECT_EQ(textout.fontState.line, 1u);
    EXPECT_TRUE(near(at(0.025f, 0.9f), white));
    EXPECT_TRUE(near(at(0.075f, 0.9f), green));
    EXPECT_TRUE(near(at(0.125f, 0.9f), green));
    EXPECT_TRUE(near(at(0.175f, 0.9f), black));   // nothing after c on line 0
    EXPECT_TRUE(near(at(0.025f, 0.7f), red));     // the colour carries over the line feed
    EXPECT_TRUE(near(at(0.075f, 0.7f), green));   // pop returns to the pushed colour
    EXPECT_TRUE(near(at(0.125f, 0.7f), black));   // the extra pop draws nothing

    textout.line(2);
    textout.print("f", '\xA7');  // a new call starts white again
    EXPECT_TRUE(near(at(0.025f, 0.5f), white));
}

TEST_F(ConsoleDrawing, NullTextWritesNothing)
{
    VynTextout<VynGLTextureFont> textout;
    textout.getFont().make(fontTexture);
    textout.setScale(0.1f, 0.2f);
    textout.locate(0, 1);
    textout.begin(textout.fontState);
    textout.write(nullptr);
    textout.write("a");
    VynGLTextureFont::end();
    EXPECT_TRUE(near(at(0.025f, 0.9f), white));  // the a sits in the first cell
    EXPECT_TRUE(near(at(0.075f, 0.9f), black));
}

class VisualConsoleDrawing : public ConsoleDrawing {
protected:
    void setUpWithContext() override
    {
        ConsoleDrawing::setUpWithContext();
        if (IsSkipped() || HasFatalFailure())
            return;
        CImage image(2, 2, 3);
        for (unsigned int i = 0; i < image.size(); ++i)
            image.getData()[i] = (i % 3 == 2) ? 255 : 0;
        section = VynOpenGL::textureObject(&image, 1, VisualEnum::texNearestLinear);
        ASSERT_FALSE(section.isEmpty());
        console = std::make_unique<Console>();
        console->getFont().make(fontTexture);
        // Left edge half a pixel in, so that the caret at the area's left edge hits a pixel centre.
        console->setFinalRegion(32.5f / consoleSide, 0, 0.5f, 0.5f);
        console->setRelativeTextureArea(VynConsoleIdent::body, 0, 0, 1, 1);
        console->setRelativeTextArea(VynConsoleIdent::body, 0, 0, 1, 1);
        console->setTexture(VynConsoleIdent::body, section);
    }
    void tearDownWithContext() override
    {
        console.reset();
        if (!section.isEmpty())
            VynOpenGL::discardObject(section);
        ConsoleDrawing::tearDownWithContext();
    }

    using Console = VynVisualConsole<VynOpenGL, VynGLTextureFont>;
    VynGLTextureObject section;
    std::unique_ptr<Console> console;
};

TEST_F(VisualConsoleDrawing, OpenConsoleShowsBodyLinesAndCaret)
{
    console->print(CString("\xA7" "FF0000FFrr"), true);
    console->setState(true);
    console->render();
    float const left = 32.5f / consoleSide;
    EXPECT_TRUE(near(at(left + 0.5f * 0.8f, 0.4f), blue));          // the body
    EXPECT_TRUE(near(at(left + 0.0125f, 0.15f), red));             // the line above the typed line
    EXPECT_TRUE(near(at(left + 0.0375f, 0.15f), red));
    EXPECT_TRUE(near(at(left + 0.0625f, 0.15f), blue));
    EXPECT_TRUE(near(at(left, 0.05f), white));                     // the caret
    EXPECT_TRUE(near(at(0.1f, 0.4f), black));                      // outside the region

    console->killFocus();
    glClear(GL_COLOR_BUFFER_BIT);
    console->render();
    EXPECT_TRUE(near(at(left, 0.05f), blue));                      // no caret without the keyboard
}

TEST_F(VisualConsoleDrawing, SlidingMovesTheBody)
{
    console->setPrimaryTranslation(0.5f, 0, VynConsoleIdent::body);
    console->setState(false);
    console->render();
    EXPECT_TRUE(near(at(0.4f, 0.25f), black));  // closed: nothing drawn

    console->setTarget(true);
    vynTiming.delta = 0.125f;  // one frame moves the slide to 0.25: half the translation remains
    glClear(GL_COLOR_BUFFER_BIT);
    console->render();
    EXPECT_FLOAT_EQ(console->slide, 0.25f);
    EXPECT_TRUE(near(at(0.2f, 0.4f), blue));
    EXPECT_TRUE(near(at(0.5f, 0.4f), black));

    vynTiming.delta = 1;
    glClear(GL_COLOR_BUFFER_BIT);
    console->render();
    EXPECT_FLOAT_EQ(console->slide, 1.0f);
    EXPECT_TRUE(near(at(0.5f, 0.4f), blue));
    EXPECT_TRUE(near(at(0.2f, 0.4f), black));
}

}  // namespace
