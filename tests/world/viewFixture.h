// The view tests' fixture: a backend whose window records what is drawn, an audio backend
// whose sources play until stopped, and metarooms made in code.
#pragma once

#include "backends/null/NullAudioBackend.h"
#include "images/creaturesImage.h"
#include "support/imageWriters.h"
#include "support/recordingTarget.h"
#include "support/tempDir.h"
#include "world/Camera.h"
#include "world/CompoundAgent.h"
#include "world/Map.h"
#include "world/MetaRoom.h"
#include "world/SimpleAgent.h"
#include "world/worldFixture.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace worldtest {

using testsupport::DrawCall;
using testsupport::RecordingBackend;
using testsupport::RecordingTarget;

/// The calls of one kind made on the target, in order.
inline std::vector<DrawCall> callsOf(const RecordingTarget& target, DrawCall::Kind kind) {
    std::vector<DrawCall> found;
    for (const DrawCall& call : target.calls)
        if (call.kind == kind)
            found.push_back(call);
    return found;
}

/// A silent source that reports playing from `play` until `stop`.
class PlayingSource : public NullAudioSource {
public:
    explicit PlayingSource(std::string name) : name(std::move(name)) {}
    std::string name;
    bool isPlaying = false;
    int getState() override { return isPlaying ? playing : stopped; }
    void play() override { isPlaying = true; }
    void stop() override { isPlaying = false; }
};

/// Hands out a `PlayingSource` for every clip but the missing ones, and keeps them all.
class RecordingAudio : public NullAudioBackend {
public:
    std::vector<std::shared_ptr<PlayingSource>> loaded;
    std::set<std::string> missing;
    float listenerX = -1, listenerY = -1;

    std::shared_ptr<AudioSource> loadClip(const std::string& name) override {
        if (missing.count(name))
            return nullptr;
        loaded.push_back(std::make_shared<PlayingSource>(name));
        return loaded.back();
    }
    void setViewpointCenter(float x, float y) override {
        listenerX = x;
        listenerY = y;
    }
};

/// A world with a recording backend, a recording audio backend and a fresh main camera.
class ViewTest : public WorldTest {
protected:
    std::shared_ptr<RecordingBackend> backend = std::make_shared<RecordingBackend>();
    std::shared_ptr<RecordingAudio> audio = std::make_shared<RecordingAudio>();
    testsupport::TempDir data{"view"};

    void SetUp() override {
        WorldTest::SetUp();
        world.dataDirectories = {data.path};
        engine.backend = backend;
        engine.audio = audio;
        engine.camera = std::make_shared<MainCamera>();
    }

    void TearDown() override {
        world.map.reset();
        world.map.nextRoomId = world.map.nextMetaRoomId = 0;
        world.showDebugMap = false;
        world.hand = nullptr;
        engine.camera = std::make_shared<MainCamera>();
        engine.backend.reset();
        engine.audio.reset();
        WorldTest::TearDown();
    }

    /// Adds a metaroom to the map; its id.
    static int32_t addMetaRoom(uint32_t x, uint32_t y, uint32_t width, uint32_t height, bool wraps = false,
                               std::shared_ptr<creaturesImage> background = nullptr) {
        auto m = std::make_unique<MetaRoom>(x, y, width, height, background ? background->getName() : "",
                                            background, wraps);
        return world.map.addMetaRoom(std::move(m));
    }

    /// "Images/<name>.c16" with `frames` opaque frames of one size.
    void writeSprite(const std::string& name, unsigned frames, uint16_t width, uint16_t height) {
        std::vector<testsupport::Frame16> list(
            frames,
            testsupport::Frame16{width, height, std::vector<uint16_t>(size_t(width) * height, 0x1234)});
        testsupport::writeFile(data.path / "Images" / (name + ".c16"), testsupport::c16File(list));
    }

    /// A simple agent of a 50 by 40 sprite at (x, y) in the plane.
    std::shared_ptr<SimpleAgent> simple(float x, float y, int32_t plane = 0) {
        if (!std::filesystem::exists(data.path / "Images/box.c16"))
            writeSprite("box", 4, 50, 40);
        auto agent = std::make_shared<SimpleAgent>(2, 1, 1, plane, "box", 0);
        agent->finishInit();
        agent->x = x;
        agent->y = y;
        return agent;
    }

    /// An image of `frames` frames of one size, 16-bit, every pixel 1.
    static std::shared_ptr<creaturesImage> image(const std::string& name, unsigned frames, uint16_t width,
                                                 uint16_t height) {
        std::vector<std::vector<uint8_t>> buffers(frames,
                                                  std::vector<uint8_t>(size_t(width) * height * 2, 1));
        return std::make_shared<creaturesImage>(name, if_16bit_565, std::move(buffers),
                                                std::vector<uint16_t>(frames, width),
                                                std::vector<uint16_t>(frames, height));
    }
};

} // namespace worldtest
