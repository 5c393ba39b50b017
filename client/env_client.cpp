// The game client's start-up and shut-down.
#include "include/general/link_anchor.h"
#include "client/env_client.h"

#include <memory>

#include "client/env_configuration.h"
#include "client/env_console.h"
#include "client/env_controls.h"
#include "client/env_environment.h"
#include "client/env_hud.h"
#include "client/env_network.h"
#include "include/general/exception.h"
#include "include/io/config.h"
#include "include/io/string_file.h"
#include "include/math/basic.h"
#include "platform/message_box.h"

// Values at load, before any constructor runs.
namespace System {
bool running = true;
}  // namespace System

namespace Env {
float global_lod = 1.0f;
float sky_color[4] = {0, 0, 0, 1};
float clear_color[4] = {0, 0, 0, 1};
float znear = 0.1f;
float zfar = 100.0f;
float average_range = 10.0f;
float height_above_ground = 1.0f;
char const* const planet_type_name[PLANET_TYPES] = {"native", "moon", "barren", "gas", "ice"};
}  // namespace Env

// The client's objects, built in this order and destroyed in the reverse one.
Vyn<VynOpenGL> vyn;

namespace HUD {
VynParallelAspect<float> aspect;
VynVisualConsole<VynOpenGL, VynGLTextureFont> console;
CExtendedParser parser;
VynGLTextureObject glow;
VynGLTextureObject flare;
VynTextout<VynGLTextureFont> textout;
}  // namespace HUD

namespace Env {
VynGLQueryObject sun_query;
VynAngularCamera<float> aspect;
VynAngularCamera<float> sr_aspect;
PhysicalSimulation::CPhysicalSpace<CVStdDef> space;
// Before the planets, so it outlives the map-object instances they embed.
MyScenery scenery;
CVector<CPlanet> planets;
VynGLTextureObject textures[TEXTURED_PLANET_TYPES][PLANET_TEXTURES];
// One idle worker per processor until Env::create rebuilds the pool.
System::CPolyCore threads(nullptr, nullptr);
}  // namespace Env

CMutexLog logfile("log.txt", true);

namespace {

// The box of a configuration the client will not start with.
void refuseConfiguration(CString const& errors)
{
    ErrMessage(CString("Glimmerdeep will terminate due to the following errors in your configuration-file:\n") +
               errors);
}

// False when the program has to end: the configuration has errors.
bool importConfiguration()
{
    System::EConfigurationRead const read = System::readConfiguration();
    if (read == System::EConfigurationRead::Read)
        return true;
    // Only a file that does not exist gets the sample; one that exists but
    // cannot be read is listed with the other errors and left as it is.
    if (read == System::EConfigurationRead::Missing) {
        // A failure to write the sample is no reason to stop: the defaults apply.
        StringFile::CStringFile sample(0);
        if (sample.createNew(CONFIGURATION_FILE)) {
            sample << default_configuration_file;
            sample.close();
        }
        return true;
    }
    refuseConfiguration(config.listErrors());
    return false;
}

void requestFrameBuffer()
{
    VynVisualConfig& request = vyn.bufferConfig;
    request.colorBits = static_cast<unsigned char>(config.getUnsigned("Visual.ColorBits", 24) & 0xFF);
    request.depthBits = static_cast<unsigned char>(config.getUnsigned("Visual.DepthBits", 16) & 0xFF);
    request.samples = static_cast<unsigned char>(config.getUnsigned("Visual.FSAA", 0) & 0xFF);
    request.swapInterval = config.getBool("Visual.VerticalSync", false) ? 1 : 0;
}

// Every GL object goes back while the context exists, however the end
// comes: the display's, then the environment's with the planets.
void releaseGLObjects()
{
    HUD::releaseDisplay();
    Env::release();
}

int run()
{
    int code = 0;
    if (!System::startUp(code))
        return code;
    System::enterWorld();
    vyn.assign(System::loop);
    vyn.execute();
    // No sync request follows the end: the thread stops before the node.
    Net::endConnection();
    return 0;
}

// The display mode is given back first: the box must be readable and a
// switched mode would outlive the program.
void fatalError(char const* text)
{
    context.resetScreen();
    Platform::showMessageBox("Fatal Error", text, Platform::MessageIcon::Error);
}

}  // namespace

namespace System {

bool startUp(int& code)
{
    code = 0;
    if (!importConfiguration())
        return false;
    // A window the window system cannot make is refused like any other
    // faulty setting, before the client sets anything up.
    System::SWindowRequest const window = System::configuredWindow();
    if (!window.errors.empty()) {
        refuseConfiguration(window.errors.c_str());
        return false;
    }
    requestFrameBuffer();
    Env::global_lod = BasicMath::clamped(config.getFloat("Game.Flow.MapLOD", 1.0f), 0.25f, 2.0f);
    vyn.resizeWindow(window.size.width, window.size.height);
    vyn.lockRegion();
    if (!vyn.create(true)) {
        ErrMessage(CString("unable to create vyn\n") + vyn.errorStr());
        code = 1;
        return false;
    }
    vyn.assignRelease(releaseGLObjects);
    if (!vyn.archive.open(ARCHIVE_FILE)) {
        ErrMessage("unable to open archive");
        vyn.terminate();
        code = 1;
        return false;
    }
    if (config.getBool("Visual.FullScreen", false))
        vyn.applyWindowScreen(config.getUnsigned("Visual.RefreshRate", 0));
    Control::create();
    Env::create();
    HUD::create();
    Net::create();
    return true;
}

void enterWorld()
{
    // Directly through the command space: not echoed, not recorded.
    HUD::parser.parse("planets.createlocal");
    vynMouse.bind(0, click);
    Env::resolve();
}

}  // namespace System

int Main()
{
    int code = 0;
    try {
        code = run();
    } catch (CException* thrown) {
        std::unique_ptr<CException> const exception(thrown);
        fatalError(exception->ErrorMessage<CString>().c_str());
    } catch (char const* text) {
        fatalError(text);
    }
    vyn.terminate();
    return code;
}
