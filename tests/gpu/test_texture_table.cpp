// The texture table's counting, its back-links and its refusals, over a
// renderer that only counts what it is asked to make and release.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "include/image/image.h"
#include "include/image/image_record.h"
#include "include/vyn/vyn_archive.h"
#include "tests/support/expect_exception.h"
#include "tests/support/texture_record.h"

namespace {

using Face = TestSupport::TextureFace;
using Record = TestSupport::TextureRecord;

// Hands out distinct texture entries and counts uploads and releases.
struct CountingRenderer {
    // The functions are static, so the counts have to be too. They outlive each test, and SetUp
    // sets uploads and releases back to zero.
    static inline int uploads = 0;
    static inline int releases = 0;
    // Not reset by SetUp; a test that reads it clears it first.
    static inline unsigned int lastCount = 0;
    // Owns every entry handed out. Textures hold bare pointers to them, and these stay valid while
    // the vector grows because each entry has its own allocation.
    static inline std::vector<std::unique_ptr<CDataModule<unsigned int>>> entries;

    static VynGLTextureObject textureObject(CImage const** images, unsigned int count, VisualEnum::eTextureMode)
    {
        for (unsigned int i = 0; i < count; ++i)
            EXPECT_NE(images[i], nullptr) << "a face that did not decode reached the renderer";
        // Counts calls, not images: a cube of six faces is one upload with a lastCount of 6.
        ++uploads;
        lastCount = count;
        entries.push_back(std::make_unique<CDataModule<unsigned int>>());
        // Numbered after the push, so the first entry gets 1 and no two are alike.
        entries.back()->ident = static_cast<unsigned int>(entries.size());
        VynGLTextureObject texture;
        texture.entry = entries.back().get();
        texture.kind = count == 6 ? VynGLTextureObject::kindCube : VynGLTextureObject::kind2D;
        return texture;
    }
    static void discardObject(VynGLTextureObject& texture)
    {
        ++releases;
        // Only the handle is cleared; the entry itself stays in `entries`.
        texture.entry = nullptr;
    }
};

using Table = VynTextureTable<CountingRenderer, Record>;

class TextureTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CountingRenderer::uploads = CountingRenderer::releases = 0;
        CImage image(4, 4, 3);
        // The cast keeps the low 8 bits, so i = 37 gives 259 and stores 3.
        for (unsigned int i = 0; i < image.size(); ++i)
            image.getData()[i] = static_cast<unsigned char>(i * 7);
        ASSERT_TRUE(ImageRecord::compose(image, 0, goodRecord));
        badRecord = goodRecord;
        badRecord.back() ^= 0xFF;  // the CRC no longer matches
    }

    // A record of `count` faces, all good or with face `bad` broken.
    Record& record(unsigned int count, int bad = -1)
    {
        auto& r = *records.emplace_back(std::make_unique<Record>());
        r.faceCount = static_cast<unsigned char>(count);
        for (unsigned int i = 0; i < count; ++i) {
            auto& bytes = int(i) == bad ? badRecord : goodRecord;
            auto& face = *faces.emplace_back(std::make_unique<Face>());
            // The face borrows the fixture's bytes, so goodRecord and badRecord must not be
            // resized once a record has been built.
            face.record = bytes.data();
            face.size = static_cast<unsigned int>(bytes.size());
            r.faces[i] = &face;
        }
        return r;
    }

    std::vector<unsigned char> goodRecord, badRecord;
    std::vector<std::unique_ptr<Record>> records;
    std::vector<std::unique_ptr<Face>> faces;
    // Declared last and so destroyed first, while the records and faces it was given still exist.
    Table table;
};

TEST_F(TextureTableTest, CountsUsersAndThrowsForAnUnheldRecord)
{
    Record& r = record(1);
    const VynGLTextureObject first = table.retrieve(&r);
    const VynGLTextureObject second = table.retrieve(&r);
    EXPECT_FALSE(first.isEmpty());
    EXPECT_FALSE(first != second) << "both users share one texture";
    EXPECT_EQ(CountingRenderer::uploads, 1);
    EXPECT_EQ(table.references(&r), 2);
    // The record stores the address of the table's marker base, so the table is converted to that
    // type before comparing.
    EXPECT_EQ(r.tableLink, static_cast<TestSupport::TableMarker*>(&table));
    EXPECT_NE(r.link, nullptr);

    table.discard(&r);
    EXPECT_EQ(CountingRenderer::releases, 0) << "one user is left";
    table.discard(&r);
    EXPECT_EQ(CountingRenderer::releases, 1);
    EXPECT_EQ(table.count(), 0u);
    // The last discard also clears the back-link, which would otherwise lead to an entry that is
    // gone.
    EXPECT_EQ(r.link, nullptr);
    // One discard more than there were retrievals throws; a null record, by contrast, is ignored.
    EXPECT_TRUE(throwsCException([&] { table.discard(&r); }, "trying to erase non-allocated texture", 85));
    table.discard(nullptr);  // nothing happens
}

TEST_F(TextureTableTest, FindsARecordWhoseBackLinkWasLost)
{
    Record& r = record(1);
    table.retrieve(&r);
    // With both fields wiped, the table can recognise the record only by searching its own
    // entries, and doing so must restore the link.
    r.tableLink = nullptr;
    r.link = nullptr;
    table.retrieve(&r);
    EXPECT_EQ(CountingRenderer::uploads, 1) << "found in the table, not uploaded again";
    EXPECT_EQ(table.references(&r), 2);
    EXPECT_NE(r.link, nullptr);
    table.discard(&r);
    // The same loss is repeated before a discard, which must find the entry by searching too.
    r.link = nullptr;
    table.discard(&r);
    EXPECT_EQ(table.count(), 0u);
}

TEST_F(TextureTableTest, FaceCountDecidesTheKind)
{
    struct Case {
        unsigned int faces;
        bool registered;
        unsigned int uploaded;
    };
    // Zero faces register nothing. Three faces are registered, but a single image reaches the
    // renderer; only six go up together.
    for (Case c : {Case{0, false, 0}, Case{1, true, 1}, Case{3, true, 1}, Case{6, true, 6}}) {
        SCOPED_TRACE(c.faces);
        // A record without faces does not reach the renderer, so the count of the round before
        // would otherwise still stand.
        CountingRenderer::lastCount = 0;
        Record& r = record(c.faces);
        const VynGLTextureObject texture = table.retrieve(&r);
        EXPECT_EQ(texture.isEmpty(), !c.registered);
        EXPECT_EQ(table.references(&r), c.registered ? 1 : 0);
        EXPECT_EQ(CountingRenderer::lastCount, c.uploaded);
        if (c.registered)
            table.discard(&r);
    }
    EXPECT_TRUE(table.retrieve(nullptr).isEmpty());
}

TEST_F(TextureTableTest, AFaceThatDoesNotDecodeGivesAnEmptyTexture)
{
    // One broken face at the start and one further in: checking the first face alone would miss
    // the second case.
    for (int bad : {0, 4}) {
        Record& r = record(6, bad);
        EXPECT_TRUE(table.retrieve(&r).isEmpty());
        // The texture is empty but the record is still held, so this discard is due and does not
        // throw.
        table.discard(&r);
    }
    EXPECT_EQ(CountingRenderer::uploads, 0);
    EXPECT_EQ(table.count(), 0u);
}

TEST_F(TextureTableTest, RecordsAreKeptApart)
{
    Record& a = record(1);
    Record& b = record(1);
    table.retrieve(&a);
    table.retrieve(&b);
    table.retrieve(&b);
    // Counts records, not users: three retrievals of two records make 2.
    EXPECT_EQ(table.count(), 2u);
    table.discard(&a);
    EXPECT_EQ(table.references(&a), 0);
    EXPECT_EQ(table.references(&b), 2);
    EXPECT_TRUE(throwsCException([&] { table.discard(&a); }, "trying to erase non-allocated texture"));
    table.discard(&b);
    table.discard(&b);
}

}  // namespace
