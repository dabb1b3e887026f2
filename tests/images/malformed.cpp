// Broken image files: every one gives a clean error naming the file, never a crash.
#include "fileformats/creaturesException.h"
#include "images/blkImage.h"
#include "images/bmpImage.h"
#include "images/c16Image.h"
#include "images/charsetDta.h"
#include "images/imageTestHelpers.h"
#include "images/s16Image.h"
#include "images/sprImage.h"
#include "support/imageWriters.h"

#include <functional>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {
using Bytes = std::vector<uint8_t>;

// keep must not exceed the size, as resize would then append zeros instead of cutting.
Bytes truncated(Bytes b, size_t keep) {
    b.resize(keep);
    return b;
}
// Overwrites two bytes in a copy of the file. The size stays the same, so a header can be made to
// disagree with the data behind it.
Bytes patched16(Bytes b, size_t offset, unsigned v) {
    ByteWriter w{std::move(b)};
    w.putU16At(offset, v);
    return w.bytes;
}
Bytes patched32(Bytes b, size_t offset, uint32_t v) {
    ByteWriter w{std::move(b)};
    w.putU32At(offset, v);
    return w.bytes;
}

// The second row starts with two transparent pixels, so its c16 form needs a transparent run as
// well as a coloured one.
Frame16 frame3x2() {
    return {3, 2, {1, 2, 3, 0, 0, 6}};
}
Bytes goodC16() {
    return c16File({frame3x2()});
}
Bytes goodS16() {
    return s16File({frame3x2()});
}
Bytes goodSpr() {
    return sprFile({Frame8{3, 2, {1, 2, 3, 4, 5, 6}}});
}
Bytes goodBlk() {
    return blkFile(1, 1, std::vector<uint16_t>(128 * 128, 9));
}
// BMP rows are padded to four bytes, so two rows of 3 pixels take 8 bytes of pixel data, the size
// that appears in the messages below.
Bytes goodBmp8() {
    return bmpFile(3, 2, 8, {1, 2, 3, 4, 5, 6});
}

// read is a plain function over the bytes, so one table can hold cases for different image
// classes.
struct malformedCase {
    const char* what;
    std::function<void(const Bytes&)> read;
    Bytes bytes;
    const char* expected; // part of the message
};

// Hides the image class behind a common signature. The name "broken" given here is what the tests
// look for in the messages.
template <typename Image>
std::function<void(const Bytes&)> reader() {
    return [](const Bytes& b) { readImage<Image>(b, "broken"); };
}

std::vector<malformedCase> malformedCases() {
    // BMP keeps the position of its pixel data at byte 10, the width at 18, the compression at 30
    // and the stored data size at 34. A cut to 30 bytes therefore ends just before the
    // compression, and a cut to 100 ends inside the palette. A stored size of 7 is one byte short
    // of the 8 needed. For s16, 40 frames at 8 header bytes each make the 320 in the message.
    return {
        {"empty c16", reader<c16Image>(), {}, "c16: flags (4 bytes) lies outside the file"},
        {"c16 headers cut short", reader<c16Image>(), truncated(goodC16(), 10), "header of frame 0"},
        {"c16 line offsets cut short", reader<c16Image>(), truncated(goodC16(), 15),
         "line offsets of frame 0"},
        {"c16 run longer than its line", reader<c16Image>(),
         c16RawFile({C16RawFrame{2, 1, {{7, 1, 2, 3, 0}}}}), "a run of 3 pixels is longer than the 2 left"},
        {"c16 transparent run longer than its line", reader<c16Image>(),
         c16RawFile({C16RawFrame{2, 2, {{2, 0}, {6, 0}}}}), "frame 0 line 1: a run of 3 pixels"},
        {"c16 line offset past the end", reader<c16Image>(), patched32(goodC16(), 14, 0x10000),
         "frame 0 line 1 runs past the end of the file"},
        {"c16 line without its end tag", reader<c16Image>(), truncated(goodC16(), goodC16().size() - 2),
         "frame 0 line 1 runs past the end"},
        {"c16 pixels cut short", reader<c16Image>(), c16RawFile({C16RawFrame{4, 1, {{9, 1, 2}}}}),
         "4 pixels run past the end of the file"},
        {"c16 line offsets missing", reader<c16Image>(), c16RawFile({C16RawFrame{3, 9, {{6, 0}}}}),
         "line offsets of frame 0"},
        {"s16 headers cut short", reader<s16Image>(), truncated(goodS16(), 9), "frame headers (8 bytes)"},
        {"s16 pixels cut short", reader<s16Image>(), truncated(goodS16(), goodS16().size() - 1),
         "frame 0 (3x2) lies outside the file"},
        {"s16 frame count too large", reader<s16Image>(), patched16(goodS16(), 4, 40),
         "frame headers (320 bytes)"},
        {"spr offset past the end", reader<sprImage>(), patched32(goodSpr(), 2, 0x7FFFFFF0), "frame 0 (3x2)"},
        {"spr frame size past the end", reader<sprImage>(), patched16(goodSpr(), 6, 0x4000),
         "frame 0 (16384x2)"},
        {"blk too few blocks", reader<blkImage>(), patched16(goodBlk(), 6, 2),
         "1 blocks are fewer than the 1x2 the picture needs"},
        {"blk too many blocks across", reader<blkImage>(), patched16(goodBlk(), 4, 512),
         "512x1 blocks are too many"},
        {"blk block offset past the end", reader<blkImage>(), patched32(goodBlk(), 10, 40000),
         "block 0 lies outside the file"},
        {"blk block cut short", reader<blkImage>(), truncated(goodBlk(), goodBlk().size() - 1),
         "block 0 lies outside the file"},
        {"blk headers cut short", reader<blkImage>(), truncated(goodBlk(), 12), "block headers"},
        {"bmp cut inside its header", reader<bmpImage>(), truncated(goodBmp8(), 30), "bmp: compression"},
        {"bmp palette cut short", reader<bmpImage>(), truncated(goodBmp8(), 100), "palette (1024 bytes)"},
        {"bmp stored size too small", reader<bmpImage>(), patched32(goodBmp8(), 34, 7),
         "pixel data of 7 bytes is too small for 3x2 pixels of 8 bits"},
        {"bmp pixel data past the end", reader<bmpImage>(), patched32(goodBmp8(), 10, 5000),
         "pixel data of 8 bytes lies outside the file"},
        {"bmp stored size past the end", reader<bmpImage>(), patched32(goodBmp8(), 34, 0xFFFFFFF0),
         "lies outside the file"},
        {"bmp wider than a frame", reader<bmpImage>(), patched32(goodBmp8(), 18, 70000),
         "70000x2 pixels are too large for one frame"},
        {"bmp RLE8 too large to decode", reader<bmpImage>(), bmpRle8File(0xFFFF, 0xFFFF, {0, 1}),
         "past 1024 MiB of pixels"},
    };
}
} // namespace

TEST(MalformedImages, EachGivesAnErrorNamingTheFile) {
    for (const auto& c : malformedCases()) {
        SCOPED_TRACE(c.what);
        try {
            c.read(c.bytes);
            ADD_FAILURE() << "no error";
        } catch (const creaturesException& e) {
            std::string message = e.what();
            EXPECT_NE(message.find(c.expected), std::string::npos) << message;
            EXPECT_NE(message.find("broken"), std::string::npos) << message;
        }
    }
}

TEST(MalformedImages, SharedLinesCannotMakeAnEnormousFrame) {
    // Every line offset points at one transparent line: a quarter-megabyte file describing
    // a 65535 x 65535 frame is refused before anything is allocated for it.
    ByteWriter w;
    w.u32(flags565).u16(1);
    const uint32_t lineAt = 6 + 8 + 4 * 65534;
    w.u32(lineAt).u16(0xFFFF).u16(0xFFFF);
    for (unsigned i = 1; i < 0xFFFF; i++)
        w.u32(lineAt);
    // Two transparent runs of 32767 and one of 1 add up to exactly 65535 pixels, then the 0 ends
    // the line. The line itself is valid, so the size of the frame is the one thing to refuse.
    w.u16(0xFFFE).u16(0xFFFE).u16(2).u16(0);
    try {
        readImage<c16Image>(w.bytes, "broken");
        FAIL();
    } catch (const creaturesException& e) {
        EXPECT_STREQ(e.what(), "c16: frame 0 would take the image past 1024 MiB of pixels in broken");
    }
}

TEST(MalformedImages, ErrorsComeInTheOrderOfTheFrames) {
    // Memory for all frames is set aside before any is decoded; a frame past the pixel limit
    // must still not be reported before the frames ahead of it, which are read first.
    auto hugeFrameAfter = [](std::vector<uint16_t> firstLine) {
        // frame 0: 2 x 1 pixels; frame 1: 65535 x 65535, every line the one transparent line
        ByteWriter w;
        w.u32(flags565).u16(2);
        // Frame 0 has a single line and so no further offsets. That leaves 6 bytes, two headers of
        // 8 and the 65534 offsets of frame 1 before the line data.
        const uint32_t dataAt = 6 + 8 + 8 + 4 * 65534;
        w.u32(dataAt).u16(2).u16(1);
        // The shared line follows frame 0's words at two bytes each: {7, 1, 2, 3, 0} puts it 10
        // bytes further on.
        const uint32_t sharedLine = dataAt + uint32_t(2 * firstLine.size());
        w.u32(sharedLine).u16(0xFFFF).u16(0xFFFF);
        for (unsigned i = 1; i < 0xFFFF; i++)
            w.u32(sharedLine);
        for (uint16_t word : firstLine)
            w.u16(word);
        w.u16(0xFFFE).u16(0xFFFE).u16(2).u16(0);
        return w.bytes;
    };
    struct orderCase {
        const char* what;
        std::function<void(const Bytes&)> read;
        Bytes bytes;
        const char* expected;
    };
    // In an s16 file with two frames the second header starts at 14, with its width at 18 and
    // height at 20. Pixels start at 22 and frame 0 takes 12 bytes, up to 34, so a cut to 30 breaks
    // frame 0 while the patches make frame 1 huge.
    const orderCase cases[] = {
        {"c16 bad line before a huge frame", reader<c16Image>(), hugeFrameAfter({7, 1, 2, 3, 0}),
         "c16: frame 0 line 0: a run of 3 pixels is longer than the 2 left in its line in broken"},
        {"c16 good frame before a huge frame", reader<c16Image>(), hugeFrameAfter({5, 1, 2, 0}),
         "c16: frame 1 would take the image past 1024 MiB of pixels in broken"},
        {"s16 frame outside the file before one past the limit", reader<s16Image>(),
         patched16(patched16(truncated(s16File({frame3x2(), Frame16{1, 1, {1}}}), 30), 18, 40000), 20, 40000),
         "s16: frame 0 (3x2) lies outside the file"},
        {"s16 frame past the limit after a good one", reader<s16Image>(),
         patched16(patched16(s16File({frame3x2(), Frame16{1, 1, {1}}}), 18, 40000), 20, 40000),
         "s16: frame 1 (40000x40000) lies outside the file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.read(c.bytes);
            ADD_FAILURE() << "no error";
        } catch (const creaturesException& e) {
            // Compares only the start of the message, as some of the expected texts leave out its
            // end.
            EXPECT_EQ(std::string(e.what()).substr(0, std::string(c.expected).size()), c.expected);
        }
    }
}

TEST(MalformedImages, EveryTruncationOfAGoodFileFailsCleanly) {
    // Every byte of these files is needed, so every proper prefix must be refused;
    // the sanitizers see that no reader looks past the bytes it was given.
    struct fileKind {
        const char* kind;
        Bytes full;
        std::function<void(const Bytes&)> read;
    };
    const fileKind files[] = {{"c16", goodC16(), reader<c16Image>()},
                              {"s16", goodS16(), reader<s16Image>()},
                              {"spr", goodSpr(), reader<sprImage>()},
                              {"bmp", goodBmp8(), reader<bmpImage>()}};
    for (const auto& f : files) {
        // Unless the full file can be read, the errors for its shortened copies would prove
        // nothing about the cut.
        EXPECT_NO_THROW(f.read(f.full)) << f.kind;
        // Starts at 0, so the empty file is covered, and stops one byte short of the full size.
        for (size_t keep = 0; keep < f.full.size(); keep++) {
            SCOPED_TRACE(testing::Message() << f.kind << " cut to " << keep);
            EXPECT_THROW(f.read(truncated(f.full, keep)), creaturesException);
        }
    }
}

TEST(MalformedImages, CharsetGlyphWiderThanItsRowIsRefused) {
    // Glyph 65 alone claims 7 pixels in a row that holds 6; glyph 64 sits exactly at the limit.
    Bytes font = charsetFile(
        128, [](unsigned g) { return g == 65 ? 7u : 6u; }, [](unsigned, unsigned, unsigned) { return true; });
    // Building the charset doesn't throw: the bad width is reported once the pixels of that glyph
    // are asked for.
    charsetDta charset(font.data(), font.size(), "EuroCharset");
    EXPECT_EQ(charset.glyphWidth(64), 6u);
    try {
        charset.glyphPixels(65);
        FAIL();
    } catch (const creaturesException& e) {
        EXPECT_STREQ(e.what(), "charset: glyph 65 is 7 pixels wide, more than 6 in EuroCharset");
    }
    // With 128 glyphs the last valid number is 127, so 128 is the first to be refused.
    EXPECT_THROW(charset.glyphWidth(128), creaturesException);
}
