// The image cache: sharing, stream positions, failures and the byte budget.
#include <gtest/gtest.h>

#include "graphics/image_fixtures.h"
#include "graphics/uARGB8888Manager.h"
#include "graphics/uARGBSaveFile.h"

using namespace zuv;
using namespace zuv::test;

namespace {

// A pack-like stream: some bytes, the entry, more bytes.
struct TEntryStream {
    TMemoryStream stream;
    size_t at = 0;
    int32_t length = 0;
    // The entry normally begins at a position other than 0 and is followed by other bytes, so a
    // reader that starts at 0 or reads to the end of the stream is noticed. The stream is left at
    // the entry, as the cache expects it.
    TEntryStream(const std::string& entry, size_t before = 9) {
        stream = TMemoryStream(std::string(before, 'x') + entry + "tail");
        at = before;
        length = int32_t(entry.size());
        stream.Seek(at);
    }
};

}  // namespace

TEST(ImageCache, SameNameGivesTheSameImageAndSkipsTheEntry) {
    TARGB8888Manager cache(1 << 20);
    TEntryStream a(ReadFixture("rgba.png"));
    auto first = cache.AcquireImage(a.stream, a.length, "bg\\Room.png");
    ASSERT_TRUE(first);
    // The cache must leave the stream just behind the entry, whether it decoded the picture or
    // skipped it, so that a caller can go on with what follows.
    EXPECT_EQ(a.stream.Position(), a.at + size_t(a.length));
    EXPECT_EQ(first->Width(), 5);
    EXPECT_EQ(first->Row(1)[2], BasePixel(2, 1, true));
    EXPECT_TRUE(first->HasTransparency());

    // The second user's bytes are never read: garbage of the same length gives the cached image.
    TEntryStream b(std::string(size_t(a.length), '\0'));
    // Only the case of the name differs, and it must still find the first image. A miss would try
    // to decode the zero bytes and give no image.
    auto second = cache.AcquireImage(b.stream, b.length, "BG\\room.png");
    EXPECT_EQ(second.get(), first.get());
    EXPECT_EQ(b.stream.Position(), b.at + size_t(b.length));
    ASSERT_EQ(cache.Count(), 1u);
    EXPECT_EQ(cache.Entry(0).lockCount, 2);
    // The size is counted in bytes of decoded pixels, 5 × 3 at 4 bytes each, not in bytes of the
    // file. The budget is compared with this figure.
    EXPECT_EQ(cache.Entry(0).size, 5 * 3 * 4);
    cache.ReleaseImage(first);
    // Releasing also empties the caller's pointer, so it cannot be used or released a second time.
    EXPECT_FALSE(first);
    cache.ReleaseImage(second);
    EXPECT_EQ(cache.Count(), 1u);  // unlocked but within the budget: it stays
}

TEST(ImageCache, EveryReaderWorksThroughTheCache) {
    TARGB8888Manager cache(1 << 20);
    TMemoryStream argb;
    WriteArgbSaveFile(argb, 1, MakePicture(5, 3, [](int x, int y) { return BasePixel(x, y, true); }), 90);
    struct Case {
        std::string name, bytes;
        bool transparent;
    };
    // The JPEG and the container rewind to 0, so they come as streams of their own.
    const Case cases[] = {
        {"a.bmp", ReadFixture("24.bmp"), false},
        {"a.png", ReadFixture("rgb.png"), false},
        {"b.png", ReadFixture("rgba.png"), true},
        {"a.jpg", ReadFixture("colour.jpg"), false},
        {"a.argb", argb.Bytes(), true},
    };
    for (const Case& c : cases) {
        // These two get no bytes in front of them; with a prefix their readers would rewind to the
        // wrong place.
        const bool own = c.name == "a.jpg" || c.name == "a.argb";
        TEntryStream s(c.bytes, own ? 0 : 5);
        auto image = cache.AcquireImage(s.stream, s.length, c.name);
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(image->Width(), 5) << c.name;
        EXPECT_EQ(image->HasTransparency(), c.transparent) << c.name;
        // The tolerance of 8 is there for the lossy JPEG. The transparency flag is checked
        // exactly, since it tells whether the alpha channel survived.
        EXPECT_TRUE(Near(image->Row(2)[4], BasePixel(4, 2, c.transparent), 8)) << c.name;
        cache.ReleaseImage(image);
    }
}

TEST(ImageCache, PicturesThatCannotBeReadGiveNoImageAndNoEntry) {
    // The notice handler is global, so it is replaced by one that does nothing while the refused
    // JPEG is read and taken out again at the end of the test.
    SetJpegRefusedNotice([](const std::string&) {});
    TARGB8888Manager cache(1 << 20);
    const std::string png = ReadFixture("rgba.png"), jpg = ReadFixture("cmyk.jpg");
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"a.PNG", png},                          // extension in capitals
        {"a.gif", png},                          // unknown extension
        {"noext", png},
        {"b.png", png.substr(0, png.size() / 2)}, // damaged
        {"c.jpg", jpg},                          // refused JPEG
        {"d.argb", "not a container at all, just text"},
    };
    for (const Case& c : cases) {
        TEntryStream s(c.bytes, 0);
        TARGB8888Manager::TImagePtr image;
        EXPECT_NO_THROW(image = cache.AcquireImage(s.stream, s.length, c.name));
        EXPECT_FALSE(image) << c.name;
        // A failed picture also leaves the stream behind its entry, so one bad picture does not
        // upset the reading of the next. Nothing is stored for it either, as the count of 0 below
        // shows.
        EXPECT_EQ(s.stream.Position(), size_t(s.length)) << c.name;
    }
    EXPECT_EQ(cache.Count(), 0u);
    SetJpegRefusedNotice(nullptr);
}

TEST(ImageCache, BudgetAndFlushEvictOnlyImagesWithoutUsers) {
    TARGB8888Manager cache(0);
    TEntryStream a(ReadFixture("rgba.png"));
    auto held = cache.AcquireImage(a.stream, a.length, "held.png");
    TEntryStream b(ReadFixture("rgb.png"));
    auto released = cache.AcquireImage(b.stream, b.length, "released.png");
    // A weak pointer watches the image without being a user of it; a second shared pointer would
    // keep it alive and hide the eviction.
    std::weak_ptr<TARGB8888> watch = released;
    cache.ReleaseImage(released);
    // Budget 0: the unused image goes at once, the one in use stays.
    EXPECT_TRUE(watch.expired());
    ASSERT_EQ(cache.Count(), 1u);

    // The budget has to be raised before the release, because with budget 0 the image would be
    // dropped at once and the next acquire would have nothing to find.
    cache.SetBudget(1 << 20);
    cache.ReleaseImage(held);
    EXPECT_EQ(cache.Count(), 1u);
    TEntryStream c(ReadFixture("rgba.png"));
    auto again = cache.AcquireImage(c.stream, c.length, "held.png");
    cache.Flush();
    EXPECT_EQ(cache.Count(), 1u);  // in use
    EXPECT_EQ(cache.Capacity(), 1 << 20);
    cache.ReleaseImage(again);
    cache.Flush();
    EXPECT_EQ(cache.Count(), 0u);

    // A budget smaller than two pictures keeps one of them once both are released.
    cache.SetBudget(5 * 3 * 4);
    TEntryStream d(ReadFixture("rgba.png")), e(ReadFixture("rgb.png"));
    auto one = cache.AcquireImage(d.stream, d.length, "one.png");
    auto two = cache.AcquireImage(e.stream, e.length, "two.png");
    cache.ReleaseImage(one);
    cache.ReleaseImage(two);
    EXPECT_EQ(cache.Count(), 1u);
}

TEST(ImageCache, ReleasingAnImageTheCacheDoesNotHoldFreesIt) {
    TARGB8888Manager cache(1 << 20);
    auto loose = std::make_shared<TARGB8888>();
    loose->SetSize(2, 2);
    std::weak_ptr<TARGB8888> watch = loose;
    // The cache has no entry for this image, so the release only drops the caller's reference.
    // That was the last one, and the image is freed.
    cache.ReleaseImage(loose);
    EXPECT_TRUE(watch.expired());
    // The global accessor returns the same cache on each call. Its budget is 0 here, so it keeps
    // only images that are in use until a larger budget is set.
    EXPECT_EQ(&ImageCache(), &ImageCache());
    EXPECT_EQ(ImageCache().Capacity(), 0);
}
