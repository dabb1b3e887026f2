// Cameras: bounds of plain and wrapping metaroom, views larger than their metaroom, metaroom
// changes, tracking, floating agents and the machine's camera.
#include "world/viewFixture.h"

#include "caos/caosVM.h"

using namespace worldtest;

namespace {
class CameraTest : public ViewTest {};
} // namespace

TEST_F(CameraTest, MainCameraIsClampedToAPlainMetaroom) {
    engine.camera->setMetaRoom(addMetaRoom(0, 0, 2000, 1000));
    MainCamera& camera = *engine.camera;
    EXPECT_EQ(camera.getWidth(), 800);
    EXPECT_EQ(camera.getHeight(), 600);
    struct Case {
        int32_t toX, toY, x, y;
    };
    const Case cases[] = {
        {1500, 100, 1200, 100}, {-50, 100, 0, 100},   {300, -5, 300, 0},
        {300, 900, 300, 400},   {700, 200, 700, 200}, {5000, 5000, 1200, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.toX << "," << c.toY);
        camera.moveTo(c.toX, c.toY);
        EXPECT_EQ(camera.x, c.x);
        EXPECT_EQ(camera.y, c.y);
    }
}

TEST_F(CameraTest, MainCameraIsNoLargerThanItsMetaroom) {
    engine.camera->setMetaRoom(addMetaRoom(100, 50, 600, 400));
    MainCamera& camera = *engine.camera;
    EXPECT_EQ(camera.getWidth(), 600);
    EXPECT_EQ(camera.getHeight(), 400);
    camera.moveTo(300, 200);
    EXPECT_EQ(camera.x, 100);
    EXPECT_EQ(camera.y, 50);
}

TEST_F(CameraTest, WrappingMetaroomWrapsInsteadOfClamping) {
    engine.camera->setMetaRoom(addMetaRoom(0, 0, 8352, 1200, true));
    MainCamera& camera = *engine.camera;
    struct Case {
        int32_t toX, x;
    };
    const Case cases[] = {
        {-10, 8342}, {8400, 48}, {8300, 8300}, {8352, 8352}, {-8352 * 3 - 5, 8347}, {8352 * 4 + 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toX);
        camera.moveTo(c.toX, 0);
        EXPECT_EQ(camera.x, c.x);
    }
}

TEST_F(CameraTest, AViewLargerThanItsMetaroomKeepsTheTopLeftEdge) {
    // A camera part's view size is chosen by script and may exceed its metaroom; the
    // correction must stop rather than swing between the two edges for ever.
    const int32_t id = addMetaRoom(100, 200, 600, 300);
    PartCamera camera(1000, 800);
    camera.setMetaRoom(id);
    const int32_t targets[][2] = {{50, 50}, {100, 200}, {400, 400}, {-3000, 9000}};
    for (const auto& target : targets) {
        camera.moveTo(target[0], target[1]);
        EXPECT_EQ(camera.x, 100);
        EXPECT_EQ(camera.y, 200);
    }
    // Only the oversized direction is held; the other is still clamped at both ends.
    PartCamera tall(200, 800);
    tall.setMetaRoom(id);
    tall.moveTo(650, 250);
    EXPECT_EQ(tall.x, 500);
    EXPECT_EQ(tall.y, 200);
}

TEST_F(CameraTest, AWrappingMetaroomWithoutWidthDoesNotLoop) {
    PartCamera camera(100, 100);
    camera.setMetaRoom(addMetaRoom(0, 0, 0, 500, true));
    camera.moveTo(-20, 10);
    EXPECT_EQ(camera.x, -20);
    EXPECT_EQ(camera.y, 10);
}

TEST_F(CameraTest, MetaroomChanges) {
    const int32_t first = addMetaRoom(0, 0, 2000, 1000);
    const int32_t second = addMetaRoom(3000, 0, 1000, 800);
    MainCamera& camera = *engine.camera;

    camera.setMetaRoom(second);
    EXPECT_EQ(camera.metaroomId, second);
    EXPECT_EQ(camera.x, 3000);
    EXPECT_EQ(camera.y, 0);

    camera.goToMetaRoom(first, 1900, 50);
    EXPECT_EQ(camera.metaroomId, first);
    EXPECT_EQ(camera.x, 1200);
    EXPECT_EQ(camera.y, 50);

    // A point in another metaroom switches to it.
    camera.moveToGlobal(3500, 100);
    EXPECT_EQ(camera.metaroomId, second);
    EXPECT_EQ(camera.x, 3200);
    EXPECT_EQ(camera.y, 100);

    // A point outside every metaroom keeps the metaroom and its bounds.
    camera.moveToGlobal(2500, 100);
    EXPECT_EQ(camera.metaroomId, second);
    EXPECT_EQ(camera.x, 3000);
}

TEST_F(CameraTest, ACameraWithoutAMetaroomIsNotBounded) {
    MainCamera& camera = *engine.camera;
    camera.metaroomId = 42;
    EXPECT_EQ(camera.getMetaRoom(), nullptr);
    EXPECT_EQ(camera.getWidth(), 800);
    camera.moveTo(-70, 99999);
    EXPECT_EQ(camera.x, -70);
    EXPECT_EQ(camera.y, 99999);
}

TEST_F(CameraTest, TrackingAGoneAgentStoresItAndDoesNotMove) {
    engine.camera->setMetaRoom(addMetaRoom(0, 0, 2000, 1000));
    auto agent = spawn(2, 1, 1);
    AgentRef ref(agent);
    agent->kill();
    agent.reset();
    engine.camera->trackAgent(ref, 3);
    EXPECT_EQ(engine.camera->trackStyle, 3);
    EXPECT_EQ(engine.camera->x, 0);
    EXPECT_EQ(engine.camera->y, 0);
}

TEST_F(CameraTest, TrackingCentresTheViewOnTheFirstPart) {
    engine.camera->setMetaRoom(addMetaRoom(0, 0, 2000, 1000));
    const int32_t other = addMetaRoom(3000, 0, 2000, 1000);
    auto agent = simple(1000, 500);
    engine.camera->trackAgent(AgentRef(agent), 1);
    // The 50 by 40 part's centre at the view's centre.
    EXPECT_EQ(engine.camera->x, 1000 + 25 - 400);
    EXPECT_EQ(engine.camera->y, 500 + 20 - 300);

    // The main camera is not ticked: it stays where tracking began.
    agent->x = 3500;
    ticks(1);
    EXPECT_EQ(engine.camera->x, 625);
    // A part camera is, and follows the agent into another metaroom.
    PartCamera remote(200, 100);
    remote.trackAgent(AgentRef(agent), 0);
    agent->x = 4000;
    remote.tick();
    EXPECT_EQ(remote.metaroomId, other);
    EXPECT_EQ(remote.x, 4000 + 25 - 100);
    EXPECT_EQ(remote.y, 500 + 20 - 50);
}

TEST_F(CameraTest, TheMachinesCameraFallsBackToTheMainCamera) {
    caosVM vm{AgentRef()};
    EXPECT_EQ(vm.getCamera(), engine.camera);
    auto chosen = std::make_shared<PartCamera>(100, 100);
    vm.camera = chosen;
    EXPECT_EQ(vm.getCamera(), chosen);
    chosen.reset();
    EXPECT_EQ(vm.getCamera(), engine.camera);
}

TEST_F(CameraTest, FloatingAgentsKeepTheirPlaceOnTheScreen) {
    engine.camera->setMetaRoom(addMetaRoom(0, 0, 2000, 1000));
    MainCamera& camera = *engine.camera;
    camera.moveTo(200, 100);
    auto floating = spawn(2, 1, 1);
    floating->attr = Agent::attrFloatable;
    floating->x = 300;
    floating->y = 150;
    floating->floatRelative(AgentRef());
    ASSERT_EQ(camera.floatingAgents.size(), 1u);

    // The requested change and the correction together: exactly the view's move.
    camera.moveTo(1500, -40);
    EXPECT_EQ(camera.x, 1200);
    EXPECT_EQ(camera.y, 0);
    EXPECT_FLOAT_EQ(floating->x, 1300);
    EXPECT_FLOAT_EQ(floating->y, 50);
    EXPECT_TRUE(floating->placed);

    // Agents floating relative to it follow along.
    auto rider = spawn(2, 1, 2);
    rider->attr = Agent::attrFloatable;
    rider->x = 10;
    rider->floatRelative(AgentRef(floating));
    camera.moveTo(1000, 0);
    EXPECT_FLOAT_EQ(floating->x, 1100);
    EXPECT_FLOAT_EQ(rider->x, -190);

    // A killed agent leaves the list; one gone stays behind harmlessly until then.
    floating->kill();
    EXPECT_TRUE(camera.floatingAgents.empty());
    camera.moveTo(0, 0);
    EXPECT_FLOAT_EQ(rider->x, -190);
}

TEST_F(CameraTest, AgentsFloatingOnEachOtherMoveOnce) {
    auto a = spawn(2, 1, 1), b = spawn(2, 1, 2);
    a->addFloated(AgentRef(b));
    b->addFloated(AgentRef(a));
    a->x = b->x = 0;
    a->moveTo(100, 0);
    EXPECT_FLOAT_EQ(a->x, 100);
    EXPECT_FLOAT_EQ(b->x, 100);
    b->moveTo(150, 0);
    EXPECT_FLOAT_EQ(a->x, 150);
}
