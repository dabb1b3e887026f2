// Time commands: the tick interval, pausing agents, the tick counters, the C2 calendar, the
// engine's speed figures and the real-time clocks.
#include "backends/Backend.h"
#include "caos/caosVM.h"
#include "commands/agentOperands.h"
#include "engine/Engine.h"
#include "world/Agent.h"
#include "world/World.h"

#include <chrono>
#include <ctime>

namespace {
void resultInt(caosVM& vm, int32_t value) {
    vm.setResult(caosVar(value));
}
} // namespace

/// ASEA: no effect.
void c_ASEA(caosVM&) {}

/// BUZZ interval: milliseconds per world tick, stored as given; users of it as a divisor
/// take at least 1.
void c_BUZZ(caosVM& vm) {
    world.tickInterval = static_cast<uint32_t>(vm.popInt());
}

/// BUZZ (integer): milliseconds per world tick.
void v_BUZZ(caosVM& vm) {
    resultInt(vm, static_cast<int32_t>(world.tickInterval));
}

/// PAUS paused: pauses TARG, or resumes it when paused is 0.
void c_PAUS(caosVM& vm) {
    int32_t paused = vm.popInt();
    liveTarg(vm).paused = paused != 0;
}

/// PAUS (integer): 1 when TARG is paused.
void v_PAUS(caosVM& vm) {
    resultInt(vm, liveTarg(vm).paused ? 1 : 0);
}

/// WPAU paused: read, no effect.
void c_WPAU(caosVM& vm) {
    vm.popInt();
}

/// WPAU (integer): always 0.
void v_WPAU(caosVM& vm) {
    resultInt(vm, 0);
}

/// DATE (integer): the day in the season.
void v_DATE(caosVM& vm) {
    resultInt(vm, world.dayInSeason);
}

/// DAYT (integer): always 0.
void v_DAYT(caosVM& vm) {
    resultInt(vm, 0);
}

/// ETIK (integer): world ticks so far.
void v_ETIK(caosVM& vm) {
    resultInt(vm, static_cast<int32_t>(world.tickCount));
}

/// HIST DATE tick (integer): always 0.
void v_HIST_DATE(caosVM& vm) {
    vm.popInt();
    resultInt(vm, 0);
}

/// HIST SEAN tick (integer): always 0.
void v_HIST_SEAN(caosVM& vm) {
    vm.popInt();
    resultInt(vm, 0);
}

/// HIST TIME tick (integer): always 0.
void v_HIST_TIME(caosVM& vm) {
    vm.popInt();
    resultInt(vm, 0);
}

/// HIST YEAR tick (integer): always 0.
void v_HIST_YEAR(caosVM& vm) {
    vm.popInt();
    resultInt(vm, 0);
}

/// MONT (integer): always 0.
void v_MONT(caosVM& vm) {
    resultInt(vm, 0);
}

/// MSEC (integer): the backend's millisecond clock.
void v_MSEC(caosVM& vm) {
    resultInt(vm, engine.backend ? static_cast<int32_t>(engine.backend->ticks()) : 0);
}

/// PACE (float): how long the last ten updates took against the tick interval.
void v_PACE(caosVM& vm) {
    vm.setResult(caosVar(world.pace));
}

/// RACE (integer): milliseconds from the end of the previous update to the end of the last.
void v_RACE(caosVM& vm) {
    resultInt(vm, static_cast<int32_t>(world.race));
}

/// RTIF time format (string): the time, in seconds since 1970 UTC, formatted by strftime.
void v_RTIF(caosVM& vm) {
    std::string format = vm.popString();
    int32_t time = vm.popInt();
    std::time_t when = static_cast<std::time_t>(static_cast<int64_t>(time));
    std::tm fields{};
    char buffer[1000] = {};
    // A time that cannot be broken down, or a text that does not fit, gives "".
    if (gmtime_r(&when, &fields) && std::strftime(buffer, sizeof buffer, format.c_str(), &fields) == 0)
        buffer[0] = '\0';
    vm.setResult(caosVar(std::string(buffer)));
}

/// RTIM (integer): the system clock in seconds since 1970 UTC.
void v_RTIM(caosVM& vm) {
    int64_t seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    resultInt(vm, static_cast<int32_t>(static_cast<uint32_t>(seconds)));
}

/// SEAN (integer): the season.
void v_SEAN(caosVM& vm) {
    resultInt(vm, world.season);
}

/// SEAV (integer): the time of day plus 4 times the day in the season.
void v_SEAV(caosVM& vm) {
    resultInt(vm, world.timeOfDay + 4 * world.dayInSeason);
}

/// TIME (integer): the time of day.
void v_TIME(caosVM& vm) {
    resultInt(vm, world.timeOfDay);
}

/// TMOD (integer): the time of day.
void v_TMOD(caosVM& vm) {
    resultInt(vm, world.timeOfDay);
}

/// WTIK (integer): the calendar's ticks.
void v_WTIK(caosVM& vm) {
    resultInt(vm, static_cast<int32_t>(world.calendarTicks));
}

/// YEAR (integer): the year.
void v_YEAR(caosVM& vm) {
    resultInt(vm, world.year);
}
