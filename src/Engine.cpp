// The global engine object.
#include "Engine.h"

#include "Random.h"
#include "backends/Backend.h"
#include "fileformats/peFile.h"

#include <chrono>

Engine engine;

Engine::Engine() {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    seedRandom(static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
}

Engine::~Engine() = default;
