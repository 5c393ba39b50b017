// Frames per second of one indexed mesh of 1,000,000 triangles drawn from
// buffer objects, beside the same mesh drawn from the program's memory
// (client arrays); the ratio of the two rates is the figure. Renders into a
// small window of the X display in DISPLAY (llvmpipe under Xvfb in the
// project's runs), so the vertex work, not the fill, decides.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/gl_window.h"

namespace {

constexpr unsigned int columns = 1000, rows = 500;  // 2 triangles a cell
const TCodeLocation here("bench/gpu_draw", "frame", 1);

struct Mesh {
    Mesh()
    {
        for (unsigned int r = 0; r <= rows; ++r)
            for (unsigned int c = 0; c <= columns; ++c)
                vertices.insert(vertices.end(), {2.0f * c / columns - 1, 2.0f * r / rows - 1, 0.0f});
        for (unsigned int r = 0; r < rows; ++r)
            for (unsigned int c = 0; c < columns; ++c) {
                const unsigned int a = r * (columns + 1) + c, d = a + columns + 1;
                indices.insert(indices.end(), {a, a + 1, d + 1, a, d + 1, d});
            }
    }
    std::vector<float> vertices;
    std::vector<unsigned int> indices;
};

// The window, with the mesh's layout bound: positions only, drawn white.
bool openContext()
{
    if (!BenchGL::openContext(64, 64))
        return false;
    glColor3f(1, 1, 1);
    VynOpenGL::state.vertex_band = 3;
    VynOpenGL::state.vertex = {0, 3};
    return true;
}

void drawFrames(benchmark::State& state, Mesh const& mesh, VynGLVertexObject const& vertices,
                VynGLIndexObject const& indices)
{
    VynOpenGL::bindVertices(mesh.vertices.data(), unsigned(mesh.vertices.size()), vertices, 3, here);
    VynOpenGL::bindIndices(mesh.indices.data(), unsigned(mesh.indices.size()), indices);
    // The driver's first draw of a source builds its own copies: not a frame.
    VynOpenGL::render(0, unsigned(mesh.indices.size()));
    glFinish();
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        if (!VynOpenGL::render(0, unsigned(mesh.indices.size())))
            state.SkipWithError("draw refused");
        glFinish();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["triangles"] = double(mesh.indices.size() / 3);
    VynOpenGL::unbindAll();
}

void BM_BufferObjects(benchmark::State& state)
{
    if (!openContext() || !VynOpenGLPointer::glGenBuffers) {
        state.SkipWithError("no display or no buffer objects");
        return;
    }
    static const Mesh mesh;
    VynGLVertexObject vertices = VynOpenGL::vertexObject(mesh.vertices.data(), unsigned(mesh.vertices.size()));
    VynGLIndexObject indices = VynOpenGL::indexObject(mesh.indices.data(), unsigned(mesh.indices.size()));
    drawFrames(state, mesh, vertices, indices);
    VynOpenGL::discardObject(vertices);
    VynOpenGL::discardObject(indices);
}

// The reference: the same draw from the program's memory.
void BM_ClientArrays(benchmark::State& state)
{
    if (!openContext()) {
        state.SkipWithError("no display");
        return;
    }
    static const Mesh mesh;
    drawFrames(state, mesh, VynGLVertexObject{}, VynGLIndexObject{});
}

BENCHMARK(BM_BufferObjects)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ClientArrays)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
