// Pbuffer records and handles on the fake GL system: what is asked of the
// driver, the retry, replacement in place and the context switches.
#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "include/vyn/vyn_opengl.h"
#include "include/vyn/vyn_pbuffer.h"
#include "tests/support/expect_exception.h"

using VisualEnum::ePBufferType;

TEST(VynPBufferRequest, FollowsTheTypeTable)
{
    struct Case {
        unsigned int type;
        unsigned char samples;
        unsigned int alpha, depth, stencil, sentSamples;
    };
    // The RGBA types add 8 alpha bits, and each type in the table gets depth 16 and stencil 8;
    // samples pass through unchanged.
    Case const cases[] = {
        {VisualEnum::PBUFFER_RGB, 0, 0, 16, 8, 0},      {VisualEnum::PBUFFER_RGBA, 0, 8, 16, 8, 0},
        {VisualEnum::PBUFFER_DEPTH, 0, 0, 16, 8, 0},    {VisualEnum::PBUFFER_RGB_CUBE, 4, 0, 16, 8, 4},
        {VisualEnum::PBUFFER_RGBA_CUBE, 2, 8, 16, 8, 2},
        // Outside the table only pbuffer drawing is asked for, samples neither.
        {5, 4, 0, 0, 0, 0},                               {99, 0, 0, 0, 0, 0},
    };
    for (Case const& c : cases) {
        Platform::PBufferRequest const request =
            vynPBufferRequest(256, 128, static_cast<ePBufferType>(c.type), c.samples);
        EXPECT_EQ(request.width, 256u);
        EXPECT_EQ(request.height, 128u);
        EXPECT_EQ(request.alphaBits, c.alpha) << c.type;
        EXPECT_EQ(request.depthBits, c.depth) << c.type;
        EXPECT_EQ(request.stencilBits, c.stencil) << c.type;
        EXPECT_EQ(request.samples, c.sentSamples) << c.type;
    }
}

class PBufferTest : public EngineTest {
protected:
    VynExtension& registry() { return vynExtension.registry(); }
};

// Asking for 8 samples with a limit of 4 fails twice. The second try gives up the depth buffer but
// keeps the samples, so it fails too and the record is not valid.
TEST_F(PBufferTest, MultisampledRequestIsRetriedOnceWithoutDepth)
{
    gl.maxSamples = 4;
    VynPBuffer const record = registry().createPBuffer(64, 64, VisualEnum::PBUFFER_RGBA, 8);
    EXPECT_FALSE(record.valid);
    ASSERT_EQ(gl.pbufferRequests.size(), 2u);
    EXPECT_EQ(gl.pbufferRequests[0].depthBits, 16u);
    EXPECT_EQ(gl.pbufferRequests[1].depthBits, 0u);
    EXPECT_EQ(gl.pbufferRequests[1].samples, 8u);

    gl.pbufferRequests.clear();
    // A request without samples is not repeated, even when the driver refuses it.
    gl.failCreatePBuffer = true;
    EXPECT_FALSE(registry().createPBuffer(64, 64, VisualEnum::PBUFFER_RGBA, 0).valid);
    EXPECT_EQ(gl.pbufferRequests.size(), 1u);
}

TEST_F(PBufferTest, RecordCarriesTheDriversSize)
{
    VynPBuffer const record = registry().createPBuffer(256, 128, VisualEnum::PBUFFER_DEPTH, 0);
    ASSERT_TRUE(record.valid);
    EXPECT_NE(record.pbuffer, 0u);
    EXPECT_EQ(record.width, 256);
    EXPECT_EQ(record.height, 128);
    EXPECT_EQ(record.type, VisualEnum::PBUFFER_DEPTH);
    registry().destroyPBuffer(record);
    // Making the id current fails, which shows that the driver no longer has it. Later tests check
    // destruction in the same way.
    EXPECT_FALSE(gl.makePBufferCurrent(record.pbuffer));

    // A new record starts with valid false. The id put into it is already dead, so acting on it
    // would destroy it a second time.
    VynPBuffer invalid;
    invalid.pbuffer = record.pbuffer;  // only `valid` counts
    registry().destroyPBuffer(invalid);
}

TEST_F(PBufferTest, HandlesAreMadeMeasuredAndDiscarded)
{
    // An empty handle is a legal value: it counts as valid, measures 0, cannot be bound, and can
    // be discarded without effect.
    VynGLPBufferObject empty;
    EXPECT_TRUE(VynOpenGL::isValid(empty));
    EXPECT_EQ(VynOpenGL::getContent(empty), 0u);
    EXPECT_FALSE(VynOpenGL::bindPBufferObject(empty));
    VynOpenGL::discardObject(empty);
    EXPECT_TRUE(empty.isEmpty());

    // A zero width yields an empty handle and no exception.
    EXPECT_TRUE(VynOpenGL::pbufferObject(0, 16, VisualEnum::PBUFFER_RGB, 0).isEmpty());

    VynGLPBufferObject buffer = VynOpenGL::pbufferObject(256, 128, VisualEnum::PBUFFER_RGBA, 0);
    ASSERT_FALSE(buffer.isEmpty());
    EXPECT_TRUE(VynOpenGL::isValid(buffer));
    // 256 * 128 pixels at six bytes each give 196608.
    EXPECT_EQ(VynOpenGL::getContent(buffer), 196608u);
    EXPECT_EQ(VynOpenGL::resolveObjectSize(buffer), 196608u);
    // The id is copied first, because discardObject() empties the handle and the record cannot be
    // reached through it afterwards.
    Platform::PBufferId const made = buffer.buffer->pbuffer;
    EXPECT_TRUE(VynOpenGL::bindPBufferObject(buffer));
    EXPECT_EQ(gl.currentPBuffer, made);

    VynOpenGL::discardObject(buffer);
    EXPECT_TRUE(buffer.isEmpty());
    EXPECT_FALSE(gl.makePBufferCurrent(made));
}

TEST_F(PBufferTest, ReplacementKeepsTheRecordOrEmptiesTheHandle)
{
    VynGLPBufferObject buffer;
    ASSERT_TRUE(VynOpenGL::pbufferObject(buffer, 32, 32, VisualEnum::PBUFFER_RGB, 0));
    VynPBuffer* const record = buffer.buffer;
    Platform::PBufferId const first = record->pbuffer;

    // The record's address stays the same while its pbuffer is exchanged, so the pointer taken
    // above sees the new width and id. The old pbuffer is destroyed.
    ASSERT_TRUE(VynOpenGL::pbufferObject(buffer, 64, 16, VisualEnum::PBUFFER_RGBA, 0));
    EXPECT_EQ(buffer.buffer, record);
    EXPECT_EQ(record->width, 64);
    EXPECT_NE(record->pbuffer, first);
    EXPECT_FALSE(gl.makePBufferCurrent(first));
    Platform::PBufferId const second = record->pbuffer;

    // A failed replacement does not keep the old pbuffer: it is destroyed and the handle is left
    // empty. The last check uses the saved id, not the record.
    gl.failCreatePBuffer = true;
    EXPECT_FALSE(VynOpenGL::pbufferObject(buffer, 64, 16, VisualEnum::PBUFFER_RGBA, 0));
    EXPECT_TRUE(buffer.isEmpty());
    EXPECT_FALSE(gl.makePBufferCurrent(second));
}

TEST_F(PBufferTest, FailedContextSwitchesThrow)
{
    ASSERT_TRUE(vyn.create(false));
    VynGLPBufferObject buffer = VynOpenGL::pbufferObject(8, 8, VisualEnum::PBUFFER_RGB, 0);
    ASSERT_FALSE(buffer.isEmpty());
    // The handle is filled, so a failed switch throws; an empty handle only makes
    // bindPBufferObject() return false.
    gl.failMakeCurrent = true;
    EXPECT_TRUE(throwsCException([&] { VynOpenGL::bindPBufferObject(buffer); }, "CRITICAL: context-bind failed!", 1));
    EXPECT_TRUE(throwsCException([&] { vyn.unbindPBufferObject(); }, "CRITICAL: context-rebind failed!", 2));
    gl.failMakeCurrent = false;
    VynOpenGL::discardObject(buffer);
}

TEST_F(PBufferTest, EngineRebindsItsContextWhenAPBufferWasBound)
{
    ASSERT_TRUE(vyn.create(false));
    VynGLPBufferObject buffer = VynOpenGL::pbufferObject(8, 8, VisualEnum::PBUFFER_RGB, 0);
    ASSERT_TRUE(VynOpenGL::bindPBufferObject(buffer));
    // The test sets the engine's flag by hand, as the bind above went through VynOpenGL and not
    // through vyn. unbindPBuffer() must clear it and bring back the engine's own context.
    vyn.pbufferBound = true;
    vyn.unbindPBuffer();
    EXPECT_FALSE(vyn.pbufferBound);
    EXPECT_EQ(gl.currentContext, vyn.getGLContext());
    EXPECT_EQ(gl.currentPBuffer, 0u);
    VynOpenGL::discardObject(buffer);
}
