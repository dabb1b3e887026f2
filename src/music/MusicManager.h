// The music manager: the background music that follows the room under the main camera.
#pragma once

#include <cstdint>

/// Decides which music track plays. Ticked once per world tick.
class MusicManager {
public:
    /// World ticks during which the room and metaroom music is not looked at.
    uint32_t latencyTicks = 0;

    /// Counts the latency down; once it is over, follows the music of the room under the
    /// main camera.
    void tick();
};

/// The single music manager of the running engine.
extern MusicManager musicManager;
