// The image model shared by every sprite, background and font: named frames of one pixel format.
#pragma once

#include "images/pixelFormat.h"
#include "images/pixelMemory.h"

#include <cstdint>
#include <string>
#include <vector>

/// The bytes of one frame, read-only, as long as its image lives. Compares equal to a vector
/// holding the same bytes and converts to one.
class frameView {
public:
    using value_type = uint8_t;
    using size_type = size_t;
    using const_iterator = const uint8_t*;
    using iterator = const_iterator;

    frameView(const uint8_t* bytes, size_t length) : bytes(bytes), length(length) {}

    const uint8_t* data() const { return bytes; }
    size_t size() const { return length; }
    bool empty() const { return length == 0; }
    const_iterator begin() const { return bytes; }
    const_iterator end() const { return bytes + length; }
    /// Unchecked, as for a vector.
    const uint8_t& operator[](size_t i) const { return bytes[i]; }
    /// Throws std::out_of_range past the end, as for a vector.
    const uint8_t& at(size_t i) const;

    operator std::vector<uint8_t>() const { return std::vector<uint8_t>(begin(), end()); }

    friend bool operator==(frameView a, frameView b);
    friend bool operator==(frameView a, const std::vector<uint8_t>& b) {
        return a == frameView(b.data(), b.size());
    }

private:
    const uint8_t* bytes;
    size_t length;
};

/// A named sequence of frames sharing one pixel format. Complete when its constructor
/// returns; held by shared ownership. All frames live in one block of pixel memory.
class creaturesImage {
public:
    /// An image with no frames; the reader that starts from it fills in the rest.
    explicit creaturesImage(std::string name);
    /// Copies the frames as they are; the three containers must have one element per frame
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
    frameView data(unsigned frame) const {
        return frameView(pixels.data() + offsets[frame], frameSize(frame));
    }
    imageFormat format() const { return m_format; }
    const std::string& getName() const { return name; }

    /// The most pixel bytes one image may decode to; a file asking for more is refused
    /// rather than allowed to exhaust memory (offsets shared between frames, lines or
    /// blocks let a small file describe an enormous picture).
    static constexpr uint64_t maxDecodedBytes = uint64_t(1) << 30;

protected:
    /// Where frames of the given sizes lie in one new block of zeroed memory; every frame
    /// starts on 16 bytes. Counting from the first, frames that would take the total past
    /// `budget` bytes get no memory: a reader refuses such a frame before it writes to it.
    struct frameLayout {
        pixelBlock block;
        std::vector<size_t> offsets;
    };
    static frameLayout layOutFrames(imageFormat format, const std::vector<uint16_t>& widths,
                                    const std::vector<uint16_t>& heights, uint64_t budget = maxDecodedBytes);
    /// Makes the laid-out frames the image's frames, in place of any it had.
    void adoptFrames(frameLayout&& layout);
    /// Gives the frames of `widths` and `heights` their memory (see `layOutFrames`).
    void allocateFrames(uint64_t budget = maxDecodedBytes) {
        adoptFrames(layOutFrames(m_format, widths, heights, budget));
    }
    /// Where a reader writes the pixels of a frame.
    uint8_t* framePixels(unsigned frame) { return pixels.data() + offsets[frame]; }
    size_t frameSize(unsigned frame) const {
        return size_t(widths[frame]) * heights[frame] * PixelFormat(m_format).bytesPerPixel();
    }

    uint32_t m_numframes = 0;
    std::vector<uint16_t> widths;
    std::vector<uint16_t> heights;
    imageFormat m_format = if_8bit;
    std::string name;

private:
    pixelBlock pixels;
    /// Where each frame starts in `pixels`.
    std::vector<size_t> offsets;
};
