// The engine's tick timing and main loop, driven by a backend whose clock the test sets.
#include "backends/null/NullAudioBackend.h"
#include "backends/null/NullBackend.h"
#include "engine/Engine.h"
#include "images/creaturesImage.h"
#include "world/Map.h"
#include "world/MetaRoom.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>

namespace {

/// Counts the frames drawn into it.
class CountingTarget : public NullRenderTarget {
public:
    // Counts finished frames: a frame that is begun but never reaches `renderDone` is not
    // included.
    int frames = 0;
    void renderDone() override { frames++; }
};

/// A backend with a clock of its own: `now` is what `ticks` reads, and a delay moves it on.
class FakeClockBackend : public NullBackend {
public:
    uint32_t now = 0;
    // Every requested delay in order, so a test can check both how long and how often the loop
    // slept.
    std::vector<uint32_t> delays;
    std::deque<BackendEvent> events;
    CountingTarget target;
    int passes = 0;
    /// Run at the start of every pass, from `handleEvents`.
    std::function<void()> onPass;
    // Set by a test to make the engine leave the painting to the backend; `renderRequests` then
    // counts how often it was asked.
    bool paintsItself = false;
    int renderRequests = 0;
    int width = 0, height = 0;

    uint32_t ticks() override { return now; }
    // Returns at once and advances the clock instead, so the loops run without real waiting and
    // their timing is exact.
    void delay(uint32_t ms) override {
        delays.push_back(ms);
        now += ms;
    }
    void handleEvents() override {
        // Counted before the callback, which therefore sees the number of the current pass,
        // starting at 1.
        passes++;
        if (onPass)
            onPass();
    }
    // Hands out the oldest event first. On an empty queue `e` is left as it was and false ends the
    // caller's pump.
    bool pollEvent(BackendEvent& e) override {
        if (events.empty())
            return false;
        e = events.front();
        events.pop_front();
        return true;
    }
    bool selfRender() override { return paintsItself; }
    void requestRender() override { renderRequests++; }
    void resize(int w, int h) override {
        width = w;
        height = h;
    }
    // The target is a member, so the pointer is valid only as long as the backend lives.
    RenderTarget* getMainRenderTarget() override { return &target; }
};

/// An audio backend whose update stands for the time a world update takes.
class SlowAudio : public NullAudioBackend {
public:
    // Not owned. It has to be set before the first `update`, which uses it without a check.
    FakeClockBackend* clock = nullptr;
    uint32_t updateTakes = 0;
    int updates = 0;
    void update() override {
        updates++;
        // The clock moves in the middle of the world update, so the engine measures `updateTakes`
        // as that update's duration. With 0 an update takes no time.
        clock->now += updateTakes;
    }
};

/// Installs the fake backends and puts the engine's and the world's timing state back afterwards.
struct TickFixture : testing::Test {
    std::shared_ptr<FakeClockBackend> backend = std::make_shared<FakeClockBackend>();
    std::shared_ptr<SlowAudio> audio = std::make_shared<SlowAudio>();

    void SetUp() override {
        audio->clock = backend.get();
        // Installing a backend also sets the time from which the first `race` is measured, as the
        // race test below relies on.
        engine.installBackend(backend);
        engine.audio = audio;
        // With a last tick of 0 and an interval of 50, the first tick is due from clock value 51
        // on. Tests that start at 1000 therefore have a tick due at once.
        engine.lasttick = 0;
        // The pace is a mean over this ring, so durations left by an earlier test would change the
        // result.
        engine.ticktimes = {};
        engine.ticktimeindex = 0;
        engine.stoprequested = false;
        engine.fastspeed = false;
        engine.displayrendering = true;
        engine.displayrefresh = false;
        world.tickInterval = 50;
        world.ticksPaused = false;
        // A metaroom with a background of one tile, so that every frame is drawn and finished.
        auto tile = std::make_shared<creaturesImage>(
            "tile", if_16bit_565, std::vector<std::vector<uint8_t>>{std::vector<uint8_t>(2, 0)},
            std::vector<uint16_t>{1}, std::vector<uint16_t>{1});
        world.map.addMetaRoom(std::make_unique<MetaRoom>(0, 0, 1, 1, "tile", tile));
        engine.camera = std::make_shared<MainCamera>();
    }
    void TearDown() override {
        // Removes the room added by `SetUp`; the camera is replaced as well, so that neither
        // carries over to the next test.
        world.map.reset();
        engine.camera = std::make_shared<MainCamera>();
        engine.backend.reset();
        engine.audio.reset();
        engine.stoprequested = false;
        engine.fastspeed = false;
        engine.displayrendering = true;
        engine.displayrefresh = false;
        world.ticksPaused = false;
    }
};

} // namespace

TEST_F(TickFixture, TickIsDueOnlyOnceTheIntervalHasPassed) {
    struct Case {
        uint32_t lasttick, interval, now;
        bool fastspeed;
        bool due;
    };
    // In the last case 0xfffffff0 + 50 wraps to 34, and `now` is far greater than 34, so the tick
    // is due. A sum kept in 64 bits would not be passed and the answer would be false.
    const Case cases[] = {
        {1000, 50, 1050, false, false}, // exactly the interval: not yet
        {1000, 50, 1051, false, true},
        {1000, 50, 1020, false, false},
        {1000, 50, 1020, true, true}, // fast speed does not wait
        {1000, 50, 0, false, true},   // a backend without a clock ticks on every pass
        {1000, 100, 1099, false, false},
        {1000, 100, 1101, false, true},
        {0, 50, 51, false, true},                   // the first pass after start-up
        {0xfffffff0u, 50, 0xfffffffu, false, true}, // the sum wraps: compared as unsigned 32-bit numbers
    };
    for (const Case& c : cases) {
        engine.lasttick = c.lasttick;
        world.tickInterval = c.interval;
        backend->now = c.now;
        engine.fastspeed = c.fastspeed;
        EXPECT_EQ(engine.tickDue(), c.due) << "last " << c.lasttick << " interval " << c.interval << " now "
                                           << c.now << (c.fastspeed ? " fast" : "");
    }
}

TEST_F(TickFixture, PaceIsTheMeanOfTheLastTenUpdatesOverTheInterval) {
    uint32_t durations[] = {20, 30, 40};
    backend->now = 1000;
    for (uint32_t d : durations) {
        audio->updateTakes = d;
        engine.advanceWorld();
        // Time between updates is not part of their durations; were it counted, the mean below
        // would come out higher.
        backend->now += 5;
    }
    // (20 + 30 + 40) / 10 / 50 = 0.18. The sum is divided by ten even though only three slots are
    // filled, so the pace starts low and climbs as the ring fills.
    EXPECT_FLOAT_EQ(world.pace, 0.18f);
    // The index names the slot to be written next; the third duration, 40, is in slot 2.
    EXPECT_EQ(engine.ticktimeindex, 3u);
    EXPECT_EQ(engine.ticktimes[2], 40u);

    // Ten more updates of 25 ms push the first three out of the ring.
    audio->updateTakes = 25;
    for (int i = 0; i < 10; i++)
        engine.advanceWorld();
    // 10 * 25 / 10 / 50 = 0.5. Any of the first three durations left in the ring would change the
    // mean. After 13 updates the index is 13 - 10 = 3 again.
    EXPECT_FLOAT_EQ(world.pace, 0.5f);
    EXPECT_EQ(engine.ticktimeindex, 3u);
}

TEST_F(TickFixture, RaceIsTheTimeSinceTheEndOfThePreviousUpdate) {
    backend->now = 500;
    engine.installBackend(backend); // the first update measures from the installation
    backend->now = 560;
    audio->updateTakes = 15;
    engine.advanceWorld();
    // The update runs from 560 to 575 and `race` is taken at its end: 575 - 500 = 75. `lasttick`
    // keeps the start of the update, `lastupdateend` its end.
    EXPECT_EQ(world.race, 75u);
    EXPECT_EQ(engine.lasttick, 560u);
    EXPECT_EQ(engine.lastupdateend, 575u);
    backend->now = 640;
    engine.advanceWorld();
    // This update ends at 640 + 15 = 655, and 655 - 575 = 80.
    EXPECT_EQ(world.race, 80u);
}

TEST_F(TickFixture, MsUntilNextTick) {
    struct Case {
        uint32_t lasttick, now;
        bool paused, fastspeed;
        int expected;
    };
    // The normal result is lasttick + 50 - now, never below 0: 1050 - 1020 = 30, while 1050 - 1200
    // gives 0. A paused world gets the full interval whatever the clock says, and fast speed gives
    // 0 even when paused.
    const Case cases[] = {
        {1000, 1020, false, false, 30}, {1000, 1050, false, false, 0},
        {1000, 1200, false, false, 0},                                 // overdue
        {1000, 1020, true, false, 50},  {1000, 1200, true, false, 50}, // paused
        {1000, 1020, false, true, 0},   {1000, 1020, true, true, 0},   // fast
    };
    for (const Case& c : cases) {
        engine.lasttick = c.lasttick;
        backend->now = c.now;
        world.ticksPaused = c.paused;
        engine.fastspeed = c.fastspeed;
        EXPECT_EQ(engine.msUntilNextTick(), c.expected)
            << "last " << c.lasttick << " now " << c.now << (c.paused ? " paused" : "")
            << (c.fastspeed ? " fast" : "");
    }
}

TEST_F(TickFixture, PassesThatAreNotDueOnlyReadInput) {
    backend->now = 1000;
    // The next tick is due after 990 + 50 = 1040. At 1000 the pass must still empty the event
    // queue but neither update nor draw; 1041 is the first value that does both.
    engine.lasttick = 990;
    uint32_t ticksBefore = world.tickCount;
    backend->events.push_back(BackendEvent{});
    backend->events.back().type = eventMouseMove;
    EXPECT_FALSE(engine.runTick());
    EXPECT_EQ(world.tickCount, ticksBefore);
    EXPECT_EQ(audio->updates, 0);
    EXPECT_EQ(backend->target.frames, 0);
    EXPECT_TRUE(backend->events.empty());
    EXPECT_EQ(backend->passes, 1);

    backend->now = 1041;
    EXPECT_TRUE(engine.runTick());
    EXPECT_EQ(world.tickCount, ticksBefore + 1);
    EXPECT_EQ(audio->updates, 1);
    EXPECT_EQ(backend->target.frames, 1);
    EXPECT_EQ(engine.lasttick, 1041u);
}

TEST_F(TickFixture, PausedWorldIsDrawnButNotUpdated) {
    backend->now = 1000;
    world.ticksPaused = true;
    uint32_t ticksBefore = world.tickCount;
    // The clock stands still, yet all three passes are due: a paused pass leaves `lasttick` at 0,
    // and 1000 is past 0 + 50.
    for (int i = 0; i < 3; i++)
        EXPECT_TRUE(engine.runTick());
    EXPECT_EQ(world.tickCount, ticksBefore);
    EXPECT_EQ(audio->updates, 0);
    EXPECT_EQ(backend->target.frames, 3);
    EXPECT_EQ(engine.lasttick, 0u);
}

TEST_F(TickFixture, RefreshDrawsOnceWhileDrawingIsOff) {
    engine.displayrendering = false;
    backend->now = 1000;
    // The world is updated even though nothing is drawn, which moves `lasttick` to 1000 and makes
    // 1051 the next due time.
    EXPECT_TRUE(engine.runTick());
    EXPECT_EQ(backend->target.frames, 0);

    engine.displayrefresh = true;
    backend->now = 1020; // not due: nothing is drawn yet
    EXPECT_FALSE(engine.runTick());
    EXPECT_EQ(backend->target.frames, 0);
    // A pass that is not due must keep the request, or the refresh would be lost.
    EXPECT_TRUE(engine.displayrefresh);

    backend->now = 1051;
    EXPECT_TRUE(engine.runTick());
    EXPECT_EQ(backend->target.frames, 1);
    // The request is used up by the one frame. At 1102, past 1051 + 50, the next tick runs without
    // drawing.
    EXPECT_FALSE(engine.displayrefresh);

    backend->now = 1102;
    EXPECT_TRUE(engine.runTick());
    EXPECT_EQ(backend->target.frames, 1);
}

TEST_F(TickFixture, SelfRenderingBackendIsAskedToPaint) {
    backend->paintsItself = true;
    backend->now = 1000;
    EXPECT_TRUE(engine.runTick());
    EXPECT_EQ(backend->renderRequests, 1);
    // The engine only asks; drawing into the target as well would paint the frame twice.
    EXPECT_EQ(backend->target.frames, 0);
}

TEST_F(TickFixture, QuitEventStopsTheEngineAndTheRestOfThePumpStillRuns) {
    BackendEvent quit, move;
    quit.type = eventQuit;
    move.type = eventMouseMove;
    // The quit event has two more behind it. An empty queue afterwards shows that the pump did not
    // stop at the quit.
    backend->events = {move, quit, move, move};
    backend->now = 1000;
    engine.runTick();
    EXPECT_TRUE(engine.stoprequested);
    EXPECT_TRUE(backend->events.empty());
}

TEST_F(TickFixture, NullBackendUpdatesTheWorldOnEveryPass) {
    auto null = std::make_shared<NullBackend>();
    engine.installBackend(null);
    uint32_t ticksBefore = world.tickCount;
    // No clock is moved here: a time of 0 counts as due on each pass, so five passes give five
    // updates.
    for (int i = 0; i < 5; i++)
        EXPECT_TRUE(engine.runTick());
    EXPECT_EQ(world.tickCount, ticksBefore + 5);
}

TEST_F(TickFixture, RunLoopSizesTheWindowDrawsAndSleepsWhenNoTickIsDue) {
    backend->now = 1000;
    // Stop once the clock has passed 1200: ticks fall due at 1000, then every 51 ms.
    backend->onPass = [this] {
        // The passes fall on multiples of 10, so the stop is requested at 1210. The last tick was
        // at 1180 and the next would need more than 1230, so the stopping pass adds no tick to the
        // count.
        if (backend->now > 1200)
            engine.stoprequested = true;
    };
    uint32_t ticksBefore = world.tickCount;
    EXPECT_EQ(backend->run(0, nullptr), 0);
    EXPECT_EQ(backend->width, 800);
    EXPECT_EQ(backend->height, 600);
    // Ticks at 1000, 1060, 1120, 1180 (each first pass past lasttick + 50 on a 10 ms step).
    EXPECT_EQ(world.tickCount, ticksBefore + 4);
    // The first frame before the loop, then one per tick.
    EXPECT_EQ(backend->target.frames, 5);
    // Updates take no time here, so these sleeps alone move the clock; a different length would
    // shift the tick times listed above.
    for (uint32_t d : backend->delays)
        EXPECT_EQ(d, 10u);
}

TEST_F(TickFixture, RunLoopWaitsATickIntervalBetweenPassesWhilePaused) {
    backend->now = 1000;
    world.ticksPaused = true;
    backend->onPass = [this] {
        // Requested during the fifth pass, which still draws and sleeps before the loop ends. That
        // is why five delays and five frames are expected, plus the frame drawn before the loop.
        if (backend->passes >= 5)
            engine.stoprequested = true;
    };
    backend->run(0, nullptr);
    EXPECT_EQ(backend->delays, (std::vector<uint32_t>{50, 50, 50, 50, 50}));
    EXPECT_EQ(backend->target.frames, 1 + 5);
    EXPECT_EQ(audio->updates, 0);
}

TEST_F(TickFixture, PausedHeadlessLoopSleepsBetweenPasses) {
    // The null backend has no clock, so every pass is due; while paused the loop must still
    // wait a tick interval per pass rather than spin.
    class CountingNullBackend : public NullBackend {
    public:
        int passes = 0;
        void handleEvents() override {
            if (++passes == 4)
                engine.stoprequested = true;
        }
    };
    auto null = std::make_shared<CountingNullBackend>();
    engine.installBackend(null);
    world.ticksPaused = true;
    world.tickInterval = 20;
    // Real time is measured because this backend does not replace `delay` with a fake one. Only a
    // lower bound is checked, 4 * 20 = 80 ms, since a sleep may last longer than asked.
    auto start = std::chrono::steady_clock::now();
    null->run(0, nullptr);
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(null->passes, 4);
    EXPECT_GE(elapsed, std::chrono::milliseconds(4 * 20));
}

TEST_F(TickFixture, PaceDividesByAnIntervalOfAtLeastOne) {
    audio->updateTakes = 20;
    // The second value wraps to 4294967291. It has to be treated as a huge unsigned interval, not
    // as a negative one to be raised to 1.
    for (uint32_t interval : {0u, static_cast<uint32_t>(-5)}) {
        world.tickInterval = interval;
        // Cleared for each interval, so the ring holds a single duration of 20. With interval 0
        // the divisor becomes 1 and the pace is 20 / 10 / 1 = 2.
        engine.ticktimes = {};
        engine.ticktimeindex = 0;
        engine.advanceWorld();
        const float expected = interval == 0 ? 2.0f : 20.0f / static_cast<float>(interval) / 10.0f;
        EXPECT_FLOAT_EQ(world.pace, expected) << interval;
    }
}

namespace {
/// Records the clips asked for; the names in `missing` are not found.
class TuneAudio : public SlowAudio {
public:
    std::vector<std::string> asked;
    // Shares the sources handed out, so their volume can be checked after the engine has set it.
    std::vector<std::shared_ptr<AudioSource>> given;
    // While set, every name gives null, not just particular ones. The request is still recorded in
    // `asked`.
    bool missing = false;
    std::shared_ptr<AudioSource> loadClip(const std::string& name) override {
        asked.push_back(name);
        if (missing)
            return nullptr;
        given.push_back(std::make_shared<NullAudioSource>());
        return given.back();
    }
};

struct TuneFixture : TickFixture {
    std::shared_ptr<TuneAudio> tunes = std::make_shared<TuneAudio>();
    void SetUp() override {
        TickFixture::SetUp();
        // `TuneAudio` inherits the `update` that advances the clock, so it needs the pointer just
        // as the base fixture's audio does.
        tunes->clock = backend.get();
        engine.audio = tunes;
        // Tunes are timed by the tick count, so the tests need it to start from 0.
        world.tickCount = world.calendarTicks = 0;
    }
    void TearDown() override {
        // Sounds started by a test are dropped before the base fixture releases the audio backend.
        world.uncontrolledSounds.clear();
        world.tickCount = world.calendarTicks = 0;
        engine.version = 0;
        TickFixture::TearDown();
    }
};
} // namespace

TEST_F(TuneFixture, C1PlaysABackgroundTuneEverySeventyTicks) {
    engine.version = 1;
    // 69 updates bring the count to 69 and ask for nothing; the next one reaches 70 and asks for
    // the first tune.
    for (int i = 0; i < 69; i++)
        engine.advanceWorld();
    EXPECT_TRUE(tunes->asked.empty()) << "not at tick 0, nor before tick 70";
    engine.advanceWorld();
    ASSERT_EQ(tunes->asked.size(), 1u);
    for (int i = 0; i < 70 * 20; i++)
        engine.advanceWorld();
    EXPECT_EQ(world.tickCount, 70u * 21);
    // 70 + 1400 = 1470 ticks, which is 21 * 70, so there is one request for each multiple of 70.
    ASSERT_EQ(tunes->asked.size(), 21u);
    for (const std::string& name : tunes->asked) {
        // Four characters in all, so a number below 10 has a leading zero, as in "MU01". The test
        // accepts any number from 1 to 28 and expects no particular order.
        ASSERT_EQ(name.size(), 4u) << name;
        EXPECT_EQ(name.substr(0, 2), "MU");
        int number = std::stoi(name.substr(2));
        EXPECT_GE(number, 1) << name;
        EXPECT_LE(number, 28) << name;
    }
    for (const std::shared_ptr<AudioSource>& tune : tunes->given)
        EXPECT_FLOAT_EQ(tune->getVolume(), 0.4f);
    // The tunes follow the camera.
    ASSERT_FALSE(world.uncontrolledSounds.empty());
    EXPECT_TRUE(world.uncontrolledSounds.back().followCamera);
}

TEST_F(TuneFixture, MissingTunesPlayNothingAndOtherGamesHaveNone) {
    engine.version = 1;
    tunes->missing = true;
    for (int i = 0; i < 140; i++)
        engine.advanceWorld();
    // Requests at ticks 70 and 140. The failed first one neither stops the second nor leaves an
    // entry among the sounds.
    EXPECT_EQ(tunes->asked.size(), 2u);
    EXPECT_TRUE(world.uncontrolledSounds.empty());
    // The real null backend finds no clip in a world without data directories.
    engine.audio = std::make_shared<NullAudioBackend>();
    // Carries the count from 140 to 210, so a tune falls due once with the null backend installed.
    for (int i = 0; i < 70; i++)
        engine.advanceWorld();
    EXPECT_TRUE(world.uncontrolledSounds.empty());

    engine.audio = tunes;
    // Clips can be found again and the list is empty, so a request by the other versions would
    // show up.
    tunes->missing = false;
    tunes->asked.clear();
    for (int version : {2, 3}) {
        engine.version = version;
        // Each version runs through two multiples of 70, 280 and 350 for version 2, then 420 and
        // 490 for version 3, so a tune would have had its chance.
        for (int i = 0; i < 140; i++)
            engine.advanceWorld();
    }
    EXPECT_TRUE(tunes->asked.empty());
}
