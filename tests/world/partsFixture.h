// The parts tests' fixture: a world with a data directory of sprites written by the test,
// and agents made in C++.
#pragma once

#include "engine/Engine.h"
#include "support/imageWriters.h"
#include "support/tempDir.h"
#include "world/CompoundAgent.h"
#include "world/CompoundPart.h"
#include "world/SimpleAgent.h"
#include "world/World.h"
#include "world/worldFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace partstest {

/// The pixel that fills frame `i` of the sprites `writeSprite` makes; never 0 (transparent).
constexpr uint16_t framePixel(unsigned i) {
    return static_cast<uint16_t>(0x1000 + i);
}

class PartsTest : public worldtest::WorldTest {
protected:
    testsupport::TempDir data{"parts"};

    void SetUp() override {
        WorldTest::SetUp();
        world.dataDirectories = {data.path};
    }

    void TearDown() override {
        world.setFocus(nullptr);
        world.focusPartId = 0;
        world.map.reset();
        world.hand = nullptr;
        WorldTest::TearDown();
        engine.bmpsprites = false;
    }

    /// Switches the game; "sm" also turns on Sea-Monkeys mode.
    void useGame(const std::string& gametype) {
        WorldTest::useGame(gametype);
        engine.bmpsprites = gametype == "sm";
    }

    /// "Images/<name>.c16" with `frames` opaque frames of width x height, frame i filled with
    /// `framePixel(i)`.
    void writeSprite(const std::string& name, unsigned frames, uint16_t width = 10, uint16_t height = 8) {
        std::vector<testsupport::Frame16> list;
        for (unsigned i = 0; i < frames; i++)
            list.push_back(testsupport::Frame16{
                width, height, std::vector<uint16_t>(size_t(width) * height, framePixel(i))});
        writeFrames(name, list);
    }

    /// In Sea-Monkeys mode, where sprites are bitmaps, a 24-bit BMP of the first frame.
    void writeFrames(const std::string& name, const std::vector<testsupport::Frame16>& frames) {
        if (engine.bmpsprites) {
            const testsupport::Frame16& f = frames.at(0);
            std::vector<uint8_t> pixels;
            for (uint16_t p : f.pixels)
                pixels.insert(pixels.end(), {uint8_t(p), uint8_t(p >> 8), 0x80});
            testsupport::writeFile(data.path / "Images" / (name + ".bmp"),
                                   testsupport::bmpFile(f.width, f.height, 24, pixels));
            return;
        }
        testsupport::writeFile(data.path / "Images" / (name + ".c16"), testsupport::c16File(frames));
    }

    /// An agent of type T made with `args` and entered into the world.
    template <class T, class... Args>
    static std::shared_ptr<T> make(Args&&... args) {
        auto agent = std::make_shared<T>(std::forward<Args>(args)...);
        agent->finishInit();
        return agent;
    }

    /// A simple agent of sprite "spr" (written with 20 frames unless it exists) at (x, y).
    std::shared_ptr<SimpleAgent> simple(int32_t plane, float x = 0, float y = 0, uint32_t first = 0) {
        if (!std::filesystem::exists(data.path / "Images/spr.c16"))
            writeSprite("spr", 20);
        auto agent = make<SimpleAgent>(2, 3, 4, plane, "spr", first);
        agent->x = x;
        agent->y = y;
        return agent;
    }

    /// A compound agent of sprite "spr" (written with 20 frames unless it exists).
    std::shared_ptr<CompoundAgent> compound(int32_t plane, float x = 0, float y = 0) {
        if (!std::filesystem::exists(data.path / "Images/spr.c16"))
            writeSprite("spr", 20);
        auto agent = make<CompoundAgent>(2, 3, 5, plane, "spr", 0);
        agent->x = x;
        agent->y = y;
        return agent;
    }

    /// Adds a dull part of sprite "spr" to a compound agent and returns it.
    static DullPart* addDull(CompoundAgent& agent, unsigned int id, int32_t x, int32_t y, int32_t z,
                             uint32_t first = 0) {
        auto part = std::make_unique<DullPart>(&agent, id, "spr", first, x, y, z);
        DullPart* raw = part.get();
        agent.addPart(std::move(part));
        return raw;
    }

    /// The world's render set, back to front.
    static std::vector<renderable*> drawingOrder() {
        return {world.renderSet.begin(), world.renderSet.end()};
    }
    /// The world's parts, front to back.
    static std::vector<CompoundPart*> hitOrder() {
        return {world.partsFrontToBack.begin(), world.partsFrontToBack.end()};
    }
};

} // namespace partstest
