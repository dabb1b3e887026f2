// Painting the sample world's view at 800 by 600 in the Qt backend on Qt's offscreen platform:
// the world drawn into the SDL surface and the surface painted into the viewport.
#include "backends/null/NullAudioBackend.h"
#include "backends/qtgui/QtBackend.h"
#include "backends/qtgui/bramvelView.h"
#include "engine/Engine.h"
#include "world/World.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

void BM_QtPaintSampleWorld(benchmark::State& state) {
    auto backend = std::make_shared<QtBackend>();
    engine.gametype = "c3";
    engine.addBackend("qt", backend);
    engine.addAudioBackend("null", std::make_shared<NullAudioBackend>());
    world.dataDirectories = {BRAMVEL_SAMPLE_WORLD};
    if (!engine.startUp()) {
        state.SkipWithError("the sample world did not start");
        return;
    }
    {
        bramvelView view(nullptr, backend);
        view.setFrameShape(QFrame::NoFrame);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.show();
        view.resize(800, 600);
        view.followMetaRoom();
        // Painted as the view's paint event paints, into an image the size of the viewport.
        QImage frame(800, 600, QImage::Format_RGB32);
        for (auto _ : state) {
            view.viewport()->render(&frame);
            benchmark::DoNotOptimize(frame.constBits());
        }
        // The sample world's sky at the top left: the frame really shows the world.
        if (backend->failed() || qBlue(frame.pixel(5, 5)) < 200)
            state.SkipWithError("the world was not painted");
    }
    engine.shutDown();
}
BENCHMARK(BM_QtPaintSampleWorld)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // The user data directory of the start-up goes into a directory of its own.
    std::filesystem::path home = std::filesystem::temp_directory_path() / "bramvel-bench-qtview";
    std::filesystem::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(home);
    return 0;
}
