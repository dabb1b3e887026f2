// A fixture that leaves the world's map, rates and data directories as it found them.
#pragma once

#include "Engine.h"
#include "Map.h"
#include "World.h"

#include <gtest/gtest.h>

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
