// The camera commands run as CAOS on the null backend's 800 by 600 view: moving and querying
// the current camera, META, SCAM onto camera parts, TRCK, and whether agents are on screen.
#include "commands/mediaFixture.h"

#include "world/CameraPart.h"
#include "world/CompoundAgent.h"

using namespace worldtest;

namespace {
const char* const cameraFile = "caosVM_camera.cpp";

/// The view as "WNDL WNDT WNDR WNDB WNDW WNDH META".
const char* const view =
    "outv wndl outs \" \" outv wndt outs \" \" outv wndr outs \" \" outv wndb outs \" \" "
    "outv wndw outs \" \" outv wndh outs \" \" outv meta";

class CameraCommands : public MediaCommandTest {
protected:
    int32_t big = 0, small = 0, wrapping = 0;

    void SetUp() override {
        MediaCommandTest::SetUp();
        big = addMetaRoom(0, 0, 2000, 1500);
        small = addMetaRoom(3000, 0, 500, 400);
        wrapping = addMetaRoom(0, 2000, 1000, 1000, true);
        engine.camera->setMetaRoom(big);
    }

    /// A compound agent whose part 0 is a 50 x 40 sprite part and part 1 a camera part.
    std::shared_ptr<CompoundAgent> withCameraPart() {
        simple(0, 0); // writes the sprite
        auto agent = std::make_shared<CompoundAgent>(2, 3, 4, 0, "box", 0);
        agent->finishInit();
        agent->x = agent->y = 0;
        agent->addPart(std::make_unique<CameraPart>(agent.get(), 1, "box", 0, 0, 0, 1, 300, 200, 150, 100));
        return agent;
    }
};
} // namespace

TEST_F(CameraCommands, queriesDescribeTheMainCameraByDefault) {
    EXPECT_EQ(run(view), "0 0 800 600 800 600 0");
    EXPECT_EQ(run("cmra 100 50 0 outv cmrx outs \" \" outv cmry"), "500 350");
    // A metaroom narrower than the window limits the view.
    EXPECT_EQ(run("meta 1 -1 -1 0 " + std::string(view)), "3000 0 3500 400 500 400 1");
}

TEST_F(CameraCommands, cmraAndCmrpSwitchToTheMetaroomHoldingThePoint) {
    const commandCase cases[] = {
        {"cmra 3010 10 0", "3000 0 3500 400 500 400 1"},
        // Outside every metaroom: the camera stays and is kept inside its metaroom.
        {"cmra 9000 9000 0", "1200 900 2000 1500 800 600 0"},
        // The centre uses the view size before the move: 800 by 600 of the big metaroom.
        {"cmrp 1000 700 1", "600 400 1400 1000 800 600 0"},
        {"cmra 10 2100 0", "10 2100 810 2700 800 600 2"},
    };
    for (const commandCase& c : cases) {
        engine.camera->goToMetaRoom(big, 0, 0);
        EXPECT_EQ(run(c.text + std::string(" ") + view), c.expected) << c.text;
    }
}

TEST_F(CameraCommands, metaChecksTheIdAndPlacesTheView) {
    EXPECT_TRUE(failedCheck(run("meta -1 0 0 0"), "metaroom_id >= 0", cameraFile));
    EXPECT_EQ(run("meta 7 100 100 0 " + std::string(view)), "0 0 800 600 800 600 0");
    EXPECT_EQ(run("meta 2 300 -1 0 " + std::string(view)), "300 2000 1100 2600 800 600 2");
    EXPECT_EQ(run("meta 0 -1 -1 0 " + std::string(view)), "0 0 800 600 800 600 0");
}

TEST_F(CameraCommands, cmrtCentresOnTargInItsMetaroom) {
    auto inSmall = simple(3200.5f, 100.75f);
    auto nowhere = simple(2500, 100);
    // The corner (2825, -179) from the old 800 by 600 view, kept inside the small metaroom.
    EXPECT_EQ(run("cmrt 0 " + std::string(view), inSmall.get()), "3000 0 3500 400 500 400 1");
    engine.camera->goToMetaRoom(big, 0, 0);
    auto inBig = simple(1000.5f, 700.5f);
    EXPECT_EQ(run("cmrt 0 outv wndl outs \" \" outv wndt", inBig.get()), "625 420");
    EXPECT_EQ(run("cmra 0 0 0 cmrt 0 outv wndl outs \" \" outv meta", nowhere.get()), "0 0");
    EXPECT_TRUE(failedAgent(run("cmrt 0"), "targ", cameraFile));
}

TEST_F(CameraCommands, theOldDialectsKeepTheCamerasMetaroom) {
    auto agent = simple(3200, 100);
    useGame("c2");
    EXPECT_EQ(run("sys: cmra 300 200 outv cmrx outs \" \" outv cmry"), "700 500");
    EXPECT_EQ(run("sys: cmrp 1000 1000 outv cmrx outs \" \" outv cmry"), "1000 1000");
    // An agent in another metaroom: the corner is clamped into the camera's own.
    EXPECT_EQ(run("sys: camt outv cmrx outs \" \" outv cmry", agent.get()), "1600 300");
    EXPECT_EQ(engine.camera->metaroomId, big);
    EXPECT_TRUE(failedAgent(run("sys: camt"), "targ", cameraFile));
    useGame("c1");
    EXPECT_EQ(run("sys: cmra 10 20"), "");
    EXPECT_EQ(engine.camera->x, 10);
    EXPECT_EQ(engine.camera->y, 20);
}

TEST_F(CameraCommands, trckCentresAtOnceAndForgetsKilledAgents) {
    auto agent = simple(1000.9f, 700.9f);
    EXPECT_EQ(run("trck targ 50 50 0 0 outv wndl outs \" \" outv wndt doif trck eq targ outs \" same\" endi",
                  agent.get()),
              "625 420 same");
    agent->kill();
    EXPECT_EQ(run("doif trck eq null outs \"none\" endi"), "none");
    auto other = simple(100, 100);
    EXPECT_EQ(run("trck targ 0 0 1 0 trck null 0 0 0 0 doif trck eq null outs \"none\" endi", other.get()),
              "none");
}

TEST_F(CameraCommands, scamChoosesACameraPartsCamera) {
    auto agent = withCameraPart();
    CameraPart* part = dynamic_cast<CameraPart*>(agent->part(1));
    ASSERT_NE(part, nullptr);
    part->camera->setMetaRoom(big);
    // The part's view is 300 by 200 and the queries describe it; ONTV still tests the main
    // view, which shows the agent at (0, 0) while the part's camera looks elsewhere.
    EXPECT_EQ(
        run("scam targ 1 cmra 1400 1100 0 outv wndw outs \" \" outv wndh outs \" \" outv wndl outs \" \" "
            "outv ontv targ 0",
            agent.get()),
        "300 200 1400 1");
    EXPECT_EQ(part->camera->x, 1400);
    EXPECT_EQ(engine.camera->x, 0);
    EXPECT_EQ(
        run("setv va00 targ targ null scam va00 1 outv wndw outs \" \" scam null 0 outv wndw", agent.get()),
        "300 800");
    // Every run starts on the main camera.
    EXPECT_EQ(run("scam targ 1 outv wndw", agent.get()), "300");
    EXPECT_EQ(run("outv wndw"), "800");
}

TEST_F(CameraCommands, scamChecksTheAgentAndPart) {
    auto agent = withCameraPart();
    auto plain = simple(0, 0);
    EXPECT_TRUE(failedCheck(run("scam targ 0", agent.get()), "c", cameraFile));
    EXPECT_TRUE(failedCheck(run("scam targ 5", agent.get()), "p", cameraFile));
    EXPECT_TRUE(failedCheck(run("scam targ 1", plain.get()), "a", cameraFile));
}

TEST_F(CameraCommands, anAgentTouchingTheViewsEdgeIsOnScreen) {
    engine.camera->moveTo(400, 300);
    // The view is (400, 300) to (1200, 900); the agents are 50 by 40.
    struct Case {
        float x, y;
        int visible;
    };
    const Case cases[] = {
        {1200, 500, 1}, {1201, 500, 0}, // right edge
        {350, 500, 1},  {349, 500, 0},  // left edge
        {600, 900, 1},  {600, 901, 0},  // bottom edge
        {600, 260, 1},  {600, 259, 0},  // top edge
        {3100, 100, 0},                 // another metaroom
    };
    for (const Case& c : cases) {
        auto agent = simple(c.x, c.y);
        std::string expected = std::to_string(c.visible) + std::to_string(c.visible);
        EXPECT_EQ(run("outv visi 1 outv ontv targ 0", agent.get()), expected) << c.x << "," << c.y;
    }
    EXPECT_TRUE(failedAgent(run("outv visi 0"), "targ", cameraFile));
    EXPECT_TRUE(failedAgent(run("outv ontv null 0"), "agent", cameraFile));
}

TEST_F(CameraCommands, inAWrappingMetaroomAnAgentLeftOfTheViewIsSeenRoundTheSeam) {
    engine.camera->goToMetaRoom(wrapping, 900, 2000);
    // The view starts at x 900; agents are 50 wide and lie wholly to its left.
    EXPECT_EQ(run("outv visi 0", simple(100, 2100).get()), "1");
    // Beyond one metaroom width to the left it is not seen.
    engine.camera->x = 1200;
    EXPECT_EQ(run("outv visi 0", simple(100, 2100).get()), "0");
    engine.camera->goToMetaRoom(big, 900, 0);
    EXPECT_EQ(run("outv visi 0", simple(100, 100).get()), "0");
}

TEST_F(CameraCommands, zoomTakesItsOperandsOnly) {
    EXPECT_EQ(run("zoom 1 2 3 " + std::string(view)), "0 0 800 600 800 600 0");
    EXPECT_EQ(run("zoom 1 2 \"x\"").rfind("### EXCEPTION: Wrong caosVar type", 0), 0u);
}
