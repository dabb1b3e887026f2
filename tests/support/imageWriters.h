// Writers of sprite, background, bitmap and font files, byte by byte, for tests and sample data.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

/// Little-endian bytes appended one field at a time; `put*At` patches a field already written.
struct ByteWriter {
    std::vector<uint8_t> bytes;

    ByteWriter& u8(unsigned v);
    ByteWriter& u16(unsigned v);
    ByteWriter& u32(uint32_t v);
    ByteWriter& raw(const std::vector<uint8_t>& data);
    ByteWriter& text(const std::string& s);
    void putU16At(size_t offset, unsigned v);
    void putU32At(size_t offset, uint32_t v);
    size_t size() const { return bytes.size(); }
};

/// A 16-bit frame: width x height pixels, rows from the top; 0 is transparent in c16 files.
struct Frame16 {
    uint16_t width = 0;
    uint16_t height = 0;
    std::vector<uint16_t> pixels;
};

/// An 8-bit frame of palette indices, rows from the top.
struct Frame8 {
    uint16_t width = 0;
    uint16_t height = 0;
    std::vector<uint8_t> pixels;
};

/// One c16 frame given as the words of its lines (tags and pixels, each line ending in tag 0).
struct C16RawFrame {
    uint16_t width = 0;
    uint16_t height = 0;
    std::vector<std::vector<uint16_t>> lines;
};

/// Flags word of c16, s16 and blk files.
constexpr uint32_t flags555 = 0, flags565 = 1;

/// A c16 file whose lines are encoded from the pixels: runs of 0 become transparent runs.
std::vector<uint8_t> c16File(const std::vector<Frame16>& frames, uint32_t flags = flags565);
/// A c16 file with the lines exactly as given; there are as many line offsets as lines,
/// whatever the heights say (at least the first-line offset is always written).
std::vector<uint8_t> c16RawFile(const std::vector<C16RawFrame>& frames, uint32_t flags = flags565);
/// The words of one c16 line encoding `pixels`, ending in tag 0.
std::vector<uint16_t> c16Line(const uint16_t* pixels, unsigned width);

std::vector<uint8_t> s16File(const std::vector<Frame16>& frames, uint32_t flags = flags565);
/// Frames packed after the headers, stored offsets pointing at them.
std::vector<uint8_t> sprFile(const std::vector<Frame8>& frames);

/// A blk background of wb x hb blocks cut from `picture` (wb x 128 by hb x 128 pixels, rows
/// from the top); blocks are stored column by column.
std::vector<uint8_t> blkFile(unsigned wb, unsigned hb, const std::vector<uint16_t>& picture,
                             uint32_t flags = flags565);

/// A BMP of 4, 8 or 24 bits. `pixels` are rows from the top: one palette index per pixel for
/// 4 and 8 bits, blue, green, red for 24; `palette` entries are red, green, blue (16 or 256).
struct BmpPalette {
    uint8_t r, g, b;
};
std::vector<uint8_t> bmpFile(uint32_t width, int32_t height, unsigned bitCount,
                             const std::vector<uint8_t>& pixels, const std::vector<BmpPalette>& palette = {});
/// An 8-bit RLE8 BMP with the given compressed data and a palette of `palette`.
std::vector<uint8_t> bmpRle8File(uint32_t width, int32_t height, const std::vector<uint8_t>& rle,
                                 const std::vector<BmpPalette>& palette = {});

/// A charset.dta of `glyphs` (128 or 256) glyphs: glyph i is `width(i)` pixels wide, and
/// pixel (x, y) of glyph i is set exactly when `set(i, x, y)`.
std::vector<uint8_t> charsetFile(unsigned glyphs, unsigned (*width)(unsigned),
                                 bool (*set)(unsigned glyph, unsigned x, unsigned y));

void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

/// A 565 pixel from 5-, 6- and 5-bit fields; a 555 pixel from three 5-bit fields.
constexpr uint16_t rgb565(unsigned r, unsigned g, unsigned b) {
    return uint16_t((r << 11) | (g << 5) | b);
}
constexpr uint16_t rgb555(unsigned r, unsigned g, unsigned b) {
    return uint16_t((r << 10) | (g << 5) | b);
}

} // namespace testsupport
