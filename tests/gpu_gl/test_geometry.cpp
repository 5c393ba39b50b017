// Vertex and index objects and indexed drawing, through buffer objects and
// through the caller's memory, with the checks that hold a draw to its sources.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <atomic>
#include <thread>
#include <vector>

#include "include/vyn/vyn_opengl.h"
#include "tests/gpu_gl/gpu_gl_test.h"
#include "tests/support/expect_exception.h"

namespace {

// Handed to bindVertices as the caller's location; the stride test expects its line in the
// exception.
const TCodeLocation here("tests/gpu_gl/test_geometry", "draw", 1);

// A 3 x 3 grid of points over the unit square (vertex r * 3 + c at
// (c / 2, r / 2)), and per quarter of the square two triangles: the lower
// right one first. Five leading indices of vertex 0 put the quarters at
// 5, 11, 17 and 23.
struct Grid {
    Grid()
    {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                vertices.insert(vertices.end(), {c * 0.5f, r * 0.5f, 0.0f});
        // The padding makes a draw that ignores its first index visible: indices 0 to 5 are all
        // vertex 0, which covers no pixel.
        indices.assign(5, 0);
        for (unsigned int quarter : {0u, 1u, 2u, 3u}) {
            // The quarter's bottom-left vertex. Quarter 3 gives 1 * 3 + 1 = 4, hence the triangles
            // 4, 5, 8 and 4, 8, 7. With four quarters the list has 5 + 24 = 29 indices.
            const unsigned int a = (quarter / 2) * 3 + quarter % 2;
            indices.insert(indices.end(), {a, a + 1, a + 4, a, a + 4, a + 3});
        }
    }
    static unsigned int first(unsigned int quarter) { return 5 + 6 * quarter; }

    std::vector<float> vertices;
    std::vector<unsigned int> indices;
};

// Which of the eight half-quarters are lit: lower-right then upper-left
// triangle of the quarters bottom-left, bottom-right, top-left, top-right.
std::vector<bool> litHalves()
{
    // Reads one pixel well inside each triangle, away from the diagonal and the quarter's edges.
    // Window rows count from the bottom, so quarter 3 starts at (32, 32) and is sampled at (60,
    // 36) below its diagonal and at (36, 60) above it. Red above 128 counts as lit.
    std::vector<bool> halves;
    for (int quarter = 0; quarter < 4; ++quarter) {
        const int x = (quarter % 2) * 32, y = (quarter / 2) * 32;
        halves.push_back(GpuTest::pixel(x + 28, y + 4)[0] > 128);
        halves.push_back(GpuTest::pixel(x + 4, y + 28)[0] > 128);
    }
    return halves;
}

std::vector<bool> onlyQuarter(unsigned int quarter)
{
    // Quarter q owns entries 2q and 2q + 1, so quarter 2 sets entries 4 and 5.
    std::vector<bool> halves(8, false);
    halves[quarter * 2] = halves[quarter * 2 + 1] = true;
    return halves;
}

// Positions only, three floats a vertex, drawn white.
void positionLayout()
{
    // The band is the smallest stride bindVertices accepts, in floats, so it has to be set before
    // vertices are bound.
    VynOpenGL::state.vertex_band = 3;
    VynOpenGL::state.vertex = {0, 3};
    glColor3f(1, 1, 1);
}

void clear()
{
    glClear(GL_COLOR_BUFFER_BIT);
}

class BufferGeometryTest : public GpuTest::GpuGLTest {
protected:
    void setUpWithContext() override
    {
        GpuGLTest::setUpWithContext();
        // The skip returns from this function before the layout is set. The teardown can still run
        // then, with both handles empty.
        if (!VynOpenGLPointer::glGenBuffers)
            GTEST_SKIP() << "no buffer objects";
        positionLayout();
    }

    void tearDownWithContext() override
    {
        // The buffers go before the base teardown resets the entry points needed to delete them.
        // Discarding an empty handle just returns false, so tests may leave either one unused.
        VynOpenGL::discardObject(vertices);
        VynOpenGL::discardObject(indices);
        GpuGLTest::tearDownWithContext();
    }

    Grid grid;
    VynGLVertexObject vertices;
    VynGLIndexObject indices;
};

TEST_F(BufferGeometryTest, AnErrorLeftByEarlierWorkDoesNotFailTheUpload)
{
    GLint ignored = 0;
    glGetIntegerv(0x854D, &ignored);  // a combiner limit Mesa does not know: an error stays pending
    ASSERT_TRUE(VynOpenGL::vertexObject(vertices, grid.vertices.data(), unsigned(grid.vertices.size())));
    // The error is raised anew before the second upload, since the first may already have consumed
    // the pending one.
    glGetIntegerv(0x854D, &ignored);
    ASSERT_TRUE(VynOpenGL::indexObject(indices, grid.indices.data(), unsigned(grid.indices.size())));
    EXPECT_TRUE(VynOpenGL::isValid(vertices));
    // Sizes are in bytes: 27 floats make 108 and 29 indices make 116.
    EXPECT_EQ(VynOpenGL::resolveObjectSize(vertices), grid.vertices.size() * 4);
    EXPECT_EQ(VynOpenGL::resolveObjectSize(indices), grid.indices.size() * 4);
    // The span is the highest index plus one. The grid's highest index is 8, so a draw needs 9
    // vertices.
    EXPECT_EQ(indices.vertexSpan, 9u);
}

TEST_F(BufferGeometryTest, ContentReadsBackAndRefusesShortRoom)
{
    const std::vector<float> twelve{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    vertices = VynOpenGL::vertexObject(twelve.data(), 12);
    ASSERT_FALSE(vertices.isEmpty());
    std::vector<float> back(12, 0);
    // Room is counted in elements, not bytes. One float too few gives -1 and leaves the target
    // untouched; enough room gives the number copied.
    EXPECT_EQ(VynOpenGL::getContent(vertices, back.data(), 11), -1);
    EXPECT_EQ(back, std::vector<float>(12, 0)) << "nothing copied into short room";
    EXPECT_EQ(VynOpenGL::getContent(vertices, back.data(), 12), 12);
    EXPECT_EQ(back, twelve);

    const unsigned int name = vertices.glName;
    // Growing from 12 to 27 floats goes through the same handle, so the GL name must stay while
    // the count changes.
    ASSERT_TRUE(VynOpenGL::vertexObject(vertices, grid.vertices.data(), unsigned(grid.vertices.size())));
    EXPECT_EQ(vertices.glName, name) << "an update keeps the buffer";
    EXPECT_EQ(vertices.count, grid.vertices.size());
    // Twelve floats were enough before the update; the buffer now holds 27, so the same call is
    // refused.
    EXPECT_EQ(VynOpenGL::getContent(vertices, back.data(), 12), -1);

    indices = VynOpenGL::indexObject(grid.indices.data(), unsigned(grid.indices.size()));
    std::vector<unsigned int> indexBack(grid.indices.size());
    EXPECT_EQ(VynOpenGL::getContent(indices, indexBack.data(), unsigned(indexBack.size())), int(indexBack.size()));
    EXPECT_EQ(indexBack, grid.indices);

    EXPECT_TRUE(VynOpenGL::discardObject(vertices));
    EXPECT_TRUE(vertices.isEmpty());
    EXPECT_EQ(vertices.count, 0u);
    // A discard empties the handle, so a second one finds nothing to release and returns false.
    EXPECT_FALSE(VynOpenGL::discardObject(vertices));
    EXPECT_EQ(VynOpenGL::resolveObjectSize(vertices), 0u);
}

TEST_F(BufferGeometryTest, DrawsRangesAndRefusesWhatTheBuffersDoNotHold)
{
    vertices = VynOpenGL::vertexObject(grid.vertices.data(), unsigned(grid.vertices.size()));
    indices = VynOpenGL::indexObject(grid.indices.data(), unsigned(grid.indices.size()));
    VynOpenGL::bindVertices<float>(nullptr, vertices, 3, here);
    VynOpenGL::bindIndices<unsigned int>(nullptr, indices);
    // The buffer's 27 floats at a stride of 3 make 9 vertices.
    EXPECT_EQ(VynOpenGL::boundVertexCount(), 9u);
    EXPECT_EQ(VynOpenGL::boundIndexCount(), grid.indices.size());

    for (unsigned int quarter : {0u, 3u}) {
        clear();
        EXPECT_TRUE(VynOpenGL::render(Grid::first(quarter), 6));
        EXPECT_EQ(litHalves(), onlyQuarter(quarter)) << "quarter " << quarter;
    }
    clear();
    // Three strip indices from 17 on are 3, 4 and 7: the lower-right triangle of the top-left
    // quarter, which is entry 4 of the halves.
    EXPECT_TRUE(VynOpenGL::renderStrip(Grid::first(2), 3));
    EXPECT_EQ(litHalves(), (std::vector<bool>{false, false, false, false, true, false, false, false}));

    clear();
    // 23 + 12 = 35 runs past the 29 indices.
    EXPECT_FALSE(VynOpenGL::render(Grid::first(3), 12)) << "past the last index";
    // In 32 bits 0xFFFFFFFF + 2 is 1, so a check that merely compared first + count with the index
    // count would let this through.
    EXPECT_FALSE(VynOpenGL::render(0xFFFFFFFFu, 2)) << "a range that wraps";
    EXPECT_EQ(litHalves(), std::vector<bool>(8, false));

    // Indices that reach vertex 9 of a 9-vertex buffer.
    std::vector<unsigned int> reaching{0, 1, 9};
    // The span of these indices is 10 against 9 bound vertices. The handle is local, so the test
    // releases it itself; the fixture frees just its own two.
    VynGLIndexObject far = VynOpenGL::indexObject(reaching.data(), 3);
    VynOpenGL::bindIndices<unsigned int>(nullptr, far);
    EXPECT_FALSE(VynOpenGL::render(0, 3));
    VynOpenGL::discardObject(far);
}

TEST_F(BufferGeometryTest, AnEmptyIndexHandleDrawsFromCallerMemory)
{
    vertices = VynOpenGL::vertexObject(grid.vertices.data(), unsigned(grid.vertices.size()));
    indices = VynOpenGL::indexObject(grid.indices.data(), unsigned(grid.indices.size()));
    VynOpenGL::bindVertices<float>(nullptr, vertices, 3, here);
    VynOpenGL::bindIndices<unsigned int>(nullptr, indices);
    // Copies indices 11 to 16, the second quarter, into a list that starts at 0.
    std::vector<unsigned int> own(grid.indices.begin() + Grid::first(1), grid.indices.begin() + Grid::first(2));
    // Binding caller memory has to unbind the index buffer: while one is bound, GL reads the index
    // pointer as an offset into it.
    VynOpenGL::bindIndices(own.data(), unsigned(own.size()), VynGLIndexObject{});
    GLint bound = -1;
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
    clear();
    // Drawing from 0 tells the two sources apart: the first six indices of the earlier buffer are
    // all vertex 0 and would light nothing.
    EXPECT_TRUE(VynOpenGL::render(0, 6));
    EXPECT_EQ(litHalves(), onlyQuarter(1));
}

TEST_F(BufferGeometryTest, VertexUploadsTakeNoLock)
{
    // Another thread holds the object mutex until the upload is done: an
    // upload that took it would never end.
    std::atomic<bool> held{false}, uploaded{false};
    std::thread holder([&] {
        System::CMutexGuard guard(VynVisualInterface::vs_mutex());
        held = true;
        while (!uploaded)
            std::this_thread::yield();
    });
    // Waiting until the lock is surely held matters: an upload that ran earlier could take the
    // mutex and still finish.
    while (!held)
        std::this_thread::yield();
    // EXPECT and not ASSERT, because an early return would destroy the thread while it is still
    // joinable, which terminates the program.
    EXPECT_TRUE(VynOpenGL::vertexObject(vertices, grid.vertices.data(), unsigned(grid.vertices.size())));
    uploaded = true;
    holder.join();
}

class ClientGeometryTest : public GpuTest::GpuGLTest {
protected:
    // Leaves the buffer object group out, so drawing has to go through client arrays.
    ClientGeometryTest() : GpuGLTest(VynExtensionGroup::MULTITEXTURE) {}

    void setUpWithContext() override
    {
        GpuGLTest::setUpWithContext();
        positionLayout();
    }

    Grid grid;
};

TEST_F(ClientGeometryTest, WithoutBufferObjectsNothingIsUploaded)
{
    VynGLVertexObject vertices;
    EXPECT_FALSE(VynOpenGL::vertexObject(vertices, grid.vertices.data(), 27));
    EXPECT_TRUE(vertices.isEmpty());
    EXPECT_TRUE(VynOpenGL::indexObject(grid.indices.data(), 29).isEmpty());
    EXPECT_EQ(VynOpenGL::resolveObjectSize(vertices), 0u);
    float room[4];
    // An empty handle has nothing to copy, so the result is 0 and not the -1 that stands for short
    // room.
    EXPECT_EQ(VynOpenGL::getContent(vertices, room, 4), 0);
}

TEST_F(ClientGeometryTest, DrawsRangesOfCallerMemory)
{
    VynOpenGL::bindVertices(grid.vertices.data(), VynGLVertexObject{}, 3, here);
    VynOpenGL::bindIndices(grid.indices.data(), VynGLIndexObject{});
    clear();
    // Indices 5 to 13: the two triangles of the first quarter and the first of the second.
    EXPECT_TRUE(VynOpenGL::render(5, 9));
    EXPECT_EQ(litHalves(), (std::vector<bool>{true, true, true, false, false, false, false, false}));
}

TEST_F(ClientGeometryTest, CountedMemoryHoldsTheDraw)
{
    // Eight vertices: the last quarter, which needs vertex 8, is refused.
    VynOpenGL::bindVertices(grid.vertices.data(), 24, VynGLVertexObject{}, 3, here);
    // With counts given for both arrays, a draw can be held to them just as with buffer objects:
    // 24 floats at a stride of 3 are 8 vertices, and there are 29 indices.
    VynOpenGL::bindIndices(grid.indices.data(), unsigned(grid.indices.size()), VynGLIndexObject{});
    clear();
    EXPECT_FALSE(VynOpenGL::render(Grid::first(3), 6));
    // Indices 24 to 29 would be needed, and the last one is 28.
    EXPECT_FALSE(VynOpenGL::render(Grid::first(3) + 1, 6)) << "past the last index";
    EXPECT_EQ(litHalves(), std::vector<bool>(8, false));
    // The first quarter uses vertices 0, 1, 3 and 4, so the same bindings still allow it.
    EXPECT_TRUE(VynOpenGL::render(Grid::first(0), 6));
    EXPECT_EQ(litHalves(), onlyQuarter(0));
}

TEST_F(ClientGeometryTest, AStrideShorterThanTheMaterialsVertexThrows)
{
    VynOpenGL::state.vertex_band = 10;
    std::vector<float> wide(40, 0.0f);
    EXPECT_TRUE(throwsCException([&] { VynOpenGL::bindVertices(wide.data(), VynGLVertexObject{}, 9, here); },
                                 "expected vertex-band 10 but got 9", here.line));
    // A stride equal to the band or longer is accepted; the longer one is padding between
    // vertices.
    VynOpenGL::bindVertices(wide.data(), VynGLVertexObject{}, 10, here);
    VynOpenGL::bindVertices(wide.data(), VynGLVertexObject{}, 12, here);
    GLint stride = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_STRIDE, &stride);
    // GL holds the stride in bytes: 12 floats of 4 bytes.
    EXPECT_EQ(stride, 48);
}

TEST_F(ClientGeometryTest, DebugGeometryOnlyOutsideAMaterialPass)
{
    VynStructure structure;
    VynColorVertex corner{{0, 0, 0, 1}, {1, 0, 0, 1}};
    for (auto [x, y] : {std::pair{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}}) {
        corner.position[0] = x;
        corner.position[1] = y;
        structure.quads.push_back(corner);
    }
    // A layer count other than zero stands for a material pass in progress, in which debug
    // geometry must not be drawn.
    VynOpenGL::state.layerCount = 1;
    EXPECT_TRUE(throwsCException([&] { VynOpenGL::render(structure); }, "misplaced render-call"));
    // Ends the pass, after which the very same structure draws: its red quad covers the whole
    // window, so the middle pixel is red.
    VynOpenGL::unbindAll();
    clear();
    VynOpenGL::render(structure);
    EXPECT_EQ(GpuTest::pixel(32, 32), (std::array<unsigned char, 4>{255, 0, 0, 255}));
}

}  // namespace
