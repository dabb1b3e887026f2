// The charset.dta font.
//
//   bytes              content
//   0 .. 72n - 1       n glyphs of 72 bytes: 12 rows of 6 bytes, one byte per pixel,
//                      0 = not set, anything else = set
//   72n .. 74n - 1     n glyph widths, 2 bytes each, little-endian
//
// n is the file size / 74: 128 glyphs in a 9472-byte file, 256 in an 18944-byte one.
#include "images/charsetDta.h"

#include "fileformats/creaturesException.h"

#include <fmt/format.h>

charsetDta::charsetDta(const uint8_t* bytes, uint64_t byteCount, std::string fileName)
    : data(bytes), size(byteCount), name(std::move(fileName)) {
    if (size != 9472 && size != 18944)
        throw creaturesException(
            fmt::format("Expected size of charset.dta file to be 9472 or 18944 - got {}", size));
}

unsigned charsetDta::glyphWidth(unsigned glyph) const {
    if (glyph >= glyphCount())
        throw creaturesException(fmt::format("charset: no glyph {} in {}", glyph, name));
    const uint8_t* at = data + uint64_t(glyphBytes) * glyphCount() + 2 * uint64_t(glyph);
    unsigned width = at[0] | (at[1] << 8);
    if (width > glyphRowBytes)
        throw creaturesException(fmt::format("charset: glyph {} is {} pixels wide, more than {} in {}", glyph,
                                             width, glyphRowBytes, name));
    return width;
}

std::vector<uint8_t> charsetDta::glyphPixels(unsigned glyph) const {
    unsigned width = glyphWidth(glyph);
    std::vector<uint8_t> pixels(width * glyphRows);
    const uint8_t* from = data + uint64_t(glyphBytes) * glyph;
    for (unsigned row = 0; row < glyphRows; row++)
        for (unsigned x = 0; x < width; x++)
            pixels[row * width + x] = from[row * glyphRowBytes + x];
    return pixels;
}
