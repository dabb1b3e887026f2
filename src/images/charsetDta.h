// The bitmap font of the older games, charset.dta.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// A read-only view over the bytes of a charset.dta file; owns nothing.
class charsetDta {
public:
    static constexpr unsigned glyphRowBytes = 6;
    static constexpr unsigned glyphRows = 12;
    static constexpr unsigned glyphBytes = glyphRowBytes * glyphRows;

    /// Refuses any size but 9472 (128 glyphs) or 18944 (256 glyphs) bytes;
    /// `name` is used only in messages.
    charsetDta(const uint8_t* data, uint64_t size, std::string name = "charset.dta");

    unsigned glyphCount() const { return static_cast<unsigned>(size / 74); }
    /// Throws for a glyph wider than the 6 pixels a glyph row holds.
    unsigned glyphWidth(unsigned glyph) const;
    unsigned glyphHeight(unsigned) const { return glyphRows; }
    /// glyphWidth x 12 bytes, the top row first; 0 = unset, anything else = set.
    std::vector<uint8_t> glyphPixels(unsigned glyph) const;

private:
    const uint8_t* data;
    uint64_t size;
    std::string name;
};
