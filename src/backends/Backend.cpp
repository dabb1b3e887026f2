// The shared parts of the backend interfaces, and the main loop of the backends that have none of their own.
#include "backends/Backend.h"

#include "engine/Engine.h"
#include "world/World.h"

int Backend::run(int, char**) {
    resize(800, 600);
    engine.drawMainView();
    while (!engine.stoprequested) {
        if (!engine.runTick()) {
            delay(10);
        } else if (world.ticksPaused) {
            // A paused world never becomes less overdue, so every pass counts as a tick;
            // wait a tick interval between them, as a running world does, instead of
            // drawing and reading input as fast as the processor allows.
            delay(world.tickInterval);
        }
    }
    return 0;
}

Backend::~Backend() = default;

RenderTarget::~RenderTarget() = default;
