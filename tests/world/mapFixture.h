// A fixture that leaves the world's map, rates and data directories as it found them.
#pragma once

#include "engine/Engine.h"
#include "world/Map.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

/// Whether a run failed the check `condition` in `file`, followed by the line number.
inline testing::AssertionResult failedCheck(const std::string& output, const std::string& condition,
                                            const std::string& file = "caosVM_map.cpp") {
    std::string expected = "### EXCEPTION: " + condition + " thrown from " + file + ":";
    if (output.compare(0, expected.size(), expected) == 0 &&
        std::regex_match(output.substr(expected.size()), std::regex("[0-9]+")))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "got \"" << output << "\", expected \"" << expected << "<line>\"";
}

/// Whether a run failed for want of the agent operand `name`.
inline testing::AssertionResult failedAgent(const std::string& output, const std::string& name,
                                            const std::string& file = "caosVM_map.cpp") {
    return failedCheck(output, "Invalid agent handle: " + name, file);
}

class MapTest : public testing::Test {
protected:
    void SetUp() override { clearMap(); }
    void TearDown() override {
        clearMap();
        world.dataDirectories = savedDirectories;
        engine.version = savedVersion;
        engine.gametype = savedGametype;
    }

    static void clearMap() {
        world.map.reset();
        world.map.width = world.map.height = 0;
        world.map.nextRoomId = world.map.nextMetaRoomId = 0;
        world.caRates.clear();
        world.showDebugMap = false;
    }

    /// A metaroom without background, added to the world's map.
    static MetaRoom& addMetaRoom(uint32_t x, uint32_t y, uint32_t w, uint32_t h, bool wraps = false) {
        int32_t id = world.map.addMetaRoom(std::make_unique<MetaRoom>(x, y, w, h, "", nullptr, wraps));
        return *world.map.getMetaRoom(id);
    }
    /// A room with a level ceiling and floor.
    static std::shared_ptr<Room> addBox(MetaRoom& m, uint32_t left, uint32_t right, uint32_t top,
                                        uint32_t bottom) {
        auto room = std::make_shared<Room>(left, right, top, top, bottom, bottom);
        m.addRoom(room);
        return room;
    }

    std::vector<std::filesystem::path> savedDirectories = world.dataDirectories;
    int savedVersion = engine.version;
    std::string savedGametype = engine.gametype;
};
