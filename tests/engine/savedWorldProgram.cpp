// The bramvel program starting C1 and C2 from their saved worlds, headless: "Eden.sfc" of
// the first data directory, a saved world named with -b, and broken ones that end the start-up.
#include "support/byteFiles.h"
#include "support/imageWriters.h"
#include "support/runProgram.h"
#include "support/sfcWriter.h"
#include "support/tempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// Start of the error stream expected from a failed start-up. The broken-world test appends the
// case's message and one newline and compares the whole stream, so extra output before or after it
// fails the test too.
const std::string savedWorldFatal = "bramvel - Fatal exception encountered:\n";

// Each test gets a fixture of its own, and so its own three directories: one for HOME, one the
// program runs in and one for the game data. A saved world written by one test is not there for
// the next.
struct SavedWorldProgram : testing::Test {
    TempDir home{"home"};
    TempDir work{"work"};
    TempDir data{"data"};

    void SetUp() override { useHomeAndCLocale(home.path); }

    /// A headless start-up of the game on the data directory that stops after the bootstrap.
    ProgramResult runNorun(const std::string& game, std::vector<std::string> extra = {}) {
        // Both the video and the audio backend are "null", so no window or sound device is needed.
        std::vector<std::string> arguments = {"-g",   game, "-d",   data.path.string(), "-k",
                                              "null", "-o", "null", "--norun"};
        // Extra arguments follow the fixed ones, which is how a test adds "-b" and a saved world
        // without changing the data directory.
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return runProgram(BRAMVEL_PROGRAM, arguments, work.path);
    }

    /// The sprites "back", "spr0" and the hand's "syst" in the game's format (8-bit for C1,
    /// with the palette).
    void writeGameData(bool c2) {
        // The objects of `smallWorld` set no picture name themselves, so these three names have to
        // cover whatever the saved world asks for. Each file holds four equal frames.
        for (const char* name : {"back", "spr0", "syst"}) {
            if (c2) {
                // One 16-bit value for each pixel: 10 * 8 = 80. A change of the frame size has to
                // change the count as well.
                Frame16 frame{10, 8, std::vector<uint16_t>(80, 0x7BEF)};
                writeFile(data.path / "Images" / (std::string(name) + ".s16"),
                          s16File({frame, frame, frame, frame}));
            } else {
                // Here a pixel is one byte, again 80 of them.
                Frame8 frame{10, 8, std::vector<uint8_t>(80, 7)};
                writeFile(data.path / "Images" / (std::string(name) + ".spr"),
                          sprFile({frame, frame, frame, frame}));
            }
        }
        // 768 bytes are 256 colours of three components. All bytes are equal, so every pixel value
        // gives the same colour.
        if (!c2)
            writeBytes(data.path / "Palettes" / "palette.dta", std::string(768, '\x20'));
    }

    /// Two rooms with a door, a simple object with its scripts, a lift with its call buttons,
    /// a blackboard and the pointer tool.
    static sfc::SavedWorld smallWorld(bool c2) {
        sfc::SavedWorld w;
        w.c2 = c2;
        // The rooms meet at x = 1000: the first spans 0 to 1000 and the second 1000 to 2000, both
        // down to 500. Edges not set here keep the defaults of `SavedRoom`.
        sfc::SavedRoom a, b;
        a.id = 0;
        a.right = 1000;
        a.bottom = 500;
        b.id = 1;
        b.left = 1000;
        b.right = 2000;
        b.bottom = 500;
        // Doors are written for C2 only. Each entry ends with the id of the room on the other
        // side, so the pair must agree: room 0 names 1, and room 1 names 0.
        if (c2) {
            a.doors[2].push_back({100, 1});
            b.doors[0].push_back({100, 0});
        }
        w.rooms = {a, b};

        sfc::Object ball;
        // Family 2, genus 8, species 1 is repeated in the first three numbers of both scripts
        // below; change them together.
        ball.family = 2;
        ball.genus = 8;
        ball.species = 1;
        ball.unid = 5;
        ball.tickReset = 1;
        ball.entity.x = 100;
        ball.entity.y = 100;
        ball.entity.z = 500;
        w.objects.push_back(ball);

        sfc::Object lift;
        lift.kind = sfc::Kind::Lift;
        lift.family = 2;
        lift.genus = 20;
        lift.species = 3;
        lift.unid = 6;
        sfc::Entity body;
        body.x = 300;
        body.y = 100;
        body.z = 2000;
        lift.parts = {body};
        lift.cabin = {0, 0, 10, 8};
        lift.buttons = 2;
        // The floor heights reappear as the y of the call buttons: 100 + 200 * 0 = 100 and 100 +
        // 200 * 1 = 300.
        lift.floors = {100, 300};
        w.objects.push_back(lift);
        // Floor 0 gives species 10 and unid 7, floor 1 gives species 11 and unid 8. The unids thus
        // run on from the lift's 6 and stop short of the blackboard's 9, with no duplicates.
        for (uint8_t floor = 0; floor < 2; floor++) {
            sfc::Object button;
            button.kind = sfc::Kind::CallButton;
            button.family = 2;
            button.genus = 8;
            button.species = static_cast<uint16_t>(10 + floor);
            button.unid = 7u + floor;
            button.entity.x = 320;
            button.entity.y = 100 + 200 * floor;
            // The link to the lift is not its unid, which is 6. The lift stands at index 1 of
            // `objects`, so take care when objects are added or reordered.
            button.lift = 1;
            button.button = floor;
            w.objects.push_back(button);
        }

        sfc::Object board;
        board.kind = sfc::Kind::Blackboard;
        board.family = 2;
        board.genus = 14;
        board.species = 4;
        board.unid = 9;
        sfc::Entity face;
        face.x = 500;
        face.y = 100;
        face.z = 3000;
        board.parts = {face};
        board.words = {{1, "hello"}};
        w.objects.push_back(board);

        sfc::Object hand;
        hand.kind = sfc::Kind::PointerTool;
        hand.family = 2;
        hand.genus = 1;
        hand.species = 1;
        hand.unid = 10;
        hand.entity.x = 200;
        hand.entity.y = 200;
        // The highest plane of the objects that set one, above the blackboard's 3000.
        hand.entity.z = 9000;
        w.objects.push_back(hand);

        w.scripts = {{2, 8, 1, 7, "setv obv1 1"}, {2, 8, 1, 9, "setv obv0 1"}};
        return w;
    }
};

} // namespace

TEST_F(SavedWorldProgram, TheOldGamesStartFromEdenInTheFirstDataDirectory) {
    // Both games use the same data directory in turn. The second pass overwrites "Eden.sfc" with a
    // C1 world, while the .s16 files of the first pass stay beside the new .spr files.
    for (bool c2 : {true, false}) {
        const std::string game = c2 ? "c2" : "c1";
        writeGameData(c2);
        writeBytes(data.path / "Eden.sfc", sfc::sfcFile(smallWorld(c2)));
        ProgramResult r = runNorun(game);
        EXPECT_EQ(r.exitCode, 0) << game << r.err;
        // The two lines must be adjacent, so anything printed between them fails the test.
        EXPECT_NE(r.out.find("* Executing initial scripts...\n* Done startup.\n"), std::string::npos)
            << game << r.out;
        EXPECT_EQ(r.err, "") << game;
    }
}

TEST_F(SavedWorldProgram, ASavedWorldNamedOnTheCommandLineIsReadInstead) {
    writeGameData(true);
    // The data directory's own Eden would fail: only the named world is read.
    writeBytes(data.path / "Eden.sfc", "broken");
    // The path contains a space and is handed over as a single argument.
    fs::path named = writeBytes(work.path / "Other World.sfc", sfc::sfcFile(smallWorld(true)));
    ProgramResult r = runNorun("c2", {"-b", named.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("* Done startup.\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
}

TEST_F(SavedWorldProgram, ABrokenSavedWorldEndsTheStartUp) {
    writeGameData(true);
    std::string whole = sfc::sfcFile(smallWorld(true));
    struct Case {
        std::string bytes;
        std::string message;
    };
    // The first two files run out of bytes, one at its very end and one at the first read, and
    // meet the same check. The third is a complete C1 world, refused because the game is C2. The
    // texts are compared exactly, including the path and number inside them.
    const Case cases[] = {
        {whole.substr(0, whole.size() - 1),
         "failure while reading SFC file: 'bytesLeft() >= n' in ..\\src\\SFCFile at line 118"},
        {"", "failure while reading SFC file: 'bytesLeft() >= n' in ..\\src\\SFCFile at line 118"},
        {sfc::sfcFile(smallWorld(false)),
         "failure while reading SFC file: 'engine.gametype == \"c1\"' in ..\\src\\SFCFile at line 275"},
    };
    for (const Case& c : cases) {
        writeBytes(data.path / "Eden.sfc", c.bytes);
        ProgramResult r = runNorun("c2");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, savedWorldFatal + c.message + "\n");
        // The failure has to come before start-up reports that it is done, not merely change the
        // exit code.
        EXPECT_EQ(r.out.find("* Done startup."), std::string::npos) << r.out;
    }
}
