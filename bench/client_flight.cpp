// The whole client at 1024 x 768 on a scripted flight over planet "7"
// (orbit to a terrain-following low flight, a turn to the sky and back:
// tests/terrain_run/flight.h), beside a plain lit, textured grid of as
// many triangles filling the view, drawn by the same engine in the same
// window and run; the ratio of their frames is what the planet costs over
// an ordinary mesh.
//
// One process runs the client's own start-up, frame loop and frame
// procedure, so the figures are the user's:
//   BM_ClientFlight       the time from the start of the start-up to the
//                         end of the first frame, with the shares of the
//                         planet's build, of the start-up before it (the
//                         rest is the frame) and of the frame's terrain
//                         trace; the flight's median and
//                         worst frame, the terrain trace's share of a frame
//                         (median: the casts with the generation they wait
//                         for), the triangles the terrain draws per frame
//                         (median), the sectors it generates (in all, and
//                         in the frame that generates most)
//   BM_LitTexturedGrid    the reference's median and worst frame, and the
//                         flight's median frame over the reference's
// A frame lasts until its swap is done on the GPU too (glFinish). The run
// happens in a temporary copy of the run folder, on the X display of
// DISPLAY (llvmpipe under Xvfb in the project's runs).
#include <benchmark/benchmark.h>

// Before the X headers, whose None is a macro.
#include "platform/message_box.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "client/env_client.h"
#include "client/env_environment.h"
#include "client/env_network.h"
#include "include/general/exception.h"
#include "include/vyn/vyn_lights.h"
#include "include/vyn/vyn_platform.h"
#include "platform/x11/x11_system.h"
#include "tests/support/run_folder.h"
#include "tests/terrain_run/flight.h"

namespace {

constexpr unsigned int WIDTH = 1024, HEIGHT = 768;
// Ten seconds of flight at 30 frames a second: 300 frames.
constexpr unsigned int FLIGHT_FPS = 30;
// The flight's height over the ground and its speed in units per second.
constexpr double ALTITUDE = 20, SPEED = 300;
// The start view's frames before the flight's. The first ends the time to
// the first frame; the flight's script is made, over the terrain the start
// view generated, while the third is drawn.
constexpr unsigned int START_FRAMES = 3;
TCodeLocation const here("bench/client_flight", "drawGrid", 1);

double milliseconds(unsigned long long ticks)
{
    return timer.toSecondsd(ticks) * 1000;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double worst(std::vector<double> const& values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// A copy of the run folder as the current directory, configured for the
// benchmark's window; the client reads and writes there.
class CRunFolder {
public:
    CRunFolder()
        : home(std::filesystem::current_path()),
          folder(std::filesystem::temp_directory_path() /
                 ("glimmerdeep-bench-client-flight-" + std::to_string(getpid())))
    {
        TestSupport::copyRunFolder(GD_RUN_FOLDER, folder);
        std::filesystem::current_path(folder);
        std::ofstream(CONFIGURATION_FILE) << "[Visual]\nScreenWidth = " << WIDTH << "\nScreenHeight = " << HEIGHT
                                          << "\n";
        // The log opened where the program started; the client's belongs here.
        logfile.open("log.txt", true);
    }
    ~CRunFolder()
    {
        std::filesystem::current_path(home);
        std::filesystem::remove_all(folder);
    }
    CRunFolder(CRunFolder const&) = delete;
    CRunFolder& operator=(CRunFolder const&) = delete;

private:
    std::filesystem::path home;
    std::filesystem::path folder;
};

// Times whole frames from inside a frame procedure: each call first waits
// for the GPU to finish what the previous frame sent, so the time between
// two calls is one frame with its swap and the engine's loop around it.
class CFrameClock {
public:
    // The previous frame's length in ms; negative on the first call.
    double tick()
    {
        glFinish();
        unsigned long long const now = CTimer::now();
        double const length = calls++ ? milliseconds(now - last) : -1;
        last = now;
        return length;
    }
    unsigned long long lastTick() const { return last; }
    unsigned int count() const { return calls; }

private:
    unsigned long long last = 0;
    unsigned int calls = 0;
};

// The triangles the terrain drew in the frame just ended: the ground of
// every rendered sector, and its water and vegetation layer where it has them.
double terrainTriangles(Env::CPlanet const& planet)
{
    using Patterns = Env::CPlanet::Patterns;
    unsigned long long indices = 0;
    for (unsigned int l = 0; l < planet.renderCount.size(); ++l)
        for (unsigned int i = 0; i < planet.renderCount[l]; ++i) {
            auto const& sector = *planet.renderList[l][i];
            unsigned int const p = Patterns::getPattern(sector);
            unsigned int const layers = 1 + (sector.hasWater ? 1 : 0) + (sector.hasTrees ? 1 : 0);
            unsigned int const count = Patterns::pattern_offset[p + 1] - Patterns::pattern_offset[p];
            indices += static_cast<unsigned long long>(layers) * count;
        }
    return static_cast<double>(indices / 3);
}

// The script over the planet, coming down where its ground (as far as the
// start view has generated it) stands above the sea: the flight follows
// terrain, not water.
CScriptedFlight flightOverLand(Env::CPlanet& planet)
{
    TFlightScale scale{planet.radius, planet.seaLevel, ALTITUDE, SPEED, planet.seaLevel};
    scale.start = CScriptedFlight(scale, FLIGHT_FPS).landfall(planet);
    return CScriptedFlight(scale, FLIGHT_FPS);
}

// The client from its start-up through its first frame and the flight, each
// frame its own frame procedure's, with the camera placed by the script.
class CClientFlight {
public:
    static bool frame() { return run->next(); }

    // False, with `error` set, when the client did not start.
    bool fly()
    {
        run = this;
        try {
            unsigned long long const begin = CTimer::now();
            int code = 0;
            if (!System::startUp(code)) {
                error = "the client did not start (exit code " + std::to_string(code) + ")";
                return false;
            }
            unsigned long long const planetBegin = CTimer::now();
            startUpMs = milliseconds(planetBegin - begin);
            System::enterWorld();
            planetBuildMs = milliseconds(CTimer::now() - planetBegin);
            if (!Env::local) {
                error = "no planet \"7\"";
                return false;
            }
            vyn.assign(frame);
            vyn.execute();
            firstFrameMs = milliseconds(firstFrameEnd - begin);
        } catch (CException* thrown) {
            std::unique_ptr<CException> const exception(thrown);
            error = exception->ErrorMessage<CString>().c_str();
        } catch (char const* text) {
            error = text;
        }
        return error.empty();
    }

    std::string error;
    // From the start of the start-up to the end of the first frame: the
    // start-up before the planet, the planet's build, the frame.
    double firstFrameMs = 0;
    double startUpMs = 0;
    double planetBuildMs = 0;
    double firstTraceMs = 0;
    std::vector<double> frameMs;
    std::vector<double> traceShare;
    std::vector<double> triangles;
    std::vector<double> generated;

private:
    // Every call ends the frame before and draws the next. The start view
    // comes first, as the client shows it after its start-up; the flight's
    // camera moves where the client's resolve would move it, before the
    // frame's cameras are handed out.
    bool next()
    {
        double const length = clock.tick();
        unsigned int const drawn = clock.count() - 1;
        if (drawn == 1) {
            firstFrameEnd = clock.lastTick();
            firstTraceMs = milliseconds(MyStatistics::traceTicks);
        } else if (drawn == 2) {
            script.emplace(flightOverLand(*Env::local));
        } else if (drawn > START_FRAMES) {
            frameMs.push_back(length);
            traceShare.push_back(milliseconds(MyStatistics::traceTicks) / length);
            triangles.push_back(terrainTriangles(*Env::local));
            generated.push_back(static_cast<double>(MyStatistics::made - madeBefore));
        }
        madeBefore = MyStatistics::made;
        if (script && frameMs.size() == script->frames())
            return false;
        System::draw();
        unsigned int const following = drawn + 1;
        if (script && following >= START_FRAMES && following - START_FRAMES < script->frames())
            placeCamera(following - START_FRAMES);
        return System::resolve();
    }

    // The client's camera where the script has it in flight frame i.
    void placeCamera(unsigned int i)
    {
        float eye[3], target[3];
        script->view(*Env::local, i, eye, target);
        // Upright over the planet's centre, which stands at the origin.
        lookAt(Env::aspect, eye, target, eye);
        Env::aspect.VynCamera<float>::build();
    }

    static inline CClientFlight* run = nullptr;
    std::optional<CScriptedFlight> script;
    CFrameClock clock;
    unsigned long long firstFrameEnd = 0;
    long long madeBefore = 0;
};

// A flat grid of quads in the plane z = 0, `width` x `height` around the
// origin, its cells as near to square as the count allows: position, normal
// (towards +z) and texture coordinates per vertex, the texture repeated
// eight times across.
struct CGridMesh {
    static constexpr unsigned int BAND = 8;

    CGridMesh(double triangles, float width, float height)
        : rows(std::max(8u, static_cast<unsigned int>(std::lround(std::sqrt(triangles / 2 * height / width))))),
          columns(std::max(8u, static_cast<unsigned int>(std::lround(triangles / 2 / rows))))
    {
        for (unsigned int r = 0; r <= rows; ++r)
            for (unsigned int c = 0; c <= columns; ++c) {
                float const u = static_cast<float>(c) / static_cast<float>(columns);
                float const v = static_cast<float>(r) / static_cast<float>(rows);
                vertices.insert(vertices.end(), {(u - 0.5f) * width, (v - 0.5f) * height, 0, 0, 0, 1});
                vertices.insert(vertices.end(), {8 * u, 8 * v * height / width});
            }
        // Counter-clockwise seen from +z.
        for (unsigned int r = 0; r < rows; ++r)
            for (unsigned int c = 0; c < columns; ++c) {
                unsigned int const a = r * (columns + 1) + c, d = a + columns + 1;
                indices.insert(indices.end(), {a, a + 1, d + 1, a, d + 1, d});
            }
    }

    unsigned int rows;
    unsigned int columns;
    std::vector<float> vertices;
    std::vector<unsigned int> indices;
};

// The reference scene in the client's window: the grid from buffer objects
// with one texture of the archive, lit by the client's sun, filling the
// view from one unit away as the terrain fills it, every triangle in view
// and facing the camera; drawn through the engine's loop like the flight.
class CReferenceScene {
public:
    static constexpr int FIELD_OF_VIEW = 45;

    CReferenceScene(double triangles, unsigned int frames)
        : mesh(triangles, 2 * viewHeight() * vyn.pixelAspect, 2 * viewHeight()), frames(frames), material(1),
          texture(Env::textures[Env::native][Env::desert])
    {
        material.loadDefaults(true, true, true);
        material.vertex_band = CGridMesh::BAND;
        vertices = VynOpenGL::vertexObject(mesh.vertices.data(), static_cast<unsigned int>(mesh.vertices.size()));
        indices = VynOpenGL::indexObject(mesh.indices.data(), static_cast<unsigned int>(mesh.indices.size()));
        camera.make(vyn.pixelAspect, 0.5, 2.0, FIELD_OF_VIEW);
        camera.locate(0, 0, 1);
    }
    ~CReferenceScene()
    {
        VynOpenGL::unbindAll();
        VynOpenGL::discardObject(vertices);
        VynOpenGL::discardObject(indices);
    }
    CReferenceScene(CReferenceScene const&) = delete;
    CReferenceScene& operator=(CReferenceScene const&) = delete;

    bool usable() const { return !texture.isEmpty(); }

    void draw()
    {
        run = this;
        vyn.assign(frame);
        vyn.execute();
    }

    double triangleCount() const { return static_cast<double>(mesh.indices.size() / 3); }

    std::vector<double> frameMs;

private:
    static bool frame() { return run->next(); }
    // Half the view's height one unit in front of the camera.
    static float viewHeight() { return std::tan(FIELD_OF_VIEW * std::numbers::pi_v<float> / 360); }

    bool next()
    {
        if (double const length = clock.tick(); length >= 0)
            frameMs.push_back(length);
        if (frameMs.size() == frames)
            return false;
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glDisable(GL_FOG);
        vyn.pick(camera);
        vyn.enableLighting();
        VynOpenGL::bindMaterial(material, &texture);
        VynOpenGL::bindVertices(mesh.vertices.data(), static_cast<unsigned int>(mesh.vertices.size()), vertices,
                                CGridMesh::BAND, here);
        VynOpenGL::bindIndices(mesh.indices.data(), static_cast<unsigned int>(mesh.indices.size()), indices);
        VynOpenGL::render(0, static_cast<unsigned int>(mesh.indices.size()));
        VynOpenGL::unbindAll();
        vyn.disableLighting();
        return true;
    }

    static inline CReferenceScene* run = nullptr;
    CGridMesh mesh;
    std::size_t frames;
    VynMaterialConfiguration material;
    VynGLTextureObject texture;
    VynGLVertexObject vertices;
    VynGLIndexObject indices;
    VynAngularCamera<float> camera;
    CFrameClock clock;
};

// The run folder, the client and its figures, from the flight to the end of
// the process.
struct CSession {
    CSession()
    {
        // The renderer's per-frame bins of one large draw outgrow the C
        // library's trim threshold: by default its heap is then given back
        // and faulted in again every frame, or not, depending on what the
        // process freed before (the threshold follows the largest freed
        // block). Fixed thresholds make both runs measure drawing alone.
        mallopt(M_MMAP_THRESHOLD, 16 << 20);
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
        useVynPlatform({&Platform::X11::windowSystem(), &Platform::X11::cursorSystem(), &Platform::X11::glSystem(),
                        &Platform::X11::displayModeSystem()});
    }
    CSession(CSession const&) = delete;
    CSession& operator=(CSession const&) = delete;

    // Ends the client as Main ends it, once: after the last benchmark that
    // draws, or at the exit when that one did not run. Not from a
    // destructor: the engine's own statics, made during the start-up, are
    // gone by the time this object's turn comes.
    void endClient()
    {
        if (!started || ended)
            return;
        ended = true;
        if (flown)
            Net::endConnection();
        vyn.terminate();
    }

    // The first message box's text, or empty.
    std::string firstBox() const { return boxes.messages().empty() ? std::string() : boxes.messages()[0].text; }

    Platform::ScopedMessageRecorder boxes;
    CRunFolder folder;
    CClientFlight flight;
    bool started = false;
    bool flown = false;
    bool ended = false;
};

CSession& session()
{
    static CSession one;
    return one;
}

bool displayOpen()
{
    return std::getenv("DISPLAY") && Platform::X11::displayAvailable();
}

void BM_ClientFlight(benchmark::State& state)
{
    if (!displayOpen()) {
        state.SkipWithError("no display");
        return;
    }
    CSession& s = session();
    for (auto _ : state) {
        s.started = true;
        s.flown = s.flight.fly();
    }
    // Before the engine's statics made since go (exit handlers and statics
    // end in the reverse order of their making).
    std::atexit([] { session().endClient(); });
    if (!s.flown || !s.firstBox().empty()) {
        state.SkipWithError((s.flight.error.empty() ? s.firstBox() : s.flight.error).c_str());
        return;
    }
    CClientFlight const& f = s.flight;
    state.counters["first_frame_ms"] = f.firstFrameMs;
    state.counters["planet_build_share"] = f.planetBuildMs / f.firstFrameMs;
    state.counters["start_up_share"] = f.startUpMs / f.firstFrameMs;
    state.counters["first_trace_share"] = f.firstTraceMs / f.firstFrameMs;
    state.counters["frames"] = static_cast<double>(f.frameMs.size());
    state.counters["median_ms"] = median(f.frameMs);
    state.counters["worst_ms"] = worst(f.frameMs);
    state.counters["trace_share"] = median(f.traceShare);
    state.counters["triangles"] = median(f.triangles);
    state.counters["generated"] = std::accumulate(f.generated.begin(), f.generated.end(), 0.0);
    state.counters["worst_frame_generated"] = worst(f.generated);
}

// The reference: as many triangles as the flight's median frame drew.
void drawReference(benchmark::State& state, CClientFlight const& flight)
{
    CReferenceScene scene(median(flight.triangles), static_cast<unsigned int>(flight.frameMs.size()));
    if (!scene.usable()) {
        state.SkipWithError("no ground texture in the archive");
        return;
    }
    for (auto _ : state)
        scene.draw();
    state.counters["median_ms"] = median(scene.frameMs);
    state.counters["worst_ms"] = worst(scene.frameMs);
    state.counters["triangles"] = scene.triangleCount();
    state.counters["flight_over_reference"] = median(flight.frameMs) / median(scene.frameMs);
}

void BM_LitTexturedGrid(benchmark::State& state)
{
    if (!displayOpen()) {
        state.SkipWithError("no display");
        return;
    }
    CSession& s = session();
    if (!s.flown) {
        state.SkipWithError("the flight did not run: the reference draws in its window");
        return;
    }
    drawReference(state, s.flight);
    s.endClient();
}

BENCHMARK(BM_ClientFlight)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LitTexturedGrid)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
