// The global music manager and its tick.
#include "music/MusicManager.h"

MusicManager musicManager;

void MusicManager::tick() {
    if (latencyTicks != 0)
        latencyTicks--;
    if (latencyTicks == 0) {
        // TODO(music): request the music of the room (else the metaroom) under the main
        // camera's centre, once cameras, rooms and MNG tracks exist.
    }
    // TODO(music): promote the waiting track once the current one has faded out.
}
