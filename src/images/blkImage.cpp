// Reader of .blk background files.
//
//   offset   size            field (little-endian)
//   0        4               flags: bit 0 set = 565 pixels, clear = 555
//   4        2               width in blocks wb
//   6        2               height in blocks hb
//   8        2               block count (at least wb x hb)
//   10       8 x count       per block: 4-byte offset, two 2-byte values not used
//   offset + 4               each block's pixels: 128 x 128 pixels of 2 bytes, rows from the top
//
// Blocks are stored column by column: the block in block column x and block row y is
// block number x * hb + y. The picture is one frame of wb x 128 by hb x 128 pixels.
#include "images/blkImage.h"

#include "images/imageSource.h"

#include <cstring>
#include <fmt/format.h>

blkImage::blkImage(std::istream& in, const std::string& imageName) : creaturesImage(imageName) {
    imageSource file(in, "blk", imageName);
    uint32_t flags = file.u32le(0, "flags");
    m_format = (flags & 1) ? if_16bit_565 : if_16bit_555;
    unsigned wb = file.u16le(4, "width in blocks");
    unsigned hb = file.u16le(6, "height in blocks");
    unsigned count = file.u16le(8, "block count");
    // a frame's width and height are 16-bit numbers
    if (wb > 511 || hb > 511)
        file.fail(fmt::format("{}x{} blocks are too many for one picture", wb, hb), 4);
    if (count < wb * hb)
        file.fail(fmt::format("{} blocks are fewer than the {}x{} the picture needs", count, wb, hb), 8);
    file.require(10, 8 * uint64_t(count), "block headers");

    const unsigned width = wb * blockSize, height = hb * blockSize;
    const uint64_t blockRowBytes = blockSize * 2, blockBytes = blockRowBytes * blockSize;
    const uint64_t frameRowBytes = uint64_t(width) * 2;
    file.budget(frameRowBytes * height, "the picture");
    widths.push_back(static_cast<uint16_t>(width));
    heights.push_back(static_cast<uint16_t>(height));
    allocateFrames();
    uint8_t* picture = framePixels(0);

    for (unsigned y = 0; y < hb; y++) {
        for (unsigned x = 0; x < wb; x++) {
            unsigned block = x * hb + y;
            uint64_t offset = uint64_t(file.u32le(10 + 8 * uint64_t(block), "")) + 4;
            if (!file.holds(offset, blockBytes))
                file.fail(fmt::format("block {} lies outside the file", block), offset);
            const uint8_t* from = file.bytes() + offset;
            uint8_t* to = picture + uint64_t(y) * blockSize * frameRowBytes + uint64_t(x) * blockRowBytes;
            for (unsigned row = 0; row < blockSize; row++)
                std::memcpy(to + row * frameRowBytes, from + row * blockRowBytes, blockRowBytes);
        }
    }

    m_numframes = 1;
}
