// Rendering music: 60 seconds of a generated four-layer track with effects, in the 4096-frame
// buffers the SDL_mixer backend asks for. The "realtime" counter says how many times faster
// than it plays the track renders on one core.
#include "music/MusicTrack.h"
#include "support/byteFiles.h"
#include "support/mngWriter.h"
#include "support/tempDir.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

namespace {

// Builds a sine wave of amplitude 8000 as 16-bit samples, 22050 to the second, low byte first.
// Half a second gives 11025 samples, so 22050 bytes.
std::string benchTone(double frequency, double seconds) {
    const size_t count = static_cast<size_t>(seconds * 22050);
    std::string out;
    for (size_t i = 0; i < count; i++) {
        const auto v =
            static_cast<int16_t>(8000 * std::sin(6.283185307 * frequency * static_cast<double>(i) / 22050));
        // Going through uint16_t keeps the sign out of the split: -2 becomes 0xFFFE and is written
        // as FE, then FF.
        out += static_cast<char>(static_cast<uint16_t>(v) & 0xFF);
        out += static_cast<char>(static_cast<uint16_t>(v) >> 8);
    }
    return out;
}

// Mood links two layers: the Update in Sparks sets it to 0.5 plus half a sine, and the Chime voice
// in Bells names it in its Condition. The script uses four waves, Drone, Pulse, Bell and Chime,
// and the benchmark supplies four tones.
const char* benchScript = "Effect(Echo) { Stage { Volume(1) } Stage { Delay(0.25) Volume(0.5) Pan(-0.5) }\n"
                          "  Stage { TempoDelay(1) Volume(0.25) Pan(0.5) } }\n"
                          "Effect(Wide) { Stage { Pan(-1) } Stage { Pan(1) Delay(0.05) } }\n"
                          "Track(Bench) { FadeIn(1) BeatLength(0.5)\n"
                          "  LoopLayer(Drone) { Wave(Drone) }\n"
                          "  LoopLayer(Pulse) { Variable(n, 0) Wave(Pulse) Update { n = Add(n, 1) } }\n"
                          "  AleotoricLayer(Bells) { Effect(Echo) Interval(0.25) BeatSynch(1)\n"
                          "    Voice { Wave(Bell) Interval(Random(0, 0.5)) }\n"
                          "    Voice { Wave(Chime) Condition(Mood, 0.5, 1) Interval(0.25) Effect(Wide) } }\n"
                          "  AleotoricLayer(Sparks) { Effect(Wide) Interval(0.1)\n"
                          "    Update { Mood = Add(0.5, Multiply(0.5, SineWave(Interval, 3))) }\n"
                          "    Voice { Wave(Chime) Interval(Random(0.1, 0.3)) } }\n"
                          "}\n";

void BM_RenderMusicMinute(benchmark::State& state) {
    testsupport::TempDir dir{"benchmusic"};
    const auto path = testsupport::writeBytes(
        dir.path / "bench.mng",
        testsupport::mngFileBytes(
            benchScript, {benchTone(110, 4), benchTone(220, 0.5), benchTone(440, 1.5), benchTone(880, 0.7)}));
    // Opened before the timed loop, so loading the file is not measured.
    MNGFile file(path.string());
    constexpr size_t values = 8192;
    // Two values make a frame, and the division rounds down: 2646000 / 8192 gives 322 buffers,
    // about 59.8 seconds of sound.
    constexpr int buffers = 60 * 22050 * 2 / values;
    std::vector<int16_t> out(values);
    for (auto _ : state) {
        // A new track each iteration starts the fade-in and layers afresh, so its construction and
        // init are timed too.
        MusicTrack track(file, *file.tracks.at("bench"));
        track.init();
        track.startFadeIn();
        for (int i = 0; i < buffers; i++) {
            // Counts frames, 4096 of them, while mix below takes the 8192 values they fill.
            track.updateLayers(values / 2);
            track.mix(out.data(), values);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        // A minute in, the drone plays under everything: the last buffer cannot be silent.
        if (std::all_of(out.begin(), out.end(), [](int16_t v) { return v == 0; })) {
            state.SkipWithError("the track rendered silence");
            break;
        }
    }
    // As a rate this is divided by the measured time: 10 iterations in 2 seconds show 300.
    state.counters["realtime"] =
        benchmark::Counter(60.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderMusicMinute)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
