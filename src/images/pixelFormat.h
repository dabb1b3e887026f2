// The pixel formats of images and every conversion between their 16-bit layouts and 8-bit channels.
#pragma once

#include <cstdint>

/// Pixel format of every frame of an image; stored in files and saved state as a 32-bit number.
enum imageFormat : uint32_t {
    if_8bit = 0,      ///< one byte: a palette index
    if_16bit_555 = 1, ///< little-endian: red bits 10-14, green 5-9, blue 0-4, bit 15 ignored
    if_16bit_565 = 2, ///< little-endian: red bits 11-15, green 5-10, blue 0-4
    if_24bit = 3,     ///< three bytes: blue, green, red
};

/// 8-bit red, green and blue.
struct rgb8 {
    uint8_t r, g, b;
    friend constexpr bool operator==(rgb8, rgb8) = default;
};

/// A pixel format as a value: its size, and for the two 16-bit formats the split into
/// red, green and blue fields and the two ways the games widen those fields to 8 bits.
class PixelFormat {
public:
    /// The raw fields of a 16-bit pixel: red and blue 0..31, green 0..31 (555) or 0..63 (565).
    struct Fields {
        unsigned r, g, b;
        friend constexpr bool operator==(Fields, Fields) = default;
    };

    constexpr PixelFormat(imageFormat f) : id(f) {}
    constexpr imageFormat format() const { return id; }

    constexpr unsigned bytesPerPixel() const {
        switch (id) {
        case if_8bit: return 1;
        case if_24bit: return 3;
        default: return 2;
        }
    }
    constexpr bool is16bit() const { return id == if_16bit_555 || id == if_16bit_565; }
    constexpr unsigned greenBits() const { return id == if_16bit_565 ? 6 : 5; }

    // The rest is for 16-bit formats only.

    constexpr Fields split(uint16_t p) const {
        if (id == if_16bit_565)
            return {unsigned(p >> 11), unsigned((p >> 5) & 63), unsigned(p & 31)};
        return {unsigned((p >> 10) & 31), unsigned((p >> 5) & 31), unsigned(p & 31)};
    }
    /// Fields out of range are masked to their width.
    constexpr uint16_t pack(Fields f) const {
        if (id == if_16bit_565)
            return uint16_t(((f.r & 31) << 11) | ((f.g & 63) << 5) | (f.b & 31));
        return uint16_t(((f.r & 31) << 10) | ((f.g & 31) << 5) | (f.b & 31));
    }

    /// Widens by shifting (5 bits times 8, 6 bits times 4): what tinting works on.
    constexpr rgb8 widen(uint16_t p) const {
        Fields f = split(p);
        return {uint8_t(f.r << 3), uint8_t(f.g << (8 - greenBits())), uint8_t(f.b << 3)};
    }
    /// The inverse of `widen`: drops the low bits.
    constexpr uint16_t narrow(rgb8 c) const {
        return pack({unsigned(c.r >> 3), unsigned(c.g >> (8 - greenBits())), unsigned(c.b >> 3)});
    }
    /// Scales each field to the full 0..255 range (31 and 63 become 255), truncating.
    constexpr rgb8 scale(uint16_t p) const {
        Fields f = split(p);
        unsigned greenMax = (1u << greenBits()) - 1;
        return {uint8_t(f.r * 255 / 31), uint8_t(f.g * 255 / greenMax), uint8_t(f.b * 255 / 31)};
    }

    friend constexpr bool operator==(PixelFormat, PixelFormat) = default;

private:
    imageFormat id;
};
