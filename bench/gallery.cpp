// Loading a whole data directory of sprites and backgrounds through the image gallery.
#include "images/imageGallery.h"
#include "support/imageWriters.h"
#include "support/tempDir.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <malloc.h>
#include <optional>

namespace {

/// A data directory shaped like a game's: many small c16 sprites of many frames (creature
/// body parts), fewer and larger agent sprites, a few very large ones, some s16 sprites and
/// a handful of blk backgrounds. About 600 files and 180 million pixels.
struct galleryData {
    testsupport::TempDir dir{"gallery-bench"};
    std::vector<std::string> sprites;
    std::vector<std::string> backgrounds;
    uint64_t pixels = 0;
    uint64_t fileBytes = 0;

    galleryData() {
        uint32_t seed = 2024;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        auto between = [&next](unsigned low, unsigned high) { return low + next() % (high - low + 1); };
        std::filesystem::create_directories(dir.path / "Images");
        std::filesystem::create_directories(dir.path / "Backgrounds");
        auto write = [this](const std::string& relative, const std::vector<uint8_t>& bytes) {
            testsupport::writeFile(dir.path / relative, bytes);
            fileBytes += bytes.size();
        };

        // Sprite frames have opaque runs between transparent gaps, as drawn sprites do.
        auto spriteFrame = [&](unsigned width, unsigned height) {
            testsupport::Frame16 frame{uint16_t(width), uint16_t(height),
                                       std::vector<uint16_t>(size_t(width) * height)};
            for (unsigned y = 0; y < height; y++) {
                unsigned x = next() % 16;
                while (x < width) {
                    for (unsigned run = between(4, 67); run > 0 && x < width; run--, x++)
                        frame.pixels[size_t(y) * width + x] = uint16_t(1 + next() % 0xFFFF);
                    x += between(1, 32);
                }
            }
            pixels += uint64_t(width) * height;
            return frame;
        };
        auto c16Sprite = [&](unsigned count, unsigned minSide, unsigned maxSide) {
            std::vector<testsupport::Frame16> frames;
            for (unsigned f = 0; f < count; f++)
                frames.push_back(spriteFrame(between(minSide, maxSide), between(minSide, maxSide)));
            std::string name = fmt::format("c{:03}", sprites.size());
            write("Images/" + name + ".c16", testsupport::c16File(frames));
            sprites.push_back(name);
        };

        for (int i = 0; i < 360; i++)
            c16Sprite(64, 24, 52);
        for (int i = 0; i < 180; i++)
            c16Sprite(between(4, 32), 40, 160);
        for (int i = 0; i < 24; i++)
            c16Sprite(between(8, 40), 150, 640);

        for (int i = 0; i < 100; i++) {
            std::vector<testsupport::Frame16> frames(between(1, 16));
            for (auto& frame : frames) {
                frame.width = uint16_t(between(32, 256));
                frame.height = uint16_t(between(32, 256));
                frame.pixels.resize(size_t(frame.width) * frame.height);
                for (uint16_t& p : frame.pixels)
                    p = uint16_t(next());
                pixels += frame.pixels.size();
            }
            std::string name = fmt::format("s{:03}", i);
            write("Images/" + name + ".s16", testsupport::s16File(frames));
            sprites.push_back(name);
        }

        const unsigned blocks[][2] = {{20, 10}, {16, 8}, {25, 12}, {12, 8},
                                      {32, 10}, {10, 6}, {18, 9},  {24, 8}};
        for (auto [wb, hb] : blocks) {
            std::vector<uint16_t> picture(size_t(wb) * hb * 128 * 128);
            for (uint16_t& p : picture)
                p = uint16_t(next());
            pixels += picture.size();
            std::string name = fmt::format("b{:03}", backgrounds.size());
            write("Backgrounds/" + name + ".blk", testsupport::blkFile(wb, hb, picture));
            backgrounds.push_back(name);
        }
    }
};

const galleryData& data() {
    static galleryData made;
    return made;
}

// Every iteration loads every file with a new gallery, so nothing is cached, and keeps the
// images alive until all are loaded, as a game holds its sprites. Between iterations the
// images are released and the heap is handed back to the kernel, so each iteration runs in
// memory the process has not touched before; the files themselves stay in the page cache,
// as a game's data does after its first run.
void loadDataDirectory(benchmark::State& state) {
    const galleryData& files = data();
    auto find = [&files](const std::string& relative) {
        std::filesystem::path path = files.dir.path / relative;
        return std::filesystem::exists(path) ? path.string() : std::string();
    };
    std::vector<std::shared_ptr<creaturesImage>> loaded;
    loaded.reserve(files.sprites.size() + files.backgrounds.size());
    for (auto _ : state) {
        std::optional<imageGallery> gallery(std::in_place, find);
        for (const std::string& name : files.sprites)
            loaded.push_back(gallery->getImage(name));
        for (const std::string& name : files.backgrounds)
            loaded.push_back(gallery->getImage(name, true));

        state.PauseTiming();
        uint64_t pixels = 0;
        for (const auto& image : loaded) {
            for (unsigned f = 0; image && f < image->numframes(); f++)
                pixels += uint64_t(image->width(f)) * image->height(f);
        }
        if (pixels != files.pixels) {
            state.SkipWithError("the gallery did not load every pixel");
            break;
        }
        loaded.clear();
        gallery.reset();
        malloc_trim(0);
        state.ResumeTiming();
    }
    double pixels = double(state.iterations()) * double(files.pixels);
    state.counters["Gpixel/s"] = benchmark::Counter(pixels / 1e9, benchmark::Counter::kIsRate);
    state.counters["files"] = double(files.sprites.size() + files.backgrounds.size());
    state.counters["Mpixel"] = double(files.pixels) / 1e6;
    state.counters["file MB"] = double(files.fileBytes) / 1e6;
}

} // namespace

BENCHMARK(loadDataDirectory)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
