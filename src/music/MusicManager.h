// The music manager: the background music that follows the room under the main camera.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

/// Decides which music track plays. Ticked once per world tick.
class MusicManager {
public:
    /// World ticks during which the room and metaroom music is not looked at.
    uint32_t latencyTicks = 0;
    /// Set by a "Silence" request, cleared when music starts again.
    bool silent = false;
    /// The stream lock: held by the audio backend's music hook while it takes the
    /// background-music stream and produces from it, and by the main thread whenever it
    /// attaches a stream or changes what a stream's produce reads. Nothing calls into the
    /// audio backend while holding it.
    std::mutex lock;

    /// Plays a track, holding the room and metaroom music off for `latency` seconds.
    /// "Silence" silences the music.
    void playTrack(const std::string& name, uint32_t latency);

    /// Counts the latency down; once it is over, follows the music of the room under the
    /// main camera.
    void tick();
};

/// The single music manager of the running engine.
extern MusicManager musicManager;
