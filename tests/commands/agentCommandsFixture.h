// The agent commands' tests: CAOS run through the real compiler and dispatch in a clean world,
// with or without an owner, and agents made in C++ to act on.
#pragma once

#include "support/imageWriters.h"
#include "support/tempDir.h"
#include "world/Map.h"
#include "world/worldFixture.h"

#include <exception>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace worldtest {

class AgentCommandsTest : public WorldTest {
protected:
    void TearDown() override {
        world.map.reset();
        world.map.nextRoomId = world.map.nextMetaRoomId = 0;
        engine.bmpsprites = false;
        WorldTest::TearDown();
    }

    /// Generated sprites in a data directory of their own: "box" has 10 frames of 40 x 20
    /// whose pixel (0, 0) is transparent, except frame 5, 41 x 30; "dots" 3 frames of 8 x 8;
    /// "picture" is a 32 x 16 bitmap.
    void useSprites() {
        using namespace testsupport;
        std::vector<Frame16> box;
        for (int i = 0; i < 10; i++) {
            Frame16 f;
            f.width = i == 5 ? 41 : 40;
            f.height = i == 5 ? 30 : 20;
            f.pixels.assign(size_t(f.width) * f.height, rgb565(31, 0, 0));
            f.pixels[0] = 0;
            box.push_back(std::move(f));
        }
        std::vector<Frame16> dots(3, Frame16{8, 8, std::vector<uint16_t>(64, rgb565(0, 63, 0))});
        std::filesystem::create_directories(data.path / "Images");
        writeFile(data.path / "Images" / "box.c16", c16File(box));
        writeFile(data.path / "Images" / "dots.c16", c16File(dots));
        std::vector<BmpPalette> palette(256, BmpPalette{1, 2, 3});
        writeFile(data.path / "Images" / "picture.bmp",
                  bmpFile(32, 16, 8, std::vector<uint8_t>(32 * 16, 1), palette));
        world.dataDirectories = {data.path};
    }

    /// A metaroom of 1000 x 1000 at the origin holding one room.
    static std::shared_ptr<Room> addRoom(uint32_t left, uint32_t right, uint32_t top, uint32_t bottom) {
        if (world.map.getMetaRoomCount() == 0)
            world.map.addMetaRoom(std::make_unique<MetaRoom>(0, 0, 1000, 1000, "", nullptr, false));
        auto room = std::make_shared<Room>(left, right, top, top, bottom, bottom);
        world.map.getMetaRoom(0)->addRoom(room);
        return room;
    }

    testsupport::TempDir data{"agentcmd"};

    /// Compiles `text` in the game's dialect, installs its event scripts and runs its
    /// installation script to its end on a machine of `owner` (none when null) whose PART is
    /// `part`. Gives what the script wrote, or "### EXCEPTION: " and the error message.
    static std::string run(const std::string& text, const std::shared_ptr<Agent>& owner = nullptr,
                           int32_t part = 0) {
        std::ostringstream out;
        try {
            caosCompiler compiler(engine.gametype, "test.cos");
            std::istringstream in(text);
            compiler.parse(in);
            compiler.installScripts();
            caosVM vm{AgentRef(owner.get())};
            vm.part = part;
            vm.setOutputStream(&out);
            try {
                vm.runEntirely(compiler.installer);
            } catch (...) {
                vm.setOutputStream(nullptr);
                throw;
            }
            vm.setOutputStream(nullptr);
        } catch (std::exception& e) {
            return std::string("### EXCEPTION: ") + e.what();
        }
        return out.str();
    }

    /// `run` in another game.
    std::string runIn(const std::string& game, const std::string& text,
                      const std::shared_ptr<Agent>& owner = nullptr) {
        useGame(game);
        return run(text, owner);
    }

    struct ScriptCase {
        const char* game;
        const char* script;
        /// The output, or the error message up to " thrown from".
        const char* expected;
    };
    /// Runs each script without an owner and compares its output.
    void expect(const std::vector<ScriptCase>& cases) {
        for (const ScriptCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.game << ": " << c.script);
            EXPECT_EQ(condition(runIn(c.game, c.script)), c.expected);
        }
    }

    /// The part of an error message before " thrown from", so tests need not name lines.
    static std::string condition(const std::string& output) {
        return output.substr(0, output.find(" thrown from"));
    }
};

} // namespace worldtest
