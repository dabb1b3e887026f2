// The attention, approach and interaction commands run as CAOS: what a creature attends to
// and decides, APPR waiting while it walks to _IT_, the latency of involuntary actions, and
// the social acts that only test their agents.
#include "commands/caosHandlers.h"
#include "commands/creatureCommandsFixture.h"
#include "world/SimpleAgent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace creaturecommands;

namespace {

// Runs scripts against creatures and plain agents and checks what they print, the exception text
// they end with and the state left in the creature. Scripts that finish in one go pass through the
// base fixture's run, while those that block on APPR get a machine from start, which runs the
// first slice, and are then moved on by slice. The machines taken are listed in the fixture, so
// that TearDown can reset them and give them back to the world before the base class tears down.
// The agents from box have known bounds, which lets the touching tests place edges exactly.
class CreatureAttentionTest : public CreatureCommandsTest {
protected:
    /// A machine of the world's pool owned by `owner`, running `text` with _IT_ = `it`: the
    /// first slice has run.
    caosVM* start(const std::string& text, const std::shared_ptr<Agent>& owner,
                  const std::shared_ptr<Agent>& it) {
        caosVM* vm = world.takeVM(owner.get());
        // Recorded before compiling or running, so TearDown still returns the machine if either of
        // them throws.
        machines.push_back(vm);
        EXPECT_TRUE(vm->fireScript(compile(text), false));
        // Set before the first slice, because APPR reads _IT_ as soon as it runs. An empty `it`
        // yields a null pointer, which is how a test starts a script without an IT agent.
        vm->_it_ = AgentRef(it.get());
        slice(vm);
        return vm;
    }
    /// One tick's slice of the machine.
    static void slice(caosVM* vm) {
        // Set afresh on each call, so whatever an earlier slice left over does not change how far
        // this one gets.
        vm->timeslice = 5;
        vm->tick();
    }
    void TearDown() override {
        for (caosVM* vm : machines) {
            vm->reset();
            world.returnVM(vm);
        }
        // The base teardown comes last, since the machines must go back while the world is still
        // in place.
        CreatureCommandsTest::TearDown();
    }

    /// A plain agent showing the 40 x 20 box at (x, y).
    std::shared_ptr<Agent> box(float x, float y) {
        auto a = std::make_shared<SimpleAgent>(2, 1, 1, 100, "box", 0);
        a->finishInit();
        a->x = x;
        a->y = y;
        // The fixture's list shares ownership, so a box passed straight into a call as a temporary
        // outlives that call.
        bodies.push_back(a);
        return a;
    }

    // Borrowed from the world's pool: they are not deleted here, only reset and returned.
    std::vector<caosVM*> machines;
};

} // namespace

// The creature spans x 100 to 140 and the target starts at 600, so APPR must wait. OUTV stands
// behind it in the script, hence an empty output list means the script is still blocked.
TEST_F(CreatureAttentionTest, apprWaitsWhileTheCreatureWalksAndRestartsTheApproachEveryTick) {
    auto c = creature(nullptr, false, true, 100, 500);
    auto it = box(600, 500);
    // Walking is switched on first, otherwise the later check that the approach ended it would
    // prove nothing.
    creatureAgent(c).startWalking();
    caosVM* vm = start("appr dbg: outv 1", c, it);
    EXPECT_TRUE(worldtest::outv.empty());
    EXPECT_TRUE(creatureAgent(c).isApproaching());
    EXPECT_FALSE(creatureAgent(c).isWalking()) << "an approach stops walking";
    EXPECT_EQ(creatureAgent(c).getApproachTarget().alive(), it.get());
    // There is no time limit: the approach starts afresh on every tick while they are apart.
    for (int tick = 0; tick < 50; tick++) {
        // Clearing the flag by hand means the assertion below can hold only if this slice started
        // the approach again.
        creatureAgent(c).setApproaching(false);
        slice(vm);
        ASSERT_TRUE(creatureAgent(c).isApproaching()) << tick;
    }
    EXPECT_TRUE(worldtest::outv.empty());
    // Touching ends the wait at the next question.
    c->x = 560;
    // At x 560 the creature's right edge is 560 + 40 = 600, exactly the target's left edge, and a
    // shared edge counts as touching.
    slice(vm);
    EXPECT_EQ(worldtest::outv, std::vector<int>{1});
}

// Both cases must get past APPR within the first slice, and neither may leave the creature
// approaching.
TEST_F(CreatureAttentionTest, apprGoesOnAtOnceWithoutItOrWhenAlreadyTouching) {
    auto c = creature(nullptr, false, true, 100, 500);
    start("appr dbg: outv 1", c, nullptr);
    EXPECT_EQ(worldtest::outv, std::vector<int>{1});
    EXPECT_FALSE(creatureAgent(c).isApproaching());
    // The creature ends at (140, 520), which is where this box begins.
    start("appr dbg: outv 2", c, box(140, 520)); // only the corner is shared
    EXPECT_EQ(worldtest::outv, (std::vector<int>{1, 2}));
    EXPECT_FALSE(creatureAgent(c).isApproaching());
}

TEST_F(CreatureAttentionTest, apprEndsOnTheTickAfterEitherAgentIsKilled) {
    auto c = creature(nullptr, false, true, 100, 500);
    auto it = box(600, 500);
    caosVM* vm = start("appr dbg: outv 1", c, it);
    // A second slice with both agents alive still prints nothing, so the output after the kill is
    // due to the kill.
    slice(vm);
    EXPECT_TRUE(worldtest::outv.empty());
    it->kill();
    slice(vm);
    EXPECT_EQ(worldtest::outv, std::vector<int>{1});

    auto walker = creature(nullptr, false, true, 100, 500);
    auto target = box(600, 500);
    // The walker is both the owner and TARG here, so killing it takes both from the waiting
    // script, which still runs on to its OUTV.
    caosVM* other = start("targ ownr appr dbg: outv 2", walker, target);
    EXPECT_EQ(worldtest::outv, std::vector<int>{1});
    walker->kill();
    slice(other);
    EXPECT_EQ(worldtest::outv, (std::vector<int>{1, 2}));
}

TEST_F(CreatureAttentionTest, apprNeedsACreatureAndABlockableScript) {
    auto c = creature();
    EXPECT_TRUE(failsAgent(run("appr"), "targ"));
    EXPECT_TRUE(failsCheck(run("appr", thing()), "c"));
    EXPECT_EQ(run("appr", c), "### EXCEPTION: trying to block in a non-blockable script");
    // The refusal to block comes before the approach begins, so the failed APPR leaves the
    // creature as it was.
    EXPECT_FALSE(creatureAgent(c).isApproaching());
}

TEST_F(CreatureAttentionTest, itNeedsACreatureOwner) {
    for (const char* game : {"c1", "c2", "c3", "cv"}) {
        SCOPED_TRACE(game);
        play(game);
        auto c = creature();
        auto t = thing();
        EXPECT_TRUE(failsAgent(run("targ _it_"), "owner"));
        // After the script, run takes TARG, the owner and the IT agent in that order. Here a plain
        // agent is the owner, so the cast to a creature fails even though IT is a creature.
        EXPECT_TRUE(
            failsCheck(run("targ _it_", nullptr, t, c), "dynamic_cast<CreatureAgent *>(owner.get())"));
        EXPECT_EQ(run("targ _it_ outv fmly", nullptr, c, t), "2");
        // Without an IT agent _IT_ is null, and so is TARG after it.
        EXPECT_TRUE(failsAgent(run("targ _it_ outv cage", nullptr, c), "targ"));
    }
}

TEST_F(CreatureAttentionTest, attentionQueriesReadTheModel) {
    auto c = creature(nullptr, false, false, 100, 500);
    // The agent to be seen stands 200 away, so the range is widened to reach it.
    c->range = caosVar(1000.0f);
    EXPECT_EQ(run("outv attn outs \" \" outv decn doif iitt eq null outs \" none\" endi", c), "-1 -1 none");
    auto seen = thing(300, 500);
    seen->category = 2;
    // The choice is made directly on the model, and the assertion after it separates a failed
    // choice from a fault in SEEN.
    model(c).chooseAttentionAgents();
    ASSERT_EQ(model(c).getChosenAgentForCategory(2).alive(), seen.get());
    EXPECT_EQ(run("targ seen 2 outv fmly", c), "2");
    // 0 and 39 are the lowest and highest valid categories. Both are empty here, which gives null,
    // whereas -1 and 40 fail the range checks.
    EXPECT_EQ(run("doif seen 0 eq null outs \"null\" endi doif seen 39 eq null outs \" null\" endi", c),
              "null null");
    EXPECT_TRUE(failsCheck(run("outv seen -1", c), "category >= 0"));
    EXPECT_TRUE(failsCheck(run("outv seen 40", c), "(unsigned int)category < c->getNoCategories()"));
    auto t = thing();
    for (const char* script : {"outv attn", "outv decn", "targ iitt", "targ seen 0", "outv byit"}) {
        EXPECT_TRUE(failsAgent(run(script), "targ")) << script;
        EXPECT_TRUE(failsCheck(run(script, t), "c")) << script;
    }
    EXPECT_TRUE(failsCheck(run("outv seen -1", t), "c")) << "TARG is tested before the category";
}

TEST_F(CreatureAttentionTest, byitIsOneWhenTheBoxesTouchEvenAtAnEdge) {
    auto c = creature(nullptr, false, true, 100, 500); // 100..140 by 500..520
    struct byitCase {
        float x, y;
        const char* expected;
    };
    // Each box is 40 by 20. At (60, 480) it ends at (100, 500) and shares one corner with the
    // creature; at x 59 it ends at 99 and misses by one. Likewise 141 and 521 lie one past the
    // right and bottom edges.
    for (const byitCase& b : std::vector<byitCase>{{140, 500, "1"},
                                                   {141, 500, "0"},
                                                   {60, 480, "1"},
                                                   {120, 510, "1"},
                                                   {100, 521, "0"},
                                                   {59, 500, "0"}}) {
        auto it = box(b.x, b.y);
        EXPECT_EQ(run("outv byit", c, nullptr, it), b.expected) << b.x << ", " << b.y;
        // Killed once checked, so boxes of earlier cases do not pile up in the world.
        it->kill();
    }
    EXPECT_EQ(run("outv byit", c), "0") << "no IT agent";
}

TEST_F(CreatureAttentionTest, ltcySetsOneCounterToAValueBetweenTheBounds) {
    auto c = creature();
    // The value may differ from run to run, so repeated draws give one outside 5 to 10 more
    // chances to show.
    for (int i = 0; i < 40; i++) {
        EXPECT_EQ(run("ltcy 3 10 5", c), "");
        uint32_t value = c2e(c).involuntaryLatency(3);
        EXPECT_GE(value, 5u);
        EXPECT_LE(value, 10u);
    }
    // Equal bounds leave a single possible value, so the result can be compared exactly, at 0 as
    // well.
    EXPECT_EQ(run("ltcy 7 200 200 ltcy 0 0 0", c), "");
    EXPECT_EQ(c2e(c).involuntaryLatency(7), 200u);
    EXPECT_EQ(c2e(c).involuntaryLatency(0), 0u);
    for (const char* game : {"c1", "c2"}) {
        play(game);
        auto o = creature();
        EXPECT_EQ(run("ltcy 2 255 255", o), "") << game;
        EXPECT_EQ(old(o).involuntaryLatency(2), 255u) << game;
    }
}

TEST_F(CreatureAttentionTest, ltcyOutsideTheEightActionsWritesNothing) {
    auto c = creature();
    // The marker 9 differs from the 100 that the script tries to write, so a stray write to one of
    // the eight counters would show.
    for (unsigned int i = 0; i < 8; i++)
        c2e(c).involuntaryLatency(i) = 9;
    EXPECT_EQ(run("ltcy 8 100 100 ltcy -1 100 100 ltcy 1000 100 100", c), "");
    for (unsigned int i = 0; i < 8; i++)
        EXPECT_EQ(c2e(c).involuntaryLatency(i), 9u) << i;
    EXPECT_TRUE(failsAgent(run("ltcy 8 1 1"), "targ")) << "the creature is still tested";
}

TEST_F(CreatureAttentionTest, ltcyTestsMaxBeforeTakingMinAndMinBeforeTakingTheAction) {
    EXPECT_TRUE(failsCheck(run("ltcy 3 0 256"), "max >= 0 && max <= 255"));
    EXPECT_TRUE(failsCheck(run("ltcy 3 -1 255"), "min >= 0 && min <= 255"));
    // With both bounds in range the same script gets as far as the TARG test, which shows that the
    // two range checks come first.
    EXPECT_TRUE(failsAgent(run("ltcy 3 0 255"), "targ"));
    struct stackCase {
        std::vector<int> operands;
        const char* condition;
        std::vector<int> left;
    };
    // Operands come off the stack from the end. With {3, 0, 256} MAX is taken and refused, leaving
    // {3, 0}; with {3, 256, 5} MAX 5 passes and MIN 256 is refused, leaving only the action 3.
    for (const stackCase& s : std::vector<stackCase>{{{3, 0, 256}, "max >= 0 && max <= 255", {3, 0}},
                                                     {{3, 0, -1}, "max >= 0 && max <= 255", {3, 0}},
                                                     {{3, 256, 5}, "min >= 0 && min <= 255", {3}}}) {
        caosVM vm{AgentRef()};
        for (int v : s.operands)
            vm.push(caosVar(v));
        try {
            // The handler is called directly so that the stack can be inspected after the
            // exception.
            c_LTCY(vm);
            ADD_FAILURE() << s.condition << " went unnoticed";
        } catch (const caosException& e) {
            // The prefix gives the bare exception text the form run reports, which failsCheck is
            // used on elsewhere.
            EXPECT_TRUE(failsCheck(std::string("### EXCEPTION: ") + e.what(), s.condition));
        }
        std::vector<int> left;
        for (const StackItem& item : vm.valueStack)
            left.push_back(item.getCaosVar().getInt());
        EXPECT_EQ(left, s.left) << s.condition;
    }
}

TEST_F(CreatureAttentionTest, mateTestsTargAndItsPartner) {
    auto c = creature();
    auto partner = creature();
    auto t = thing();
    EXPECT_EQ(run("mate", c, nullptr, partner), "");
    // A missing partner fails on `_it_` itself, while a partner that is no creature fails one step
    // later, on `t`.
    EXPECT_TRUE(failsCheck(run("mate", c), "_it_"));
    EXPECT_TRUE(failsCheck(run("mate", c, nullptr, t), "t"));
    EXPECT_TRUE(failsAgent(run("mate", nullptr, nullptr, partner), "targ"));
    EXPECT_TRUE(failsCheck(run("mate", t, nullptr, partner), "c"));
    play("c2");
    auto older = creature();
    EXPECT_EQ(run("mate", older, nullptr, creature()), "");
    play("c1");
    auto oldest = creature();
    EXPECT_EQ(run("f**k", oldest, nullptr, creature()), "");
    EXPECT_TRUE(failsCheck(run("f**k", oldest), "_it_"));
}

TEST_F(CreatureAttentionTest, socialActsTestTheirAgents) {
    auto c = creature();
    auto t = thing();
    EXPECT_EQ(run("like targ forf targ nohh", c), "");
    // HHLD answers null even without a TARG.
    EXPECT_EQ(run("doif hhld eq null outs \"null\" endi"), "null");
    EXPECT_TRUE(failsAgent(run("like null", c), "creature"));
    EXPECT_TRUE(failsAgent(run("forf null", c), "creature"));
    EXPECT_TRUE(failsAgent(run("like null"), "creature")) << "the creature before TARG";
    EXPECT_TRUE(failsCheck(run("like targ", t), "c"));
    EXPECT_TRUE(failsCheck(run("forf targ", t), "c"));
    EXPECT_EQ(run("nohh outs \"ok\""), "ok") << "no TARG, nothing to do";
    EXPECT_TRUE(failsCheck(run("nohh", t), "c"));

    for (const char* game : {"c1", "c2"}) {
        SCOPED_TRACE(game);
        play(game);
        auto o = creature();
        EXPECT_EQ(run("say$ \"hello\" aim: 3 impt 4", o), "");
        // AIM: and IMPT run without a TARG, whereas SAY$ needs one but accepts an agent that is
        // not a creature.
        EXPECT_EQ(run("aim: 3 impt 4 outs \"ok\""), "ok");
        EXPECT_TRUE(failsAgent(run("say$ \"hello\""), "targ"));
        EXPECT_EQ(run("say$ \"hello\"", thing()), "");
    }
    // The loop ends in C2, so TRIG is tested there: it needs a TARG, but not a creature.
    EXPECT_EQ(run("trig 1 2 3", thing()), "");
    EXPECT_TRUE(failsAgent(run("trig 1 2 3"), "targ"));
}
