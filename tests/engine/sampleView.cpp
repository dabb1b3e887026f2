// The sample world started in this process and drawn into a recording window: its background
// picture, then agents made here from its sprites, back to front, through one engine tick.
#include "backends/null/NullAudioBackend.h"
#include "backends/null/NullBackend.h"
#include "engine/Engine.h"
#include "images/creaturesImage.h"
#include "support/recordingTarget.h"
#include "support/tempDir.h"
#include "world/CompoundAgent.h"
#include "world/PointerAgent.h"
#include "world/SimpleAgent.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

/// Starts the engine on the whole sample world with a recording backend; puts back the
/// engine and world state that start-up changes, the working directory and HOME.
struct SampleViewFixture : testing::Test {
    TempDir home{"sample-home"};
    fs::path workingDirectory = fs::current_path();
    std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    std::shared_ptr<RecordingBackend> backend = std::make_shared<RecordingBackend>();

    void SetUp() override {
        setenv("HOME", home.path.c_str(), 1);
        unsetenv("XDG_DOCUMENTS_DIR");
        engine.gametype = "c3";
        engine.gamename.clear();
        engine.bootstrapfiles.clear();
        engine.addBackend("recording", backend);
        engine.addAudioBackend("null", std::make_shared<NullAudioBackend>());
        engine.camera = std::make_shared<MainCamera>();
        world.dataDirectories = {BRAMVEL_SAMPLE_WORLD};
    }
    void TearDown() override {
        engine.shutDown();
        engine.backend.reset();
        engine.audio.reset();
        engine.possiblebackends.clear();
        engine.possibleaudiobackends.clear();
        engine.addBackend("null", std::make_shared<NullBackend>());
        engine.addAudioBackend("null", std::make_shared<NullAudioBackend>());
        engine.camera = std::make_shared<MainCamera>();
        engine.gametype.clear();
        engine.gamename.clear();
        engine.version = 0;
        world.dataDirectories.clear();
        fs::current_path(workingDirectory);
        setenv("HOME", oldHome.c_str(), 1);
    }
};

} // namespace

TEST_F(SampleViewFixture, ATickDrawsTheSampleWorldWithItsOwnAgentsAndAgentsMadeFromItsSprites) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const bool started = engine.startUp();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(started);

    // The bootstrap's own agents, back to front: its crate (plane 400), then its two balls
    // (plane 500) and its two toys (plane 600) in the order it made them.
    std::vector<std::shared_ptr<Agent>> bootstrapped;
    for (const auto& [genus, species] :
         {std::pair{22, 1000}, {21, 1000}, {21, 1001}, {23, 1000}, {23, 1001}}) {
        for (const std::shared_ptr<Agent>& agent : world.agents)
            if (agent && agent->genus == genus && agent->species == species)
                bootstrapped.push_back(agent);
    }
    ASSERT_EQ(bootstrapped.size(), 5u);
    EXPECT_TRUE(dynamic_cast<CompoundAgent*>(bootstrapped[0].get()));
    for (size_t i = 1; i < bootstrapped.size(); i++)
        EXPECT_TRUE(dynamic_cast<SimpleAgent*>(bootstrapped[i].get())) << i;

    // A crate with a ball behind it and two in front, as a bootstrap would place them.
    auto crate = std::make_shared<CompoundAgent>(2, 21, 2, 2000, "crate", 0);
    std::vector<std::shared_ptr<Agent>> balls;
    for (const auto& [first, plane] : {std::pair{0u, 1000}, {1u, 3000}, {2u, 3000}})
        balls.push_back(std::make_shared<SimpleAgent>(2, 21, 1, plane, "ball", first));
    const float places[][2] = {{320, 232}, {250, 268}, {520, 568}};
    crate->finishInit();
    crate->moveTo(300, 260);
    for (size_t i = 0; i < balls.size(); i++) {
        balls[i]->finishInit();
        balls[i]->moveTo(places[i][0], places[i][1]);
    }

    backend->mainTarget.calls.clear();
    ASSERT_TRUE(engine.runTick());
    const std::vector<DrawCall>& calls = backend->mainTarget.calls;
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().kind, DrawCall::clear);
    EXPECT_EQ(calls.back().kind, DrawCall::done);

    // The background file is read as one picture of the whole 1024 by 640 metaroom: one tile.
    // The bootstrap's egg (plane 5000) comes next to last; the hand, made from the catalogue's
    // "Pointer Information", is drawn last, in front of everything.
    std::vector<DrawCall> images = backend->mainTarget.images();
    ASSERT_EQ(images.size(), 1u + 5u + 4u + 1u + 1u);
    EXPECT_EQ(images[images.size() - 2].picture, world.gallery.getImage("egg"));
    ASSERT_NE(world.hand, nullptr);
    EXPECT_EQ(images.back().picture, dynamic_cast<SpritePart*>(world.hand->part(0))->getSprite());
    EXPECT_EQ(images.back().picture->getName(), "hand");
    EXPECT_TRUE(images[0].background);
    EXPECT_EQ(images[0].picture->width(0), 1024);
    EXPECT_EQ(images[0].picture->height(0), 640);
    EXPECT_EQ(images[0].frame, 0u);
    EXPECT_EQ(images[0].x, 0);
    EXPECT_EQ(images[0].y, 0);

    for (size_t i = 0; i < bootstrapped.size(); i++) {
        SCOPED_TRACE(i);
        const DrawCall& call = images[1 + i];
        auto* part = dynamic_cast<SpritePart*>(bootstrapped[i]->part(0));
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(call.picture, part->getSprite());
        EXPECT_EQ(call.x, static_cast<int32_t>(bootstrapped[i]->x));
        EXPECT_EQ(call.y, static_cast<int32_t>(bootstrapped[i]->y));
    }

    // Then the agents made here: the ball behind the crate, the crate, then the two balls
    // of plane 3000 in the order they were made.
    struct Sprite {
        std::shared_ptr<Agent> agent;
        unsigned frame;
        int32_t x, y;
    };
    const Sprite expected[] = {
        {balls[0], 0, 320, 232}, {crate, 0, 300, 260}, {balls[1], 1, 250, 268}, {balls[2], 2, 520, 568}};
    for (size_t i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        const DrawCall& call = images[1 + bootstrapped.size() + i];
        EXPECT_FALSE(call.background);
        auto* part = dynamic_cast<SpritePart*>(expected[i].agent->part(0));
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(call.picture, part->getSprite());
        EXPECT_EQ(call.frame, expected[i].frame);
        EXPECT_EQ(call.x, expected[i].x);
        EXPECT_EQ(call.y, expected[i].y);
    }
}
