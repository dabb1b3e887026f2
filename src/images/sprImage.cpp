// Reader of .spr sprite files.
//
//   offset   size    field (little-endian)
//   0        2       frame count n
//   2        8 x n   per frame: 4-byte offset of its pixels, 2-byte width w, 2-byte height h
//   ...              each frame: w x h palette indices, rows from the top, at its offset
//
// The background "buro" shipped with wrong offsets; for that name exactly the offsets are
// recomputed as if the frames were packed right after the headers.
#include "images/sprImage.h"

#include "images/imageSource.h"

#include <cstring>
#include <fmt/format.h>
#include <iostream>

sprImage::sprImage(std::istream& in, const std::string& imageName) : creaturesImage(imageName) {
    imageSource file(in, "spr", imageName);
    m_format = if_8bit;
    uint16_t count = file.u16le(0, "frame count");
    file.require(2, 8 * uint64_t(count), "frame headers");

    std::vector<uint64_t> offsets(count);
    widths.resize(count);
    heights.resize(count);
    for (unsigned i = 0; i < count; i++) {
        offsets[i] = file.u32le(2 + 8 * i, "");
        widths[i] = file.u16le(2 + 8 * i + 4, "");
        heights[i] = file.u16le(2 + 8 * i + 6, "");
    }

    if (imageName == "buro") {
        std::cout << "Applying hack for probably-corrupt Terra Nornia background." << std::endl;
        uint64_t next = 2 + 8 * uint64_t(count);
        for (unsigned i = 0; i < count; i++) {
            offsets[i] = next;
            next += uint64_t(widths[i]) * heights[i];
        }
    }

    allocateFrames();
    for (unsigned i = 0; i < count; i++) {
        uint64_t frameBytes = uint64_t(widths[i]) * heights[i];
        if (!file.holds(offsets[i], frameBytes))
            file.fail(fmt::format("frame {} ({}x{}) lies outside the file", i, widths[i], heights[i]),
                      offsets[i]);
        file.budget(frameBytes, fmt::format("frame {}", i));
        std::memcpy(framePixels(i), file.bytes() + offsets[i], frameBytes);
    }
    m_numframes = count;
}
