// Reader of .s16 sprite files.
//
//   offset   size    field (little-endian)
//   0        4       flags: bit 0 set = 565 pixels, clear = 555; other bits ignored
//   4        2       frame count n
//   6        8 x n   per frame: 4-byte offset (not used), 2-byte width, 2-byte height
//   6 + 8n   ...     the frames' pixels one frame after another, each w x h pixels
//                    of 2 bytes, rows from the top
//
// The stored offsets are ignored: some files carry wrong ones while their frames follow
// the headers directly, and that is where the games read them.
#include "images/s16Image.h"

#include "images/imageSource.h"

#include <cstring>
#include <fmt/format.h>

s16Image::s16Image(std::istream& in, const std::string& imageName) : creaturesImage(imageName) {
    imageSource file(in, "s16", imageName);
    uint32_t flags = file.u32le(0, "flags");
    m_format = (flags & 1) ? if_16bit_565 : if_16bit_555;
    uint16_t count = file.u16le(4, "frame count");
    file.require(6, 8 * uint64_t(count), "frame headers");

    widths.resize(count);
    heights.resize(count);
    for (unsigned i = 0; i < count; i++) {
        widths[i] = file.u16le(6 + 8 * i + 4, "");
        heights[i] = file.u16le(6 + 8 * i + 6, "");
    }
    allocateFrames();
    uint64_t pos = 6 + 8 * uint64_t(count);
    for (unsigned i = 0; i < count; i++) {
        uint64_t frameBytes = uint64_t(widths[i]) * heights[i] * 2;
        if (!file.holds(pos, frameBytes))
            file.fail(fmt::format("frame {} ({}x{}) lies outside the file", i, widths[i], heights[i]), pos);
        file.budget(frameBytes, fmt::format("frame {}", i));
        std::memcpy(framePixels(i), file.bytes() + pos, frameBytes);
        pos += frameBytes;
    }
    m_numframes = count;
}
