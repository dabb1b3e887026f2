// OVER: a script waits for the animation of its target's current part to end.
#include "commands/caosHandlers.h"
#include "world/partsFixture.h"

#include <sstream>

using namespace partstest;

namespace {
caosVar zero() {
    return caosVar(0);
}
} // namespace

TEST_F(PartsTest, OverWaitsForTheAnimationToEnd) {
    install("scrp 2 3 4 1000 dbg: outv 1 over dbg: outv 2 endm");
    auto agent = simple(0);
    auto* part = dynamic_cast<SpritePart*>(agent->part(0));
    // The list holds poses shown one per tick. The script writes 1 and then blocks in OVER; after
    // two ticks pose 5 is still to come, and two more ticks reach it and let the script write 2.
    part->animation = {3, 4, 5};
    ASSERT_TRUE(agent->fireScript(1000, nullptr, zero(), zero()));
    EXPECT_EQ(worldtest::outv, std::vector<int>{1});
    ticks(2);
    EXPECT_EQ(worldtest::outv, std::vector<int>{1}) << "poses 3 and 4 shown, 5 still to come";
    ticks(2);
    EXPECT_EQ(worldtest::outv, (std::vector<int>{1, 2}));
    EXPECT_EQ(part->getCurrentSprite(), 5u);
}

TEST_F(PartsTest, OverWaitsForeverOnALoopAndNotAtAllWithoutAnimation) {
    install("scrp 2 3 4 1000 over dbg: outv 2 endm");
    auto looping = simple(0);
    // The closing 255 makes the animation start again, so it has no end and this agent never
    // writes its 2. The single 2 expected below comes from the other agent.
    dynamic_cast<SpritePart*>(looping->part(0))->animation = {3, 4, 255};
    looping->fireScript(1000, nullptr, zero(), zero());
    auto still = simple(0);
    still->fireScript(1000, nullptr, zero(), zero());
    ticks(1);
    EXPECT_EQ(worldtest::outv, std::vector<int>{2}) << "the agent without animation";
    ticks(10);
    EXPECT_EQ(worldtest::outv, std::vector<int>{2});
}

TEST_F(PartsTest, OverWatchesTargAndItsCurrentPart) {
    auto waiter = simple(0);
    auto target = compound(0);
    DullPart* part = addDull(*target, 3, 0, 0, 1);
    part->animation = {3, 4, 255};
    // The VM is taken by hand so that OVER can be called without a script; returnVM at the end of
    // the test gives it back.
    caosVM* vm = world.takeVM(waiter.get());
    vm->targ = AgentRef(target);
    vm->part = 3;
    c_OVER(*vm);
    EXPECT_TRUE(vm->isBlocking());

    // A part that has gone fails the script.
    target->delPart(3);
    try {
        vm->isBlocking();
        FAIL() << "the missing part went unnoticed";
    } catch (caosException& e) {
        // rfind with start position 0 can match only at the beginning, so this is a prefix test
        // and the rest of the message is free.
        EXPECT_EQ(std::string(e.what()).rfind("s thrown from", 0), 0u) << e.what();
    }

    // A target that has gone ends the wait.
    target->kill();
    // The test gives up its own pointer as well, so it no longer holds on to the agent while the
    // VM looks for it.
    target.reset();
    EXPECT_FALSE(vm->isBlocking());
    world.returnVM(vm);
}

TEST_F(PartsTest, OverNeedsATargAndDoesNotWaitWithoutAnOwner) {
    auto target = simple(0);
    dynamic_cast<SpritePart*>(target->part(0))->animation = {3, 4, 255};
    caosVM vm{AgentRef()};
    EXPECT_THROW(c_OVER(vm), invalidAgentException);
    vm.targ = AgentRef(target);
    // With an owner this looping animation would block, as in the tests above, so the false result
    // comes from the missing owner.
    c_OVER(vm);
    EXPECT_FALSE(vm.isBlocking());
}
