// framespill end to end: the built program on generated files, its PNGs decoded by an
// independent reader (a Python script using only zlib and struct).
#include "support/imageWriters.h"
#include "support/tempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {
// Wraps an argument in single quotes, inside which the shell takes spaces, double quotes and
// backslashes literally. A single quote can't be escaped there, so it closes the string, adds \'
// and opens it again: it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// Reads the bytes unchanged. A file that can't be opened gives an empty string rather than an
// error.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct runResult {
    int exitCode; // -1 when the program did not exit normally
    std::string out, err;
};

struct decodedPng {
    unsigned width = 0, height = 0, colourType = 0;
    std::string significantBits;
    std::vector<std::string> rows; // six hex digits per pixel

    // Pixel x takes six characters from 6 * x, so x = 1 reads characters 6 to 11. A row that
    // wasn't decoded makes at() throw, which fails the test.
    std::string pixel(unsigned x, unsigned y) const { return rows.at(y).substr(6 * x, 6); }
};

// gtest builds a new fixture for each test, so a test starts with its own work directory and sees
// no output of another.
struct FramespillTest : testing::Test {
    TempDir work{"framespill"};

    // Runs the program from inside the work directory, so relative names in args and the output
    // directory both resolve there. FRAMESPILL_PATH must therefore still be valid after the cd. If
    // the cd fails, && skips the program and the exit code isn't 0.
    runResult run(const std::vector<std::string>& args) {
        std::string command = "cd " + shellQuoted(work.path.string()) + " && " + shellQuoted(FRAMESPILL_PATH);
        for (const auto& a : args) {
            command += ' ';
            command += shellQuoted(a);
        }
        command += " >stdout.txt 2>stderr.txt";
        int status = std::system(command.c_str());
        // std::system returns a wait status, not an exit code; WEXITSTATUS means something only
        // once WIFEXITED holds.
        runResult r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(work.path / "stdout.txt"),
                    slurp(work.path / "stderr.txt")};
        // With the captures deleted, the work directory holds just the inputs and what the program
        // itself made.
        fs::remove(work.path / "stdout.txt");
        fs::remove(work.path / "stderr.txt");
        return r;
    }

    // The default of 2^30 rows is far more than the pictures here have, so it amounts to no limit.
    // Tests that look at the top of a large picture pass a small count and must then stay within
    // those rows.
    decodedPng decode(const std::string& relative, unsigned rows = 1u << 30) {
        std::string command = "python3 " + shellQuoted(PNG_DECODER_PATH) + " " +
                              shellQuoted((work.path / relative).string()) + " " + std::to_string(rows);
        decodedPng png;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) {
            // ASSERT macros can't be used in a function that returns a value, so the failure is
            // recorded and an empty picture returned.
            ADD_FAILURE() << "couldn't run the PNG decoder";
            return png;
        }
        std::string text;
        char buffer[65536];
        size_t n;
        // The pipe is read to its end before pclose, which closes it, waits for the script and
        // returns its status.
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            text.append(buffer, n);
        EXPECT_EQ(pclose(pipe), 0) << "decoding " << relative;
        std::istringstream lines(text);
        // Fields are split at white space, so significantBits can't be empty or the first row
        // would be read into it; a picture without them shows "-" here.
        lines >> png.width >> png.height >> png.colourType >> png.significantBits;
        std::string row;
        while (lines >> row)
            png.rows.push_back(row);
        return png;
    }

    void put(const std::string& relative, const std::vector<uint8_t>& bytes) {
        writeFile(work.path / relative, bytes);
    }
    // Directory iteration has no set order, hence the sort. It compares characters, so names come
    // out in frame order as long as their numbers have the same number of digits.
    std::vector<std::string> listing(const std::string& dir) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(work.path / dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};
} // namespace

TEST_F(FramespillTest, WritesEachC16FrameAsRgbInADirectoryNamedAfterTheStem) {
    // 565: white, green field 1 (4 after scaling), pure red; the second frame transparent and blue
    put("in/sub/a.c16",
        c16File({Frame16{3, 1, {0xFFFF, 0x0020, 0xF800}}, Frame16{1, 2, {0, 0x001F}}}, flags565));
    runResult r = run({"in/sub/a.c16"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "a/a_000.png\na/a_001.png\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(listing("a"), (std::vector<std::string>{"a_000.png", "a_001.png"}));
    EXPECT_FALSE(fs::exists(work.path / "in/sub/a")) << "output goes under the current directory";

    decodedPng first = decode("a/a_000.png");
    EXPECT_EQ(first.width, 3u);
    EXPECT_EQ(first.height, 1u);
    // Colour type 2 is RGB without alpha, which is why the transparent pixel of the second frame
    // is expected as plain black below.
    EXPECT_EQ(first.colourType, 2u);
    EXPECT_EQ(first.significantBits, "050605");
    EXPECT_EQ(first.rows, std::vector<std::string>{"ffffff000400ff0000"});
    EXPECT_EQ(decode("a/a_001.png").rows, (std::vector<std::string>{"000000", "0000ff"}));
}

TEST_F(FramespillTest, S16In555AndTheTopBitIgnored) {
    put("b.s16", s16File({Frame16{4, 1, {0x7FFF, 0x8000, 0x7C00, rgb555(1, 2, 3)}}}, flags555));
    runResult r = run({"b.s16"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    decodedPng png = decode("b/b_000.png");
    EXPECT_EQ(png.significantBits, "050505");
    // 0x8000 has just the top bit set, so it must read as 0. Five-bit fields scale to 8, 16 and 24
    // for 1, 2 and 3: 3 * 255 / 31 is 24.7, and the expected 18 hex shows that it isn't rounded
    // up.
    EXPECT_EQ(png.rows, std::vector<std::string>{"ffffff000000ff0000081018"});
}

TEST_F(FramespillTest, SprUsesTheBuiltInPaletteWhateverTheExtensionCase) {
    put("c.SPR", sprFile({Frame8{4, 2, {0, 1, 11, 255, 242, 243, 64, 104}}}));
    runResult r = run({"c.SPR"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    decodedPng png = decode("c/c_000.png");
    EXPECT_EQ(png.colourType, 3u);
    EXPECT_EQ(png.significantBits, "-");
    // palette entries times 4: 3f -> fc
    EXPECT_EQ(png.rows, (std::vector<std::string>{"000000fcfcfc100808fcfcfc", "fcfcfc0000006c6c6c8c3428"}));
}

TEST_F(FramespillTest, BlkIsOnePicture) {
    // The picture is laid out row by row across both blocks, 256 pixels to a row, so index 128 is
    // x = 128 of row 0 and not the start of row 1.
    std::vector<uint16_t> picture(2 * 128 * 128, 0);
    picture[0] = 0xFFFF;
    picture[128] = 0x001F; // first pixel of the second block column
    picture[255] = 0xF800; // last pixel of the top row
    put("d.blk", blkFile(2, 1, picture, flags565));
    runResult r = run({"d.blk"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    decodedPng png = decode("d/d_000.png", 1);
    EXPECT_EQ(png.width, 256u);
    EXPECT_EQ(png.height, 128u);
    EXPECT_EQ(png.pixel(0, 0), "ffffff");
    EXPECT_EQ(png.pixel(128, 0), "0000ff");
    EXPECT_EQ(png.pixel(255, 0), "ff0000");
    EXPECT_EQ(png.pixel(1, 0), "000000");
}

namespace {
// Distinct palette entries 11..17: a tile's colour shows which frame landed there.
const char* const paletteColours[7] = {"100808", "141828", "182810", "182430", "2c1008", "281824", "342810"};

// Frame f is filled with index 11 + f % 7. With eight tiles to a column, a step down adds 1 to f
// and a step across adds 8, so both change the colour. The default oddOne matches no frame; a
// given one is a row shorter than the others.
std::vector<Frame8> backgroundTiles(unsigned count, unsigned oddOne = ~0u) {
    std::vector<Frame8> tiles;
    for (unsigned f = 0; f < count; f++) {
        Frame8 tile{144, 150, std::vector<uint8_t>(144 * 150, uint8_t(11 + f % 7))};
        tile.pixels[0] = 0; // black top-left corner marks the tile's position
        if (f == oddOne)
            tile = Frame8{144, 149, std::vector<uint8_t>(144 * 149, 1)};
        tiles.push_back(std::move(tile));
    }
    return tiles;
}
} // namespace

// 464 tiles of 144x150 make 58 columns of 8: 58 * 144 = 8352 and 8 * 150 = 1200.
TEST_F(FramespillTest, JoinsAnOldSprBackgroundColumnByColumn) {
    put("room.spr", sprFile(backgroundTiles(464)));
    runResult r = run({"room.spr"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "room/room_000.png\n");
    decodedPng png = decode("room/room_000.png");
    EXPECT_EQ(png.width, 8352u);
    EXPECT_EQ(png.height, 1200u);
    EXPECT_EQ(png.colourType, 3u);
    for (unsigned k : {0u, 1u, 30u, 57u}) {
        for (unsigned row : {0u, 1u, 7u}) {
            SCOPED_TRACE(testing::Message() << "tile row " << row << " column " << k);
            // Frames run down a column before moving right; column 57, row 7 is 7 + 8 * 57 = 463,
            // the last one.
            unsigned frame = row + 8 * k;
            EXPECT_EQ(png.pixel(144 * k, 150 * row), "000000");
            EXPECT_EQ(png.pixel(144 * k + 1, 150 * row), paletteColours[frame % 7]);
            EXPECT_EQ(png.pixel(144 * k + 143, 150 * row + 149), paletteColours[frame % 7]);
        }
    }
}

TEST_F(FramespillTest, SprOfTilesWithOneOddFrameIsNotJoined) {
    put("odd.spr", sprFile(backgroundTiles(464, 100)));
    runResult r = run({"odd.spr"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto files = listing("odd");
    ASSERT_EQ(files.size(), 464u);
    EXPECT_EQ(files.front(), "odd_000.png");
    EXPECT_EQ(files.back(), "odd_463.png");
    EXPECT_EQ(decode("odd/odd_100.png").height, 149u);
}

TEST_F(FramespillTest, JoinsAnOldS16BackgroundButNeverAPhoto) {
    std::vector<Frame16> tiles;
    // 928 frames fit in 29 groups of 32, so red f % 32 with blue f / 32 gives each frame its own
    // colour.
    for (unsigned f = 0; f < 928; f++)
        tiles.push_back(Frame16{144, 150, std::vector<uint16_t>(144 * 150, rgb565(f % 32, 0, f / 32))});
    auto bytes = s16File(tiles, flags565);
    put("big.s16", bytes);
    runResult r = run({"big.s16"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "big/big_000.png\n");
    // 151 rows reach the top line of the second tile row, y = 150, the lowest one checked.
    decodedPng png = decode("big/big_000.png", 151);
    EXPECT_EQ(png.width, 8352u);
    EXPECT_EQ(png.height, 2400u);
    EXPECT_EQ(png.colourType, 2u);
    // Scales the five-bit fields as the decoder shows them: frame 912 has red 16 and blue 28,
    // giving 8300e6.
    auto colour = [](unsigned frame) {
        char text[32];
        std::snprintf(text, sizeof text, "%02x00%02x", (frame % 32) * 255 / 31, (frame / 32) * 255 / 31);
        return std::string(text);
    };
    for (unsigned k : {0u, 1u, 57u}) {
        EXPECT_EQ(png.pixel(144 * k, 0), colour(16 * k)) << k;
        EXPECT_EQ(png.pixel(144 * k + 143, 149), colour(16 * k)) << k;
        EXPECT_EQ(png.pixel(144 * k + 5, 150), colour(1 + 16 * k)) << k;
    }

    put("big.photo", bytes);
    // The joined run left big_000.png in the same directory. This run overwrites it and adds the
    // rest, so the count is still exactly 928.
    r = run({"big.photo"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(listing("big").size(), 928u) << "a photo is never joined: one file per frame";
}

TEST_F(FramespillTest, FrameNumbersGrowPastThreeDigits) {
    put("many.c16", c16File(std::vector<Frame16>(1001, Frame16{1, 1, {0x1234}})));
    runResult r = run({"many.c16"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::exists(work.path / "many/many_999.png"));
    EXPECT_TRUE(fs::exists(work.path / "many/many_1000.png"));
    const std::string tail = "many/many_999.png\nmany/many_1000.png\n";
    // Guards the subtraction below, which would wrap around if the output were shorter than the
    // tail.
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
}

TEST_F(FramespillTest, NoFramesMakesJustTheDirectory) {
    put("none.c16", c16File({}));
    runResult r = run({"none.c16"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(fs::is_directory(work.path / "none"));
    EXPECT_TRUE(listing("none").empty());
}

TEST_F(FramespillTest, ReusesAnExistingDirectoryAndRefusesAFileInItsPlace) {
    put("e.c16", c16File({Frame16{1, 1, {0xFFFF}}}));
    // These bytes aren't a PNG, so a successful decode afterwards proves that the old file was
    // replaced.
    put("e/e_000.png", {1, 2, 3});
    runResult r = run({"e.c16"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(decode("e/e_000.png").rows, std::vector<std::string>{"ffffff"});

    put("f.c16", c16File({Frame16{1, 1, {0xFFFF}}}));
    put("f", {1});
    r = run({"f.c16"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Couldn't create output directory \"f\"\n");
}

TEST_F(FramespillTest, ReportsUsageAndInputProblems) {
    put("plain", {1, 2});
    put("g.txt", {1, 2});
    struct usageCase {
        std::vector<std::string> args;
        std::string err;
    };
    // Neither a.c16 nor b.c16 exists, so the second case also shows that arguments are counted
    // before files are looked for. Quotes and backslashes in a name come back escaped in the
    // message.
    const usageCase cases[] = {
        {{}, "syntax: framespill filename\n"},
        {{"a.c16", "b.c16"}, "syntax: framespill filename\n"},
        {{"nope.c16"}, "File \"nope.c16\" doesn't exist\n"},
        {{"we\"ird\\.c16"}, "File \"we\\\"ird\\\\.c16\" doesn't exist\n"},
        {{"g.txt"}, "File \"g.txt\" doesn't have known sprite extension\n"},
        {{"plain"}, "File \"plain\" doesn't have known sprite extension\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        runResult r = run(c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(fs::exists(work.path / "g")) << "nothing is created for an unknown extension";
}

TEST_F(FramespillTest, BadDataEndsWithTheReadersMessageNotAnAbort) {
    put("h.c16", c16RawFile({C16RawFrame{2, 1, {{7, 1, 2, 3, 0}}}}));
    runResult r = run({"h.c16"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "c16: frame 0 line 0: a run of 3 pixels is longer than the 2 left in its line in h "
                     "(offset 0xe)\n");
    EXPECT_FALSE(fs::exists(work.path / "h")) << "the file is read before the directory is made";

    // a frame of height 0 is a valid c16 frame that PNG cannot hold
    put("k.c16", c16RawFile({C16RawFrame{1, 1, {{3, 5, 0}}}, C16RawFrame{4, 0, {}}}));
    r = run({"k.c16"});
    EXPECT_EQ(r.exitCode, 1);
    // A name is printed before its PNG is written, so the frame that fails is listed too.
    EXPECT_EQ(r.out, "k/k_000.png\nk/k_001.png\nerror during png creation\n");
    EXPECT_FALSE(fs::exists(work.path / "k")) << "a failed run removes the directory it made";
}
