// The parameters event scripts start with: events the engine raises without parameters give
// _P1_ and _P2_ integer 0 in every generation, events sent with parameters pass them on.
#include "commands/worldCaos.h"

#include <string>
#include <utility>
#include <vector>

using namespace worldtest;

namespace {

/// A test agent that keeps the parameters of the last event it accepted.
class ParameterWitness : public TestAgent {
public:
    using TestAgent::TestAgent;
    caosVar lastP1 = caosVar::null(), lastP2 = caosVar::null();

    bool fireScript(uint16_t event, Agent* from, caosVar p1, caosVar p2) override {
        caosVar first = p1, second = p2;
        bool accepted = TestAgent::fireScript(event, from, std::move(p1), std::move(p2));
        if (accepted) {
            lastP1 = std::move(first);
            lastP2 = std::move(second);
        }
        return accepted;
    }
};

/// Writes `mark` when both parameters are integer 0 and -1 otherwise; a null parameter makes
/// the comparison itself fail.
std::string zeroCheck(int mark) {
    return "doif _p1_ eq 0 and _p2_ eq 0 dbg: outv " + std::to_string(mark) + " else dbg: outv -1 endi";
}

struct eventParameterCase {
    const char* game;
    /// Event scripts of the agent 2 1 <species>, installed before it is made.
    std::string scripts;
    /// Run with TARG the new agent after it is made (nothing when empty).
    std::string raise;
    int ticks;
    std::vector<int> outv;
    /// The event the agent accepted last.
    int event;
    /// Whether that event had integer 0 for both parameters.
    bool zeros;
};

} // namespace

TEST_F(WorldCommandTest, EventScriptsStartWithTheParametersOfTheirEvent) {
    const std::string sp = "scrp 2 1 ";
    const eventParameterCase cases[] = {
        // c1 has no _P1_ and _P2_; what the timer hands over is checked below.
        {"c1", sp + "1 9 inst dbg: outv 9 endm", "tick 1", 2, {9, 9}, 9, true},
        {"c2", sp + "2 9 inst " + zeroCheck(9) + " endm", "tick 1", 2, {9, 9}, 9, true},
        {"c3", sp + "3 9 inst " + zeroCheck(9) + " endm", "tick 1", 2, {9, 9}, 9, true},
        // A timer script in the shape scripts written for the games use.
        {"c3",
         sp + "4 9 inst doif va20 lt 8 or _p1_ ne 0 or _p2_ ne 0 dbg: outv 9 endi endm",
         "tick 2",
         4,
         {9, 9},
         9,
         true},
        {"c3", sp + "5 10 inst " + zeroCheck(10) + " endm", "", 1, {10}, 10, true},
        // An invalid agent error hands the script over to the agent's event 255.
        {"c3",
         sp + "6 1000 inst kill null endm " + sp + "6 255 inst " + zeroCheck(255) + " endm",
         "mesg writ targ 1000",
         1,
         {255},
         255,
         true},
        {"c1", sp + "7 1000 inst dbg: outv 1000 endm", "mesg writ targ 1000", 1, {1000}, 1000, true},
        {"c2",
         sp + "8 1000 inst doif _p1_ eq 5 and _p2_ eq 7 dbg: outv 1000 else dbg: outv -1 endi endm",
         "mesg wrt+ targ 1000 5 7 0",
         1,
         {1000},
         1000,
         false},
        {"c3",
         sp + "9 1000 inst doif _p1_ eq ownr and _p2_ eq 2.5 dbg: outv 1000 else dbg: outv -1 endi endm",
         "mesg wrt+ targ 1000 targ 2.5 0",
         1,
         {1000},
         1000,
         false},
    };
    uint16_t species = 0;
    for (const eventParameterCase& c : cases) {
        species++;
        SCOPED_TRACE(testing::Message() << c.game << " agent 2 1 " << species << ": " << c.scripts);
        useGame(c.game);
        outv.clear();
        install(c.scripts);
        auto agent = spawn<ParameterWitness>(2, 1, species);
        if (!c.raise.empty()) {
            EXPECT_EQ(runOnWorld(c.raise, nullptr, agent.get()), "");
        }
        testing::internal::CaptureStderr();
        ticks(c.ticks);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(outv, c.outv);
        ASSERT_FALSE(agent->fired.empty());
        EXPECT_EQ(agent->fired.back(), c.event);
        if (c.zeros) {
            EXPECT_TRUE(agent->lastP1.hasInt() && agent->lastP1.getInt() == 0);
            EXPECT_TRUE(agent->lastP2.hasInt() && agent->lastP2.getInt() == 0);
        }
        agent->kill();
        world.tick();
    }
}
