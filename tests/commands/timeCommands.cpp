// The time commands run as CAOS: the tick interval, pausing agents, the tick counters, the C2
// calendar, the speed figures and the real-time clocks.
#include "commands/worldCaos.h"

#include "backends/null/NullBackend.h"
#include "world/mapFixture.h"

#include <chrono>
#include <thread>

using namespace worldtest;

namespace {
// Drives the clock by calling world.tick() directly, so calendar results depend on the number of
// ticks and not on real time. The world and engine are shared between tests, so TearDown puts back
// the figures that the pace test changes.
class TimeCommands : public WorldCommandTest {
protected:
    void SetUp() override {
        WorldCommandTest::SetUp();
        engine.backend = std::make_shared<NullBackend>();
    }
    void TearDown() override {
        engine.backend.reset();
        // The values that PACE and RACE are expected to report before a test sets them.
        world.pace = 0.0f;
        world.race = 50;
        WorldCommandTest::TearDown();
    }
    static void ticks(int count) {
        for (int i = 0; i < count; i++)
            world.tick();
    }
};
} // namespace

TEST_F(TimeCommands, theC2CalendarAdvancesEvery3600Ticks) {
    useGame("c2");
    // After each number of ticks: TMOD, SEAV, SEAN and YEAR.
    struct Case {
        int after;
        const char* expected;
    };
    // TMOD steps every 3600 ticks and returns to 0 after five steps, at 18000. A season lasts
    // 72000 ticks, or 20 steps, and a year four seasons, or 288000. The pair 3599 and 3600 pins
    // the exact tick of the first step.
    const Case cases[] = {
        {0, "0 0 0 0"},     {3599, "0 0 0 0"},  {3600, "1 1 0 0"},   {14400, "4 4 0 0"},
        {18000, "0 4 0 0"}, {72000, "0 0 1 0"}, {288000, "0 0 0 1"},
    };
    int done = 0;
    for (const Case& c : cases) {
        // The cases give totals, so only the difference is run, for example 3600 - 3599 = 1 tick.
        // They must stay in ascending order.
        ticks(c.after - done);
        done = c.after;
        EXPECT_EQ(runOnWorld("outv tmod outs \" \" outv seav outs \" \" outv sean outs \" \" outv year"),
                  c.expected)
            << "after " << c.after << " ticks";
    }
}

TEST_F(TimeCommands, theC2eCalendarNeverMovesButTheCountersDo) {
    for (const char* game : {"c3", "cv", "sm"}) {
        SCOPED_TRACE(game);
        useGame(game);
        // Both counters start again for each game, otherwise the second would report 36000.
        world.tickCount = world.calendarTicks = 0;
        // Enough to take the C2 calendar through all five values of TMOD.
        ticks(18000);
        std::string out =
            runOnWorld("outv time outs \" \" outv date outs \" \" outv etik outs \" \" outv wtik");
        EXPECT_EQ(out, "0 0 18000 18000");
    }
    useGame("c3");
    EXPECT_EQ(runOnWorld("outv sean outs \" \" outv year"), "0 0");
}

TEST_F(TimeCommands, buzzStoresTheIntervalAsGiven) {
    expectOutputs({
        {"buzz 20 outv buzz", "20"},
        {"buzz 20.5 outv buzz", "21"},
        {"buzz 0 outv buzz", "0"},
        {"buzz -7 outv buzz", "-7"},
    });
    // The interval is kept unsigned, as 4294967289, and BUZZ gives it back as -7.
    EXPECT_EQ(world.tickInterval, static_cast<uint32_t>(-7));
}

TEST_F(TimeCommands, pausChecksTargAndRoundsItsArgument) {
    auto agent = spawn(2, 3, 4);
    EXPECT_EQ(runOnWorld("paus 2 outv paus", nullptr, agent.get()), "1");
    EXPECT_TRUE(agent->paused);
    // 0.4 rounds to 0 and so unpauses, while 2 above counts as paused and reads back as 1.
    EXPECT_EQ(runOnWorld("paus 0.4 outv paus", nullptr, agent.get()), "0");
    EXPECT_FALSE(agent->paused);
    EXPECT_TRUE(failedAgent(runOnWorld("paus 1"), "targ", "caosVM_time.cpp"));
    EXPECT_TRUE(failedAgent(runOnWorld("outv paus"), "targ", "caosVM_time.cpp"));
}

TEST_F(TimeCommands, theCommandsThatKeepNothingTakeTheirOperands) {
    expectOutputs({
        {"wpau 1 outv wpau", "0"},
        {"outv dayt outv mont", "00"},
        {"outv hist date 5 outv hist sean 5 outv hist time 5 outv hist year 5", "0000"},
        {"outv msec", "0"},
    });
    // WPAU took its operand without pausing the world.
    EXPECT_FALSE(world.ticksPaused);
    expectErrors({{"wpau \"x\"", "Wrong caosVar type"}, {"outv hist date \"x\"", "Wrong caosVar type"}});
    useGame("c2");
    EXPECT_EQ(runOnWorld("asea outs \"ok\""), "ok");
}

TEST_F(TimeCommands, paceAndRaceReportTheEngineFigures) {
    // Relies on the values that TearDown restores.
    EXPECT_EQ(runOnWorld("outv pace outs \" \" outv race"), "0.000000 50");
    world.pace = 0.18f;
    world.race = 37;
    EXPECT_EQ(runOnWorld("outv pace outs \" \" outv race"), "0.180000 37");
}

TEST_F(TimeCommands, rtifFormatsInUtcAndRtimFollowsTheClock) {
    // This zone is 14 hours ahead of UTC, so a format in local time would give 1970-01-02 13:59:59
    // for second 86399. tzset makes the C library take up the change.
    setenv("TZ", "Pacific/Kiritimati", 1);
    tzset();
    expectOutputs({
        {"outs rtif 0 \"%Y\"", "1970"},
        {"outs rtif 86399 \"%Y-%m-%d %H:%M:%S\"", "1970-01-01 23:59:59"},
        {"outs rtif 1000000000 \"%d/%m/%y %a\"", "09/09/01 Sun"},
        {"outs rtif 0 \"\"", ""},
    });
    // Undone before the clock is read, so that later tests do not run in this zone.
    unsetenv("TZ");
    tzset();
    int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    int64_t rtim = std::stoll(runOnWorld("outv rtim"));
    // RTIM is a 32-bit integer, so the reference is narrowed the same way. Two seconds of slack
    // cover the time between the two readings.
    EXPECT_LE(std::llabs(rtim - static_cast<int32_t>(now)), 2);
    expectErrors({{"outs rtif 0 3", "Wrong caosVar type"}});
}
