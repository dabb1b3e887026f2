// The drawing and hit-testing orders of parts: planes, creation order, re-sorting, removal.
#include "support/recordingTarget.h"
#include "support/testNames.h"
#include "world/partsFixture.h"

using namespace partstest;
using testsupport::RecordingTarget;

namespace {
/// The frames drawn into the target, in order.
std::vector<unsigned> framesDrawn(const RecordingTarget& target) {
    std::vector<unsigned> frames;
    for (const auto& call : target.images())
        frames.push_back(call.frame);
    return frames;
}

/// Draws the whole render set, as the world's drawing does, without a camera offset.
void drawAll(RecordingTarget& target) {
    for (renderable* r : world.renderSet)
        r->render(&target, 0, 0);
}
} // namespace

struct PlaneCase {
    const char* game;
    /// The sprites of the agents at planes 5000, 10 and -1, in drawing order.
    std::vector<std::string> drawn;
};

void PrintTo(const PlaneCase& c, std::ostream* os) {
    *os << c.game;
}

class PlaneOrder : public PartsTest, public testing::WithParamInterface<PlaneCase> {};

TEST_P(PlaneOrder, NegativePlanesAreInFrontExceptInSeaMonkeys) {
    useGame(GetParam().game);
    // Each agent shows its own sprite, so the drawing tells them apart.
    std::vector<std::shared_ptr<SimpleAgent>> agents;
    for (auto [plane, name] : {std::pair{5000, "far"}, {10, "near"}, {-1, "negative"}}) {
        writeSprite(name, 1);
        agents.push_back(make<SimpleAgent>(2, 3, 4, plane, name, 0));
    }
    RecordingTarget target;
    drawAll(target);
    std::vector<std::string> drawn;
    for (const auto& call : target.images())
        drawn.push_back(call.picture->getName());
    EXPECT_EQ(drawn, GetParam().drawn);

    // Hit-testing runs the other way: the part drawn last is found first.
    std::vector<CompoundPart*> hits = hitOrder();
    std::vector<renderable*> order = drawingOrder();
    EXPECT_EQ(std::vector<renderable*>(order.rbegin(), order.rend()),
              std::vector<renderable*>(hits.begin(), hits.end()));
}

const PlaneCase planeCases[] = {
    {"c3", {"near", "far", "negative"}},
    {"c2", {"near", "far", "negative"}},
    {"sm", {"negative", "near", "far"}},
};

INSTANTIATE_TEST_SUITE_P(Games, PlaneOrder, testing::ValuesIn(planeCases),
                         testsupport::rowNames(planeCases, [](const PlaneCase& c) { return c.game; }));

TEST_F(PartsTest, PartsOfOneAgentWithOnePlaneGoByCreationWhateverTheirIds) {
    auto agent = compound(100);
    DullPart* first = addDull(*agent, 9, 0, 0, 3, 1);
    DullPart* second = addDull(*agent, 2, 0, 0, 3, 2);
    EXPECT_EQ(first->creationNumber + 1, second->creationNumber);

    RecordingTarget target;
    drawAll(target);
    EXPECT_EQ(framesDrawn(target), (std::vector<unsigned>{0, 1, 2})) << "part 0 has plane 0, behind both";
    EXPECT_EQ(world.partAt(5, 5, true, false), second) << "the later part is on top";
}

TEST_F(PartsTest, PartsOfAgentsInOnePlaneGoByPartPlaneThenInsertion) {
    auto a = compound(50);
    auto b = compound(50);
    DullPart* high = addDull(*a, 1, 0, 0, 7, 1);
    DullPart* low = addDull(*b, 1, 0, 0, 6, 2);
    EXPECT_EQ(hitOrder().front(), high);
    EXPECT_EQ(drawingOrder().back(), high);
    EXPECT_EQ(drawingOrder().end()[-2], low);

    // Equal part planes as well: the one inserted later is drawn on top, yet is behind in
    // the hit-testing order.
    DullPart* earlier = addDull(*a, 2, 0, 0, 9, 3);
    DullPart* later = addDull(*b, 2, 0, 0, 9, 4);
    EXPECT_EQ(drawingOrder().back(), later);
    EXPECT_EQ(drawingOrder().end()[-2], earlier);
    EXPECT_EQ(hitOrder()[0], earlier);
    EXPECT_EQ(hitOrder()[1], later);
}

TEST_F(PartsTest, AnAgentsPlaneChangeResortsItsPartsButBeingCarriedDoesNot) {
    auto back = simple(10, 0, 0, 1);
    auto front = compound(20);
    DullPart* extra = addDull(*front, 1, 0, 0, 1, 2);
    EXPECT_EQ(drawingOrder().front(), back->part(0));

    front->setZOrder(5);
    EXPECT_EQ(front->getZOrder(), 5);
    EXPECT_EQ(drawingOrder(), (std::vector<renderable*>{front->part(0), extra, back->part(0)}));
    EXPECT_EQ(hitOrder(), (std::vector<CompoundPart*>{back->part(0), extra, front->part(0)}));

    // Carried, the simple agent's effective plane follows its carrier (100 planes behind it),
    // but its part stays where it is until the next re-insertion.
    auto holder = simple(104, 0, 0, 3);
    back->carriedby = AgentRef(holder);
    EXPECT_EQ(back->getZOrder(), 4);
    EXPECT_EQ(drawingOrder()[2], back->part(0));
    back->setZOrder(10);
    EXPECT_EQ(drawingOrder().front(), back->part(0));
    EXPECT_EQ(hitOrder().back(), back->part(0));
}

TEST_F(PartsTest, DestroyedPartsLeaveBothOrders) {
    auto agent = compound(1);
    addDull(*agent, 1, 0, 0, 1);
    addDull(*agent, 2, 0, 0, 2);
    EXPECT_EQ(world.renderSet.size(), 3u);
    EXPECT_EQ(world.partsFrontToBack.size(), 3u);
    agent->delPart(1);
    EXPECT_EQ(world.renderSet.size(), 2u);
    EXPECT_EQ(world.partsFrontToBack.size(), 2u);
    for (CompoundPart* p : hitOrder())
        EXPECT_NE(p->id, 1u);

    agent->kill();
    agent.reset();
    EXPECT_TRUE(world.renderSet.empty());
    EXPECT_TRUE(world.partsFrontToBack.empty());
}

TEST_F(PartsTest, APartWhoseSpriteIsMissingIsNotLeftInTheOrders) {
    auto agent = compound(1);
    EXPECT_THROW(addDull(*agent, 1, 0, 0, 0, 20), caosException) << "first image beyond the 20 frames";
    EXPECT_THROW(std::make_unique<DullPart>(agent.get(), 1, "nosuchsprite", 0, 0, 0, 0), caosException);
    EXPECT_EQ(world.renderSet.size(), 1u);
    EXPECT_EQ(world.partsFrontToBack.size(), 1u);
}
