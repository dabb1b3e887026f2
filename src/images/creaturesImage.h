// The image model shared by every sprite, background and font: named frames of one pixel format.
#pragma once

#include "images/pixelFormat.h"

#include <cstdint>
#include <string>
#include <vector>

/// A named sequence of frames sharing one pixel format. Complete when its constructor
/// returns; held by shared ownership.
class creaturesImage {
public:
    /// An image with no frames; the reader that starts from it fills in the rest.
    explicit creaturesImage(std::string name);
    /// Takes the frames as they are; the three containers must have one element per frame
    /// and every buffer must hold width x height pixels of the format.
    creaturesImage(std::string name, imageFormat format, std::vector<std::vector<uint8_t>> buffers,
                   std::vector<uint16_t> widths, std::vector<uint16_t> heights);
    virtual ~creaturesImage();
    creaturesImage(const creaturesImage&) = delete;
    creaturesImage& operator=(const creaturesImage&) = delete;

    virtual bool hasCustomPalette() const { return false; }
    /// 256 entries of red, green, blue, 0. Only images with their own palette have one.
    virtual const uint8_t* getCustomPalette() const;
    /// Whether the pixel counts as transparent for hit tests: value 0 in the 16-bit formats
    /// and in 8-bit images on the engine palette, never otherwise. The caller keeps
    /// frame, x and y in range.
    virtual bool transparentAt(unsigned frame, unsigned x, unsigned y) const;

    uint32_t numframes() const { return m_numframes; }
    uint16_t width(unsigned frame) const { return widths[frame]; }
    uint16_t height(unsigned frame) const { return heights[frame]; }
    /// The pixels of a frame: rows from the top, each exactly width pixels, packed.
    const std::vector<uint8_t>& data(unsigned frame) const { return buffers[frame]; }
    imageFormat format() const { return m_format; }
    const std::string& getName() const { return name; }

    /// The most pixel bytes one image may decode to; a file asking for more is refused
    /// rather than allowed to exhaust memory (offsets shared between frames, lines or
    /// blocks let a small file describe an enormous picture).
    static constexpr uint64_t maxDecodedBytes = uint64_t(1) << 30;

protected:
    uint32_t m_numframes = 0;
    std::vector<uint16_t> widths;
    std::vector<uint16_t> heights;
    std::vector<std::vector<uint8_t>> buffers;
    imageFormat m_format = if_8bit;
    std::string name;
};
