// Reader of Windows BMP files and the cutting of a bitmap into frames.
//
//   offset  size  field (little-endian)
//   0       2     "BM"
//   2       8     file size, reserved words (not used)
//   10      4     offset of the pixel data
//   14      4     header size: 40 (the only form understood)
//   18      4     width
//   22      4     height, signed: positive only (rows stored bottom-up)
//   26      2     planes: 1
//   28      2     bits per pixel: 4, 8 or 24
//   30      4     compression: 0 none, 1 RLE8 (8-bit only)
//   34      4     image size in bytes; 0 means stored row length x height
//   38      16    resolutions and colour counts (not used)
//   54      ...   4- and 8-bit: 16 or 256 palette entries of blue, green, red, unused
//   offset  ...   pixel data, the bottom row first; stored rows of 4-, 8- and 24-bit
//                 data are padded to a multiple of 4 bytes
//
//   RLE8 codes are byte pairs (count, value): count > 0 repeats value count times;
//   0 0 ends the line, 0 1 ends the bitmap, 0 2 dx dy moves the position, 0 n (n >= 3)
//   is followed by n literal bytes and a padding byte when n is odd.
#include "images/bmpImage.h"

#include "fileformats/creaturesException.h"
#include "images/imageSource.h"

#include <algorithm>
#include <cstring>
#include <fmt/format.h>

namespace {
[[noreturn]] void failBmp(const std::string& name, const char* text) {
    throw creaturesException(name + text);
}

/// The games check these two conditions as assertions; the message keeps that form.
[[noreturn]] void failAssertion(const char* condition, int line, const std::string& name) {
    throw creaturesException(fmt::format("{} thrown from bmpImage.cpp:{} in {}", condition, line, name));
}

// Decodes RLE8 data into a width x height buffer of zeros, row 0 being the bottom row.
// Positions are linear (y * width + x), so a run past the end of a row goes on into the
// next one; every write is inside the buffer and decoding ends once the position reaches
// its end or a code runs past the end of the data.
std::vector<uint8_t> decodeRle8(const std::vector<uint8_t>& data, uint64_t width, uint64_t height) {
    const uint64_t total = width * height;
    std::vector<uint8_t> out(total);
    const uint64_t n = data.size();
    uint64_t x = 0, y = 0, p = 0;
    auto position = [&] { return y * width + x; };
    if (total == 0)
        return out;
    while (p + 2 <= n) {
        unsigned count = data[p], value = data[p + 1];
        p += 2;
        if (count > 0) {
            uint64_t at = position();
            uint64_t written = std::min<uint64_t>(count, total - at);
            std::memset(out.data() + at, int(value), written);
            x += count;
        } else if (value == 0) {
            x = 0;
            y++;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            if (p + 2 > n)
                break;
            x += data[p];
            y += data[p + 1];
            p += 2;
        } else {
            if (p + value > n)
                break;
            uint64_t at = position();
            uint64_t written = std::min<uint64_t>(value, total - at);
            std::memcpy(out.data() + at, data.data() + p, written);
            x += value;
            p += value + (value & 1);
        }
        if (x > width) {
            uint64_t rows = (x - 1) / width;
            x -= rows * width;
            y += rows;
        }
        if (position() >= total)
            break;
    }
    return out;
}
} // namespace

bmpImage::bmpImage(std::istream& in, const std::string& imageName) : creaturesImage(imageName) {
    imageSource file(in, "bmp", imageName);
    auto data = std::make_shared<bmpData>();

    if (file.u8(0, "magic") != 'B' || file.u8(1, "magic") != 'M')
        failBmp(imageName, " doesn't seem to be a BMP file.");
    uint32_t pixelOffset = file.u32le(10, "pixel data offset");
    if (file.u32le(14, "header size") != 40)
        failBmp(imageName, " is a BMP format we don't understand.");
    data->width = file.u32le(18, "width");
    data->height = file.u32le(22, "height");
    if (static_cast<int32_t>(data->height) <= 0)
        failAssertion("(int)biHeight > 0", __LINE__, imageName);
    if (file.u16le(26, "plane count") != 1)
        failBmp(imageName, " contains BMP data we don't understand.");
    unsigned bitCount = file.u16le(28, "bit count");
    data->compression = file.u32le(30, "compression");
    uint64_t imageSize = file.u32le(34, "image size");
    file.require(38, 16, "header");

    if (data->compression != 0) {
        if (data->compression != 1)
            failBmp(imageName, " contains BMP data compressed in a way we don't understand.");
        if (bitCount != 8)
            failBmp(imageName, " contains BMP data compressed in a way which isn't possible.");
    }
    if (bitCount == 4 || bitCount == 8) {
        data->format = if_8bit;
        unsigned entries = bitCount == 4 ? 16 : 256;
        file.require(54, 4 * entries, "palette");
        for (unsigned i = 0; i < entries; i++) {
            const uint8_t* entry = file.bytes() + 54 + 4 * i;
            data->palette[4 * i] = entry[2];
            data->palette[4 * i + 1] = entry[1];
            data->palette[4 * i + 2] = entry[0];
        }
    } else if (bitCount == 24) {
        data->format = if_24bit;
    } else {
        failBmp(imageName, " contains BMP data of an unsupported bit depth.");
    }

    // The whole bitmap is one frame at first, so it must fit a frame's 16-bit sizes.
    if (data->width > 0xffff || data->height > 0xffff)
        file.fail(fmt::format("{}x{} pixels are too large for one frame", data->width, data->height), 18);
    const uint64_t width = data->width, height = data->height;
    const uint64_t storedRow = (width * bitCount + 31) / 32 * 4;
    if (imageSize == 0)
        imageSize = storedRow * height;
    if (!file.holds(pixelOffset, imageSize))
        file.fail(fmt::format("pixel data of {} bytes lies outside the file", imageSize), pixelOffset);
    file.budget(width * height * (bitCount == 24 ? 3 : 1), "the bitmap");
    std::vector<uint8_t> stored(file.bytes() + pixelOffset, file.bytes() + pixelOffset + imageSize);

    if (data->compression == 1) {
        data->pixels = decodeRle8(stored, width, height);
        data->rowLength = width;
    } else {
        if (stored.size() < storedRow * height)
            file.fail(fmt::format("pixel data of {} bytes is too small for {}x{} pixels of {} bits",
                                  imageSize, width, height, bitCount),
                      pixelOffset);
        if (bitCount == 4) {
            data->pixels.resize(width * height);
            for (uint64_t row = 0; row < height; row++) {
                const uint8_t* from = stored.data() + row * storedRow;
                uint8_t* to = data->pixels.data() + row * width;
                for (uint64_t col = 0; col < width; col++)
                    to[col] = (col & 1) ? (from[col / 2] & 15) : (from[col / 2] >> 4);
            }
            data->rowLength = width;
        } else {
            data->pixels = std::move(stored);
            data->rowLength = storedRow;
        }
    }

    m_format = data->format;
    bitmap = std::move(data);
    setBlockSize(bitmap->width, bitmap->height);
}

const uint8_t* bmpImage::getCustomPalette() const {
    return bitmap->palette.data();
}

void bmpImage::setBlockSize(unsigned blockWidth, unsigned blockHeight) {
    const uint64_t columns = blockWidth ? bitmap->width / blockWidth : 0;
    const uint64_t rows = blockHeight ? bitmap->height / blockHeight : 0;
    const uint64_t count = columns * rows;
    // Checked before the old frames go, so a refused size leaves a usable image.
    if (count == 0)
        failAssertion("m_numframes > 0", __LINE__, name);
    const uint64_t pixelSize = m_format == if_24bit ? 3 : 1;
    const uint64_t frameRow = uint64_t(blockWidth) * pixelSize;
    const uint64_t frameBytes = frameRow * blockHeight;
    // 64 bytes of bookkeeping counted for every frame besides its pixels, so that a bitmap
    // cut into a vast number of tiny frames is refused too
    if (count * (frameBytes + 64) > maxDecodedBytes)
        throw creaturesException(fmt::format("{} frames of {}x{} pixels are too many for {}", count,
                                             blockWidth, blockHeight, name));

    std::vector<uint16_t> frameWidths(count, static_cast<uint16_t>(blockWidth));
    std::vector<uint16_t> frameHeights(count, static_cast<uint16_t>(blockHeight));
    frameLayout frames = layOutFrames(m_format, frameWidths, frameHeights, UINT64_MAX);
    for (uint64_t f = 0; f < count; f++) {
        const uint64_t column = f % columns, row = f / columns;
        uint8_t* frame = frames.block.data() + frames.offsets[f];
        for (uint64_t i = 0; i < blockHeight; i++) {
            uint64_t storedRow = bitmap->height - row * blockHeight - i - 1;
            std::memcpy(frame + i * frameRow,
                        bitmap->pixels.data() + storedRow * bitmap->rowLength + column * frameRow, frameRow);
        }
    }
    adoptFrames(std::move(frames));
    widths = std::move(frameWidths);
    heights = std::move(frameHeights);
    m_numframes = static_cast<uint32_t>(count);
}
