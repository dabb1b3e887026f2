// Decoding speed of the c16 reader on a large generated sprite file.
#include "fileformats/streams.h"
#include "images/c16Image.h"
#include "support/imageWriters.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

namespace {
constexpr unsigned frameCount = 40, frameWidth = 800, frameHeight = 600;

/// What the decoded image must hold: the sum of all its pixel values.
uint64_t pixelSum(const creaturesImage& image) {
    uint64_t sum = 0;
    for (unsigned f = 0; f < image.numframes(); f++) {
        frameView bytes = image.data(f);
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            sum += uint64_t(bytes[i]) | uint64_t(bytes[i + 1]) << 8;
    }
    return sum;
}

// 40 frames of 800 x 600 shaped like real sprites: lines of opaque runs of 4 to 67
// pixels between transparent gaps of 1 to 32 pixels. `valueSum` is the sum of the pixel values.
std::vector<uint8_t> largeC16(uint64_t& pixels, uint64_t& valueSum) {
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    std::vector<testsupport::Frame16> frames;
    pixels = valueSum = 0;
    for (unsigned f = 0; f < frameCount; f++) {
        testsupport::Frame16 frame{frameWidth, frameHeight, std::vector<uint16_t>(frameWidth * frameHeight)};
        for (unsigned y = 0; y < frame.height; y++) {
            unsigned x = 0;
            while (x < frame.width) {
                x += 1 + next() % 32;
                unsigned run = 4 + next() % 64;
                for (unsigned i = 0; i < run && x < frame.width; i++, x++)
                    frame.pixels[y * frame.width + x] = uint16_t(1 + next() % 0xFFFF);
            }
        }
        pixels += uint64_t(frame.width) * frame.height;
        for (uint16_t value : frame.pixels)
            valueSum += value;
        frames.push_back(std::move(frame));
    }
    return testsupport::c16File(frames);
}

const std::vector<uint8_t>& benchFile(uint64_t& pixels, uint64_t& valueSum) {
    static uint64_t framePixels = 0, sum = 0;
    static const std::vector<uint8_t> file = largeC16(framePixels, sum);
    pixels = framePixels;
    valueSum = sum;
    return file;
}

void decode(benchmark::State& state, bool freshMemory) {
    uint64_t pixels = 0, valueSum = 0;
    const std::vector<uint8_t>& file = benchFile(pixels, valueSum);
    {
        // Once untimed: the decoder gives back every pixel the file was made from.
        spanstream in(file.data(), file.size());
        c16Image image(in, "bench");
        if (image.numframes() != frameCount || image.width(frameCount - 1) != frameWidth ||
            image.height(frameCount - 1) != frameHeight || pixelSum(image) != valueSum) {
            state.SkipWithError("the decoded frames are not the pixels written");
            return;
        }
    }
    for (auto _ : state) {
        {
            spanstream in(file.data(), file.size());
            c16Image image(in, "bench");
            benchmark::DoNotOptimize(image.data(0).data());
            if (image.numframes() != frameCount) {
                state.SkipWithError("the image lost frames");
                break;
            }
        }
        if (freshMemory) {
            state.PauseTiming();
            malloc_trim(0);
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations() * pixels));
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(state.iterations() * pixels) / 1e6, benchmark::Counter::kIsRate);
    state.counters["file MB"] = double(file.size()) / 1e6;
}

// The reader itself, on a heap that keeps the memory it was given, as a running engine's does.
// The frames always go into fresh pixel memory, which faults once per huge page.
void decodeC16(benchmark::State& state) {
    decode(state, false);
}

// The same with the heap handed back to the kernel after every image, so the reader's own
// allocations (its table of frame headers) are fresh memory too.
void decodeC16FreshMemory(benchmark::State& state) {
    decode(state, true);
}
} // namespace

BENCHMARK(decodeC16)->Unit(benchmark::kMillisecond);
BENCHMARK(decodeC16FreshMemory)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Keep freed heap memory in the process, as a running engine's heap does; without this,
    // glibc hands large freed blocks back to the kernel at once.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
