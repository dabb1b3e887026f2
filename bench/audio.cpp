// The SDL_mixer backend's music hook: one output buffer of 4096 stereo frames at 22050 Hz
// mixed from a 44100 Hz mono stream, which the hook converts. The stream is the test tone,
// so the time includes producing its samples. The output device is not opened: the hook is
// called directly, as SDL_mixer's mixing thread would call it.
#include "backends/sdl/SDLMixerBackend.h"
#include "commands/SineStream.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {
void hookOn4096Frames(benchmark::State& state) {
    SDLMixerBackend backend;
    backend.getBGMSource()->setStream(std::make_shared<SineStream>(440, false, 8000));
    std::vector<int16_t> output(2 * 4096);
    for (auto _ : state) {
        // Something to mix into, as the clips would leave it.
        for (size_t i = 0; i < output.size(); i++)
            output[i] = static_cast<int16_t>(i * 7);
        SDLMixerBackend::musicHook(&backend, reinterpret_cast<uint8_t*>(output.data()),
                                   static_cast<int>(output.size() * sizeof(int16_t)));
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(hookOn4096Frames)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
