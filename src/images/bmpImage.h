// Windows BMP images (the sprites and backgrounds of Sea-Monkeys), cut into equal frames.
#pragma once

#include "images/creaturesImage.h"

#include <array>
#include <istream>
#include <memory>
#include <string>

/// A parsed BMP file.
struct bmpData {
    uint32_t width = 0;
    uint32_t height = 0;
    /// 0 uncompressed, 1 RLE8.
    uint32_t compression = 0;
    /// Rows from the bottom of the picture upwards, `rowLength` bytes apart.
    std::vector<uint8_t> pixels;
    uint64_t rowLength = 0;
    /// 256 entries of red, green, blue, 0; all zero for 24-bit files.
    std::array<uint8_t, 1024> palette{};
    imageFormat format = if_8bit;
};

class bmpImage : public creaturesImage {
public:
    /// Reads a 4-, 8- or 24-bit BMP (8-bit possibly RLE8) as one frame.
    bmpImage(std::istream& in, const std::string& name);

    /// 8-bit bitmaps carry their own palette.
    bool hasCustomPalette() const override { return m_format == if_8bit; }
    const uint8_t* getCustomPalette() const override;

    /// Re-cuts the bitmap into frames of the given size, numbered row by row from the
    /// top left; pixels right of or below the last whole frame are dropped. A size that
    /// gives no frame throws and leaves the frames as they were.
    void setBlockSize(unsigned blockWidth, unsigned blockHeight);

private:
    std::shared_ptr<bmpData> bitmap;
};
