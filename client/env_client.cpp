// The game client's start-up and shut-down.
#include "include/general/link_anchor.h"
#include "client/env_client.h"

#include <memory>

#include "include/general/exception.h"
#include "include/general/log.h"
#include "include/io/config.h"
#include "include/io/string_file.h"
#include "include/math/basic.h"
#include "platform/message_box.h"

constinit Vyn<VynOpenGL> vyn;

namespace Env {
float global_lod = 1.0f;
}  // namespace Env

namespace HUD {
VynVisualConsole<VynOpenGL, VynGLTextureFont> console;
CExtendedParser parser;
}  // namespace HUD

// Truncated at start-up; the client writes nothing to it.
CMutexLog logfile("log.txt", true);

namespace {

// False when the program has to end: the configuration has errors.
bool importConfiguration()
{
    if (config.import(CONFIGURATION_FILE))
        return true;
    // Only a file that does not exist gets the sample; one that exists but
    // cannot be read is listed with the other errors and left as it is.
    if (config.primaryFileNotFound()) {
        // A failure to write the sample is no reason to stop: the defaults apply.
        StringFile::CStringFile sample(0);
        if (sample.createNew(CONFIGURATION_FILE)) {
            sample << default_configuration_file;
            sample.close();
        }
        return true;
    }
    ErrMessage(CString("Glimmerdeep will terminate due to the following errors in your configuration-file:\n") +
               config.listErrors());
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

int run()
{
    if (!importConfiguration())
        return 0;
    requestFrameBuffer();
    Env::global_lod = BasicMath::clamped(config.getFloat("Game.Flow.MapLOD", 1.0f), 0.25f, 2.0f);
    unsigned int const height = config.getUnsigned("Visual.ScreenHeight", 600);
    unsigned int const width = config.getUnsigned("Visual.ScreenWidth", 800);
    vyn.resizeWindow(width, height);
    vyn.lockRegion();
    if (!vyn.create(true)) {
        ErrMessage(CString("unable to create vyn\n") + vyn.errorStr());
        return 1;
    }
    if (config.getBool("Visual.FullScreen", false))
        vyn.applyWindowScreen(config.getUnsigned("Visual.RefreshRate", 0));
    vyn.assign(System::loop);
    vyn.execute();
    vyn.terminate();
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

int Main()
{
    try {
        return run();
    } catch (CException* thrown) {
        std::unique_ptr<CException> const exception(thrown);
        fatalError(exception->ErrorMessage<CString>().c_str());
    } catch (char const* text) {
        fatalError(text);
    }
    return 0;
}
