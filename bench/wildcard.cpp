// Wildcard matching of names against patterns a script can build: the cost must stay linear in
// pattern length times name length, however many stars there are.
#include "fileformats/fileLookup.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string repeated(const std::string& piece, size_t length) {
    std::string text;
    while (text.size() < length)
        text += piece;
    return text;
}

// Each pattern against a name of `state.range(0)` a's, the longest a file name can be being 255.
// None of the patterns matches such a name; a match is a wrong answer.
void matchPattern(benchmark::State& state, const std::string& pattern) {
    const std::string name(size_t(state.range(0)), 'a');
    bool matched = false;
    for (auto _ : state) {
        matched = wildcardMatches(name, pattern);
        benchmark::DoNotOptimize(matched);
        if (matched)
            break;
    }
    if (matched)
        state.SkipWithError("the pattern matched a name it does not describe");
    state.SetLabel(std::to_string(pattern.size()) + " pattern characters");
}

void BM_TwelveStarGroupsThatFail(benchmark::State& state) {
    matchPattern(state, repeated("*a", 24) + "b");
}
void BM_TwoHundredThousandLetters(benchmark::State& state) {
    matchPattern(state, std::string(200000, 'a'));
}
void BM_TwoHundredThousandStarGroups(benchmark::State& state) {
    matchPattern(state, repeated("*a", 200000));
}
void BM_HundredThousandStarsThenLetters(benchmark::State& state) {
    matchPattern(state, std::string(100000, '*') + std::string(100000, 'a') + "b");
}

} // namespace

BENCHMARK(BM_TwelveStarGroupsThatFail)->Arg(40)->Arg(255);
BENCHMARK(BM_TwoHundredThousandLetters)->Arg(40)->Arg(255);
BENCHMARK(BM_TwoHundredThousandStarGroups)->Arg(40)->Arg(255);
BENCHMARK(BM_HundredThousandStarsThenLetters)->Arg(40)->Arg(255);

BENCHMARK_MAIN();
