// Drawing through the SDL backend, checked pixel by pixel in the window's surface.
#include "backends/null/NullBackend.h"
#include "backends/sdlFixture.h"
#include "engine/Engine.h"
#include "fileformats/creaturesException.h"
#include "fileformats/streams.h"
#include "images/bmpImage.h"
#include "support/imageWriters.h"
#include "support/tempDir.h"
#include "world/World.h"

#include <array>
#include <filesystem>
#include <fstream>

using namespace testsupport;

namespace {

// Draws small images, lines and off-screen targets through the SDL backend and compares single
// window pixels with the expected colours. The helpers build palettes and paletted bitmaps; each
// test draws on the fixture's screen, and pixel finishes the frame before reading it back. Exact
// comparison is the rule, with near kept for colours that are widened or blended. Tests that
// change the global engine or world put them back to empty themselves, since the fixture handles
// only the backend.
constexpr Colour red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255};

/// An 8-bit bitmap with its own palette: a 2 x 1 frame of indices 0 and 1.
std::shared_ptr<creaturesImage> paletted(Colour entry0, Colour entry1) {
    std::vector<BmpPalette> palette(256, BmpPalette{0, 0, 0});
    palette[0] = {uint8_t(entry0.r), uint8_t(entry0.g), uint8_t(entry0.b)};
    palette[1] = {uint8_t(entry1.r), uint8_t(entry1.g), uint8_t(entry1.b)};
    std::vector<uint8_t> bytes = bmpFile(2, 1, 8, {0, 1}, palette);
    spanstream in(bytes.data(), bytes.size());
    return std::make_shared<bmpImage>(in, "paletted");
}

/// 768 bytes of palette, black except for the given entries.
std::array<uint8_t, 768> gamePalette(std::initializer_list<std::pair<int, Colour>> entries) {
    std::array<uint8_t, 768> palette{};
    for (auto [index, c] : entries) {
        // Entries are packed as three bytes each, so entry 77 starts at byte 231.
        palette[3 * index] = uint8_t(c.r);
        palette[3 * index + 1] = uint8_t(c.g);
        palette[3 * index + 2] = uint8_t(c.b);
    }
    return palette;
}

} // namespace

TEST_F(SDLFixture, WindowSurfaceHoldsBlueGreenRedAndAFourthByte) {
    screen->renderImage(solid24(1, 1, {0x30, 0x60, 0x90}), 0, 5, 7, false, 0, false, false);
    screen->renderDone();
    SDL_Surface* surface = SDL_GetWindowSurface(backend.sdlWindow());
    ASSERT_EQ(surface->format->BytesPerPixel, 4);
    // Reads the bytes directly instead of calling pixel, because pixel relies on the very layout
    // checked here.
    const uint8_t* p = static_cast<const uint8_t*>(surface->pixels) + 7 * surface->pitch + 5 * 4;
    EXPECT_EQ(p[0], 0x90);
    EXPECT_EQ(p[1], 0x60);
    EXPECT_EQ(p[2], 0x30);
}

TEST_F(SDLFixture, SixteenBitFormatsReadTheirOwnMasks) {
    // The same raw value means a different colour in each format.
    struct Case {
        imageFormat format;
        uint16_t value;
        Colour expected;
    };
    // In 555 the value 0x7C00 sets all five red bits. In 565 the same bits split into red 01111
    // and green 100000, which widen to 123 and 130.
    const Case cases[] = {
        {if_16bit_555, 0x7C00, red},   {if_16bit_555, 0x03E0, green},
        {if_16bit_555, 0x001F, blue},  {if_16bit_565, 0xF800, red},
        {if_16bit_565, 0x07E0, green}, {if_16bit_565, 0x7C00, {123, 130, 0}}, // red 15 of 31, green 32 of 63
    };
    int x = 0;
    for (const Case& c : cases) {
        screen->renderImage(image16(c.format, 1, 1, {c.value}), 0, x, 0, false, 0, false, false);
        Colour got = pixel(x, 0);
        EXPECT_TRUE(near(got, c.expected))
            << "format " << c.format << " value " << c.value << " gave " << got;
        // Each case gets a column of its own, so no result can be left over from the case before.
        x++;
    }
}

TEST_F(SDLFixture, TwentyFourBitPixelsAreBlueGreenRed) {
    screen->renderImage(makeImage(if_24bit, 2, 1, {0x10, 0x80, 0xF0, 0x01, 0x02, 0x03}), 0, 0, 0, false, 0,
                        false, false);
    EXPECT_EQ(pixel(0, 0), (Colour{0xF0, 0x80, 0x10}));
    EXPECT_EQ(pixel(1, 0), (Colour{0x03, 0x02, 0x01}));
}

TEST_F(SDLFixture, EightBitImageWithItsOwnPaletteIgnoresTheTargetPalette) {
    // Entry 1 is blue here, so the second pixel would turn blue if the target's palette were used.
    auto palette = gamePalette({{1, blue}});
    backend.setPalette(palette.data());
    // The final true draws the image as a background; otherwise index 0 would be transparent and
    // the first pixel would stay black.
    screen->renderImage(paletted({9, 9, 9}, {10, 200, 30}), 0, 0, 0, false, 0, false, true);
    // Bitmaps leave the fourth palette byte 0; the colours must still be opaque.
    EXPECT_EQ(pixel(0, 0), (Colour{9, 9, 9}));
    EXPECT_EQ(pixel(1, 0), (Colour{10, 200, 30}));
}

TEST_F(SDLFixture, EightBitImageWithoutAPaletteUsesGreysUntilThePaletteIsSet) {
    auto sprite = makeImage(if_8bit, 2, 1, {77, 200});
    // With no palette set, an index serves as its own grey level: 77 becomes (77, 77, 77).
    screen->renderImage(sprite, 0, 0, 0, false, 0, false, false);
    EXPECT_EQ(pixel(0, 0), (Colour{77, 77, 77}));
    EXPECT_EQ(pixel(1, 0), (Colour{200, 200, 200}));

    auto palette = gamePalette({{77, {250, 100, 50}}, {200, {1, 2, 3}}});
    backend.setPalette(palette.data());
    // The same image object is drawn again, so the new palette must take effect even for a sprite
    // that was already drawn with greys.
    screen->renderImage(sprite, 0, 0, 1, false, 0, false, false);
    EXPECT_EQ(pixel(0, 1), (Colour{250, 100, 50}));
    EXPECT_EQ(pixel(1, 1), (Colour{1, 2, 3}));
}

TEST_F(SDLFixture, C1PaletteFileColoursEightBitSpritesWithSixBitValuesWidened) {
    TempDir data("c1palette");
    std::filesystem::create_directories(data.path / "Palettes");
    std::string file(768, '\0');
    // Each value is multiplied by 4: 63, 32 and 1 become 252, 128 and 4. Full intensity therefore
    // ends at 252, not 255.
    file[3] = 63, file[4] = 32, file[5] = 1; // entry 1
    std::ofstream(data.path / "Palettes/palette.dta", std::ios::binary) << file;
    world.dataDirectories = {data.path};
    engine.gametype = "c1";
    // The loader hands the palette to the engine's backend, so this must be set before the call.
    // The empty deleter leaves ownership with the fixture.
    engine.backend = std::shared_ptr<Backend>(&backend, [](Backend*) {});
    engine.loadClassicGameData();
    engine.backend.reset();
    engine.gametype.clear();
    engine.palette.reset();
    world.dataDirectories.clear();

    // An opaque blue ground makes the transparent index 0 visible as blue; on the cleared window
    // it could not be told from black.
    screen->renderImage(solid24(2, 1, blue), 0, 0, 0, false, 0, false, true);
    screen->renderImage(makeImage(if_8bit, 2, 1, {1, 0}), 0, 0, 0, false, 0, false, false);
    EXPECT_EQ(pixel(0, 0), (Colour{252, 128, 4}));
    EXPECT_EQ(pixel(1, 0), blue) << "index 0 of a sprite stays transparent";
    for (const SDL_Color& entry : backend.mainTarget().palette)
        EXPECT_EQ(entry.a, 255);
}

TEST_F(SDLFixture, PixelValueZeroIsTransparentForSpritesAndOpaqueForBackgrounds) {
    auto palette = gamePalette({{0, {40, 50, 60}}, {1, red}});
    backend.setPalette(palette.data());
    struct Case {
        const char* name;
        std::shared_ptr<creaturesImage> image; // 2 x 1: value 0, then a visible pixel
        Colour zero;                           // how value 0 looks when drawn opaque
    };
    const Case cases[] = {
        {"8-bit", makeImage(if_8bit, 2, 1, {0, 1}), {40, 50, 60}},
        {"8-bit own palette", paletted({70, 80, 90}, red), {70, 80, 90}},
        {"555", image16(if_16bit_555, 2, 1, {0, 0x7C00}), black},
        {"565", image16(if_16bit_565, 2, 1, {0, 0xF800}), black},
        {"24-bit", makeImage(if_24bit, 2, 1, {0, 0, 0, 0, 0, 255}), black},
    };
    const Colour under{0, 0, 200};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Repaints both rows for each case, since all cases share the same four pixels. Row 0 then
        // takes the sprite drawing and row 1 the background drawing.
        screen->renderImage(solid24(2, 2, under), 0, 0, 0, false, 0, false, true);
        screen->renderImage(c.image, 0, 0, 0, false, 0, false, false);
        EXPECT_EQ(pixel(0, 0), under);
        EXPECT_EQ(pixel(1, 0), red);
        screen->renderImage(c.image, 0, 0, 1, false, 0, false, true);
        EXPECT_EQ(pixel(0, 1), c.zero);
        EXPECT_EQ(pixel(1, 1), red);
    }
}

TEST_F(SDLFixture, ImagesReachingPastTheLeftAndTopEdgesAreClipped) {
    auto sprite = solid24(4, 3, red);
    screen->renderImage(sprite, 0, -4, 10, false, 0, false, false); // ends exactly at the edge
    // Width 4 at x = -3 covers columns -3 to 0, so column 0 is red and column 1 stays black. The
    // vertical pair below works the same way with height 3.
    screen->renderImage(sprite, 0, -3, 20, false, 0, false, false); // one column inside
    screen->renderImage(sprite, 0, 10, -3, false, 0, false, false);
    screen->renderImage(sprite, 0, 20, -2, false, 0, false, false);
    EXPECT_EQ(pixel(0, 10), black);
    EXPECT_EQ(pixel(0, 20), red);
    EXPECT_EQ(pixel(1, 20), black);
    EXPECT_EQ(pixel(10, 0), black);
    EXPECT_EQ(pixel(20, 0), red);
    EXPECT_EQ(pixel(20, 1), black);
}

TEST_F(SDLFixture, ImagesAtOrBeyondTheTargetsRightAndBottomEdgesAreNotDrawn) {
    // With a stored size smaller than the window, only the size test keeps the image out.
    backend.mainTarget().width = 100;
    backend.mainTarget().height = 50;
    auto sprite = solid24(2, 2, red);
    screen->renderImage(sprite, 0, 100, 10, false, 0, false, false);
    screen->renderImage(sprite, 0, 10, 50, false, 0, false, false);
    // Column 99 is the last one inside the stored width of 100, so this image is drawn.
    screen->renderImage(sprite, 0, 99, 20, false, 0, false, false);
    screen->renderImage(sprite, 0, 20, 49, false, 0, false, false);
    EXPECT_EQ(pixel(100, 10), black);
    EXPECT_EQ(pixel(10, 50), black);
    EXPECT_EQ(pixel(99, 20), red);
    // The stored size decides only whether an image is drawn at all; its second column still lands
    // on 100, beyond that size.
    EXPECT_EQ(pixel(100, 20), red);
    EXPECT_EQ(pixel(20, 49), red);
}

TEST_F(SDLFixture, TransparencyFadesTheImageOnlyWhenTransIsSet) {
    struct Case {
        bool trans;
        uint8_t transparency;
        int expectedRed; // over black
    };
    // Transparency counts the opposite way to opacity: 64 leaves 255 - 64 = 191 of the red over
    // black. The first case has full transparency but must ignore it, because trans is false.
    const Case cases[] = {{false, 255, 255}, {true, 0, 255}, {true, 255, 0}, {true, 64, 191}};
    int x = 0;
    for (const Case& c : cases) {
        screen->renderImage(solid24(1, 1, red), 0, x, 0, c.trans, c.transparency, false, false);
        Colour got = pixel(x, 0);
        EXPECT_TRUE(near(got, {c.expectedRed, 0, 0}))
            << "trans " << c.trans << " transparency " << int(c.transparency) << " gave " << got;
        x++;
    }
}

TEST_F(SDLFixture, MirrorFlipsTheFrameHorizontally) {
    auto sprite = makeImage(if_24bit, 3, 1, {0, 0, 255, 0, 255, 0, 255, 0, 0}); // red, green, blue
    screen->renderImage(sprite, 0, 10, 0, false, 0, false, false);
    // Mirroring swaps the pixels within the frame's own columns 10 to 12; the image does not move,
    // and green stays in the middle.
    screen->renderImage(sprite, 0, 10, 1, false, 0, true, false);
    EXPECT_EQ(pixel(10, 0), red);
    EXPECT_EQ(pixel(12, 0), blue);
    EXPECT_EQ(pixel(10, 1), blue);
    EXPECT_EQ(pixel(11, 1), green);
    EXPECT_EQ(pixel(12, 1), red);
}

TEST_F(SDLFixture, DrawsTheFrameItIsAskedFor) {
    // The frames differ in both colour and width, so taking either the pixels or the size from
    // frame 0 would leave a pixel wrong.
    auto image = std::make_shared<creaturesImage>(
        "frames", if_24bit, std::vector<std::vector<uint8_t>>{{0, 0, 255}, {255, 0, 0, 255, 0, 0}},
        std::vector<uint16_t>{1, 2}, std::vector<uint16_t>{1, 1});
    screen->renderImage(image, 1, 0, 0, false, 0, false, false);
    EXPECT_EQ(pixel(0, 0), blue);
    EXPECT_EQ(pixel(1, 0), blue);
}

TEST_F(SDLFixture, EmptyFrameDrawsNothing) {
    screen->renderImage(makeImage(if_24bit, 0, 0, {}), 0, 10, 10, false, 0, false, false);
    EXPECT_EQ(pixel(10, 10), black);
}

TEST_F(SDLFixture, LineColourReadsRedGreenBlueAlphaAndIncludesBothEnds) {
    // Read from the top byte down, this is red 0, green 255, blue 0, alpha 255. The line fills
    // columns 10 to 30 inclusive.
    screen->renderLine(10, 20, 30, 20, 0x00FF00FF);
    EXPECT_EQ(pixel(9, 20), black);
    EXPECT_EQ(pixel(10, 20), green);
    EXPECT_EQ(pixel(20, 20), green);
    EXPECT_EQ(pixel(30, 20), green);
    EXPECT_EQ(pixel(31, 20), black);

    // Alpha 0xCC is 204 of 255, so over black each full channel comes out near 204.
    screen->renderLine(40, 10, 40, 30, 0xFF00FFCC); // magenta at alpha 0xCC, over black
    EXPECT_TRUE(near(pixel(40, 10), {0xCC, 0, 0xCC})) << pixel(40, 10);
    EXPECT_TRUE(near(pixel(40, 30), {0xCC, 0, 0xCC})) << pixel(40, 30);
    EXPECT_EQ(pixel(41, 20), black);
}

TEST_F(SDLFixture, ClearFillsWithOpaqueBlack) {
    screen->renderImage(solid24(3, 3, red), 0, 0, 0, false, 0, false, true);
    screen->renderClear();
    EXPECT_EQ(pixel(1, 1), black);
}

TEST_F(SDLFixture, OffScreenTargetIsDrawnApartAndBlittedScaled) {
    RenderTarget* target = backend.newRenderTarget(4, 4);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->getWidth(), 4u);
    EXPECT_EQ(target->getHeight(), 4u);
    target->renderClear();
    // Fills columns 2 and 3 of rows 0 and 1; the line after it fills row 3, and row 2 stays black.
    target->renderImage(solid24(2, 2, red), 0, 2, 0, false, 0, false, false);
    target->renderLine(0, 3, 3, 3, 0x00FF00FF);
    target->renderDone();
    EXPECT_EQ(pixel(2, 0), black); // nothing reached the window

    // The blue square spans 98 to 109 and the blit 100 to 107, which leaves a blue border to show
    // that the blit does not spill over.
    screen->renderImage(solid24(12, 12, blue), 0, 98, 98, false, 0, false, true);
    screen->blitRenderTarget(target, 100, 100, 8, 8); // each source pixel becomes 2 x 2
    EXPECT_EQ(pixel(99, 99), blue);
    EXPECT_EQ(pixel(100, 100), black);
    EXPECT_EQ(pixel(103, 101), black);
    // Source column 2 begins at 100 + 2 * 2 = 104, so the red block covers 104 to 107 across and
    // 100 to 103 down.
    EXPECT_EQ(pixel(104, 100), red);
    EXPECT_EQ(pixel(107, 103), red);
    EXPECT_EQ(pixel(104, 104), black);
    EXPECT_EQ(pixel(100, 106), green);
    EXPECT_EQ(pixel(107, 107), green);
    EXPECT_EQ(pixel(108, 108), blue);
    backend.freeRenderTarget(target);
}

TEST_F(SDLFixture, OffScreenTargetTakesThePaletteOfItsCreationOnly) {
    auto before = gamePalette({{5, red}});
    backend.setPalette(before.data());
    RenderTarget* target = backend.newRenderTarget(2, 1);
    auto after = gamePalette({{5, green}});
    backend.setPalette(after.data());

    target->renderClear();
    // Drawn after the second palette was set, yet still red: the target keeps the palette it was
    // created with, while the screen follows the change.
    target->renderImage(makeImage(if_8bit, 1, 1, {5}), 0, 0, 0, false, 0, false, false);
    screen->blitRenderTarget(target, 0, 0, 2, 1);
    screen->renderImage(makeImage(if_8bit, 1, 1, {5}), 0, 5, 0, false, 0, false, false);
    EXPECT_EQ(pixel(0, 0), red);
    EXPECT_EQ(pixel(5, 0), green);
    backend.freeRenderTarget(target);
}

TEST_F(SDLFixture, BlitRefusesATargetOfAnotherBackend) {
    NullRenderTarget stranger;
    // A target from the null backend must be refused with an exception, not treated as an SDL one.
    EXPECT_THROW(screen->blitRenderTarget(&stranger, 0, 0, 10, 10), creaturesException);
}
