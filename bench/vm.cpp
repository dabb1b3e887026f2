// Virtual machine throughput: the compiled SETV/ADDV counting loop, compared with the same
// loop in Lua 5.4, and bare op loops through the real c3 table and dispatch.
//
// How the CAOS loop is measured. One `runEntirely` (or one tick) stops a script after
// 1,000,000 ops with "script exceeded 1m ops", and the loop runs 9 ops per pass, so
// 10,000,000 passes cannot run as one script. Going on across ticks after each op-limit
// error is no way round it either: the op that reaches the limit has already been counted
// and its index passed, so the script would go on without it (skipping a PUSH AUX or a
// DECJNZ breaks the loop). So the benchmark runs the real compiled script with 100,000
// passes (900,017 ops, within the limit), exactly as the engine runs an installation script,
// and scales the time per pass to 10,000,000 passes for the comparison with Lua.
//
// Lua is timed as a whole process running its loop, less a process running an empty
// script; `lua5.4` must be on the path. Each side's time is the best of several runs.
#include "caos/caosCompiler.h"
#include "caos/caosVM.h"
#include "caos/dialect.h"
#include "engine/Engine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#ifdef __linux__
#include <sched.h>
#endif

namespace {
constexpr int loopCount = 100000;
constexpr int luaLoopCount = 10000000;
// The script's ops: 17 around the loop and 9 for each pass.
constexpr int loopOps = 17 + 9 * loopCount;
// Passes of the one-op loops.
constexpr int decjnzPasses = 400000;

std::shared_ptr<script> compileC3(const std::string& text) {
    engine.version = 3;
    caosCompiler compiler("c3", "bench.cos");
    std::istringstream in(text);
    compiler.parse(in);
    return compiler.installer;
}

std::shared_ptr<script> addvLoop() {
    return compileC3("setv va00 0 reps " + std::to_string(loopCount) + " addv va00 1 repe");
}

void VM_AddvLoop(benchmark::State& state) {
    caosVM vm{AgentRef()};
    auto s = addvLoop();
    int64_t ops = 0, iterations = 0;
    for (auto _ : state) {
        vm.runEntirely(s);
        ops += vm.runops;
        iterations += loopCount;
    }
    // The script's own STOP clears VA00, so check the op count instead.
    if (vm.runops != loopOps)
        state.SkipWithError("the loop ran the wrong number of ops");
    state.counters["ops"] = benchmark::Counter(static_cast<double>(ops), benchmark::Counter::kIsRate);
    state.counters["loop iterations"] =
        benchmark::Counter(static_cast<double>(iterations), benchmark::Counter::kIsRate);
}
BENCHMARK(VM_AddvLoop)->Unit(benchmark::kMillisecond);

// A counted loop whose body is one op: NOP, or CMD of the c3 table's "new:" keyword, whose
// handler is the empty one, through the real dispatch.
void VM_DecjnzLoop(benchmark::State& state) {
    caosVM vm{AgentRef()};
    const Dialect* c3 = findDialect("c3");
    auto s = std::make_shared<script>(c3, "bench");
    s->ops.emplace_back(CAOS_OP_CONSTINT, decjnzPasses);
    if (state.range(0))
        s->ops.emplace_back(CAOS_OP_CMD, c3->cmdIndex(c3->find("cmd new:")));
    else
        s->ops.emplace_back(CAOS_OP_NOP, 0);
    s->ops.emplace_back(CAOS_OP_DECJNZ, 2);
    s->link();
    int64_t ops = 0;
    for (auto _ : state) {
        vm.runEntirely(s);
        ops += vm.runops;
    }
    // The script's leading NOP and the constant, the body and DECJNZ on every pass, and the
    // STOP that linking added.
    if (vm.runops != 3 + 2 * decjnzPasses)
        state.SkipWithError(("the loop ran " + std::to_string(vm.runops) + " ops").c_str());
    state.counters["ops"] = benchmark::Counter(static_cast<double>(ops), benchmark::Counter::kIsRate);
}
BENCHMARK(VM_DecjnzLoop)->ArgName("cmd")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

using seconds = std::chrono::duration<double>;

// The best of `runs` timings of `f`.
template <typename F>
double bestOf(int runs, F f) {
    double best = 1e30;
    for (int i = 0; i < runs; i++) {
        auto start = std::chrono::steady_clock::now();
        if (!f())
            return -1;
        best = std::min(best, seconds(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

bool runLua(const char* program) {
    std::string command = std::string("lua5.4 -e '") + program + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Moves this process, and the Lua processes it starts, to processor `round` (modulo those it
// may use) on Linux; elsewhere it stays where the system puts it.
class processorTurns {
public:
    processorTurns() {
#ifdef __linux__
        if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
            for (int cpu = 0; cpu < CPU_SETSIZE; cpu++)
                if (CPU_ISSET(cpu, &allowed))
                    cpus.push_back(cpu);
#endif
    }
    ~processorTurns() {
#ifdef __linux__
        if (!cpus.empty())
            sched_setaffinity(0, sizeof allowed, &allowed);
#endif
    }
    void moveTo(int round) {
#ifdef __linux__
        if (cpus.empty())
            return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpus[static_cast<size_t>(round) % cpus.size()], &one);
        sched_setaffinity(0, sizeof one, &one);
#else
        (void)round;
#endif
    }
    int count() const {
        return cpus.empty() ? 1 : static_cast<int>(cpus.size());
    }

private:
#ifdef __linux__
    cpu_set_t allowed;
#endif
    std::vector<int> cpus;
};

// Prints the CAOS loop's time scaled to Lua's 10,000,000 passes, Lua's time and the ratio;
// false when the CAOS loop did not run its ops (no Lua on the path is no failure).
// The two are timed in turns on each processor in turn, and the best time of each kept: on
// a machine that other work shares, some processors run a loop like this one at half speed
// for a while, and both sides get the same chances of a quiet one.
bool compareWithLua() {
    caosVM vm{AgentRef()};
    auto s = addvLoop();
    double caos = 1e30, loop = 1e30, empty = 1e30;
    processorTurns turns;
    int rounds = std::max(10, 2 * turns.count());
    for (int round = 0; round < rounds; round++) {
        turns.moveTo(round);
        double t = bestOf(5, [&] {
            vm.runEntirely(s);
            return vm.runops == loopOps;
        });
        if (t < 0) {
            std::printf("The CAOS loop ran the wrong number of ops.\n");
            return false;
        }
        caos = std::min(caos, t * (static_cast<double>(luaLoopCount) / loopCount));
        loop = std::min(loop,
                        bestOf(1, [] { return runLua("local a = 0 for i = 1, 10000000 do a = a + 1 end"); }));
        empty = std::min(empty, bestOf(1, [] { return runLua(""); }));
        if (loop < 0 || empty < 0) {
            std::printf("CAOS loop: %.1f ms per %d passes; lua5.4 did not run, no comparison.\n", caos * 1e3,
                        luaLoopCount);
            return true;
        }
    }
    double lua = loop - empty;
    std::printf("Counting loop, %d passes:\n"
                "  CAOS (setv va00 0 reps N addv va00 1 repe, c3): %8.1f ms  (%.2f ns per pass)\n"
                "  Lua 5.4 (local a = 0 for i = 1, N do a = a + 1 end): %8.1f ms  (%.2f ns per pass)\n"
                "  CAOS / Lua: %.2f\n",
                luaLoopCount, caos * 1e3, caos * 1e9 / luaLoopCount, lua * 1e3, lua * 1e9 / luaLoopCount,
                caos / lua);
    return true;
}
} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return compareWithLua() ? 0 : 1;
}
