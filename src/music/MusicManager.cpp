// The global music manager, its requests and its tick.
#include "music/MusicManager.h"

#include "world/World.h"

#include <algorithm>

MusicManager musicManager;

void MusicManager::playTrack(const std::string& name, uint32_t latency) {
    // BUZZ stores any interval, 0 and below included; the latency divides by at least 1.
    const uint32_t interval = std::max<uint32_t>(world.tickInterval, 1);
    const uint32_t ticks = latency * 1000u / interval;
    if (name == "Silence") {
        std::lock_guard<std::mutex> guard(lock);
        silent = true;
        latencyTicks = ticks;
        // TODO(music): fade the current track out and drop the waiting one, once tracks play.
        return;
    }
    // TODO(music): load the MNG file named before the backslash (else "Music.mng") and start
    // the track, once tracks play.
}

void MusicManager::tick() {
    if (latencyTicks != 0)
        latencyTicks--;
    if (latencyTicks == 0) {
        // TODO(music): request the music of the room (else the metaroom) under the main
        // camera's centre, once cameras, rooms and MNG tracks exist.
    }
    // TODO(music): promote the waiting track once the current one has faded out.
}
