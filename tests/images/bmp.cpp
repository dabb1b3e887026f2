// BMP images and the charset.dta font.
#include "fileformats/creaturesException.h"
#include "images/bmpImage.h"
#include "images/charsetDta.h"
#include "images/imageTestHelpers.h"
#include "support/imageWriters.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {
// Only a creaturesException becomes text; another exception type escapes and fails the calling
// test. The "no error" result lets a test state that a file is accepted.
std::string errorOf(const std::vector<uint8_t>& bytes, const std::string& name = "pic") {
    try {
        readImage<bmpImage>(bytes, name);
    } catch (const creaturesException& e) {
        return e.what();
    }
    return "no error";
}
} // namespace

TEST(BmpImage, EightBitIsOneFrameTopRowFirstWithItsPalette) {
    std::vector<BmpPalette> palette(256, {0, 0, 0});
    palette[1] = {10, 20, 30};
    palette[255] = {200, 100, 50};
    // width 5: stored rows are padded to 8 bytes
    std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 255};
    auto image = readImage<bmpImage>(bmpFile(5, 2, 8, pixels, palette));
    ASSERT_EQ(image->numframes(), 1u);
    EXPECT_EQ(image->format(), if_8bit);
    EXPECT_EQ(image->width(0), 5);
    EXPECT_EQ(image->height(0), 2);
    // The frame holds 10 bytes, not the 16 stored: the three padding bytes of each row are
    // dropped.
    EXPECT_EQ(image->data(0), pixels);
    ASSERT_TRUE(image->hasCustomPalette());
    const uint8_t* p = image->getCustomPalette();
    // Palette entries take four bytes, so entry 1 is at 4 to 7 and entry 255 at 1020 to 1023, each
    // with a zero fourth byte.
    EXPECT_EQ(std::vector<uint8_t>(p + 4, p + 8), (std::vector<uint8_t>{10, 20, 30, 0}));
    EXPECT_EQ(std::vector<uint8_t>(p + 1020, p + 1024), (std::vector<uint8_t>{200, 100, 50, 0}));
    // pixels of a bitmap with its own palette never count as transparent
    EXPECT_FALSE(image->transparentAt(0, 0, 0));
}

TEST(BmpImage, ImageSizeZeroIsComputedFromThePaddedRows) {
    std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ByteWriter w{bmpFile(5, 2, 8, pixels)};
    // Offset 34 is the image size field, which BMP allows to be 0 for uncompressed data. The
    // reader must then work out 8 bytes times 2 rows; the unpadded 5 times 2 would cut the second
    // stored row short.
    w.putU32At(34, 0);
    auto image = readImage<bmpImage>(w.bytes);
    EXPECT_EQ(image->data(0), pixels);
}

TEST(BmpImage, FourBitUnpacksHighNibbleFirst) {
    std::vector<BmpPalette> palette(16, {0, 0, 0});
    palette[15] = {1, 2, 3};
    // Seven pixels need three and a half bytes: 1 and 2 share 0x12, 3 and 15 share 0x3f, and the
    // last byte has only its high half in use.
    std::vector<uint8_t> pixels = {1, 2, 3, 15, 14, 0, 7};
    auto image = readImage<bmpImage>(bmpFile(7, 1, 4, pixels, palette));
    EXPECT_EQ(image->format(), if_8bit);
    EXPECT_EQ(image->data(0), pixels);
    const uint8_t* p = image->getCustomPalette();
    EXPECT_EQ(std::vector<uint8_t>(p + 60, p + 64), (std::vector<uint8_t>{1, 2, 3, 0}));
    EXPECT_EQ(p[64 + 0], 0) << "entries past 16 stay 0";
}

TEST(BmpImage, TwentyFourBitRowsOfThreePixels) {
    // stored rows of 12 bytes, frame rows of 9, bytes kept as blue, green, red
    std::vector<uint8_t> pixels(3 * 3 * 2);
    // The bytes run from 1 to 18 without a repeat, so a row shifted by its padding or a swapped
    // colour can't pass.
    for (size_t i = 0; i < pixels.size(); i++)
        pixels[i] = uint8_t(i + 1);
    auto image = readImage<bmpImage>(bmpFile(3, 2, 24, pixels));
    EXPECT_EQ(image->format(), if_24bit);
    EXPECT_FALSE(image->hasCustomPalette());
    EXPECT_EQ(image->data(0), pixels);
    EXPECT_FALSE(image->transparentAt(0, 0, 0));
}

TEST(BmpImage, Rle8FromTheBottomRowUp) {
    // Three 7s fill the bottom row from the left, 00 00 ends that row, two 9s start the row above,
    // and 00 01 ends the bitmap. Pixels that no code reaches stay 0, and the frame is then given
    // top row first.
    auto image = readImage<bmpImage>(bmpRle8File(4, 2, {0x03, 0x07, 0x00, 0x00, 0x02, 0x09, 0x00, 0x01}));
    EXPECT_EQ(image->data(0), (std::vector<uint8_t>{9, 9, 0, 0, 7, 7, 7, 0}));
}

TEST(BmpImage, Rle8LiteralsDeltasAndRunsAcrossRowEnds) {
    // Each pair is the code bytes and the expected 3 x 3 frame, top row first. In the third, five
    // 6s fill the bottom row and two pixels of the middle one; of the nine 1s only four fit and
    // the rest are dropped. In the fourth, a literal of 5 has just two bytes left, so none of it
    // is written and the two 3s before it remain.
    const std::pair<std::vector<uint8_t>, std::vector<uint8_t>> cases[] = {
        // literal of 3 with its padding byte, then a run
        {{0x00, 0x03, 1, 2, 3, 0x00, 0x02, 0x05}, {0, 0, 0, 5, 5, 0, 1, 2, 3}},
        // delta right 1, up 1
        {{0x00, 0x02, 0x01, 0x01, 0x01, 0x04}, {0, 0, 0, 0, 4, 0, 0, 0, 0}},
        // a run past the row's end goes on in the next row; writing stops at the end
        {{0x05, 0x06, 0x09, 0x01}, {1, 1, 1, 6, 6, 1, 6, 6, 6}},
        // codes cut short end the decoding
        {{0x02, 0x03, 0x00, 0x05, 1, 2}, {0, 0, 0, 0, 0, 0, 3, 3, 0}},
    };
    for (const auto& [rle, top_down] : cases) {
        auto image = readImage<bmpImage>(bmpRle8File(3, 3, rle));
        EXPECT_EQ(image->data(0), top_down);
    }
}

TEST(BmpImage, SetBlockSizeCutsFramesRowByRowFromTheTopLeft) {
    // 100 x 70, each pixel (x + 3 * y) & 255
    std::vector<uint8_t> pixels(100 * 70);
    for (unsigned y = 0; y < 70; y++)
        for (unsigned x = 0; x < 100; x++)
            pixels[y * 100 + x] = uint8_t(x + 3 * y);
    auto image = readImage<bmpImage>(bmpFile(100, 70, 8, pixels));
    // 100 / 32 gives 3 columns and 70 / 32 gives 2 rows; the 4 pixels left over at the right and
    // the 6 rows at the bottom belong to no frame.
    image->setBlockSize(32, 32);
    ASSERT_EQ(image->numframes(), 6u);
    for (unsigned f = 0; f < 6; f++) {
        SCOPED_TRACE(f);
        EXPECT_EQ(image->width(f), 32);
        EXPECT_EQ(image->height(f), 32);
        // Frame 4, for example, is column 1 of row 1 and starts at (32, 32), where the pixel is 32
        // + 3 * 32 = 128.
        unsigned x0 = 32 * (f % 3), y0 = 32 * (f / 3);
        const auto& frame = image->data(f);
        EXPECT_EQ(frame[0], uint8_t(x0 + 3 * y0));
        // Column 5 of the frame's last row, which is right only if each row was copied with the
        // full image's stride of 100.
        EXPECT_EQ(frame[31 * 32 + 5], uint8_t(x0 + 5 + 3 * (y0 + 31)));
    }
    EXPECT_EQ(image->data(3)[0], pixels[32 * 100]) << "frame 3 starts at (0, 32)";
}

TEST(BmpImage, SetBlockSizeOnTwentyFourBits) {
    std::vector<uint8_t> pixels(4 * 2 * 3);
    for (size_t i = 0; i < pixels.size(); i++)
        pixels[i] = uint8_t(i);
    auto image = readImage<bmpImage>(bmpFile(4, 2, 24, pixels));
    // Offsets must count three bytes per pixel: frame 1 starts at pixel 2, byte 6, and frame 2 at
    // the second row, byte 12.
    image->setBlockSize(2, 1);
    ASSERT_EQ(image->numframes(), 4u);
    EXPECT_EQ(image->data(1), (std::vector<uint8_t>{6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(image->data(2), (std::vector<uint8_t>{12, 13, 14, 15, 16, 17}));
}

TEST(BmpImage, SizeGivingNoFramesIsRefusedAndKeepsTheFrames) {
    auto image = readImage<bmpImage>(bmpFile(4, 2, 8, {1, 2, 3, 4, 5, 6, 7, 8}), "pic");
    // Zero sizes must be caught before they are divided by; 5 x 1 and 1 x 3 are each just larger
    // than the 4 x 2 image and give 0 frames. The same image is used for all four, so a refusal
    // must leave it fit for the next attempt.
    for (auto [w, h] : {std::pair{0u, 1u}, {1u, 0u}, {5u, 1u}, {1u, 3u}}) {
        try {
            image->setBlockSize(w, h);
            ADD_FAILURE() << w << "x" << h;
        } catch (const creaturesException& e) {
            EXPECT_NE(std::string(e.what()).find("m_numframes > 0 thrown from"), std::string::npos)
                << e.what();
        }
        ASSERT_EQ(image->numframes(), 1u);
        EXPECT_EQ(image->width(0), 4);
    }
}

TEST(BmpImage, RefusesWhatItDoesNotUnderstand) {
    auto good = bmpFile(2, 1, 8, {1, 2});
    // Each call patches a fresh copy of the good file, so exactly one field is wrong and the
    // message can be tied to it.
    auto with32 = [&](size_t at, uint32_t v) {
        ByteWriter w{good};
        w.putU32At(at, v);
        return w.bytes;
    };
    auto with16 = [&](size_t at, unsigned v) {
        ByteWriter w{good};
        w.putU16At(at, v);
        return w.bytes;
    };
    auto badMagic = good;
    badMagic[1] = 'A';
    EXPECT_EQ(errorOf(badMagic), "pic doesn't seem to be a BMP file.");
    // Offset 14 holds the info header's size; 108 and 124 are those of longer header versions,
    // which are refused rather than read in part.
    EXPECT_EQ(errorOf(with32(14, 108)), "pic is a BMP format we don't understand.");
    EXPECT_EQ(errorOf(with32(14, 124)), "pic is a BMP format we don't understand.");
    EXPECT_EQ(errorOf(with16(26, 2)), "pic contains BMP data we don't understand.");
    EXPECT_EQ(errorOf(with32(30, 2)), "pic contains BMP data compressed in a way we don't understand.");
    // Proves that the 24-bit file is accepted as it stands, so the next refusal comes from its
    // compression field alone.
    EXPECT_EQ(errorOf(bmpFile(2, 1, 24, std::vector<uint8_t>(6))), "no error");
    ByteWriter rle24{bmpFile(2, 1, 24, std::vector<uint8_t>(6))};
    // Compression 1 is RLE8, which BMP defines for 8-bit pixels only, hence a message different
    // from that for an unknown method.
    rle24.putU32At(30, 1);
    EXPECT_EQ(errorOf(rle24.bytes), "pic contains BMP data compressed in a way which isn't possible.");
    EXPECT_EQ(errorOf(with16(28, 16)), "pic contains BMP data of an unsupported bit depth.");
    EXPECT_EQ(errorOf(with16(28, 1)), "pic contains BMP data of an unsupported bit depth.");
    // A negative height is how BMP marks rows stored top first; it is refused just like 0. The
    // check has to treat the field as signed, since -1 read as unsigned would be a huge positive
    // height.
    for (int32_t height : {0, -1}) {
        std::string message = errorOf(with32(22, uint32_t(height)));
        // rfind with position 0 tests for a prefix; what follows the colon is left open, so the
        // check doesn't depend on where in the source the exception is thrown.
        EXPECT_EQ(message.rfind("(int)biHeight > 0 thrown from bmpImage.cpp:", 0), 0u) << message;
        EXPECT_NE(message.find("pic"), std::string::npos) << message;
    }
}

TEST(CharsetDta, GlyphsAndWidthsOfBothSizes) {
    for (unsigned glyphs : {128u, 256u}) {
        SCOPED_TRACE(glyphs);
        // Widths run from 0 to 6, so glyph 0 has no columns and must give an empty pixel list,
        // while glyph 127 is 1 wide and glyph 255 is 3.
        auto bytes = charsetFile(
            glyphs, [](unsigned g) { return g % 7; },
            [](unsigned g, unsigned x, unsigned y) { return (g + x + y) % 3 == 0; });
        // The glyph count is told from the size alone: 128 * 74 is 9472 and 256 * 74 is 18944.
        ASSERT_EQ(bytes.size(), glyphs * 74u);
        charsetDta font(bytes.data(), bytes.size());
        EXPECT_EQ(font.glyphCount(), glyphs);
        for (unsigned g : {0u, 5u, glyphs - 1}) {
            // Asserted rather than expected, because the loops below use the width as the row
            // stride when indexing the pixels.
            ASSERT_EQ(font.glyphWidth(g), g % 7);
            EXPECT_EQ(font.glyphHeight(g), 12u);
            auto pixels = font.glyphPixels(g);
            ASSERT_EQ(pixels.size(), font.glyphWidth(g) * 12u);
            for (unsigned y = 0; y < 12; y++)
                for (unsigned x = 0; x < font.glyphWidth(g); x++)
                    EXPECT_EQ(pixels[y * font.glyphWidth(g) + x] != 0, (g + x + y) % 3 == 0);
        }
    }
}

TEST(CharsetDta, RefusesOtherSizes) {
    // One byte more than the smaller valid size, so the size must match exactly and not merely be
    // large enough.
    std::vector<uint8_t> bytes(9473);
    try {
        charsetDta font(bytes.data(), bytes.size());
        FAIL();
    } catch (const creaturesException& e) {
        EXPECT_STREQ(e.what(), "Expected size of charset.dta file to be 9472 or 18944 - got 9473");
    }
}
