// The client from start to end on a real display: the start view with its
// heads-up display, the loop's end, and every error box of the start-up with
// its text and exit code, each reached by breaking one file.
#include "client_start_fixture.h"

#include <algorithm>
#include <iterator>

#include "tools/archive_content.h"

namespace {

// A pixel of the heads-up text: the font is white, grey where filtered.
bool bright(unsigned char const* p)
{
    return p[0] > 150 && p[1] > 150 && p[2] > 150;
}

// The frame-rate and height lines print from 20 % below the top, at the left.
bool hudTextShows(WindowPixels const& pixels)
{
    int count = 0;
    for (int y = pixels.height / 5; y < pixels.height * 3 / 10; ++y)
        for (int x = 0; x < pixels.width / 4; ++x)
            count += bright(pixels.at(x, y));
    return count > 20;
}

// From the start position planet "7" fills the view: its ground (land or
// sea) is drawn at the centre, under the heads-up text.
bool planetAndHudShow(WindowPixels const& pixels)
{
    unsigned char const* centre = pixels.at(pixels.width / 2, pixels.height / 2);
    return centre[0] + centre[1] + centre[2] > 60 && hudTextShows(pixels);
}

// Writes the run folder's archive without one of its folders.
void writeArchiveWithout(char const* folder)
{
    std::vector<ArchiveContent::SEntry> entries = ArchiveContent::build();
    std::erase_if(entries, [folder](ArchiveContent::SEntry const& e) { return e.folder == folder; });
    ASSERT_TRUE(ArchiveContent::write(entries, ARCHIVE_FILE));
}

std::string readFile(char const* name)
{
    std::ifstream file(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Rewrites one text of a run-folder file; the test fails when it is not there.
void replaceIn(char const* file, std::string const& from, std::string const& to)
{
    std::string text = readFile(file);
    size_t const at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    std::ofstream(file, std::ios::binary) << text;
}

// Shows every box and throws a text out of the first one that matches.
class ThrowingSink : public Platform::RecordingMessageSink {
public:
    explicit ThrowingSink(std::string trigger) : trigger(std::move(trigger)) {}
    int show(char const* caption, char const* text, Platform::MessageIcon icon) override
    {
        RecordingMessageSink::show(caption, text, icon);
        if (!thrown && std::string(text).starts_with(trigger)) {
            thrown = true;
            throw "the box broke";
        }
        return Platform::MESSAGE_OK;
    }
    std::string trigger;
    bool thrown = false;
};

TEST_F(ClientStart, StartViewShowsThePlanetAndTheHeadsUpDisplayAndEndsWithZero)
{
    EXPECT_EQ(runUntil(planetAndHudShow), 0);
    EXPECT_TRUE(satisfied);
    EXPECT_TRUE(boxTexts().empty()) << boxTexts().front();
    // Closing the window gave every texture back before the context went.
    EXPECT_EQ(VynGLTextures::texture_table().count, 0u);
}

TEST_F(ClientStart, TheRunningFlagEndsTheLoopByItself)
{
    System::running = false;
    EXPECT_EQ(runMain([] {}), 0);
    EXPECT_TRUE(boxTexts().empty());
}

TEST_F(ClientStart, MissingArchiveEndsWithOne)
{
    std::filesystem::remove(ARCHIVE_FILE);
    EXPECT_EQ(runMain([] {}), 1);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"unable to open archive"});
}

TEST_F(ClientStart, MissingMoonFolderIsReportedAndTheClientGoesOn)
{
    writeArchiveWithout("moon");
    EXPECT_EQ(runUntil(hudTextShows), 0);
    EXPECT_TRUE(satisfied);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"unable to find color-scheme for moon"});
}

// A broken shader file is reported with its log; its pass goes on without a
// program, so the client starts and ends normally.
TEST_F(ClientStart, ShaderFailuresAreReportedAndTheClientGoesOn)
{
    struct Case {
        char const* name;
        std::function<void()> breakIt;
        std::string boxStart;
        std::string boxHolds;
    };
    Case const cases[] = {
        {"missing file", [] { std::filesystem::remove("water.gls"); },
         "Compiling content of 'water.gls'...\nUnable to read from 'water.gls'\n", ""},
        {"compile error", [] { replaceIn("ground.gls", "vec4 eye =", "vec4 eye = nonsense"); },
         "Compiling content of 'ground.gls'...\n", "internal error: shader did not compile"},
        {"link error", [] { replaceIn("water.gls", "void main()", "void nothing()"); },
         "Compiling content of 'water.gls'...\n", "program link failed"},
        {"missing uniform", [] { replaceIn("ground.gls", "texture2D(bump_texture, reliefCoord).g", "0.5"); },
         "unable to locate uniform variable 'bump_texture'", ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        for (char const* file : {"ground.gls", "water.gls"})
            std::filesystem::copy_file(std::filesystem::path(GD_RUN_FOLDER) / file, file,
                                       std::filesystem::copy_options::overwrite_existing);
        boxes.recorder.messages.clear();
        resetEngine();
        c.breakIt();
        EXPECT_EQ(runUntil(hudTextShows), 0);
        EXPECT_TRUE(satisfied);
        std::vector<std::string> const texts = boxTexts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_TRUE(texts[0].starts_with(c.boxStart)) << texts[0];
        EXPECT_NE(texts[0].find(c.boxHolds), std::string::npos) << texts[0];
    }
}

TEST_F(ClientStart, AFatalErrorIsShownAndTheDisplayModeGivenBack)
{
    TestX11::User user;
    TestX11::ExtraMode mode;
    mode.add(user.dpy, 640, 480, "_start");
    unsigned int const width = user.rootWidth();
    std::ofstream(CONFIGURATION_FILE) << "[Visual]\nFullScreen = true\nScreenWidth = 640\nScreenHeight = 480\n";
    writeArchiveWithout("moon");
    ThrowingSink sink("unable to find color-scheme");
    Platform::MessageSink* const previous = Platform::setMessageSink(&sink);
    int const code = runMain([] {});
    Platform::setMessageSink(previous);
    mode.remove(user.dpy);
    EXPECT_EQ(code, 0);
    ASSERT_EQ(sink.messages.size(), 2u);
    EXPECT_EQ(sink.messages[1].caption, "Fatal Error");
    EXPECT_EQ(sink.messages[1].text, "the box broke");
    EXPECT_EQ(sink.messages[1].icon, Platform::MessageIcon::Error);
    EXPECT_EQ(user.rootWidth(), width);
}

}  // namespace
