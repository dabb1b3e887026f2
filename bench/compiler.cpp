// Compiler throughput: lexing, parsing and linking a large generated c3 source.
#include "caos/caosCompiler.h"
#include "engine/Engine.h"
#include "fileformats/streams.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>
#include <sys/resource.h>

namespace {

// One agent's worth of typical c2e script: an installation part, an event script with
// every kind of block, variables, strings, floats, byte strings and comments.
std::string agentSource(int species) {
    return fmt::format(R"(* Gadget {0}: made by the generator
new: simp 2 8 {0} "gadget" 4 0 5000
attr 199
bhvr 43
setv ov00 0
tick 20
scrp 2 8 {0} 9
    inst
    setv va00 0
    doif ov00 eq 0 and posx lt 500
        sets va01 "hello world"
        addv va00 1
        mvby 1 -2
    elif ov01 > 3 or va00 <> {0}
        pose 2
    else
        outs "x\n"
    endi
    reps 10
        addv ov01 1.5
    repe
    enum 2 8 0
        setv va02 posx
    next
    loop
        wait 1
    untl va00 ge 5
    anim [0 1 2 3 255]
    gsub move
    stop
    subr move
        mvto 100 200
    retn
endm
)",
                       species);
}

std::string generatedSource(size_t size) {
    std::string text;
    for (int species = 1; text.size() < size; species++)
        text += agentSource(species);
    return text;
}

// The process's page faults so far: each is the first touch of a fresh page.
long minorFaults() {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

void compileText(benchmark::State& state) {
    engine.version = 3;
    const std::string text = generatedSource(static_cast<size_t>(state.range(0)));
    // One event script per generated agent.
    size_t eventScripts = 0;
    for (size_t at = text.find("\nscrp "); at != std::string::npos; at = text.find("\nscrp ", at + 1))
        eventScripts++;
    long faultsBefore = minorFaults();
    for (auto _ : state) {
        spanstream in(text.data(), text.size());
        caosCompiler compiler("c3", "bench.cos");
        try {
            compiler.parse(in);
        } catch (creaturesException& e) {
            state.SkipWithError(e.what());
            break;
        }
        benchmark::DoNotOptimize(compiler.scripts.data());
        if (compiler.scripts.size() != eventScripts) {
            state.SkipWithError("the compiler lost event scripts");
            break;
        }
    }
    state.counters["pageFaults"] = benchmark::Counter(static_cast<double>(minorFaults() - faultsBefore),
                                                      benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

} // namespace

// 1 MB is far more than any real script file; the sizes up to 16 MB show whether the cost
// per byte stays flat as the text grows, and pageFaults (per compile) whether the compile's
// memory keeps coming from fresh pages, which cost more than the work done in them.
BENCHMARK(compileText)->RangeMultiplier(2)->Range(1 << 20, 16 << 20)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
