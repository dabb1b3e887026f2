// The music manager: the background music that follows the room under the main camera.
#pragma once

#include "backends/AudioBackend.h"
#include "music/MNGFile.h"
#include "music/MusicTrack.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

/// The background-music stream: 22050 Hz 16-bit stereo rendered by the music manager.
class MusicStream : public AudioStreamBase {
public:
    bool isStereo() const override { return true; }
    int bitsPerSample() const override { return 16; }
    int sampleRate() const override { return 22050; }
    int latency() const override { return 1000; }
    /// Renders the current track into the whole buffer; gives the byte count unchanged.
    size_t produce(int16_t* buffer, size_t bytes) override;
    bool isActive() const override { return true; }
};

/// Decides which music track plays. Ticked once per world tick.
class MusicManager {
public:
    MusicManager() = default;
    ~MusicManager();
    MusicManager(const MusicManager&) = delete;
    MusicManager& operator=(const MusicManager&) = delete;

    /// World ticks during which the room and metaroom music is not looked at.
    uint32_t latencyTicks = 0;
    /// Set by a "Silence" request, cleared when music starts again.
    bool silent = false;
    /// Loaded MNG files by lower-case file name; kept for the whole run.
    std::map<std::string, std::unique_ptr<MNGFile>> fileCache;
    /// The track being rendered, and the one waiting for it to fade out.
    std::shared_ptr<MusicTrack> currentTrack, nextTrack;
    /// Created the first time a track starts with a backend that has a background-music source.
    std::shared_ptr<MusicStream> stream;
    /// The stream lock: held by the audio backend's music hook while it takes the
    /// background-music stream and produces from it, and by the main thread whenever it
    /// attaches a stream or changes what a stream's produce reads. Nothing calls into the
    /// audio backend while holding it. It guards the tracks, the silent flag and the
    /// playing state of every track reachable from them.
    std::mutex lock;

    /// Plays a track, holding the room and metaroom music off for `latency` seconds.
    /// "Silence" silences the music. Errors reading the file or building the track reach the
    /// caller; a file that failed to load once is not read again.
    void playTrack(const std::string& name, uint32_t latency);

    /// Counts the latency down; once it is over, follows the music of the room under the
    /// main camera. Promotes the waiting track once the current one has faded out, and
    /// prints the error that silenced a track while rendering.
    void tick();

    /// Makes a newly built track current, or next behind the current one, which fades out.
    void startTrack(std::shared_ptr<MusicTrack> track);
    /// Attaches the music stream to the background-music source, the first time only.
    void startStream();
    /// Renders `count` 16-bit values of the current track; the caller holds the lock. An
    /// error while rendering silences the track instead of leaving the audio thread.
    void render(int16_t* buffer, size_t count);

    /// Forgets every track, file and the stream (tests).
    void reset();

private:
    /// Lower-case names of files that failed to load: not read again.
    std::set<std::string> failedFiles;
    /// The track an error silenced while rendering; written under the lock.
    std::shared_ptr<MusicTrack> failedTrack;
    /// The message of that error, printed by the main thread once; written under the lock.
    std::string renderError;
};

/// The single music manager of the running engine.
extern MusicManager musicManager;
