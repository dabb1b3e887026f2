// The sprite and background readers: decoded pixels, formats and frame layout.
#include "fileformats/creaturesException.h"
#include "images/blkImage.h"
#include "images/c16Image.h"
#include "images/imageTestHelpers.h"
#include "images/s16Image.h"
#include "images/sprImage.h"
#include "support/imageWriters.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace testsupport;

namespace {
// A 4 x 3 frame with transparent runs at the start, middle and end of lines.
Frame16 sampleFrame() {
    // The lines are 0 1234 5678 0, then FFFF 0 0 0001, then all zero. The pixel 0x0001 has a zero
    // high byte, so a transparency check that looks at one byte only would get it wrong.
    return {4, 3, {0, 0x1234, 0x5678, 0, 0xFFFF, 0, 0, 0x0001, 0, 0, 0, 0}};
}
Frame16 otherFrame() {
    // No pixel here is zero and the size differs from the sample frame, so mixed-up frames or
    // sizes show at once.
    return {2, 2, {0x0A0A, 0x0B0B, 0x0C0C, 0x0D0D}};
}
} // namespace

TEST(C16Image, DecodesRunsIntoPixelsAndTransparentZeros) {
    auto image = readImage<c16Image>(c16File({sampleFrame(), otherFrame()}), "sprite");
    ASSERT_EQ(image->numframes(), 2u);
    EXPECT_EQ(image->getName(), "sprite");
    EXPECT_EQ(image->width(0), 4);
    EXPECT_EQ(image->height(0), 3);
    EXPECT_EQ(pixels16(*image, 0), sampleFrame().pixels);
    EXPECT_EQ(image->width(1), 2);
    EXPECT_EQ(pixels16(*image, 1), otherFrame().pixels);
}

TEST(C16Image, LineOfTwoPixelsThenTwoTransparent) {
    // The words are run headers and colours: 5 is (2 << 1) | 1, two stored pixels follow; 4 is 2
    // << 1, two transparent pixels with nothing stored; 0 ends the line.
    C16RawFrame frame{4, 1, {{5, 0x1111, 0x2222, 4, 0}}};
    auto image = readImage<c16Image>(c16RawFile({frame}));
    EXPECT_EQ(pixels16(*image, 0), (std::vector<uint16_t>{0x1111, 0x2222, 0, 0}));
}

TEST(C16Image, ShortLineLetsTheNextLineStartEarly) {
    // The write position runs on between lines, as the games decode.
    C16RawFrame frame{3, 2, {{3, 0x1111, 0}, {7, 0x2222, 0x3333, 0x4444, 0}}};
    // The first line supplies one pixel of its three, and 7 is (3 << 1) | 1. The second line
    // therefore lands at indices 1 to 3 instead of 3 to 5, and the last two pixels stay zero.
    auto image = readImage<c16Image>(c16RawFile({frame}));
    EXPECT_EQ(pixels16(*image, 0), (std::vector<uint16_t>{0x1111, 0x2222, 0x3333, 0x4444, 0, 0}));
}

TEST(C16Image, ZeroHeightFrameKeepsItsFirstLineOffsetAndHasNoPixels) {
    C16RawFrame empty{5, 0, {}};
    C16RawFrame after{1, 1, {{3, 0x7777, 0}}};
    // The frame without lines still takes its place among the frame headers. Frame 1 decoding to
    // 0x7777 shows that the reader has not lost step after it.
    auto image = readImage<c16Image>(c16RawFile({empty, after}));
    ASSERT_EQ(image->numframes(), 2u);
    EXPECT_EQ(image->width(0), 5);
    EXPECT_EQ(image->height(0), 0);
    EXPECT_TRUE(image->data(0).empty());
    EXPECT_EQ(pixels16(*image, 1), std::vector<uint16_t>{0x7777});
}

TEST(SixteenBitReaders, FlagBitZeroAloneChoosesTheFormat) {
    // 0xFFFFFFFE sets every bit but bit 0 and still means 555; 0x80000003 has other bits set
    // beside bit 0 and still means 565. Comparing the whole word with 1 would fail on the last
    // case.
    const std::pair<uint32_t, imageFormat> cases[] = {
        {0, if_16bit_555}, {1, if_16bit_565}, {0xFFFFFFFE, if_16bit_555}, {0x80000003, if_16bit_565}};
    // One block is 128 x 128 pixels, so this is the smallest picture a 1 x 1 block file can hold.
    std::vector<uint16_t> picture(128 * 128, 0x4321);
    for (auto [flags, format] : cases) {
        SCOPED_TRACE(flags);
        EXPECT_EQ(readImage<c16Image>(c16File({otherFrame()}, flags))->format(), format);
        EXPECT_EQ(readImage<s16Image>(s16File({otherFrame()}, flags))->format(), format);
        EXPECT_EQ(readImage<blkImage>(blkFile(1, 1, picture, flags))->format(), format);
    }
}

TEST(SixteenBitReaders, FileWithNoFramesGivesNoFrames) {
    EXPECT_EQ(readImage<c16Image>(c16File({}))->numframes(), 0u);
    EXPECT_EQ(readImage<s16Image>(s16File({}))->numframes(), 0u);
    EXPECT_EQ(readImage<sprImage>(sprFile({}))->numframes(), 0u);
}

TEST(S16Image, ReadsFramesInSequenceIgnoringStoredOffsets) {
    auto bytes = s16File({otherFrame(), sampleFrame()});
    ByteWriter w{bytes};
    // Six bytes of flags and count come first, then eight per frame, so 6 and 14 are the two
    // stored offsets. Both now hold nonsense, and the pixels must still come out because the data
    // is read on from frame to frame.
    w.putU32At(6, 0xDEADBEEF);
    w.putU32At(14, 3);
    auto image = readImage<s16Image>(w.bytes);
    ASSERT_EQ(image->numframes(), 2u);
    EXPECT_EQ(pixels16(*image, 0), otherFrame().pixels);
    EXPECT_EQ(pixels16(*image, 1), sampleFrame().pixels);
}

TEST(SprImage, ReadsFramesAtTheirOffsets) {
    Frame8 a{3, 2, {1, 2, 3, 4, 5, 6}};
    Frame8 b{1, 1, {9}};
    auto bytes = sprFile({a, b});
    // swap the frames' places in the file: b's byte first, then a's
    ByteWriter w{bytes};
    // Keeps the two-byte count and the two eight-byte frame headers and cuts off the pixels, which
    // are then appended in the new order.
    w.bytes.resize(2 + 16);
    w.u8(9).raw(a.pixels);
    // Frame 0 now starts at 19, behind the single byte of frame 1 at 18. A reader that ignored the
    // offsets would give frame 0 the 9.
    w.putU32At(2, 2 + 16 + 1);
    w.putU32At(10, 2 + 16);
    auto image = readImage<sprImage>(w.bytes);
    EXPECT_EQ(image->format(), if_8bit);
    EXPECT_EQ(image->data(0), a.pixels);
    EXPECT_EQ(image->data(1), b.pixels);
}

TEST(SprImage, BuroGetsRecomputedOffsetsAndANote) {
    Frame8 a{2, 1, {1, 2}};
    Frame8 b{1, 2, {3, 4}};
    auto bytes = sprFile({a, b});
    ByteWriter w{bytes};
    w.putU32At(2, 7); // wrong offsets, as the shipped file has
    w.putU32At(10, 1000);
    // The special case matches the exact name only: a capital letter or an added digit must take
    // the ordinary path.
    for (const char* name : {"buro", "Buro", "buro2"}) {
        SCOPED_TRACE(name);
        testing::internal::CaptureStdout();
        std::unique_ptr<sprImage> image;
        // The exception is swallowed so that the capture is always ended below; the image then
        // stays null, which the else branch checks.
        try {
            image = readImage<sprImage>(w.bytes, name);
        } catch (const creaturesException&) {
        }
        std::string out = testing::internal::GetCapturedStdout();
        if (std::string(name) == "buro") {
            EXPECT_EQ(out, "Applying hack for probably-corrupt Terra Nornia background.\n");
            ASSERT_TRUE(image);
            // The data starts at 2 + 16 = 18 and frame 0 takes 2 x 1 bytes, so frame 1 has to be
            // found at 20, whatever the headers say.
            EXPECT_EQ(image->data(0), a.pixels);
            EXPECT_EQ(image->data(1), b.pixels);
        } else {
            EXPECT_EQ(out, "");
            EXPECT_FALSE(image) << "stored offsets point outside the file";
        }
    }
}

TEST(BlkImage, BlocksAreStoredColumnByColumn) {
    // wb = 2, hb = 3: each block is filled with its block number in file order
    ByteWriter w;
    w.u32(flags565).u16(2).u16(3).u16(6);
    // The pixels start after a 10-byte header and six 8-byte block headers. A block takes 4 bytes
    // plus 128 * 128 * 2 = 32768 bytes of pixels, and its stored offset names the four-byte word
    // in front of them.
    for (unsigned k = 0; k < 6; k++)
        w.u32(10 + 48 + k * (4 + 32768)).u16(0).u16(0);
    for (unsigned k = 0; k < 6; k++) {
        w.u32(0);
        // A pixel carries its block number in the high byte, 0x80 in the block's left column and
        // 0x40 in its bottom row, so a value tells both which block it came from and where in it.
        for (unsigned p = 0; p < 128 * 128; p++)
            w.u16(0x100 * k + (p % 128 == 0 ? 0x80 : 0) + (p / 128 == 127 ? 0x40 : 0));
    }
    auto image = readImage<blkImage>(w.bytes);
    ASSERT_EQ(image->numframes(), 1u);
    EXPECT_EQ(image->width(0), 256);
    EXPECT_EQ(image->height(0), 384);
    auto pixels = pixels16(*image, 0);
    auto at = [&](unsigned x, unsigned y) { return pixels[size_t(y) * 256 + x]; };
    EXPECT_EQ(at(1, 128), 0x100) << "block 1 at the left of the second block row";
    EXPECT_EQ(at(129, 0), 0x300) << "block 3 at the right of the first block row";
    // The block number is column * 3 + row, here 1 * 3 + 2 = 5. The point lies in the bottom row
    // but not in the left column, hence 0x500 + 0x40.
    EXPECT_EQ(at(255, 383), 0x540);
    EXPECT_EQ(at(128, 200), 0x480) << "block edges land on block edges";
    EXPECT_EQ(at(5, 127), 0x040);
}

TEST(BlkImage, RoundTripsAPictureFromTheWriter) {
    // Three blocks wide and two high: with unequal sides, swapped rows and columns cannot pass
    // unnoticed.
    std::vector<uint16_t> picture(3 * 128 * 2 * 128);
    for (size_t i = 0; i < picture.size(); i++)
        picture[i] = uint16_t(i * 2654435761u >> 16);
    auto image = readImage<blkImage>(blkFile(3, 2, picture, flags555));
    EXPECT_EQ(image->format(), if_16bit_555);
    EXPECT_EQ(pixels16(*image, 0), picture);
}

TEST(CreaturesImage, TransparentAtByFormat) {
    auto sixteen = readImage<c16Image>(c16File({sampleFrame()}));
    EXPECT_TRUE(sixteen->transparentAt(0, 0, 0));
    EXPECT_FALSE(sixteen->transparentAt(0, 1, 0));
    EXPECT_TRUE(sixteen->transparentAt(0, 3, 2));
    EXPECT_FALSE(sixteen->transparentAt(0, 3, 1)); // 0x0001: one low byte set

    auto eight = readImage<sprImage>(sprFile({Frame8{2, 1, {0, 7}}}));
    EXPECT_TRUE(eight->transparentAt(0, 0, 0));
    EXPECT_FALSE(eight->transparentAt(0, 1, 0));

    // Zero means transparent in the 8-bit and 16-bit formats only; a black 24-bit pixel is opaque.
    creaturesImage rgb("rgb", if_24bit, {{0, 0, 0}}, {1}, {1});
    EXPECT_FALSE(rgb.transparentAt(0, 0, 0));
    EXPECT_THROW(rgb.getCustomPalette(), creaturesException);
}

TEST(CreaturesImage, ConstructorRefusesMismatchedFrames) {
    try {
        creaturesImage("x", if_8bit, {{1}, {2}}, {1}, {1, 1});
        FAIL();
    } catch (const creaturesException& e) {
        EXPECT_STREQ(
            e.what(),
            "Internal error: Tried to construct a creaturesImage but number of frames doesn't match");
    }
    // One 16-bit pixel needs two bytes, so three bytes do not fit a 1 x 1 frame even though the
    // frame counts agree.
    EXPECT_THROW(creaturesImage("x", if_16bit_565, {{1, 2, 3}}, {1}, {1}), creaturesException);
}

TEST(Readers, ReadFromAnyStreamNotJustSpans) {
    auto bytes = c16File({sampleFrame()});
    // Built from a pair of iterators, the string keeps the zero bytes of the file.
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    c16Image image(in, "streamed");
    EXPECT_EQ(pixels16(image, 0), sampleFrame().pixels);
}
