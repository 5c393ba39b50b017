/*
 * Checks when renderer handles count as empty, that texture handles compare and report their name
 * through the entry they point to, and that the shared mutex is reentrant. The handle tests set
 * fields on local objects. The mutex test probes from a second thread, since the holder's own
 * tryLock would succeed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "include/vyn/vyn_objects.h"

namespace {

TEST(RendererObjectsTest, NewHandlesAreEmpty)
{
    EXPECT_TRUE(VynGLVertexObject{}.isEmpty());
    EXPECT_TRUE(VynGLIndexObject{}.isEmpty());
    EXPECT_TRUE(VynGLQueryObject{}.isEmpty());
    EXPECT_TRUE(VynGLPBufferObject{}.isEmpty());
    const VynGLTextureObject texture;
    EXPECT_TRUE(texture.isEmpty());
    EXPECT_EQ(texture.getHandle(), 0u);

    VynGLQueryObject query;
    query.query = 4;
    EXPECT_FALSE(query.isEmpty());
}

TEST(RendererObjectsTest, TextureCopiesShareTheirEntry)
{
    CDataModule<unsigned int> entry;
    entry.ident = 17;
    VynGLTextureObject a;
    a.entry = &entry;
    const VynGLTextureObject copy = a;
    EXPECT_FALSE(copy != a);
    EXPECT_EQ(copy.getHandle(), 17u);
    EXPECT_TRUE(VynGLTextureObject{} != a);
    a.glName = 5;  // unused by textures: the entry decides
    EXPECT_FALSE(a.isEmpty());
}

TEST(RendererObjectsTest, ObjectMutexIsReentrantAndExclusive)
{
    System::CMutex& mutex = VynVisualInterface::vs_mutex();
    EXPECT_EQ(&mutex, &VynVisualInterface::vs_mutex());
    System::CMutexGuard outer(mutex);
    {
        System::CMutexGuard inner(mutex);  // a nested release of a held texture
        // Starts true, so the check passes only if the thread ran and was refused.
        std::atomic<bool> taken{true};
        std::thread other([&] {
            taken = mutex.tryLock();
            if (taken)
                mutex.release();
        });
        other.join();
        EXPECT_FALSE(taken);
    }
    // The inner guard has released by now, but the outer one still holds, so another thread must
    // be refused.
    std::atomic<bool> stillHeld{false};
    std::thread other([&] {
        stillHeld = !mutex.tryLock();
        if (!stillHeld)
            mutex.release();
    });
    other.join();
    EXPECT_TRUE(stillHeld);
}

}  // namespace
