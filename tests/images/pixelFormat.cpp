// Pixel formats: sizes and the conversions between 16-bit layouts and 8-bit channels.
#include "images/pixelFormat.h"

#include <gtest/gtest.h>

namespace {
// Ties one 16-bit pixel to its raw fields and to both 8-bit forms. The table test runs each row
// forwards through split, widen and scale, then back through pack and narrow, so a new row has to
// agree in both directions.
struct conversionCase {
    imageFormat format;
    uint16_t pixel;
    PixelFormat::Fields fields;
    rgb8 widened; // fields shifted up: what tinting works on
    rgb8 scaled;  // fields scaled to 0..255: what PNG output shows
};

// Scaling multiplies before it divides: for 0x8410 red is 16 * 255 / 31 = 131 and green 32 * 255 /
// 63 = 129, while widening shifts by 3 and 2 and gives 128 for both.
const conversionCase conversions[] = {
    {if_16bit_565, 0x0000, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    {if_16bit_565, 0xFFFF, {31, 63, 31}, {248, 252, 248}, {255, 255, 255}},
    {if_16bit_565, 0xF800, {31, 0, 0}, {248, 0, 0}, {255, 0, 0}},
    {if_16bit_565, 0x07E0, {0, 63, 0}, {0, 252, 0}, {0, 255, 0}},
    {if_16bit_565, 0x001F, {0, 0, 31}, {0, 0, 248}, {0, 0, 255}},
    {if_16bit_565, 0x0020, {0, 1, 0}, {0, 4, 0}, {0, 4, 0}}, // 255 / 63 truncates to 4
    {if_16bit_565, 0x8410, {16, 32, 16}, {128, 128, 128}, {131, 129, 131}},
    {if_16bit_555, 0x7FFF, {31, 31, 31}, {248, 248, 248}, {255, 255, 255}},
    {if_16bit_555, 0x8000, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, // bit 15 is ignored
    {if_16bit_555, 0x7C00, {31, 0, 0}, {248, 0, 0}, {255, 0, 0}},
    {if_16bit_555, 0x03E0, {0, 31, 0}, {0, 248, 0}, {0, 255, 0}},
    {if_16bit_555, 0x0421, {1, 1, 1}, {8, 8, 8}, {8, 8, 8}},
};
} // namespace

TEST(PixelFormat, ConvertsSixteenBitPixelsByTable) {
    for (const auto& c : conversions) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " pixel 0x" << std::hex << c.pixel);
        PixelFormat f = c.format;
        EXPECT_EQ(f.split(c.pixel), c.fields);
        EXPECT_EQ(f.widen(c.pixel), c.widened);
        EXPECT_EQ(f.scale(c.pixel), c.scaled);
        // Bit 15 belongs to no 555 field, so packing cannot bring it back: 0x8000 splits into
        // zeros and packs to 0.
        uint16_t repacked = c.format == if_16bit_555 ? c.pixel & 0x7FFF : c.pixel;
        EXPECT_EQ(f.pack(c.fields), repacked);
        EXPECT_EQ(f.narrow(c.widened), f.pack(c.fields));
    }
}

TEST(PixelFormat, NarrowDropsLowBitsAndPackMasksFields) {
    // 198 >> 3 = 24, 127 >> 2 = 31 and 127 >> 3 = 15, which pack to 0xC000 + 0x03E0 + 0x000F.
    EXPECT_EQ(PixelFormat(if_16bit_565).narrow({198, 127, 127}), 0xC3EF);
    EXPECT_EQ(PixelFormat(if_16bit_555).narrow({255, 7, 8}), 0x7C01);
    EXPECT_EQ(PixelFormat(if_16bit_555).pack({32, 0, 0}), 0); // a field never spills into its neighbour
    // Unmasked, 64 << 5 would set bit 11, the lowest red bit.
    EXPECT_EQ(PixelFormat(if_16bit_565).pack({0, 64, 0}), 0);
}

TEST(PixelFormat, SizesByFormat) {
    EXPECT_EQ(PixelFormat(if_8bit).bytesPerPixel(), 1u);
    EXPECT_EQ(PixelFormat(if_16bit_555).bytesPerPixel(), 2u);
    EXPECT_EQ(PixelFormat(if_16bit_565).bytesPerPixel(), 2u);
    EXPECT_EQ(PixelFormat(if_24bit).bytesPerPixel(), 3u);
    EXPECT_FALSE(PixelFormat(if_8bit).is16bit());
    EXPECT_TRUE(PixelFormat(if_16bit_555).is16bit());
    EXPECT_EQ(PixelFormat(if_16bit_555).greenBits(), 5u);
    EXPECT_EQ(PixelFormat(if_16bit_565).greenBits(), 6u);
}
