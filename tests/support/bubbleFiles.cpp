// The "syst" sprite with bubble pictures and the charset font, for tests of bubbles and boards.
#include "support/bubbleFiles.h"

#include "support/imageWriters.h"

#include <vector>

namespace testsupport {

// Generates the "syst" sprite and the charset font from two small size functions,
// `bubbleFrameSize` and `charsetGlyphWidth`. The writers take their sizes from these functions, so
// tests that call them get the same numbers the files hold.
BubbleFrameSize bubbleFrameSize(unsigned frame) {
    if (frame >= 9 && frame <= 12)
        return {160, 24};
    if (frame >= 18) {
        // The three sizes repeat from frame 18: frame 22 gives (22 - 18) % 3 = 1, which is 140 x
        // 40.
        static const BubbleFrameSize poses[3] = {{112, 30}, {140, 40}, {200, 50}};
        return poses[(frame - 18) % 3];
    }
    return {20, 20};
}

void writeBubbleSprite(const std::filesystem::path& dataDir) {
    std::vector<Frame16> frames;
    for (unsigned i = 0; i < 30; i++) {
        BubbleFrameSize size = bubbleFrameSize(i);
        frames.push_back(
            Frame16{size.width, size.height,
                    std::vector<uint16_t>(size_t(size.width) * size.height, rgb565(31, 63, 31))});
    }
    writeFile(dataDir / "Images" / "syst.c16", c16File(frames));
}

unsigned charsetGlyphWidth(unsigned glyph) {
    return glyph == 'i' ? 2 : 5;
}

void writeCharsetFont(const std::filesystem::path& dataDir, unsigned glyphs) {
    // The lambda captures nothing, which lets it convert to the plain function pointer that
    // `charsetFile` takes.
    writeFile(dataDir / "Images" / "CHARSET.DTA",
              charsetFile(glyphs, charsetGlyphWidth, [](unsigned, unsigned x, unsigned) { return x == 0; }));
}

} // namespace testsupport
