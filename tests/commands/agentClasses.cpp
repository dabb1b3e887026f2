// TYPE by the agent's exact class and EPAS over a vehicle's passengers, run as CAOS.
#include "commands/agentCommandsFixture.h"

#include "world/Vehicle.h"

using namespace worldtest;

namespace {
/// A vehicle is a compound agent, and a class derived from one is neither for TYPE.
class Carriage : public CompoundAgent {
public:
    using CompoundAgent::CompoundAgent;
};
} // namespace

// The three kinds made by NEW: give 3, 5 and 6. A further subclass must not be taken for its base.
TEST_F(AgentCommandsTest, TypeTellsTheAgentsExactClass) {
    useSprites();
    useGame("c3");
    EXPECT_EQ(run("new: simp 2 1 1 \"dots\" 3 0 0 outv type targ"), "3");
    EXPECT_EQ(run("new: comp 2 1 2 \"dots\" 3 0 0 outv type targ"), "5");
    EXPECT_EQ(run("new: vhcl 2 1 3 \"dots\" 3 0 0 outv type targ"), "6");
    auto carriage = std::make_shared<Carriage>(2, 1, 4, 100, "dots", 0);
    carriage->finishInit();
    // Carriage derives from CompoundAgent, so a test that accepted derived classes would answer 5
    // here.
    EXPECT_EQ(run("outv type ownr", carriage), "-2");
}

TEST_F(AgentCommandsTest, EpasVisitsTheOwnersLivingPassengersOfTheClassifier) {
    useSprites();
    useGame("c3");
    ASSERT_EQ(run("new: vhcl 2 1 3 \"dots\" 3 0 0"), "");
    auto vehicle = std::dynamic_pointer_cast<Vehicle>(world.agents.front());
    ASSERT_TRUE(vehicle);
    std::vector<std::shared_ptr<Agent>> riders;
    for (uint16_t species : {10, 11, 12, 13}) {
        ASSERT_EQ(run("new: simp 3 1 " + std::to_string(species) + " \"dots\" 3 0 0"), "");
        riders.push_back(world.agents.front());
        // OV00 carries the species, so the output below shows which passengers were visited and in
        // what order.
        riders.back()->object_variables[0] = caosVar(species);
        vehicle->passengers.emplace_back(riders.back().get());
    }
    riders[2]->kill();
    // The last passenger added comes first, and the killed one, 12, is passed over although it is
    // still on the list. Species 0 matches any.
    EXPECT_EQ(run("epas 3 1 0 outv ov00 outs \" \" next", vehicle), "13 11 10 ");
    EXPECT_EQ(run("epas 0 0 11 outv ov00 next", vehicle), "11");
    // With no match the loop body is skipped and the script goes on after NEXT.
    EXPECT_EQ(run("epas 4 0 0 outv ov00 next outs \"none\"", vehicle), "none");

    EXPECT_EQ(condition(run("epas 0 0 0 next")), "### EXCEPTION: owner");
    // An owner that is not a vehicle is refused, not treated as one without passengers.
    EXPECT_EQ(condition(run("epas 0 0 0 next", riders[0])), "### EXCEPTION: v");
    EXPECT_EQ(condition(run("epas 256 0 0 next", vehicle)), "### EXCEPTION: family <= 255");
}
