// An audio source that only keeps its state: the base of the null and SDL_mixer sources.
#pragma once

#include "backends/AudioBackend.h"

/// Stores what it is told and plays nothing; always reports stopped.
class SkeletonAudioSource : public AudioSource {
public:
    using AudioSource::setStream;

    int getState() override { return stopped; }
    std::shared_ptr<AudioStreamBase> getStream() override { return stream; }
    void setStream(std::shared_ptr<AudioStreamBase> s) override { stream = std::move(s); }
    void play() override {}
    void stop() override {}
    void fadeOut() override {}
    void setPos(float newX, float newY, float newPlane) override {
        x = newX;
        y = newY;
        plane = newPlane;
    }
    void getPos(float& outX, float& outY, float& outPlane) override {
        outX = x;
        outY = y;
        outPlane = plane;
    }
    bool isLooping() override { return looping; }
    void setLooping(bool l) override { looping = l; }
    void setVolume(float v) override { volume = v; }
    float getVolume() override { return volume; }
    bool isMuted() override { return muted; }
    void setMute(bool m) override { muted = m; }
    bool isFixedPosition() override { return fixedPosition; }
    void setFixedPosition(bool f) override { fixedPosition = f; }

protected:
    bool looping = false;
    bool muted = false;
    bool fixedPosition = false;
    float x = 0, y = 0, plane = 0;
    float volume = 1.0f;
    std::shared_ptr<AudioStreamBase> stream;
};
