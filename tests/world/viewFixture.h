// The view tests' fixture: a render target that records what is drawn, a backend around it,
// an audio backend whose sources play until stopped, and metarooms made in code.
#pragma once

#include "Camera.h"
#include "Map.h"
#include "MetaRoom.h"
#include "backends/null/NullAudioBackend.h"
#include "backends/null/NullBackend.h"
#include "images/creaturesImage.h"
#include "worldFixture.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace worldtest {

/// One call made on a `RecordingTarget`.
struct DrawCall {
    enum Kind { clear, image, line, done } kind;
    explicit DrawCall(Kind kind) : kind(kind) {}
    std::string name;
    unsigned frame = 0;
    int32_t x = 0, y = 0, x2 = 0, y2 = 0;
    uint32_t colour = 0;
    bool background = false;
};

/// Records every drawing call in order.
class RecordingTarget : public RenderTarget {
public:
    RecordingTarget(uint32_t width = 800, uint32_t height = 600) : width(width), height(height) {}
    std::vector<DrawCall> calls;
    uint32_t width, height;

    void renderImage(std::shared_ptr<creaturesImage> image, unsigned frame, int32_t x, int32_t y, bool,
                     uint8_t, bool, bool background) override {
        DrawCall call(DrawCall::image);
        call.name = image->getName();
        call.frame = frame;
        call.x = x;
        call.y = y;
        call.background = background;
        calls.push_back(call);
    }
    void renderLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) override {
        DrawCall call(DrawCall::line);
        call.x = x1;
        call.y = y1;
        call.x2 = x2;
        call.y2 = y2;
        call.colour = colour;
        calls.push_back(call);
    }
    void blitRenderTarget(RenderTarget*, int32_t, int32_t, int32_t, int32_t) override {}
    uint32_t getWidth() const override { return width; }
    uint32_t getHeight() const override { return height; }
    void renderClear() override { calls.emplace_back(DrawCall::clear); }
    void renderDone() override { calls.emplace_back(DrawCall::done); }

    std::vector<DrawCall> of(DrawCall::Kind kind) const {
        std::vector<DrawCall> found;
        for (const DrawCall& call : calls)
            if (call.kind == kind)
                found.push_back(call);
        return found;
    }
};

/// A headless backend whose window is a recording target.
class RecordingBackend : public NullBackend {
public:
    RecordingTarget target;
    RenderTarget* getMainRenderTarget() override { return &target; }
};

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

    void SetUp() override {
        WorldTest::SetUp();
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
