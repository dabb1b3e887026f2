// Writers of sprite, background, bitmap and font files for tests and sample data.
#include "support/imageWriters.h"

#include <fstream>
#include <stdexcept>

namespace testsupport {

// Encodes pictures and fonts in memory through `ByteWriter`, whose appending calls return the
// writer so fields can be chained in file order. The sprite and background functions compute
// offsets from the header sizes before writing pixels, so the fields written must match those sums
// exactly. `c16File` compresses rows with `c16Line` and leaves the layout to `c16RawFile`;
// `writeFile` puts finished bytes on disk.
ByteWriter& ByteWriter::u8(unsigned v) {
    bytes.push_back(uint8_t(v));
    return *this;
}
// The low byte goes first, and bits above the sixteenth are dropped.
ByteWriter& ByteWriter::u16(unsigned v) {
    bytes.push_back(uint8_t(v));
    bytes.push_back(uint8_t(v >> 8));
    return *this;
}
ByteWriter& ByteWriter::u32(uint32_t v) {
    u16(v & 0xffff);
    return u16(v >> 16);
}
ByteWriter& ByteWriter::raw(const std::vector<uint8_t>& data) {
    bytes.insert(bytes.end(), data.begin(), data.end());
    return *this;
}
ByteWriter& ByteWriter::text(const std::string& s) {
    for (char c : s)
        bytes.push_back(uint8_t(c));
    return *this;
}
// Overwrites bytes already written and never grows the buffer; `at` throws when the offset lies
// past the end.
void ByteWriter::putU16At(size_t offset, unsigned v) {
    bytes.at(offset) = uint8_t(v);
    bytes.at(offset + 1) = uint8_t(v >> 8);
}
void ByteWriter::putU32At(size_t offset, uint32_t v) {
    putU16At(offset, v & 0xffff);
    putU16At(offset + 2, v >> 16);
}

// Encodes one row as runs of transparent or coloured pixels. The pixels 0, 0, 5, 5, 5 become the
// words 4, 7, 5, 5, 5, 0: two transparent, three coloured with their values, then the end mark.
std::vector<uint16_t> c16Line(const uint16_t* pixels, unsigned width) {
    std::vector<uint16_t> words;
    unsigned x = 0;
    while (x < width) {
        bool transparent = pixels[x] == 0;
        unsigned run = 0;
        // A run stops at 0x7fff because its length shares a 16-bit word with the colour flag in
        // the lowest bit. Longer stretches continue as another run of the same kind.
        while (x + run < width && (pixels[x + run] == 0) == transparent && run < 0x7fff)
            run++;
        words.push_back(uint16_t((run << 1) | (transparent ? 0 : 1)));
        if (!transparent)
            words.insert(words.end(), pixels + x, pixels + x + run);
        x += run;
    }
    // The closing zero cannot be mistaken for a run, since the loop above takes at least one pixel
    // each time.
    words.push_back(0);
    return words;
}

std::vector<uint8_t> c16RawFile(const std::vector<C16RawFrame>& frames, uint32_t flags) {
    ByteWriter w;
    w.u32(flags).u16(unsigned(frames.size()));
    // Flags and frame count take 6 bytes. A frame adds 8 for its first line's offset, width and
    // height, plus 4 for each further line, so one frame of two lines puts its data at 6 + 8 + 4 =
    // 18.
    size_t headerBytes = 6;
    for (const auto& f : frames)
        headerBytes += 8 + 4 * (f.lines.empty() ? 0 : f.lines.size() - 1);
    // line data follows all headers
    size_t dataAt = headerBytes;
    // This pass must visit frames and lines in the same order as the data loop below, since the
    // offsets are running sums of line sizes, two bytes per word.
    for (const auto& f : frames) {
        std::vector<uint32_t> offsets;
        for (const auto& line : f.lines) {
            offsets.push_back(uint32_t(dataAt));
            dataAt += 2 * line.size();
        }
        // A frame without lines still needs an offset and gets the position where the next data
        // would start.
        w.u32(offsets.empty() ? uint32_t(dataAt) : offsets[0]).u16(f.width).u16(f.height);
        for (size_t i = 1; i < offsets.size(); i++)
            w.u32(offsets[i]);
    }
    for (const auto& f : frames)
        for (const auto& line : f.lines)
            for (uint16_t word : line)
                w.u16(word);
    return w.bytes;
}

std::vector<uint8_t> c16File(const std::vector<Frame16>& frames, uint32_t flags) {
    std::vector<C16RawFrame> raw;
    for (const auto& f : frames) {
        // The row pointers below are computed from width and height, so a shorter pixel vector
        // would be read past its end.
        if (f.pixels.size() != size_t(f.width) * f.height)
            throw std::invalid_argument("c16File: pixel count doesn't match the frame size");
        C16RawFrame r{f.width, f.height, {}};
        for (unsigned y = 0; y < f.height; y++)
            r.lines.push_back(c16Line(f.pixels.data() + size_t(y) * f.width, f.width));
        raw.push_back(std::move(r));
    }
    return c16RawFile(raw, flags);
}

std::vector<uint8_t> s16File(const std::vector<Frame16>& frames, uint32_t flags) {
    ByteWriter w;
    w.u32(flags).u16(unsigned(frames.size()));
    // Pixels start after the 6-byte header and 8 bytes per frame: two frames put the first pixel
    // at 22.
    uint32_t offset = uint32_t(6 + 8 * frames.size());
    for (const auto& f : frames) {
        w.u32(offset).u16(f.width).u16(f.height);
        offset += 2 * uint32_t(f.pixels.size());
    }
    for (const auto& f : frames)
        for (uint16_t p : f.pixels)
            w.u16(p);
    return w.bytes;
}

std::vector<uint8_t> sprFile(const std::vector<Frame8>& frames) {
    ByteWriter w;
    w.u16(unsigned(frames.size()));
    // The same layout as in `s16File`, but with a 2-byte header that holds just the count, and one
    // byte per pixel.
    uint32_t offset = uint32_t(2 + 8 * frames.size());
    for (const auto& f : frames) {
        w.u32(offset).u16(f.width).u16(f.height);
        offset += uint32_t(f.pixels.size());
    }
    for (const auto& f : frames)
        w.raw(f.pixels);
    return w.bytes;
}

std::vector<uint8_t> blkFile(unsigned wb, unsigned hb, const std::vector<uint16_t>& picture, uint32_t flags) {
    // The block counts are converted to pixels, 128 to a block side, so two blocks across make
    // rows of 256 pixels.
    const size_t width = size_t(wb) * 128;
    if (picture.size() != width * hb * 128)
        throw std::invalid_argument("blkFile: picture size doesn't match the block counts");
    ByteWriter w;
    w.u32(flags).u16(wb).u16(hb).u16(wb * hb);
    const uint32_t blockBytes = 4 + 128 * 128 * 2;
    // The header is 10 bytes and each block entry 8. Blocks lie 32772 bytes apart, and an entry's
    // offset points at the 4 bytes in front of the pixels.
    const uint32_t first = 10 + 8 * wb * hb;
    for (unsigned k = 0; k < wb * hb; k++)
        w.u32(first + k * blockBytes).u16(128).u16(128);
    // Blocks run down a column before moving right, so in a 2 x 2 picture the second block is the
    // lower left one. Inside a block, pixels go row by row.
    for (unsigned x = 0; x < wb; x++) {
        for (unsigned y = 0; y < hb; y++) {
            w.u32(0); // the 4 bytes before each block's pixels
            for (unsigned row = 0; row < 128; row++)
                for (unsigned col = 0; col < 128; col++)
                    w.u16(picture[(size_t(y) * 128 + row) * width + size_t(x) * 128 + col]);
        }
    }
    return w.bytes;
}

namespace {
ByteWriter bmpHeader(uint32_t width, int32_t height, unsigned bitCount, uint32_t compression,
                     uint32_t imageSize, const std::vector<BmpPalette>& palette) {
    // Only 4-bit and 8-bit images carry a palette, and it is filled up with black to its full
    // size. The pixels therefore start at 118, 1078 or, for 24 bits, 54, however many colours were
    // passed.
    unsigned entries = bitCount == 4 ? 16 : bitCount == 8 ? 256 : 0;
    ByteWriter w;
    uint32_t dataOffset = 54 + 4 * entries;
    w.text("BM").u32(dataOffset + imageSize).u32(0).u32(dataOffset);
    w.u32(40).u32(width).u32(uint32_t(height)).u16(1).u16(bitCount).u32(compression).u32(imageSize);
    w.u32(2835).u32(2835).u32(0).u32(0);
    for (unsigned i = 0; i < entries; i++) {
        BmpPalette c = i < palette.size() ? palette[i] : BmpPalette{0, 0, 0};
        w.u8(c.b).u8(c.g).u8(c.r).u8(0);
    }
    return w;
}
} // namespace

std::vector<uint8_t> bmpFile(uint32_t width, int32_t height, unsigned bitCount,
                             const std::vector<uint8_t>& pixels, const std::vector<BmpPalette>& palette) {
    // A height of zero or less counts as no rows, so just an empty pixel vector passes the check,
    // while the header keeps the height as given.
    const size_t rows = height > 0 ? size_t(height) : 0;
    // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits need 15 bytes and take 16.
    const size_t stride = (size_t(width) * bitCount + 31) / 32 * 4;
    const size_t pixelSize = bitCount == 24 ? 3 : 1;
    if (pixels.size() != size_t(width) * rows * pixelSize)
        throw std::invalid_argument("bmpFile: pixel count doesn't match the size");
    ByteWriter w = bmpHeader(width, height, bitCount, 0, uint32_t(stride * rows), palette);
    // A positive height means the bottom row is stored first, so the top-down input is walked
    // backwards. Testing before the decrement lets the unsigned counter stop after row 0.
    for (size_t r = rows; r-- > 0;) {
        std::vector<uint8_t> row(stride);
        const uint8_t* from = pixels.data() + r * width * pixelSize;
        if (bitCount == 4) {
            // Two pixels share a byte with the left one in the high half: 3 and 10 give 0x3a. The
            // row starts zeroed, so combining with "or" is enough.
            for (size_t x = 0; x < width; x++)
                row[x / 2] |= uint8_t((from[x] & 15) << ((x & 1) ? 0 : 4));
        } else {
            std::copy(from, from + width * pixelSize, row.begin());
        }
        w.raw(row);
    }
    return w.bytes;
}

std::vector<uint8_t> bmpRle8File(uint32_t width, int32_t height, const std::vector<uint8_t>& rle,
                                 const std::vector<BmpPalette>& palette) {
    // The compressed bytes are stored unchecked and unpadded; width and height merely go into the
    // header.
    ByteWriter w = bmpHeader(width, height, 8, 1, uint32_t(rle.size()), palette);
    w.raw(rle);
    return w.bytes;
}

std::vector<uint8_t> charsetFile(unsigned glyphs, unsigned (*width)(unsigned),
                                 bool (*set)(unsigned glyph, unsigned x, unsigned y)) {
    // A glyph takes 12 rows of 6 bytes, one byte per pixel, and all the widths follow the last
    // glyph: 128 glyphs make 9216 + 256 = 9472 bytes.
    ByteWriter w;
    for (unsigned g = 0; g < glyphs; g++)
        for (unsigned y = 0; y < 12; y++)
            for (unsigned x = 0; x < 6; x++)
                w.u8(set(g, x, y) ? 1 : 0);
    for (unsigned g = 0; g < glyphs; g++)
        w.u16(width(g));
    return w.bytes;
}

void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    // Truncating removes the tail of a longer file left from an earlier write.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out)
        throw std::runtime_error("couldn't write " + path.string());
}

} // namespace testsupport
