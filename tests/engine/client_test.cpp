/*
 * Runs the client's Main() on the fake window, GL and display-mode services and checks its return
 * code, the message boxes and the requests the fakes recorded. A test writes a configuration file,
 * or leaves it out, before the call. Settings that are accepted lead on to a window and a GL
 * context, and the run then ends with 1 because there is no archive. Settings that are refused, or
 * a file that cannot be read, end with 0 before a window is made. ClientWindowSize runs the same
 * path over a table of window sizes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine_fixture.h"
#include "include/general/entry.h"
#include "include/io/config.h"
#include "platform/file_kind.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_names.h"

namespace {

// What a user meets with a file of mode 0200 or 000; root, who runs the
// tests, reads those, so the refusal comes from an installed opener.
std::FILE* refuseEveryFile(char const*, Platform::SOpenFailure& failure)
{
    // false tells the caller that the file exists but cannot be opened. The difference matters
    // because an absent file is answered by writing the default one, which must not happen to a
    // file the user already has.
    failure.missing = false;
    return nullptr;
}

// Binary mode keeps the bytes as they are on disk, so sizes and contents can be compared exactly.
// A file that cannot be opened gives an empty string.
std::string readFile(char const* name)
{
    std::ifstream file(name, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

// config is shared by the whole process, so it is reset on both sides of a test; keys read by one
// run would otherwise still be there for the next.
class ClientMain : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        config.reset();
    }

    void TearDown() override
    {
        config.reset();
        EngineTest::TearDown();
    }

    void writeConfiguration(std::string const& text)
    {
        std::ofstream(CONFIGURATION_FILE, std::ios::binary) << text;
    }

    // The fake GL draws nothing, so these runs end where the archive is
    // missing; the frame loop is the real display's test (client_start).
    void expectOnlyTheArchiveBox() const
    {
        // The size is asserted first because indexing an empty list would be undefined. A failed
        // ASSERT leaves this helper only; the calling test carries on.
        ASSERT_EQ(boxes.messages().size(), 1u);
        EXPECT_EQ(boxes.messages()[0].text, "unable to open archive");
    }

    // Another name for the fixture's window system. The tests here use its window records and
    // failCreate and leave its throwing switches off.
    ThrowingWindows& throwing = windows;
    TestSupport::ScratchWorkingFolder scratch;
};

TEST_F(ClientMain, MissingConfigurationIsWrittenAndDefaultsApply)
{
    EXPECT_EQ(Main(), 1);
    std::string const written = readFile(CONFIGURATION_FILE);
    // The fixed size catches a change to the default text itself, which the comparison on the next
    // line would follow without failing.
    EXPECT_EQ(written.size(), 979u);
    EXPECT_EQ(written, default_configuration_file);
    ASSERT_FALSE(gl.requests.empty());
    EXPECT_EQ(gl.requests[0].depthBits, 16u);  // the sample's 24 counts from the next start
    EXPECT_EQ(gl.requests[0].colorBits, 24u);
    EXPECT_TRUE(modes.switches.empty());
    EXPECT_EQ(throwing.windows.size(), 1u);
    EXPECT_TRUE(throwing.windows[0].popup);
    EXPECT_EQ(throwing.windows[0].rect.right, 800);
    // The fake keeps the record of a destroyed window, so one window was made and none is left
    // alive.
    EXPECT_EQ(throwing.liveWindowCount(), 0u);
    EXPECT_EQ(gl.contextsDestroyed, 1u);
    expectOnlyTheArchiveBox();
}

TEST_F(ClientMain, TheSampleReadsBackAsItsKeys)
{
    writeConfiguration(default_configuration_file);
    EXPECT_EQ(Main(), 1);
    expectOnlyTheArchiveBox();
    EXPECT_EQ(gl.requests[0].depthBits, 24u);
    // config keeps its keys after Main() returns, so they can be looked up here. The 0 is the
    // fallback for a key that is not there, so 75 must have come from the file.
    EXPECT_EQ(config.getUnsigned("Visual.RefreshRate", 0), 75u);
    EXPECT_FALSE(config.defined("Game.Flow.GeometryUpload"));
    EXPECT_FLOAT_EQ(Env::global_lod, 1.0f);
}

TEST_F(ClientMain, ConfigurationErrorsAreListedAndEndWithZero)
{
    // The key stands before any section header, which makes it an error; the same key under
    // [Visual] is accepted.
    writeConfiguration("ScreenWidth = 800\n");
    EXPECT_EQ(Main(), 0);
    ASSERT_EQ(boxes.messages().size(), 1u);
    EXPECT_EQ(boxes.messages()[0].caption, "error");
    // rfind with position 0 can match at the very start only, so this checks the prefix without
    // searching the rest of the text.
    EXPECT_EQ(boxes.messages()[0].text.rfind(
                  "Glimmerdeep will terminate due to the following errors in your configuration-file:\n", 0),
              0u);
    EXPECT_NE(boxes.messages()[0].text.find("(0)"), std::string::npos);
    EXPECT_TRUE(throwing.windows.empty());
}

TEST_F(ClientMain, VisualKeysFillTheRequest)
{
    writeConfiguration("[Visual]\nColorBits = 280\nDepthBits = 24\nFSAA = 4\nVerticalSync = true\n"
                       "ScreenWidth = 640\nScreenHeight = 480\n");
    // This assignment replaces the fixture's GLX extension string, so swap control is all that is
    // listed during this run.
    gl.glx = "GLX_EXT_swap_control";
    gl.swapControl = true;
    EXPECT_EQ(Main(), 1);
    // Multisampling: a first window without it, then the retry.
    ASSERT_EQ(gl.requests.size(), 2u);
    // 280 is not refused, as a faulty window size would be; the request carries 24, which is 280 -
    // 256.
    EXPECT_EQ(gl.requests[0].colorBits, 24u);
    EXPECT_EQ(gl.requests[0].samples, 0u);
    EXPECT_EQ(gl.requests[1].samples, 4u);
    EXPECT_EQ(gl.requests[1].depthBits, 24u);
    EXPECT_EQ(gl.swapInterval, 1);
    // The retry makes a second window instead of reusing the first, so the configured size is
    // checked on the last one.
    ASSERT_EQ(throwing.windows.size(), 2u);
    EXPECT_EQ(throwing.windows[1].rect.right, 640);
    EXPECT_EQ(throwing.windows[1].rect.bottom, 480);
}

// The accepted range is 0.25 to 2: 5 is lowered to 2, 0.1 is raised to 0.25 and 0.5 passes
// unchanged. Text that is no number gives the default of 1.
TEST_F(ClientMain, MapLevelOfDetailIsClamped)
{
    struct Case {
        char const* value;
        float lod;
    };
    for (Case const c : {Case{"5", 2.0f}, Case{"0.1", 0.25f}, Case{"abc", 1.0f}, Case{"0.5", 0.5f}}) {
        config.reset();
        writeConfiguration(std::string("[Game]\n[Game.Flow]\nMapLOD = ") + c.value + "\n");
        EXPECT_EQ(Main(), 1);
        EXPECT_FLOAT_EQ(Env::global_lod, c.lod) << c.value;
        // SetUp runs once per test, not once per round, so the engine has to be put back by hand
        // before Main() is called again.
        resetEngine();
    }
}

TEST_F(ClientMain, MissingArchiveClosesTheWindowAndEndsWithOne)
{
    // The fixture offers 1024 by 768 as a display mode, so a switch would have been possible; an
    // empty list of switches therefore shows the order of the steps and not a refused mode.
    writeConfiguration("[Visual]\nFullScreen = true\nScreenWidth = 1024\nScreenHeight = 768\n");
    EXPECT_EQ(Main(), 1);
    ASSERT_EQ(boxes.messages().size(), 1u);
    EXPECT_EQ(boxes.messages()[0].caption, "error");
    EXPECT_EQ(boxes.messages()[0].text, "unable to open archive");
    EXPECT_EQ(throwing.liveWindowCount(), 0u);
    EXPECT_EQ(gl.contextsDestroyed, 1u);
    EXPECT_EQ(gl.swaps, 0u);
    // The display is switched only once the archive is open.
    EXPECT_TRUE(modes.switches.empty());
}

TEST_F(ClientMain, WindowFailureEndsWithOne)
{
    throwing.failCreate = true;
    EXPECT_EQ(Main(), 1);
    ASSERT_EQ(boxes.messages().size(), 1u);
    EXPECT_EQ(boxes.messages()[0].text, "unable to create vyn\nContext returns (2): VYN_WINDOW_CREATION_FAILED");

    // The second half needs a fresh start: the recorded box would break the count of one, and the
    // engine and config still hold the state of the first run.
    boxes.recorder.messages.clear();
    resetEngine();
    config.reset();
    throwing.failCreate = false;
    // Windows can be made again, but every frame buffer request is turned down, so the failure now
    // comes from the GL system and carries its negative code.
    gl.accepts = [](Platform::FrameBufferRequest const&) { return false; };
    EXPECT_EQ(Main(), 1);
    ASSERT_EQ(boxes.messages().size(), 1u);
    EXPECT_EQ(boxes.messages()[0].text, "unable to create vyn\nSystem OpenGL returns (-2): VYN_CONFIG_UNSUPPORTED");
}

// Two causes must give the same report: a file the opener refuses and a folder that bears the
// file's name. In both rounds whatever stands at that path has to survive, and the default
// configuration must not replace it.
TEST_F(ClientMain, AConfigurationThatCannotBeReadIsReportedAndKept)
{
    std::string const contents = "[Visual]\nScreenWidth = 640\n";
    for (bool const folder : {false, true}) {
        boxes.recorder.messages.clear();
        config.reset();
        // Clears the file left by the first round, since a folder cannot be created over it. In
        // the first round there may be nothing to remove, which is no error.
        std::filesystem::remove_all(CONFIGURATION_FILE);
        if (folder)
            std::filesystem::create_directory(CONFIGURATION_FILE);
        else
            writeConfiguration(contents);
        Platform::RegularFileOpener const previous =
            Platform::setRegularFileOpener(folder ? nullptr : refuseEveryFile);
        int const code = Main();
        // Put back before the first ASSERT, which may leave the test early and would otherwise
        // keep the refusing opener installed for later tests.
        Platform::setRegularFileOpener(previous);
        EXPECT_EQ(code, 0);
        ASSERT_EQ(boxes.messages().size(), 1u);
        EXPECT_EQ(boxes.messages()[0].text,
                  "Glimmerdeep will terminate due to the following errors in your configuration-file:\n"
                  " (0) Unable to open file \"glimmerdeep.cfg\" in line 0 of '<>' ");
        EXPECT_EQ(std::filesystem::is_directory(CONFIGURATION_FILE), folder);
        if (!folder) {
            EXPECT_EQ(readFile(CONFIGURATION_FILE), contents);
        }
        EXPECT_TRUE(throwing.windows.empty());
    }
}

// Window sizes are judged as written, against what the window system can
// make (1 to 32767 pixels a side): one it cannot is refused as faulty
// settings are, never made into another size.
struct WindowSizeCase {
    char const* name;
    std::string visual;  // the [Visual] section's lines
    std::string errors;  // the box's list; empty when the window opens
    // Read only when errors is empty, so rows that expect a refusal leave both sides at 0.
    int width = 0;
    int height = 0;
};

class ClientWindowSize : public ClientMain, public ::testing::WithParamInterface<WindowSizeCase> {};

TEST_P(ClientWindowSize, IsMadeAsAskedOrRefusedNamingTheSettingAndItsRange)
{
    WindowSizeCase const& c = GetParam();
    writeConfiguration("[Visual]\n" + c.visual);
    // An accepted size still ends with 1 because of the missing archive; the window made before
    // that shows the size.
    if (c.errors.empty()) {
        EXPECT_EQ(Main(), 1);
        expectOnlyTheArchiveBox();
        ASSERT_EQ(throwing.windows.size(), 1u);
        EXPECT_EQ(throwing.windows[0].rect.right - throwing.windows[0].rect.left, c.width);
        EXPECT_EQ(throwing.windows[0].rect.bottom - throwing.windows[0].rect.top, c.height);
        return;
    }
    EXPECT_EQ(Main(), 0);
    ASSERT_EQ(boxes.messages().size(), 1u);
    EXPECT_EQ(boxes.messages()[0].caption, "error");
    EXPECT_EQ(boxes.messages()[0].text,
              "Glimmerdeep will terminate due to the following errors in your configuration-file:\n" + c.errors);
    EXPECT_TRUE(throwing.windows.empty());
    EXPECT_TRUE(gl.requests.empty());
}

// A refused row puts the number of the error, the setting and the value as written in front of
// this text.
std::string const WIDE = ": the window system makes windows 1 to 32767 pixels wide";
std::string const HIGH = ": the window system makes windows 1 to 32767 pixels high";

// The large values are picked so that a narrowed number would look valid: 70000 - 65536 = 4464
// and, in 32 bits, 4294968096 - 4294967296 = 800. The range therefore has to be judged on the
// digits as written. Leading zeros do not count towards the value, but 000 is quoted unchanged. A
// value of 10000 digits is shortened to its first twelve and the digit count. A side that is not
// set, or is no number, takes its default of 800 or 600. With both sides at fault the errors are
// numbered from 0.
INSTANTIATE_TEST_SUITE_P(
    Table, ClientWindowSize,
    ::testing::Values(
        WindowSizeCase{"Largest", "ScreenWidth = 32767\nScreenHeight = 32767\n", "", 32767, 32767},
        WindowSizeCase{"Smallest", "ScreenWidth = 1\nScreenHeight = 1\n", "", 1, 1},
        WindowSizeCase{"LeadingZeros", "ScreenWidth = 0000000001600\n", "", 1600, 600},
        WindowSizeCase{"NoNumberTakesTheDefault", "ScreenWidth = wide\n", "", 800, 600},
        WindowSizeCase{"OnePastTheLargest", "ScreenWidth = 32768\n", " (0) Visual.ScreenWidth = 32768" + WIDE},
        WindowSizeCase{"CutTo16BitsWouldBe4464", "ScreenWidth = 70000\n", " (0) Visual.ScreenWidth = 70000" + WIDE},
        WindowSizeCase{"CutTo16BitsWouldBeZero", "ScreenWidth = 65536\n", " (0) Visual.ScreenWidth = 65536" + WIDE},
        WindowSizeCase{"Zero", "ScreenHeight = 0\n", " (0) Visual.ScreenHeight = 0" + HIGH},
        WindowSizeCase{"ZerosOnly", "ScreenHeight = 000\n", " (0) Visual.ScreenHeight = 000" + HIGH},
        WindowSizeCase{"WrappedTo800", "ScreenWidth = 4294968096\n", " (0) Visual.ScreenWidth = 4294968096" + WIDE},
        WindowSizeCase{"TenThousandNines", "ScreenWidth = " + std::string(10000, '9') + "\n",
                       " (0) Visual.ScreenWidth = 999999999999... (10000 digits)" + WIDE},
        WindowSizeCase{"BothSides", "ScreenWidth = 0\nScreenHeight = 100000\n",
                       " (0) Visual.ScreenWidth = 0" + WIDE + "\n (1) Visual.ScreenHeight = 100000" + HIGH}),
    TestSupport::caseName);
