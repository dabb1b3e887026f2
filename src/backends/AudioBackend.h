// The audio interfaces: the backend that opens the output, the sources it hands out, and sample streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

/// A producer of 16-bit samples that the backend pulls; the background music is one.
/// The audio library pulls it on its own mixing thread.
class AudioStreamBase {
public:
    virtual ~AudioStreamBase();
    virtual bool isStereo() const = 0;
    virtual int bitsPerSample() const = 0;
    virtual int sampleRate() const = 0;
    /// Milliseconds.
    virtual int latency() const = 0;
    /// Fills the buffer of `bytes` bytes; gives the number of bytes written.
    virtual size_t produce(int16_t* buffer, size_t bytes) = 0;
    virtual bool isActive() const = 0;
};

/// One sound with its own volume, looping, mute and position: a clip, or a stream.
class AudioSource : public std::enable_shared_from_this<AudioSource> {
public:
    /// Values of `getState`.
    static constexpr int stopped = 0, playing = 1, paused = 2;

    virtual ~AudioSource();
    virtual int getState() = 0;
    virtual std::shared_ptr<AudioStreamBase> getStream() = 0;
    /// Takes ownership of the stream and hands it to the shared form.
    virtual void setStream(AudioStreamBase* stream);
    virtual void setStream(std::shared_ptr<AudioStreamBase> stream) = 0;
    virtual void play() = 0;
    virtual void stop() = 0;
    virtual void fadeOut() = 0;
    /// Position in world pixels, and the plane.
    virtual void setPos(float x, float y, float plane) = 0;
    virtual void getPos(float& x, float& y, float& plane) = 0;
    virtual bool isLooping() = 0;
    /// Read by the next `play`.
    virtual void setLooping(bool looping) = 0;
    /// 1.0 is full volume.
    virtual void setVolume(float volume) = 0;
    virtual float getVolume() = 0;
    virtual bool isMuted() = 0;
    /// Silences the source, or restores its stored volume.
    virtual void setMute(bool muted) = 0;
    virtual bool isFixedPosition() = 0;
    virtual void setFixedPosition(bool fixed) = 0;
};

/// The sound output: opens it, loads clips and hands out sources.
class AudioBackend : public std::enable_shared_from_this<AudioBackend> {
public:
    /// Opens the output; throws `creaturesException` when it cannot.
    virtual void init() = 0;
    virtual void shutdown() = 0;
    virtual ~AudioBackend();
    /// The listener's position: the centre of the main camera's view.
    virtual void setViewpointCenter(float x, float y) = 0;
    /// The global mute flag.
    virtual void setMute(bool muted) = 0;
    virtual bool isMuted() = 0;
    /// A source without a clip, to carry a stream; null when the backend has none.
    virtual std::shared_ptr<AudioSource> newSource() = 0;
    /// The source that plays the background-music stream; null when the backend has none.
    virtual std::shared_ptr<AudioSource> getBGMSource() = 0;
    /// A source for the clip "Sounds/" + name + ".wav" found in the data directories; null
    /// when the file is missing or cannot be loaded.
    virtual std::shared_ptr<AudioSource> loadClip(const std::string& name) = 0;
    /// Called once per world update, after the world tick.
    virtual void update() {}
};
