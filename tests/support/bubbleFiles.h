// The old games' files that speech bubbles and blackboards draw with: the "syst" sprite with
// the bubble pictures and the charset font.
#pragma once

#include <cstdint>
#include <filesystem>

namespace testsupport {

/// Sizes of the frames of `writeBubbleSprite`, width by height.
struct BubbleFrameSize {
    uint16_t width, height;
};
/// Frame `frame` of the generated "syst": 9 to 12 (the C1 bubbles) 160 x 24; from 18 on (the
/// C2 bubbles, three poses from 18, 21, 24 and 27) 112 x 30, 140 x 40 and 200 x 50 in turn,
/// so their text areas are 95, 123 and 183 pixels wide; every other frame 20 x 20.
BubbleFrameSize bubbleFrameSize(unsigned frame);
/// Writes "Images/syst.c16" of 30 frames sized as `bubbleFrameSize` says below `dataDir`.
void writeBubbleSprite(const std::filesystem::path& dataDir);

/// Width of glyph `glyph` in the generated font: 2 for "i", 5 for every other glyph.
unsigned charsetGlyphWidth(unsigned glyph);
/// Writes "Images/CHARSET.DTA" of `glyphs` (128 or 256) glyphs below `dataDir`, glyph widths
/// as `charsetGlyphWidth` says, each glyph's first column set.
void writeCharsetFont(const std::filesystem::path& dataDir, unsigned glyphs = 128);

} // namespace testsupport
