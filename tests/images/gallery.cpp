// The image gallery: lookup order, the weak cache, refused names, the font and tinting.
#include "fileformats/creaturesException.h"
#include "images/blkImage.h"
#include "images/c16Image.h"
#include "images/imageGallery.h"
#include "images/imageTestHelpers.h"
#include "images/s16Image.h"
#include "support/imageWriters.h"
#include "support/tempDir.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {
/// A gallery over two data directories, searched from the second to the first.
struct GalleryFixture : testing::Test {
    // Both directories are declared before the gallery, so they outlive it. Tests put the same
    // name in both to see which one wins.
    TempDir first{"gallery-a"}, second{"gallery-b"};
    bool bmpMode = false;
    // The callbacks hold the fixture, not copies of its state: a test can add files or switch
    // bmpMode after the gallery is built and the next lookup sees the change.
    imageGallery gallery{[this](const std::string& name) { return find(name); }, [this] { return bmpMode; }};

    // Takes a path relative to a data directory, such as Images/norn.c16, and returns the full
    // path, or an empty string when neither directory has it. It doesn't refuse names itself; that
    // is left to the gallery.
    std::string find(const std::string& name) const {
        for (const fs::path* dir : {&second.path, &first.path}) {
            if (fs::exists(*dir / name))
                return (*dir / name).string();
        }
        return {};
    }

    // A 1x1 picture whose single pixel value tells a test which file was read.
    static std::vector<uint8_t> c16Of(uint16_t pixel) { return c16File({Frame16{1, 1, {pixel}}}); }
};

// at() throws on a frame without pixels, so an empty frame fails the test instead of reading past
// the end.
uint16_t firstPixel(const creaturesImage& image) {
    return pixels16(image, 0).at(0);
}
} // namespace

TEST_F(GalleryFixture, SharesALiveImageAndReadsAgainOnceItIsGone) {
    writeFile(first.path / "Images/norn.c16", c16Of(0x1111));
    auto a = gallery.getImage("norn");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->getName(), "norn");
    // The file changes on disk while a is still held, so getting 0x1111 below shows that the
    // second call didn't read it.
    writeFile(first.path / "Images/norn.c16", c16Of(0x2222));
    auto b = gallery.getImage("norn");
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(firstPixel(*b), 0x1111);

    // Both pointers own the image, so both must go before the gallery's weak reference expires.
    a.reset();
    b.reset();
    auto c = gallery.getImage("norn");
    ASSERT_TRUE(c);
    EXPECT_EQ(firstPixel(*c), 0x2222) << "the file was read again";
}

TEST_F(GalleryFixture, BackgroundsAreNeverCached) {
    writeFile(first.path / "Images/room.c16", c16Of(0x1111));
    writeFile(first.path / "Backgrounds/room.blk", blkFile(1, 1, std::vector<uint16_t>(128 * 128, 0x3333)));
    // The sprite and the background share a name on purpose, and sprite stays alive to the end. A
    // cache keyed by name alone would return it for the background, or lose it to the background.
    auto sprite = gallery.getImage("room");
    auto back1 = gallery.getImage("room", true);
    auto back2 = gallery.getImage("room", true);
    ASSERT_TRUE(sprite && back1 && back2);
    // Both are alive here, so different addresses do mean two separate images.
    EXPECT_NE(back1.get(), back2.get());
    EXPECT_EQ(back1->width(0), 128);
    EXPECT_EQ(firstPixel(*back1), 0x3333);
    EXPECT_EQ(gallery.getImage("room").get(), sprite.get());
}

TEST_F(GalleryFixture, ExtensionOrderComesBeforeDirectoryOrder) {
    // s16 in the first-searched directory loses to nothing; s16 anywhere beats c16, c16 beats spr
    writeFile(first.path / "Images/a.s16", s16File({Frame16{1, 1, {0x0101}}}));
    writeFile(second.path / "Images/a.c16", c16Of(0x0202));
    writeFile(second.path / "Images/b.c16", c16Of(0x0303));
    writeFile(second.path / "Images/b.spr", sprFile({Frame8{1, 1, {4}}}));
    writeFile(first.path / "Images/c.spr", sprFile({Frame8{1, 1, {5}}}));
    writeFile(first.path / "Images/d.c16", c16Of(0x0404));
    writeFile(second.path / "Images/d.c16", c16Of(0x0505));

    // The s16 lies in the directory searched last, yet beats the c16 in the one searched first:
    // one extension is tried in both directories before the next extension is tried at all.
    EXPECT_EQ(firstPixel(*gallery.getImage("a")), 0x0101);
    EXPECT_EQ(firstPixel(*gallery.getImage("b")), 0x0303);
    // Data of an spr frame is one palette index per pixel, so it is compared as a byte and not
    // through firstPixel.
    EXPECT_EQ(gallery.getImage("c")->data(0).at(0), 5);
    EXPECT_EQ(firstPixel(*gallery.getImage("d")), 0x0505) << "the last data directory wins";
}

TEST_F(GalleryFixture, SeaMonkeysModeLooksOnlyForBitmaps) {
    writeFile(first.path / "Images/fish.c16", c16Of(0x0101));
    bmpMode = true;
    // The lookup below reports the missing sprite on stderr. The capture keeps that line out of
    // the test output; its text is checked in another test.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(gallery.getImage("fish"));
    testing::internal::GetCapturedStderr();
    writeFile(first.path / "Images/fish.bmp", bmpFile(1, 1, 8, {7}));
    writeFile(first.path / "Backgrounds/sea.bmp", bmpFile(2, 1, 24, {1, 2, 3, 4, 5, 6}));
    // The same name failed a moment ago, so a failed lookup must not be remembered.
    auto fish = gallery.getImage("fish");
    ASSERT_TRUE(fish);
    EXPECT_EQ(fish->format(), if_8bit);
    auto sea = gallery.getImage("sea", true);
    ASSERT_TRUE(sea);
    EXPECT_EQ(sea->format(), if_24bit);
}

TEST_F(GalleryFixture, MissingOrRefusedNamesGiveNullAndOneLine) {
    writeFile(first.path / "Images/x.c16", c16Of(1));
    writeFile(first.path / "secret.c16", c16Of(1));
    // secret.c16 really exists, and find() would return it for Images/../secret.c16, so the null
    // has to come from a check on the name itself.
    const std::pair<std::string, bool> names[] = {{"nothing", false}, {"../secret", false},
                                                  {"..", false},      {"Images/x", false},
                                                  {"..\\x", false},   {"a/../x", true}};
    for (const auto& [name, background] : names) {
        SCOPED_TRACE(name);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(gallery.getImage(name, background));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "imageGallery couldn't find the sprite '" + name + "'\n");
    }
    testing::internal::CaptureStderr();
    // An empty name also gives null, but without the line on stderr.
    EXPECT_FALSE(gallery.getImage(""));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(GalleryFixture, ReaderErrorsPassToTheCallerAndLeaveTheCacheAlone) {
    // Four bytes of flags and then one byte where the two-byte frame count should be, so the
    // reader throws.
    writeFile(first.path / "Images/bad.c16", {1, 0, 0, 0, 9});
    EXPECT_THROW(gallery.getImage("bad"), creaturesException);
    // The same name is then given a good file. Reading it works only if the failed attempt left no
    // entry behind.
    writeFile(first.path / "Images/bad.c16", c16Of(0x0606));
    EXPECT_EQ(firstPixel(*gallery.getImage("bad")), 0x0606);
}

TEST_F(GalleryFixture, AFileCutShortAfterALongerOneFailsAsItWouldAlone) {
    // Every file is read into the same buffer, so a cut-off copy read after the whole file
    // finds its missing bytes still there; it must be refused exactly as on its own.
    std::vector<uint16_t> picture(256 * 128);
    // Every seventh pixel is 0, which is transparent, and the others are made odd so that they
    // can't be 0. The c16 lines therefore hold both transparent and coloured runs.
    for (size_t i = 0; i < picture.size(); i++)
        picture[i] = uint16_t(i % 7 == 0 ? 0 : i | 1);
    Frame16 frame{64, 64, std::vector<uint16_t>(picture.begin(), picture.begin() + 64 * 64)};
    struct cutCase {
        std::string name;
        std::string path; // in the data directory
        bool background;
        std::vector<uint8_t> whole;
        // Reads the bytes with the image class directly, without the gallery and its shared
        // buffer, to get the message to compare with.
        std::function<void(const std::vector<uint8_t>&, const std::string&)> readAlone;
    };
    const cutCase cases[] = {
        {"sprite16", "Images/sprite16.s16", false, s16File({frame, frame}),
         [](const auto& bytes, const auto& name) { readImage<s16Image>(bytes, name); }},
        {"spritec16", "Images/spritec16.c16", false, c16File({frame, frame}),
         [](const auto& bytes, const auto& name) { readImage<c16Image>(bytes, name); }},
        {"room", "Backgrounds/room.blk", true, blkFile(2, 1, picture),
         [](const auto& bytes, const auto& name) { readImage<blkImage>(bytes, name); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Drops the last third of the file, so the headers at the front survive and the pixel data
        // is what runs out.
        std::vector<uint8_t> cut(c.whole.begin(), c.whole.end() - c.whole.size() / 3);
        std::string alone;
        try {
            c.readAlone(cut, c.name);
        } catch (const creaturesException& e) {
            alone = e.what();
        }
        // If the reader didn't throw, alone is still empty and the name isn't found in it, so this
        // also catches a cut file that was accepted.
        ASSERT_NE(alone.find(c.name), std::string::npos) << "the cut file on its own is refused: " << alone;

        writeFile(first.path / c.path, c.whole);
        // Must come before the cut file is read, so that the buffer holds the longer content. The
        // returned pointer dies at the end of this statement; if it were kept, the sprite cases
        // would get the live image back and never read the cut file.
        ASSERT_TRUE(gallery.getImage(c.name, c.background));
        writeFile(first.path / c.path, cut);
        try {
            gallery.getImage(c.name, c.background);
            ADD_FAILURE() << "the cut file was read";
        } catch (const creaturesException& e) {
            // The whole text is compared, so any offset or size in it must match as well.
            EXPECT_EQ(e.what(), alone);
        }
    }
}

TEST_F(GalleryFixture, OpenImageFileNamesTheImageAfterTheFile) {
    writeFile(first.path / "Applet Data/Omelette.s16", s16File({Frame16{1, 1, {9}}}));
    writeFile(first.path / "Images/empty.c16", {});
    // The caller gives the path and the kind, so there is no search over extensions. The name
    // drops both the directory and the extension.
    auto image = gallery.openImageFile("Applet Data/Omelette.s16", ik_s16);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getName(), "Omelette");
    EXPECT_FALSE(gallery.openImageFile("Applet Data/none.s16", ik_s16));
    EXPECT_FALSE(gallery.openImageFile("Images/empty.c16", ik_c16)) << "an empty file cannot be mapped";
}

TEST_F(GalleryFixture, AddImageRecordsUnderItsName) {
    auto made = std::make_shared<creaturesImage>("made", if_8bit, std::vector<std::vector<uint8_t>>{{1}},
                                                 std::vector<uint16_t>{1}, std::vector<uint16_t>{1});
    // There is no file called made, so the lookup below can only be answered from the recorded
    // image.
    gallery.addImage(made);
    EXPECT_EQ(gallery.getImage("made").get(), made.get());
    try {
        // made is still alive here, so its name is taken and a second add is an error, even for
        // the very same image.
        gallery.addImage(made);
        FAIL();
    } catch (const creaturesException& e) {
        EXPECT_STREQ(e.what(), "Can't add image 'made' which already exists");
    }
    EXPECT_THROW(gallery.addImage(nullptr), creaturesException);
    EXPECT_THROW(gallery.addImage(std::make_shared<creaturesImage>("")), creaturesException);
}

TEST_F(GalleryFixture, CharsetFontInEightAndTwentyFourBits) {
    EXPECT_FALSE(gallery.getCharsetDta(if_8bit, 0, 5, 0)) << "no font file";
    // Glyph g is g % 6 + 1 pixels wide, so glyph 4 is 5 wide. The set pixels form a diagonal that
    // starts again at row 6, and glyph 0 has none because of the && g.
    writeFile(first.path / "Images/CHARSET.DTA",
              charsetFile(
                  128, [](unsigned g) { return g % 6 + 1; },
                  [](unsigned g, unsigned x, unsigned y) { return x == y % 6 && g; }));

    auto eight = gallery.getCharsetDta(if_8bit, 1, 0x1234, 2);
    ASSERT_TRUE(eight);
    EXPECT_EQ(eight->getName(), "CHARSET");
    ASSERT_EQ(eight->numframes(), 128u);
    EXPECT_EQ(eight->width(4), 5);
    EXPECT_EQ(eight->height(4), 12);
    EXPECT_EQ(eight->data(4)[0], 0x34) << "set pixels take the low byte of the colour";
    EXPECT_EQ(eight->data(4)[1], 0);
    EXPECT_EQ(eight->data(0)[0], 0) << "glyph 0 has no pixels set";

    auto rgb = gallery.getCharsetDta(if_24bit, 0, 0x00112233, 0);
    ASSERT_TRUE(rgb);
    EXPECT_EQ(rgb->format(), if_24bit);
    // One pixel is three bytes, red first: 0x00112233 becomes 11 22 33. Glyph 1 is two pixels
    // wide, so the next three bytes are the unset pixel beside it.
    EXPECT_EQ(std::vector<uint8_t>(rgb->data(1).begin(), rgb->data(1).begin() + 6),
              (std::vector<uint8_t>{0x11, 0x22, 0x33, 0, 0, 0}));
    // eight is still held, so a cached font would have come back at the same address.
    EXPECT_NE(gallery.getCharsetDta(if_8bit, 0, 1, 0).get(), eight.get()) << "the font is never cached";

    // EuroCharset.dta comes first when both are there
    writeFile(second.path / "Images/EuroCharset.dta",
              charsetFile(
                  256, [](unsigned) { return 1u; }, [](unsigned, unsigned, unsigned) { return false; }));
    // The two files differ in their number of glyphs, 256 against 128, which tells which one was
    // read.
    EXPECT_EQ(gallery.getCharsetDta(if_8bit, 0, 1, 0)->numframes(), 256u);

    try {
        gallery.getCharsetDta(if_16bit_565, 0, 1, 0);
        FAIL();
    } catch (const creaturesException& e) {
        EXPECT_STREQ(e.what(), "Unimplemented format if_16bit_565 when loading charset.dta");
    }
    EXPECT_THROW(gallery.getCharsetDta(if_16bit_555, 0, 1, 0), creaturesException);
}

TEST_F(GalleryFixture, CharsetOfWrongSizeIsReportedBeforeTheFormat) {
    // One byte over the smaller accepted size. The format asked for below is unsupported as well,
    // so the message shows which check comes first.
    writeFile(first.path / "Images/CHARSET.DTA", std::vector<uint8_t>(9473));
    try {
        gallery.getCharsetDta(if_16bit_565, 0, 1, 0);
        FAIL();
    } catch (const creaturesException& e) {
        EXPECT_STREQ(e.what(), "Expected size of charset.dta file to be 9472 or 18944 - got 9473");
    }
}

namespace {
// A 2x1 image: the given pixel, low byte first, then a transparent one. 0x8410 is stored as 10 84
// 00 00.
std::shared_ptr<creaturesImage> onePixel(imageFormat format, uint16_t pixel) {
    std::vector<std::vector<uint8_t>> buffers{{uint8_t(pixel & 255), uint8_t(pixel >> 8), 0, 0}};
    return std::make_shared<creaturesImage>("tinted", format, std::move(buffers), std::vector<uint16_t>{2},
                                            std::vector<uint16_t>{1});
}

// The five settings are neutral at 128. The colours add their distance from 128 to a channel;
// rotation and swap turn theirs into mixing weights.
struct tintCase {
    imageFormat format;
    uint16_t pixel;
    int r, g, b, rotation, swap;
    uint16_t expected;
};

// The first case in full: red 128 + 200 - 128 = 200, then 127 * 200 / 128 = 198, while green and
// blue become 127. Narrowed to 5, 6 and 5 bits these are 24, 31 and 15, which pack to 0xC3EF.
const tintCase tintCases[] = {
    // widened 128, 128, 128; R = 200; weights 0 and 127 give 198, 127, 127
    {if_16bit_565, 0x8410, 200, 128, 128, 128, 128, 0xC3EF},
    // a result of 0 becomes 0x0821 so the pixel stays visible
    {if_16bit_565, 0x0821, 0, 0, 0, 128, 128, 0x0821},
    {if_16bit_555, 0x0421, 0, 0, 0, 128, 128, 0x0821},
    // full swap exchanges red and blue (scaled by 127/128 before narrowing)
    {if_16bit_555, 0x7C00, 128, 128, 128, 128, 255, 0x001E},
    {if_16bit_555, 0x7C00, 128, 128, 128, 128, 0, 0x001F},
    // full rotation mixes red into green
    {if_16bit_565, 0xF800, 128, 128, 128, 0, 128, 0xF7C0},
    // values outside 0..255 clamp instead of spilling into the neighbouring fields
    {if_16bit_565, 0xFFFF, 1000, 1000, 1000, 128, 128, 0xFFFF},
    {if_16bit_565, 0xFFFF, -1000, 128, 128, 128, 128, 0x77DE}, // red 248 - 128
    {if_16bit_565, 0xF800, 128, 128, 128, -500, 128, 0xF7C0},
    {if_16bit_555, 0x7C00, 128, 128, 128, 128, 900, 0x001E},
};
} // namespace

TEST_F(GalleryFixture, TintByTable) {
    for (const auto& c : tintCases) {
        SCOPED_TRACE(testing::Message() << std::hex << "pixel 0x" << c.pixel << " -> 0x" << c.expected);
        auto image = onePixel(c.format, c.pixel);
        auto tinted = gallery.tint(image, c.r, c.g, c.b, c.rotation, c.swap);
        ASSERT_NE(tinted.get(), image.get());
        EXPECT_EQ(tinted->getName(), "tinted");
        EXPECT_EQ(tinted->format(), c.format);
        EXPECT_EQ(pixels16(*tinted, 0), (std::vector<uint16_t>{c.expected, 0}))
            << "transparent pixels stay 0";
        EXPECT_EQ(pixels16(*image, 0)[0], c.pixel) << "the original is unchanged";
    }
}

namespace {
/// The games' tint of one pixel value, worked out on its own from their formula.
uint16_t tintedByFormula(PixelFormat format, uint16_t value, int red, int green, int blue, int rotation,
                         int swap) {
    // Must come first: value 0 is transparent, and the last line would otherwise turn it into a
    // visible 0x0821.
    if (value == 0)
        return 0;
    auto byte = [](int v) { return std::clamp(v, 0, 255); };
    const rgb8 c = format.widen(value);
    // A setting is clamped before it is added and the sum is clamped again, so a red of 1000
    // counts as 255 and adds at most 127.
    const int R = byte(c.r + byte(red) - 128), G = byte(c.g + byte(green) - 128),
              B = byte(c.b + byte(blue) - 128);
    // The weights add up to 127, not 128. A neutral 128 gives 0 and 127, 255 gives 127 and 0, but
    // 0 gives 128 and -1, so the two ends of the scale don't mirror each other exactly.
    const int s1 = std::abs(byte(swap) - 128), s2 = 127 - s1;
    const int q1 = std::abs(byte(rotation) - 128), q2 = 127 - q1;
    // A weight of -1 can make a sum negative, so it is clamped to 0 before the cast; otherwise -1
    // would become 255.
    auto mix = [&byte](int v) { return static_cast<uint8_t>(byte(v)); };
    // Green mixes in the red from before the swap, and rotation touches neither red nor blue.
    const uint16_t tinted = format.narrow(
        {mix((s1 * B + s2 * R) / 128), mix((q1 * R + q2 * G) / 128), mix((s1 * R + s2 * B) / 128)});
    return tinted ? tinted : 0x0821;
}
} // namespace

TEST_F(GalleryFixture, TintGivesEveryPixelValueWhatTheFormulaGives) {
    // Every 16-bit value once, over four frames of different shapes.
    const std::vector<uint16_t> widths = {256, 128, 64, 16}, heights = {64, 128, 256, 1024};
    std::vector<std::vector<uint8_t>> buffers;
    // Runs on from frame to frame, and is 32 bits wide so that it can reach 65536 instead of
    // wrapping to 0.
    uint32_t value = 0;
    for (size_t f = 0; f < widths.size(); f++) {
        std::vector<uint8_t> bytes;
        for (size_t p = 0; p < size_t(widths[f]) * heights[f]; p++, value++) {
            bytes.push_back(uint8_t(value & 255));
            bytes.push_back(uint8_t(value >> 8));
        }
        buffers.push_back(std::move(bytes));
    }
    ASSERT_EQ(value, 65536u);
    // Red, green, blue, rotation and swap in that order; one row goes outside 0..255 to reach the
    // clamps.
    const std::array<int, 5> settings[] = {
        {200, 128, 128, 128, 128}, {0, 0, 0, 128, 128},      {128, 128, 128, 0, 255},
        {30, 220, 90, 200, 10},    {-40, 300, 128, 999, -3}, {255, 255, 255, 255, 255},
    };
    for (imageFormat format : {if_16bit_565, if_16bit_555}) {
        // buffers is used again for the second format, so it must not be moved from here.
        auto image = std::make_shared<creaturesImage>("every", format, buffers, widths, heights);
        for (const auto& [r, g, b, rotation, swap] : settings) {
            SCOPED_TRACE(testing::Message() << "format " << format << " tint " << r << " " << g << " " << b
                                            << " " << rotation << " " << swap);
            auto tinted = gallery.tint(image, r, g, b, rotation, swap);
            ASSERT_EQ(tinted->numframes(), 4u);
            EXPECT_EQ(tinted->getName(), "every");
            EXPECT_EQ(tinted->format(), format);
            // Mismatches are counted and just the first is kept. With 65536 values for each format
            // and setting, one check per pixel could bury the result in output.
            size_t wrong = 0;
            uint32_t firstWrong = 0;
            uint16_t expected = 0, seen = 0;
            value = 0;
            for (unsigned f = 0; f < 4; f++) {
                ASSERT_EQ(tinted->width(f), widths[f]);
                ASSERT_EQ(tinted->height(f), heights[f]);
                for (uint16_t pixel : pixels16(*tinted, f)) {
                    const uint16_t want = tintedByFormula(format, uint16_t(value), r, g, b, rotation, swap);
                    // wrong++ runs only for a mismatch, as && stops before it otherwise, so it is
                    // 0 exactly once: at the first one.
                    if (pixel != want && wrong++ == 0) {
                        firstWrong = value;
                        expected = want;
                        seen = pixel;
                    }
                    value++;
                }
            }
            EXPECT_EQ(wrong, 0u) << std::hex << "first at value 0x" << firstWrong << ": 0x" << seen
                                 << " instead of 0x" << expected;
        }
    }
}

TEST_F(GalleryFixture, TintWithNoChangeIsTheSameImageAndOnlySixteenBitTints) {
    auto image = onePixel(if_16bit_565, 0x1234);
    // The formula would not leave the pixel alone even at 128, because the weight is 127 / 128:
    // red 2 widens to 16, becomes 15 and narrows to 1. Returning the same image avoids that
    // darkening.
    EXPECT_EQ(gallery.tint(image, 128, 128, 128, 128, 128).get(), image.get());
    auto eight = std::make_shared<creaturesImage>("eight", if_8bit, std::vector<std::vector<uint8_t>>{{1}},
                                                  std::vector<uint16_t>{1}, std::vector<uint16_t>{1});
    try {
        // The settings ask for no change, yet this must throw, so the format is checked before the
        // shortcut.
        gallery.tint(eight, 128, 128, 128, 128, 128);
        FAIL();
    } catch (const creaturesException& e) {
        EXPECT_STREQ(e.what(),
                     "Internal error: Tried to tint a sprite \"eight\" which doesn't support that.");
    }
}
