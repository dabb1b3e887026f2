// The SDL_mixer backend's music hook: one output buffer of 4096 stereo frames at 22050 Hz
// mixed from a 44100 Hz mono stream, which the hook converts. The stream is the test tone,
// so the time includes producing its samples. The output device is not opened: the hook is
// called directly, as SDL_mixer's mixing thread would call it.
#include "backends/sdl/SDLMixerBackend.h"
#include "commands/SineStream.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {
void hookOn4096Frames(benchmark::State& state) {
    SDLMixerBackend backend;
    backend.getBGMSource()->setStream(std::make_shared<SineStream>(440, false, 8000));
    std::vector<int16_t> output(2 * 4096), clips(output.size());
    // Something to mix into, as the clips would leave it.
    for (size_t i = 0; i < clips.size(); i++)
        clips[i] = static_cast<int16_t>(i * 7);
    for (auto _ : state) {
        std::copy(clips.begin(), clips.end(), output.begin());
        SDLMixerBackend::musicHook(&backend, reinterpret_cast<uint8_t*>(output.data()),
                                   static_cast<int>(output.size() * sizeof(int16_t)));
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    // The tone was mixed in: the buffer is no longer what the clips left.
    if (output == clips)
        state.SkipWithError("the hook mixed nothing into the buffer");
    state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(hookOn4096Frames)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
