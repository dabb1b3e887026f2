// Reader of .c16 sprite files.
//
//   offset  size  field (little-endian)
//   0       4     flags: bit 0 set = 565 pixels, clear = 555; other bits ignored
//   4       2     frame count n
//   6       ...   n frame headers, back to back:
//                   4   offset of line 0
//                   2   width w
//                   2   height h
//                   4   x (h - 1)  offsets of lines 1 .. h-1 (none when h is 0 or 1)
//
//   A line is a list of 2-byte tags ending with tag 0:
//     odd tag   (tag >> 1) pixels of 2 bytes follow in the file
//     even tag  (tag >> 1) transparent pixels (value 0)
//
// The write position runs on from one line to the next without being reset, as the
// games decode; each line may fill at most one frame width, which keeps every write
// inside the frame.
#include "images/c16Image.h"

#include "images/imageSource.h"

#include <cstring>
#include <fmt/format.h>

namespace {
struct frameHeader {
    uint32_t firstLine;
    uint16_t width;
    uint16_t height;
    uint64_t lineTable; // file offset of the offsets of lines 1 .. h-1
};
} // namespace

c16Image::c16Image(std::istream& in, const std::string& imageName) : creaturesImage(imageName) {
    imageSource file(in, "c16", imageName);
    uint32_t flags = file.u32le(0, "flags");
    m_format = (flags & 1) ? if_16bit_565 : if_16bit_555;
    uint16_t count = file.u16le(4, "frame count");

    std::vector<frameHeader> headers(count);
    uint64_t pos = 6;
    for (unsigned i = 0; i < count; i++) {
        if (!file.holds(pos, 8))
            file.fail(fmt::format("header of frame {} lies outside the file", i), pos);
        frameHeader& h = headers[i];
        h.firstLine = file.u32le(pos, "");
        h.width = file.u16le(pos + 4, "");
        h.height = file.u16le(pos + 6, "");
        h.lineTable = pos + 8;
        uint64_t extraLines = h.height > 1 ? h.height - 1u : 0u;
        if (!file.holds(h.lineTable, 4 * extraLines))
            file.fail(fmt::format("line offsets of frame {} lie outside the file", i), h.lineTable);
        pos = h.lineTable + 4 * extraLines;
    }

    const uint8_t* bytes = file.bytes();
    const uint64_t size = file.size();
    widths.resize(count);
    heights.resize(count);
    for (unsigned i = 0; i < count; i++) {
        widths[i] = headers[i].width;
        heights[i] = headers[i].height;
    }
    // Zeroed memory, so the transparent runs are written by skipping them.
    allocateFrames();
    for (unsigned i = 0; i < count; i++) {
        const frameHeader& h = headers[i];
        uint64_t frameBytes = uint64_t(h.width) * h.height * 2;
        file.budget(frameBytes, fmt::format("frame {}", i));
        uint8_t* out = framePixels(i);

        for (unsigned line = 0; line < h.height; line++) {
            uint64_t p = line == 0 ? h.firstLine : file.u32le(h.lineTable + 4 * (line - 1u), "");
            unsigned left = h.width; // pixels this line may still fill
            for (;;) {
                if (p > size || size - p < 2)
                    file.fail(fmt::format("frame {} line {} runs past the end of the file", i, line), p);
                unsigned tag = bytes[p] | (bytes[p + 1] << 8);
                p += 2;
                if (tag == 0)
                    break;
                unsigned run = tag >> 1;
                if (run > left)
                    file.fail(fmt::format("frame {} line {}: a run of {} pixels is longer than the {} left "
                                          "in its line",
                                          i, line, run, left),
                              p - 2);
                if (tag & 1) {
                    uint64_t runBytes = uint64_t(run) * 2;
                    if (size - p < runBytes)
                        file.fail(fmt::format("frame {} line {}: {} pixels run past the end of the file", i,
                                              line, run),
                                  p);
                    std::memcpy(out, bytes + p, runBytes);
                    p += runBytes;
                }
                // transparent runs stay as the memory's zeros
                out += 2 * run;
                left -= run;
            }
        }
    }
    m_numframes = count;
}
