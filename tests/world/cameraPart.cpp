// Camera parts: their view drawn off-screen into the main window under their frame, and
// nothing of it where that cannot be done.
#include "world/CameraPart.h"
#include "images/creaturesImage.h"
#include "support/recordingTarget.h"
#include "world/Camera.h"
#include "world/MetaRoom.h"
#include "world/partsFixture.h"

using namespace partstest;
using testsupport::DrawCall;
using testsupport::RecordingBackend;
using testsupport::RecordingTarget;

namespace {
// Checks what a camera part draws, when it draws nothing but its frame, and how its camera follows
// an agent. The fixture installs a recording backend, a metaroom with a background tile and a
// compound agent that owns the part. Tests render the part, or the whole world, and then read the
// draw calls logged by the main target and by the off-screen targets the backend made. A complete
// render fills an off-screen target, blits it to the main window and draws the frame last.
class CameraPartTest : public PartsTest {
protected:
    std::shared_ptr<RecordingBackend> backend = std::make_shared<RecordingBackend>();
    std::shared_ptr<CompoundAgent> agent;
    // Borrowed from the agent, so it is valid only while the agent lives.
    CameraPart* part = nullptr;

    void SetUp() override {
        PartsTest::SetUp();
        engine.backend = backend;
        // One 100 x 100 background tile, so that views of the metaroom draw.
        auto tile = std::make_shared<creaturesImage>(
            "tile", if_16bit_565, std::vector<std::vector<uint8_t>>{std::vector<uint8_t>(100 * 100 * 2, 1)},
            std::vector<uint16_t>{100}, std::vector<uint16_t>{100});
        world.map.addMetaRoom(std::make_unique<MetaRoom>(0, 0, 1000, 1000, "tile", tile));
        agent = compound(0, 40, 30);
        // The part sits at (5, 6) in the agent and shows frame 2. Its view covers 200 x 150 pixels
        // and is shrunk to 100 x 75 on the window.
        auto owned = std::make_unique<CameraPart>(agent.get(), 1, "spr", 2, 5, 6, 1, 200, 150, 100, 75);
        // The pointer has to be taken before the move below empties the owner.
        part = owned.get();
        agent->addPart(std::move(owned));
    }
    void TearDown() override {
        agent.reset();
        engine.backend.reset();
        PartsTest::TearDown();
    }
};
} // namespace

TEST_F(CameraPartTest, DrawsItsViewOffScreenAndItsFrameOverIt) {
    part->render(&backend->mainTarget, -10, -20);
    ASSERT_EQ(backend->made.size(), 1u);
    EXPECT_EQ(backend->live, 0) << "the off-screen target is freed";
    // The backend keeps the record of a target after the target is freed, so its size and calls
    // can still be read.
    RecordingTarget& view = *backend->made[0];
    EXPECT_EQ(view.getWidth(), 200u);
    EXPECT_EQ(view.getHeight(), 150u);

    const std::vector<DrawCall>& calls = backend->mainTarget.calls;
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, DrawCall::blit);
    // The blit must come from the very target that was made for the view.
    EXPECT_EQ(calls[0].source, &view);
    EXPECT_EQ((std::array<int32_t, 4>{calls[0].x, calls[0].y, calls[0].x2, calls[0].y2}),
              (std::array<int32_t, 4>{40 + 5 - 10, 30 + 6 - 20, 100, 75}));
    EXPECT_EQ(calls[1].kind, DrawCall::image);
    EXPECT_EQ(calls[1].frame, 2u);

    // Inside the view, the camera part shows only its frame: no view within the view.
    std::vector<DrawCall> inner = view.images();
    ASSERT_FALSE(inner.empty());
    // The background comes first in the view, which shows that the metaroom was really drawn
    // there.
    EXPECT_EQ(inner.front().picture->getName(), "tile");
    for (const DrawCall& call : view.calls)
        EXPECT_NE(call.kind, DrawCall::blit);
}

TEST_F(CameraPartTest, ShowsOnlyItsFrameWhereNoViewCanBeDrawn) {
    struct Case {
        const char* what;
        std::function<RenderTarget*()> setUp;
    };
    RecordingTarget other;
    std::vector<Case> cases = {
        {"a target other than the main window", [&]() -> RenderTarget* { return &other; }},
        {"a backend without off-screen targets",
         [&]() -> RenderTarget* {
             auto none = std::make_shared<RecordingBackend>(false);
             // The engine's reference keeps this backend, and the target returned from it, alive
             // after the lambda ends.
             engine.backend = none;
             return &none->mainTarget;
         }},
        {"no backend",
         [&]() -> RenderTarget* {
             engine.backend.reset();
             return &other;
         }},
    };
    for (const Case& c : cases) {
        // The cases replace or drop the engine's backend, so each one starts from the fixture's.
        engine.backend = backend;
        RenderTarget* target = c.setUp();
        auto* recording = static_cast<RecordingTarget*>(target);
        // Two cases share the same target, and calls left from the first would spoil the count.
        recording->calls.clear();
        part->render(target, 0, 0);
        ASSERT_EQ(recording->calls.size(), 1u) << c.what;
        EXPECT_EQ(recording->calls[0].kind, DrawCall::image) << c.what;
    }
    EXPECT_TRUE(backend->made.empty());
}

TEST_F(CameraPartTest, DrawsNoViewWhenItsRectangleIsOffTheWindow) {
    // The view rectangle starts at the agent (40, 30) plus the part's (5, 6).
    for (auto [dx, dy] : {std::pair{-45 - 100 - 1, 0}, {0, -36 - 75 - 1}, {800 - 45, 0}, {0, 600 - 36}}) {
        // At offset 0 the rectangle spans (45, 36) to (145, 111). The four offsets put its right
        // edge at -1, its bottom at -1, its left at 800 and its top at 600, each just outside the
        // 800 x 600 window.
        part->render(&backend->mainTarget, dx, dy);
    }
    EXPECT_TRUE(backend->made.empty());
    // Here the rectangle ends exactly at (0, 0), so an edge at 0 still counts as on the window,
    // while one starting at 800 or 600 does not.
    part->render(&backend->mainTarget, -45 - 100, -36 - 75);
    EXPECT_EQ(backend->made.size(), 1u) << "touching the corner is enough";
}

TEST_F(CameraPartTest, ItsCameraFollowsTheAgentItTracks) {
    auto followed = simple(0, 500, 400);
    part->camera->trackAgent(AgentRef(followed), 0);
    // Setting the position directly does not move the camera; it catches up when the agent that
    // owns the part ticks.
    followed->x = 600;
    agent->tick();
    // Centred on the 10 x 8 part of the followed agent: 600 + 5 - 100, 400 + 4 - 75.
    EXPECT_EQ(part->camera->x, 505);
    EXPECT_EQ(part->camera->y, 329);
}

TEST_F(CameraPartTest, AnAgentKilledByADrawingErrorLeavesTheWalkIntact) {
    writeSprite("small", 2);
    auto victim = simple(0);
    auto* sprite = dynamic_cast<SpritePart*>(victim->part(0));
    // Pose 5 is valid for the present sprite but lies beyond the two frames of "small".
    sprite->setPose(5);
    testing::internal::CaptureStderr();
    sprite->changeSprite("small", 0); // pose 5 does not fit: frame 5 stays, beyond the file
    // Frame 7 identifies this agent among the recorded calls.
    auto after = simple(50, 0, 0, 7);
    // Makes the drawing error kill the agent and log the reason.
    world.autoKill = true;
    std::weak_ptr<Agent> watch = victim;
    // Drops the test's own reference, so that the weak pointer shows when the world lets the agent
    // go.
    victim.reset();

    MainCamera camera;
    world.drawWorld(camera, backend->mainTarget);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("was autokilled due to: pose to be rendered 5"), std::string::npos) << err;
    // Killed during the walk, the agent must still exist once drawing is over; the next world tick
    // releases it.
    EXPECT_FALSE(watch.expired());
    bool drawnAfter = false;
    for (const DrawCall& call : backend->mainTarget.images())
        drawnAfter |= call.picture->getName() == "spr" && call.frame == 7;
    EXPECT_TRUE(drawnAfter) << "the walk went on past the killed agent";
    world.tick();
    EXPECT_TRUE(watch.expired());
}
