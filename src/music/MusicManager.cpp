// The global music manager: requests, its tick, the stream and rendering.
#include "music/MusicManager.h"

#include "engine/Engine.h"
#include "world/Camera.h"
#include "world/MetaRoom.h"
#include "world/Room.h"
#include "world/World.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iostream>

// Chooses the background music on the main thread and renders it for the audio backend. A request
// reaches playTrack, which finds the file and builds the track; startTrack makes it current or
// queues it behind the fading one, and tick promotes it later. MusicStream::produce calls render,
// which asks the current track to schedule its waves and then mix them. Both threads share the
// track pointers and the pending error under one lock, while the file cache and the latency are
// touched only by the requesting side.
MusicManager musicManager;

namespace {

std::string lowerCased(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

// The size arrives in bytes and render counts 16-bit values, so 4096 bytes become 2048 values, or
// 1024 stereo frames.
size_t MusicStream::produce(int16_t* buffer, size_t bytes) {
    musicManager.render(buffer, bytes / 2);
    return bytes;
}

MusicManager::~MusicManager() {
    reset();
}

void MusicManager::reset() {
    // Ownership moves into these locals under the lock, so a render that follows finds no track,
    // and the tracks are destroyed only after the lock is released.
    std::shared_ptr<MusicTrack> current, next, failed;
    {
        std::lock_guard<std::mutex> guard(lock);
        current = std::move(currentTrack);
        next = std::move(nextTrack);
        failed = std::move(failedTrack);
        currentTrack = nextTrack = failedTrack = nullptr;
        renderError.clear();
        silent = false;
    }
    // The tracks go before the files they borrow from.
    current.reset();
    next.reset();
    failed.reset();
    stream.reset();
    fileCache.clear();
    failedFiles.clear();
    latencyTicks = 0;
}

void MusicManager::playTrack(const std::string& name, uint32_t latency) {
    // BUZZ stores any interval, 0 and below included; the latency divides by at least 1.
    const uint32_t interval = std::max<uint32_t>(world.tickInterval, 1);
    // Seconds become ticks, rounded down: a latency of 5 with a 50 ms interval gives 100 ticks.
    const uint32_t ticks = latency * 1000u / interval;
    if (name == "Silence") {
        // Declared outside the locked block so that the waiting track is freed after the lock is
        // released.
        std::shared_ptr<MusicTrack> dropped;
        {
            std::lock_guard<std::mutex> guard(lock);
            silent = true;
            latencyTicks = ticks;
            if (currentTrack)
                currentTrack->startFadeOut();
            dropped = std::move(nextTrack);
            nextTrack = nullptr;
        }
        return;
    }

    // A name without a backslash is looked up in Music.mng; otherwise the part before the first
    // backslash is the file and the rest is the track.
    std::string fileName = "Music.mng", trackName = name;
    const size_t slash = name.find('\\');
    if (slash != std::string::npos) {
        fileName = name.substr(0, slash);
        trackName = name.substr(slash + 1);
    }
    fileName = lowerCased(fileName);
    if (failedFiles.count(fileName))
        return;
    auto cached = fileCache.find(fileName);
    if (cached == fileCache.end()) {
        // The name is a file inside "Sounds/": a path of its own finds nothing.
        std::string path;
        if (fileName.find('/') == std::string::npos)
            path = world.findDataFile(std::string("Sounds/") + fileName);
        if (path.empty()) {
            std::cout << "Couldn't find MNG file '" << fileName << "'!" << std::endl;
            return;
        }
        std::unique_ptr<MNGFile> file;
        try {
            file = std::make_unique<MNGFile>(path);
        } catch (...) {
            // Only a file that was found but failed to load is remembered here. A missing one is
            // searched for again on the next request.
            failedFiles.insert(fileName);
            throw;
        }
        cached = fileCache.emplace(fileName, std::move(file)).first;
    }
    MNGFile& file = *cached->second;
    trackName = lowerCased(trackName);
    {
        std::lock_guard<std::mutex> guard(lock);
        // tick repeats the room's request, so a track already waiting must be recognised here or
        // it would be rebuilt again and again. Comparing file addresses works because the cache
        // holds one object per file name.
        if (nextTrack && &nextTrack->file == &file && lowerCased(nextTrack->declaration.name) == trackName)
            return;
        if (currentTrack && &currentTrack->file == &file &&
            lowerCased(currentTrack->declaration.name) == trackName) {
            std::shared_ptr<MusicTrack> dropped;
            // The wanted track is still current but fading out, for silence or for a successor. It
            // drops the successor and fades back in; a track playing normally is left alone.
            if (silent || nextTrack) {
                dropped = std::move(nextTrack);
                nextTrack = nullptr;
                silent = false;
                currentTrack->startFadeIn();
            }
            return;
        }
    }
    auto declaration = file.tracks.find(trackName);
    if (declaration == file.tracks.end()) {
        std::cout << "Couldn't find MNG track '" << trackName << "' ('" << name << "')!" << std::endl;
        return;
    }
    auto track = std::make_shared<MusicTrack>(file, *declaration->second);
    // Building happens outside the lock, so rendering need not wait for it. It must precede
    // startTrack, whose fade-in uses the length read here.
    track->init();
    startTrack(std::move(track));
    latencyTicks = ticks;
}

void MusicManager::startTrack(std::shared_ptr<MusicTrack> track) {
    {
        std::lock_guard<std::mutex> guard(lock);
        silent = false;
        // The fade is set before the track can be rendered. A waiting track is not mixed, so its
        // fade-in starts counting down only once it is promoted.
        track->startFadeIn();
        if (currentTrack) {
            // The replaced waiting track, if any, is released after the lock, in `track`.
            std::swap(nextTrack, track);
            currentTrack->startFadeOut();
        } else {
            std::swap(currentTrack, track);
        }
    }
    track.reset();
    startStream();
}

void MusicManager::startStream() {
    if (!engine.audio)
        return;
    std::shared_ptr<AudioSource> source = engine.audio->getBGMSource();
    if (!source || stream)
        return;
    stream = std::make_shared<MusicStream>();
    source->setStream(std::shared_ptr<AudioStreamBase>(stream));
    source->play();
}

void MusicManager::tick() {
    bool lookAtRoom = true;
    // A latency of 3 skips two ticks and looks at the room again on the third, when the count
    // reaches 0.
    if (latencyTicks != 0) {
        latencyTicks--;
        lookAtRoom = latencyTicks == 0;
    }
    if (lookAtRoom && engine.camera) {
        if (MetaRoom* metaRoom = engine.camera->getMetaRoom()) {
            const uint32_t x = static_cast<uint32_t>(engine.camera->x) +
                               static_cast<uint32_t>(engine.camera->getWidth()) / 2;
            const uint32_t y = static_cast<uint32_t>(engine.camera->y) +
                               static_cast<uint32_t>(engine.camera->getHeight()) / 2;
            std::shared_ptr<Room> room = metaRoom->roomAt(static_cast<float>(x), static_cast<float>(y));
            // The room's own music wins over the metaroom's. When both are empty no request is
            // made and the present music goes on.
            if (room && !room->music.empty())
                playTrack(room->music, 0);
            else if (!metaRoom->music.empty())
                playTrack(metaRoom->music, 0);
        }
    }
    std::shared_ptr<MusicTrack> released;
    std::string error;
    {
        std::lock_guard<std::mutex> guard(lock);
        // A failed track is no longer mixed, so its fade-out would never finish; it is replaced
        // without waiting.
        if (nextTrack && (!currentTrack || currentTrack->isFadedOut() || currentTrack == failedTrack)) {
            released = std::move(currentTrack);
            currentTrack = std::move(nextTrack);
            nextTrack = nullptr;
            if (failedTrack == released)
                failedTrack = nullptr;
        }
        // Taking the message leaves an empty one behind, so it is printed once, and the printing
        // happens outside the lock.
        std::swap(error, renderError);
    }
    if (!error.empty())
        std::cerr << "music: a track stopped: " << error << std::endl;
}

void MusicManager::render(int16_t* buffer, size_t count) {
    if (!currentTrack || currentTrack == failedTrack) {
        std::memset(buffer, 0, count * sizeof(int16_t));
        return;
    }
    try {
        // Layers are updated first so that waves starting within this buffer are already scheduled
        // when mix runs. Two values make one frame.
        currentTrack->updateLayers(static_cast<uint32_t>(count / 2));
        currentTrack->mix(buffer, count);
    } catch (std::exception& e) {
        // Nothing may leave the audio library's callback: the track falls silent, and the main
        // thread prints the message on its next tick.
        failedTrack = currentTrack;
        renderError = e.what();
        std::memset(buffer, 0, count * sizeof(int16_t));
    } catch (...) {
        failedTrack = currentTrack;
        renderError = "unknown error";
        std::memset(buffer, 0, count * sizeof(int16_t));
    }
}
