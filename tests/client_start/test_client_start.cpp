// The client from start to end on a real display: the start view with its
// heads-up display, the loop's end (a closed window, an interrupt after a
// mode switch, which gives the mode back), and every error box of the
// start-up with its text and exit code, each reached by breaking one file.
#include "client_start_fixture.h"

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "client/env_environment.h"
#include "client/env_network.h"
#include "client/env_planet.h"
#include "client/my_fractal_ramps.h"
#include "include/general/exception.h"
#include "tests/support/test_names.h"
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

// After the look towards the horizon: the sky above it, even and dark from
// that height (the clear colour), and below it both land and sea.
// The horizon crosses the upper quarter of the view.
bool skyAboveLandAndSea(WindowPixels const& pixels)
{
    unsigned char const* first = pixels.at(pixels.width - 1, 0);
    bool evenSky = first[0] + first[1] + first[2] < 120;
    // The top band right of the console's header bar.
    for (int y = 0; y < pixels.height / 12; ++y)
        for (int x = pixels.width / 4; x < pixels.width; ++x) {
            unsigned char const* p = pixels.at(x, y);
            for (int c = 0; c < 3; ++c)
                evenSky = evenSky && std::abs(p[c] - first[c]) <= 8;
        }
    int land = 0, sea = 0;
    for (int y = pixels.height / 6; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x) {
            unsigned char const* p = pixels.at(x, y);
            land += p[1] > p[2] + 10 && p[1] > 60;
            sea += p[2] > p[0] + 30 && p[2] > p[1] + 10;
        }
    int const share = pixels.width * pixels.height / 200;
    return evenSky && land > share && sea > share && hudTextShows(pixels);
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

// Shows every box and lets `throwIt` throw out of the first one that matches.
class ThrowingSink : public Platform::RecordingMessageSink {
public:
    ThrowingSink(std::string trigger, std::function<void()> throwIt)
        : trigger(std::move(trigger)), throwIt(std::move(throwIt))
    {
    }
    int show(char const* caption, char const* text, Platform::MessageIcon icon) override
    {
        RecordingMessageSink::show(caption, text, icon);
        if (!thrown && std::string(text).starts_with(trigger)) {
            thrown = true;
            throwIt();
        }
        return Platform::MESSAGE_OK;
    }
    std::string trigger;
    std::function<void()> throwIt;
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

// The user's mouse look: the left button pressed at the centre (outside the
// console, which frees the mouse) and dragged up by 0.4 of the window's
// height, 40 degrees upwards. The client polls the pointer once per frame,
// so each step waits for two drawn frames: the first may have polled before it.
TEST_F(ClientStart, LookingUpFromTheStartShowsSkyAboveLandAndSea)
{
    EXPECT_EQ(runMain([&] {
                  TestX11::User acting;
                  Window const window = waitForClientWindow(acting);
                  if (!window)
                      return;
                  bool const played = waitToSee(acting, window, "the planet", planetAndHudShow) &&
                                      (acting.movePointer(window, 0.5, 0.5), waitForFrames(acting, window, 2)) &&
                                      (acting.button(Button1, true), waitForFrames(acting, window, 2)) &&
                                      (acting.movePointer(window, 0.5, 0.1), waitForFrames(acting, window, 2));
                  acting.button(Button1, false);
                  satisfied = played && waitToSee(acting, window, "sky above land and sea", skyAboveLandAndSea);
                  acting.askToClose(window);
              }),
              0);
    EXPECT_TRUE(satisfied);
    EXPECT_TRUE(boxTexts().empty()) << boxTexts().front();
}

// F fixes the terrain's camera; flown back from there, the user sees the
// volume the terrain still refines for as red lines, and F again lets it go.
TEST_F(ClientStart, WithTheCameraFixedTheTerrainsViewVolumeShowsInRed)
{
    auto const redLines = [](WindowPixels const& pixels) {
        int red = 0;
        for (int y = 0; y < pixels.height; ++y)
            for (int x = 0; x < pixels.width; ++x) {
                unsigned char const* p = pixels.at(x, y);
                red += p[0] > 200 && p[1] < 60 && p[2] < 60;
            }
        return red > pixels.height;
    };
    bool fixedShows = false, freedHides = false;
    EXPECT_EQ(runMain([&] {
                  TestX11::User acting;
                  Window const window = waitForClientWindow(acting);
                  if (!window)
                      return;
                  WindowPixels start;
                  if (!waitToSee(acting, window, "the planet", planetAndHudShow, &start) || redLines(start))
                      return acting.askToClose(window);
                  acting.tap(XK_f);
                  acting.key(XK_s, true);
                  fixedShows = waitToSee(acting, window, "the red lines", redLines);
                  acting.key(XK_s, false);
                  acting.tap(XK_f);
                  freedHides = fixedShows && waitToSee(acting, window, "the view without red lines",
                                                       [&](WindowPixels const& pixels) { return !redLines(pixels); });
                  acting.askToClose(window);
              }),
              0);
    EXPECT_TRUE(fixedShows);
    EXPECT_TRUE(freedHides);
}

// Before the first frame no terrain has been traced, so no ground found:
// the planet's sphere stands in, and the first frame's near plane lies
// before the planet, not beyond it.
TEST_F(ClientStart, TheFirstFrameSeesThePlanet)
{
    int code = 0;
    ASSERT_TRUE(System::startUp(code));
    System::enterWorld();
    ASSERT_EQ(Env::planets.count(), 1u);
    Env::CPlanet const& planet = *Env::planets[0];
    float const toSurface = Env::aspect.position[2] - static_cast<float>(planet.radius);
    EXPECT_NEAR(Env::height_above_ground, toSurface, planet.heightRange);
    EXPECT_LT(Env::znear, toSurface - planet.heightRange);
    Net::endConnection();
    vyn.terminate();
    EXPECT_TRUE(boxTexts().empty()) << boxTexts().front();
}

// The environment's set-up makes the vegetation's and the clouds' fade
// ramps and the patterns' index object; the end gives them back while the
// context still exists.
TEST_F(ClientStart, TheTerrainStaticsComeWithTheEnvironmentAndGoBeforeTheContext)
{
    int code = 0;
    ASSERT_TRUE(System::startUp(code));
    TFadeRamps const* const sets[] = {&Env::CPlanet::transparency, &MyFractalClouds<VynOpenGL>::transparency};
    for (TFadeRamps const* set : sets)
        for (VynGLTextureObject const& ramp : *set) {
            ASSERT_FALSE(ramp.isEmpty());
            EXPECT_TRUE(glIsTexture(ramp.getHandle()));
        }
    EXPECT_FALSE(Env::CPlanet::Patterns::pattern_buffer.isEmpty());
    Net::endConnection();
    vyn.terminate();
    for (TFadeRamps const* set : sets)
        for (VynGLTextureObject const& ramp : *set)
            EXPECT_TRUE(ramp.isEmpty());
    EXPECT_TRUE(Env::CPlanet::Patterns::pattern_buffer.isEmpty());
    EXPECT_TRUE(boxTexts().empty()) << boxTexts().front();
}

TEST_F(ClientStart, ClosingTheWindowEndsWithZero)
{
    std::ofstream(CONFIGURATION_FILE) << "[Visual]\nScreenWidth = 320\nScreenHeight = 200\n";
    bool asked = false;
    int const code = runMain([&] {
        TestX11::User acting;
        if (Window window = waitForClientWindow(acting)) {
            acting.askToClose(window);
            asked = true;
        }
    });
    EXPECT_TRUE(asked);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Platform::X11::takeErrors().count, 0u);
}

TEST_F(ClientStart, InterruptAfterAModeSwitchEndsWithZeroAndRestores)
{
    TestX11::User user;
    TestX11::ExtraMode mode;
    mode.add(user.dpy, 640, 480, "_client");
    unsigned int const initialWidth = user.rootWidth();
    std::ofstream(CONFIGURATION_FILE) << "[Visual]\nFullScreen = true\nScreenWidth = 640\nScreenHeight = 480\n";
    bool switched = false;
    int const code = runMain([&] {
        TestX11::User acting;
        switched = acting.waitForRootWidth(640, CLIENT_PATIENCE);
        if (switched)
            kill(getpid(), SIGTERM);
        else if (Window window = waitForClientWindow(acting))
            acting.askToClose(window);
    });
    mode.remove(user.dpy);
    EXPECT_TRUE(switched);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(user.rootWidth(), initialWidth);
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

// Planet "7" is green enough for trees: its kind embeds the whole pool of
// the tree model. Without the model the planet stays bare and nothing is
// said (the model loader reports no missing file); the client goes on.
TEST_F(ClientStart, TreesComeFromTheTreeModelAndWithoutItThePlanetIsBare)
{
    struct Case {
        char const* name;
        bool removeModel;
        size_t entities;
    };
    for (Case const c : {Case{"model present", false, 300}, Case{"model removed", true, 0}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::copy_file(std::filesystem::path(GD_RUN_FOLDER) / "tree.cgs", "tree.cgs",
                                   std::filesystem::copy_options::overwrite_existing);
        if (c.removeModel)
            std::filesystem::remove("tree.cgs");
        boxes.recorder.messages.clear();
        resetEngine();
        size_t embedded = ~size_t{0};
        // The first frame is drawn once the planet stands; the count is read
        // under the scenery's own lock, as the frame's trace takes it.
        EXPECT_EQ(runUntil([&](WindowPixels const& pixels) {
                      if (!hudTextShows(pixels))
                          return false;
                      Env::scenery.lock();
                      embedded = Env::scenery.structureEntities.size();
                      Env::scenery.unlock();
                      return true;
                  }),
                  0);
        EXPECT_TRUE(satisfied);
        EXPECT_EQ(embedded, c.entities);
        EXPECT_TRUE(boxTexts().empty()) << boxTexts().front();
        // Closing gave the trees back with their planet.
        EXPECT_TRUE(Env::scenery.structureEntities.empty());
    }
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

// What reaches Main as a fatal error, and the text of its box.
struct FatalCase {
    char const* name;
    std::function<void()> throwIt;
    std::string box;
};

class FatalError : public ClientStart, public ::testing::WithParamInterface<FatalCase> {};

TEST_P(FatalError, IsShownAndTheDisplayModeGivenBack)
{
    TestX11::User user;
    TestX11::ExtraMode mode;
    mode.add(user.dpy, 640, 480, "_start");
    unsigned int const width = user.rootWidth();
    std::ofstream(CONFIGURATION_FILE) << "[Visual]\nFullScreen = true\nScreenWidth = 640\nScreenHeight = 480\n";
    writeArchiveWithout("moon");
    ThrowingSink sink("unable to find color-scheme", GetParam().throwIt);
    Platform::MessageSink* const previous = Platform::setMessageSink(&sink);
    int const code = runMain([] {});
    Platform::setMessageSink(previous);
    mode.remove(user.dpy);
    EXPECT_EQ(code, 0);
    ASSERT_EQ(sink.messages.size(), 2u);
    EXPECT_EQ(sink.messages[1].caption, "Fatal Error");
    EXPECT_EQ(sink.messages[1].text, GetParam().box);
    EXPECT_EQ(sink.messages[1].icon, Platform::MessageIcon::Error);
    EXPECT_EQ(user.rootWidth(), width);
}

INSTANTIATE_TEST_SUITE_P(
    Thrown, FatalError,
    ::testing::Values(FatalCase{"Text", [] { throw "the box broke"; }, "the box broke"},
                      FatalCase{"Exception",
                                [] { throw new CException("client/env_client", "show", 42, "the box broke"); },
                                "Exception in line 42 of client/env_client::show\n\"the box broke\""}),
    TestSupport::caseName);

}  // namespace
